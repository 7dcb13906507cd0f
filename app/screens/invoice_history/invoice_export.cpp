#include "screens/invoice_history/invoice_export.h"

#include "api/failures.h"

#include <QPointer>
#include <QSaveFile>

namespace {

// Counts the records of a CSV text given piece by piece: its line ends outside quoted cells
// (a quoted cell may hold line breaks; a doubled quote inside it closes and opens it again).
class CsvRecordCounter
{
public:
    void feed(QByteArrayView piece)
    {
        for (const char c : piece) {
            if (c == '"')
                m_quoted = !m_quoted;
            else if (c == '\n' && !m_quoted)
                ++m_lines;
        }
    }
    // The lines after the header row.
    qint64 records() const { return m_lines > 0 ? m_lines - 1 : 0; }

private:
    bool m_quoted = false;
    qint64 m_lines = 0;
};

// What one export writes to, shared with the writer that the download calls.
struct ExportJob
{
    explicit ExportJob(const QString &path) : file(path) {}

    QSaveFile file;
    CsvRecordCounter records;
    // Why writing failed, when it did.
    std::optional<QString> writeFailure;
};

QString cannotWrite(const QString &path, const QSaveFile &file)
{
    return QStringLiteral("impossible d’écrire %1 (%2)").arg(path, file.errorString());
}

QString failed(const QString &reason) { return QStringLiteral("Export impossible : ") + reason; }

} // namespace

QCoro::Task<std::optional<QString>> InvoiceExport::run(const InvoiceService &service,
                                                       InvoiceFilter filter, QString path,
                                                       qint64 expected)
{
    if (m_running)
        co_return std::nullopt;
    auto job = std::make_shared<ExportJob>(path);
    if (!job->file.open(QIODevice::WriteOnly))
        co_return failed(cannotWrite(path, job->file));

    m_running = true;
    m_written = 0;
    m_expected = expected;
    m_cancel = DownloadCancel();
    const DownloadCancel cancel = m_cancel;
    emit changed();

    const QPointer<InvoiceExport> self(this);
    const auto write = [job, self](QByteArrayView piece) {
        if (job->file.write(piece.data(), piece.size()) != piece.size()) {
            job->writeFailure = cannotWrite(job->file.fileName(), job->file);
            return false;
        }
        job->records.feed(piece);
        if (self) {
            self->m_written = job->records.records();
            emit self->changed();
        }
        return true;
    };

    Json result;
    std::optional<QString> failure;
    try {
        QCoro::Task<Json> exporting = service.exportInvoices(std::move(filter), write, cancel);
        result = co_await std::move(exporting);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }

    QString notice;
    if (cancel.isCancelled())
        notice = QStringLiteral("Export annulé.");
    else if (job->writeFailure)
        notice = failed(*job->writeFailure);
    else if (failure)
        notice = failed(*failure);
    else if (jsonString(result, "status") != QStringLiteral("success"))
        notice = failed(jsonMemberText(result, "message"));
    else if (!job->file.commit())
        notice = failed(cannotWrite(path, job->file));
    else
        notice = QStringLiteral("Export enregistré : ") + path;
    // Unless committed above, the file beside the chosen one goes with the job.
    job->file.cancelWriting();

    if (self) {
        m_running = false;
        emit changed();
    }
    co_return notice;
}
