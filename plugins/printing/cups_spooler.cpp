// The print service on Linux and other Unix systems: CUPS, which takes the PDF as it is and
// runs it through the printer's own filters.

#include "spooler.h"

#include <cups/cups.h>
#include <memory>

namespace {

QString printerText(const QString &printer) { return QStringLiteral("« %1 »").arg(printer); }

// Why the last request failed. A destination looked up in vain may leave a success status.
QString serviceFailure(const QString &printer)
{
    const ipp_status_t status = cupsLastError();
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return QStringLiteral("l’imprimante %1 est introuvable.").arg(printerText(printer));
    switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return QStringLiteral("l’imprimante %1 est introuvable.").arg(printerText(printer));
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return QStringLiteral("le service d’impression (CUPS) ne répond pas.");
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return QStringLiteral("l’imprimante %1 n’accepte pas de travaux.")
            .arg(printerText(printer));
    default:
        return QStringLiteral("le service d’impression a refusé le travail (%1).")
            .arg(QString::fromUtf8(cupsLastErrorString()));
    }
}

struct DestsDeleter
{
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};

struct ConnectionCloser
{
    void operator()(http_t *http) const { httpClose(http); }
};

class Options
{
public:
    ~Options() { cupsFreeOptions(m_count, m_options); }
    void add(const char *name, const char *value)
    {
        m_count = cupsAddOption(name, value, m_count, &m_options);
    }
    int count() const { return m_count; }
    cups_option_t *list() const { return m_options; }

private:
    int m_count = 0;
    cups_option_t *m_options = nullptr;
};

} // namespace

std::optional<QString> spoolPdf(const PrinterChoice &choice, const QString &jobName,
                                const QByteArray &pdf)
{
    // "queue/instance": an instance is a queue with saved options of its own.
    const QByteArray queue = choice.printer.section(u'/', 0, 0).toUtf8();
    const QByteArray instance = choice.printer.section(u'/', 1).toUtf8();
    const std::unique_ptr<http_t, ConnectionCloser> http(httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
    if (!http)
        return QStringLiteral("le service d’impression (CUPS) ne répond pas.");
    const std::unique_ptr<cups_dest_t, DestsDeleter> dest(cupsGetNamedDest(
        http.get(), queue.constData(), instance.isEmpty() ? nullptr : instance.constData()));
    if (!dest)
        return serviceFailure(choice.printer);

    Options options;
    for (int i = 0; i < dest->num_options; ++i)
        options.add(dest->options[i].name, dest->options[i].value);
    for (const auto &[name, value] : choice.options)
        options.add(name.toUtf8().constData(), value.toUtf8().constData());

    const QByteArray title = jobName.toUtf8();
    const int job =
        cupsCreateJob(http.get(), dest->name, title.constData(), options.count(), options.list());
    if (job == 0)
        return serviceFailure(choice.printer);

    const bool started =
        cupsStartDocument(http.get(), dest->name, job, title.constData(), CUPS_FORMAT_PDF, 1)
        == HTTP_STATUS_CONTINUE;
    bool sent = started;
    constexpr qsizetype chunk = 64 * 1024;
    for (qsizetype at = 0; sent && at < pdf.size(); at += chunk)
        sent = cupsWriteRequestData(http.get(), pdf.constData() + at,
                                    size_t(std::min(chunk, pdf.size() - at)))
            == HTTP_STATUS_CONTINUE;
    // Finishing the document also reads the service's answer to a transfer cut short.
    const bool finished = started && cupsFinishDocument(http.get(), dest->name) == IPP_STATUS_OK;
    if (sent && finished)
        return std::nullopt;
    const QString failure = serviceFailure(choice.printer);
    // A job without its whole document must not stay in the queue.
    cupsCancelJob2(http.get(), dest->name, job, 0);
    return failure;
}
