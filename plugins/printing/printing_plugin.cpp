#include "printing_plugin.h"

#include "print_dialog.h"
#include "spooler.h"

#include <QSaveFile>
#include <QThread>
#include <exception>
#include <memory>

namespace {

using Done = std::function<void(const PrintOutcome &outcome)>;

// Printed to a file, as the dialog offers: the PDF written there whole, or why not.
std::optional<QString> writePdfFile(const QString &path, const QByteArray &pdf)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.commit())
        return std::nullopt;
    return QStringLiteral("le fichier « %1 » ne peut pas être écrit (%2).")
        .arg(path, file.errorString());
}

// Hands the document to the print service on a thread of its own, so that a slow or absent
// service never holds the user-interface thread; `done` runs back on that thread.
void spoolInBackground(PrinterChoice choice, QString jobName, QByteArray pdf, Done done)
{
    auto failure = std::make_shared<std::optional<QString>>();
    QThread *worker = QThread::create(
        [failure, choice = std::move(choice), jobName = std::move(jobName), pdf = std::move(pdf)] {
            *failure = choice.outputFile.isEmpty() ? spoolPdf(choice, jobName, pdf)
                                                   : writePdfFile(choice.outputFile, pdf);
        });
    // The thread's object lives on this thread: its `finished` is handled here.
    QObject::connect(worker, &QThread::finished, worker, [worker, failure, done = std::move(done)] {
        done(PrintOutcome{!failure->has_value(), *failure});
        worker->deleteLater();
    });
    worker->start();
}

} // namespace

PrintingPlugin::PrintingPlugin(PrinterChooser chooser, QObject *parent)
    : QObject(parent), m_chooser(std::move(chooser))
{}

void PrintingPlugin::print(PrintJob job, QWidget *parent, Done done)
{
    auto request = std::make_shared<PrintJob>(std::move(job));
    m_chooser(*request, parent,
              [request, done = std::move(done)](std::optional<PrinterChoice> choice) {
                  if (!choice) {
                      done(PrintOutcome{});
                      return;
                  }
                  QByteArray pdf;
                  try {
                      pdf = request->document(choice->paper);
                  } catch (const std::exception &error) {
                      done(PrintOutcome{false, QString::fromUtf8(error.what())});
                      return;
                  }
                  spoolInBackground(std::move(*choice), request->name, std::move(pdf), done);
              });
}

extern "C" void fiscadesk_printing_register(FiscadeskPluginRegistrar *registrar)
{
    if (registrar && registrar->publish)
        registrar->publish(registrar, new PrintingPlugin(&choosePrinterInDialog));
}
