/*
 * Converts the decoded JSON of a period summary into a PeriodSummary, checking each member as it
 * is read. The reader walks down from the root and carries the dotted path of the current object,
 * so that a failure can name the exact member. The first fault throws FormatFailure, so the caller
 * gets a complete summary or none. Figures are taken as sent: totals and net are not recomputed.
 */
#include "api/period_summary_reader.h"

#include "api/failures.h"
#include "model/invoice_type.h"

namespace {

// The members read so far, for the message that names the one at fault: "gross.groups.B".
class SummaryReader
{
public:
    // The returned reference points into `parent`, so the answer must outlive its use.
    const Json &object(const Json &parent, const QString &path, const char *key) const
    {
        const Json &member = jsonMember(parent, key);
        if (!member.is_object())
            fail(path, key, QStringLiteral("manque ou n’est pas un objet"));
        return member;
    }

    qint64 integer(const Json &parent, const QString &path, const char *key) const
    {
        const std::optional<qint64> value = jsonInteger(jsonMember(parent, key));
        if (!value)
            fail(path, key, QStringLiteral("manque ou n’est pas un nombre entier"));
        // Dereferencing is sound because `fail` never returns.
        return *value;
    }

    // Only counts are refused when negative; totals, taxes and group amounts may have either sign.
    qint64 count(const Json &parent, const QString &path) const
    {
        const qint64 value = integer(parent, path, "count");
        if (value < 0)
            fail(path, "count", QStringLiteral("est négatif"));
        return value;
    }

    SummaryFigures figures(const Json &answer, const char *key, bool counted) const
    {
        const Json &column = object(answer, QString(), key);
        const QString path = QString::fromLatin1(key);
        SummaryFigures figures;
        // The net column is read with `counted` false: its count is not required and keeps its
        // default.
        if (counted)
            figures.count = count(column, path);
        figures.total = integer(column, path, "total");
        const Json &groups = object(column, path, "groups");
        const QString groupsPath = path + QStringLiteral(".groups");
        for (size_t i = 0; i < summaryTaxGroups.size(); ++i) {
            // The group's letter becomes a terminated one-character string, usable as a JSON key.
            // The same index selects the entry in `figures.groups`, so both arrays must keep the
            // same order.
            const char name[2] = {summaryTaxGroups[i], '\0'};
            const Json &group = object(groups, groupsPath, name);
            const QString groupPath = groupsPath + QLatin1Char('.') + QLatin1String(name);
            SummaryTaxGroup &figure = figures.groups[i];
            figure.amount = integer(group, groupPath, "amount");
            // Only groups B and D must carry a pre-tax amount and VAT. For the others these
            // members are not looked at, and the fields keep their defaults.
            if (name[0] == 'B' || name[0] == 'D') {
                figure.beforeTax = integer(group, groupPath, "beforeTax");
                figure.vat = integer(group, groupPath, "vat");
            }
        }
        figures.specificTaxes = integer(column, path, "specificTaxes");
        figures.aib = integer(column, path, "aib");
        return figures;
    }

private:
    [[noreturn]] static void fail(const QString &path, const char *key, const QString &problem)
    {
        // Path "gross.groups.B" with key "vat" gives "gross.groups.B.vat"; at the root the path is
        // empty and the key stands alone, without a leading dot.
        const QString member =
            path.isEmpty() ? QString::fromLatin1(key) : path + QLatin1Char('.') + key;
        throw FormatFailure(QStringLiteral("Le résumé de la période reçu est invalide : « %1 » %2.")
                                .arg(member, problem));
    }
};

} // namespace

PeriodSummary readPeriodSummary(const Json &answer)
{
    const SummaryReader read;
    PeriodSummary summary;
    const Json &types = read.object(answer, QString(), "types");
    for (size_t i = 0; i < allInvoiceTypes.size(); ++i) {
        const QString code = invoiceTypeCode(allInvoiceTypes[i]);
        // The temporary Latin-1 bytes live until the end of this statement, long enough for the
        // lookup; `type` refers to the answer, not to them.
        const Json &type = read.object(types, QStringLiteral("types"), code.toLatin1().constData());
        const QString path = QStringLiteral("types.") + code;
        summary.types[i] = {read.count(type, path), read.integer(type, path, "total")};
    }
    summary.gross = read.figures(answer, "gross", true);
    summary.creditNotes = read.figures(answer, "creditNotes", true);
    summary.net = read.figures(answer, "net", false);
    return summary;
}
