/*
 * Turns the query parameters of a request into an InvoiceFilter, checking status, type, period and
 * search in that order and stopping at the first bad one. An empty parameter counts as absent and
 * leaves its part of the filter unset.
 */
#include "api/invoice_filter_params.h"

#include "api/period_params.h"
#include "core/text_fold.h"
#include "core/text_limits.h"
#include "invoicing/invoice_statuses.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// The longest search, in characters: longer than any code, name or IFU that it can find.
constexpr std::size_t maxSearchCharacters = 100;

// The comparison is exact, so "fv" is refused.
bool isInvoiceType(const std::string &text)
{
    static constexpr std::array<std::string_view, 4> types = {"FV", "EV", "FA", "EA"};
    return std::find(types.begin(), types.end(), text) != types.end();
}

// The id that a search names: its digits, after an optional "#".
std::optional<std::int64_t> searchedId(std::string_view text)
{
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // from_chars accepts a minus sign, hence the explicit refusal. "#" alone, trailing characters
    // as in "12a", and a number too large for 64 bits all give no id.
    if (text.empty() || text.front() == '-' || error != std::errc()
        || end != text.data() + text.size())
        return std::nullopt;
    return id;
}

} // namespace

std::variant<InvoiceFilter, std::string> invoiceFilterParams(const HttpRequest &request)
{
    InvoiceFilter filter;
    if (auto status = request.param("status"); !status.empty()) {
        if (!isInvoiceStatus(status))
            return std::string("Paramètre « status » invalide : état inconnu.");
        filter.status = std::move(status);
    }
    if (auto type = request.param("type"); !type.empty()) {
        if (!isInvoiceType(type))
            return std::string("Paramètre « type » invalide : FV, EV, FA ou EA attendu.");
        filter.type = std::move(type);
    }
    auto period = periodParams(request);
    if (auto *message = std::get_if<std::string>(&period))
        return std::move(*message);
    // Creation is bounded by a half-open interval: start included, end excluded.
    filter.createdFrom = std::get<Period>(period).start();
    filter.createdBefore = std::get<Period>(period).end();

    const auto query = request.param("q");
    if (characterCount(query) > maxSearchCharacters)
        return std::string("Paramètre « q » invalide : 100 caractères au plus.");
    auto folded = foldForSearch(query);
    // Spaces around the text are not part of the search.
    const auto first = folded.find_first_not_of(" \t");
    // Text made only of spaces becomes empty and sets no search at all.
    folded = first == std::string::npos
        ? std::string()
        : folded.substr(first, folded.find_last_not_of(" \t") - first + 1);
    if (!folded.empty()) {
        filter.searchId = searchedId(folded);
        // "42" searches both the id 42 and the text "42"; "#42" searches the id alone; "#abc"
        // names no id, so it is searched as text.
        if (folded.front() != '#' || !filter.searchId)
            filter.searchText = std::move(folded);
    }
    return filter;
}
