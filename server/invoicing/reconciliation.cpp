#include "invoicing/reconciliation.h"

#include "authority/tax_rules.h"
#include "invoicing/envelope_validation.h"

#include <cmath>
#include <string>

namespace {

// An amount given by its sign and its magnitude, so that the gap between any two 64-bit
// amounts can be written as well.
std::string amountText(bool negative, std::uint64_t magnitude)
{
    std::string digits = std::to_string(magnitude);
    for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), " ");
    return (negative ? "-" : "") + digits + " FCFA";
}

std::string amountText(std::int64_t amount)
{
    const auto bits = static_cast<std::uint64_t>(amount);
    return amountText(amount < 0, amount < 0 ? 0 - bits : bits);
}

// An amount of the authority's figures: an integer as it is, a real truncated toward zero; 0
// when it is missing, not a number, or a real beyond 64 bits.
std::int64_t figure(const Json &figures, const std::string &key)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    const auto found = figures.find(key);
    if (found == figures.end() || !found->is_number())
        return 0;
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    const double whole = std::trunc(found->get<double>());
    return whole >= -limit && whole < limit ? static_cast<std::int64_t>(whole) : 0;
}

std::string difference(const std::string &what, std::int64_t ours, std::int64_t theirs)
{
    // theirs - ours, whose magnitude always fits in 64 unsigned bits.
    const auto gap = theirs >= ours
        ? amountText(false, static_cast<std::uint64_t>(theirs) - static_cast<std::uint64_t>(ours))
        : amountText(true, static_cast<std::uint64_t>(ours) - static_cast<std::uint64_t>(theirs));
    return what + " : " + amountText(ours) + " estimés, " + amountText(theirs)
        + " selon la DGI (écart " + gap + ").";
}

} // namespace

std::int64_t estimateTotal(const Json &envelope)
{
    const auto &items = envelope["items"];
    return clientTotal(items) + computeTaxFigures(items, aibGroup(envelope)).aib;
}

Json reconcile(const Json &envelope, std::int64_t estimatedTotal, const Json &authorityFigures)
{
    const auto dgiTotal = figure(authorityFigures, "total");
    Json mismatches = Json::array();
    if (dgiTotal != estimatedTotal) {
        // Our side of each amount, with the client's truncation per article.
        std::int64_t groups[6] = {};
        std::int64_t specific = 0;
        for (const auto &item : envelope["items"]) {
            const double line = item["price"].get<double>() * item["quantity"].get<double>();
            groups[item["taxGroup"].get<std::string>()[0] - 'A'] +=
                static_cast<std::int64_t>(std::trunc(line));
            if (item.contains("taxSpecific") && item["taxSpecific"].is_number_integer())
                specific += item["taxSpecific"].get<std::int64_t>();
        }
        for (char group = 'A'; group <= 'F'; ++group) {
            const auto ours = groups[group - 'A'];
            const auto theirs = figure(authorityFigures, groupKey(group));
            if (ours != theirs)
                mismatches.push_back(difference(std::string("Groupe ") + group, ours, theirs));
        }
        if (specific != figure(authorityFigures, "ts"))
            mismatches.push_back(
                difference("Taxes spécifiques", specific, figure(authorityFigures, "ts")));
        const auto ourAib = computeTaxFigures(envelope["items"], aibGroup(envelope)).aib;
        if (ourAib != figure(authorityFigures, "aib"))
            mismatches.push_back(difference("AIB", ourAib, figure(authorityFigures, "aib")));
        mismatches.push_back(difference("Total", estimatedTotal, dgiTotal));
    }
    return Json{{"estimatedTotal", estimatedTotal},
                {"dgiTotal", dgiTotal},
                {"mismatches", std::move(mismatches)}};
}
