/*
 * Looks a status up in one constant table that supplies its history label, detail label and
 * history colour. Statuses the table does not know still display, as their own text in blue, so a
 * new server status needs a row here only to get a proper name or colour.
 */
#include "model/invoice_status.h"

namespace {

struct KnownStatus
{
    const char16_t *status;
    const char16_t *historyLabel;
    const char16_t *detailLabel; // null: the detail screen shows the status itself
    QRgb historyColor;
};

constexpr QRgb green = 0xFF4CAF50;
constexpr QRgb orange = 0xFFFF9800;
constexpr QRgb red = 0xFFF44336;
constexpr QRgb blue = 0xFF145C9E;

// The order of the rows does not matter as long as each status appears once, because the search
// stops at the first match.
constexpr KnownStatus knownStatuses[] = {
    {u"confirmed", u"Confirmée", u"Confirmée", green},
    {u"cancelled", u"Annulée", u"Annulée", orange},
    {u"awaiting_confirmation", u"En attente de confirmation", u"En attente de confirmation", blue},
    {u"total_mismatch", u"Montant à vérifier", u"Montant à vérifier", blue},
    {u"submitting", u"En cours d\u2019envoi", u"En cours d\u2019envoi", blue},
    {u"request_failed", u"Échec de l\u2019envoi", u"Échec de l\u2019envoi", red},
    // Sent without an answer: it may have reached the authority, where it expires unconfirmed.
    {u"submission_uncertain", u"Envoi incertain", u"Envoi incertain", red},
    {u"rejected", u"Refusée par la DGI", u"Refusée par la DGI", red},
    {u"invalid_response", u"Réponse DGI invalide", nullptr, blue},
    {u"configuration_error", u"Configuration requise", nullptr, blue},
    {u"confirmation_uncertain", u"Confirmation à vérifier", nullptr, blue},
    {u"confirmation_failed", u"Confirmation échouée", u"Confirmation échouée", red},
    {u"cancellation_uncertain", u"Annulation à vérifier", nullptr, blue},
    {u"cancellation_failed", u"Annulation échouée", u"Annulation échouée", blue},
    {u"confirming", u"Confirmation en cours", nullptr, blue},
};

// The pointer refers to the static table, so it stays valid and must not be freed; null means an
// unknown status.
const KnownStatus *find(const QString &status)
{
    for (const KnownStatus &known : knownStatuses)
        if (status == QStringView(known.status))
            return &known;
    return nullptr;
}

} // namespace

QString statusLabel(const QString &status, StatusLabels table)
{
    // Tested before the search, because an empty text would otherwise come back as its own label
    // and show as a blank.
    if (status.isEmpty())
        return QStringLiteral("État inconnu");
    const KnownStatus *known = find(status);
    if (!known)
        return status;
    const char16_t *label =
        table == StatusLabels::history ? known->historyLabel : known->detailLabel;
    // For "invalid_response" the history shows "Réponse DGI invalide", while the detail screen,
    // having no label, shows "invalid_response".
    return label ? QString::fromUtf16(label) : status;
}

QColor statusColor(const QString &status)
{
    const KnownStatus *known = find(status);
    return QColor::fromRgba(known ? known->historyColor : blue);
}
