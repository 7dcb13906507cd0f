/*
 * Keeps the known statuses and their labels in one constant table, which a single linear search
 * reads both to recognise a status and to name it; a status added there, with the array's size
 * raised to match, is accepted and labelled at once.
 */
#include "invoicing/invoice_statuses.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Every status, with its label in the client's history.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> statuses = {{
    {"submitting", "En cours d\u2019envoi"},
    {"awaiting_confirmation", "En attente de confirmation"},
    {"total_mismatch", "Montant à vérifier"},
    {"rejected", "Refusée par la DGI"},
    {"request_failed", "Échec de l\u2019envoi"},
    {"submission_uncertain", "Envoi incertain"},
    {"invalid_response", "Réponse DGI invalide"},
    {"configuration_error", "Configuration requise"},
    {"confirming", "Confirmation en cours"},
    {"confirmation_uncertain", "Confirmation à vérifier"},
    {"confirmation_failed", "Confirmation échouée"},
    {"confirmed", "Confirmée"},
    {"cancellation_uncertain", "Annulation à vérifier"},
    {"cancellation_failed", "Annulation échouée"},
    {"cancelled", "Annulée"},
}};

// The pointer leads into the static table, so it stays valid after the call; null means an unknown
// status.
const std::pair<std::string_view, std::string_view> *find(std::string_view status)
{
    const auto found = std::find_if(statuses.begin(), statuses.end(),
                                    [status](const auto &known) { return known.first == status; });
    return found == statuses.end() ? nullptr : &*found;
}

} // namespace

bool isInvoiceStatus(std::string_view status) { return find(status) != nullptr; }

std::string statusLabel(std::string_view status)
{
    // Without this case the search would find nothing and the label would be blank.
    if (status.empty())
        return "État inconnu";
    const auto *known = find(status);
    // The chosen view is copied, so the label outlives the caller's text.
    return std::string(known ? known->second : status);
}
