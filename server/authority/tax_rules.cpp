/*
 * Computes an invoice's figures in whole FCFA from its articles. computeTaxFigures adds rounded
 * line amounts per group, splits the VAT out of B and D, then derives AIB and the total, each step
 * needing the one before. clientTotal is a separate estimate with another rounding, so the two can
 * differ.
 */
#include "authority/tax_rules.h"

#include <cmath>

namespace {

std::int64_t roundAmount(double value) { return static_cast<std::int64_t>(std::llround(value)); }

double number(const Json &item, const char *key, double fallback)
{
    const auto found = item.find(key);
    return found != item.end() && found->is_number() ? found->get<double>() : fallback;
}

// A missing member or one that is not an integer counts as 0, even a real such as 12.0.
std::int64_t integer(const Json &item, const char *key)
{
    const auto found = item.find(key);
    return found != item.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

} // namespace

std::string groupKey(char group)
{
    return std::string("ta") + static_cast<char>(group - 'A' + 'a');
}

TaxFigures computeTaxFigures(const Json &items, const std::optional<std::string> &aibGroup)
{
    TaxFigures figures;
    for (const auto &item : items) {
        const auto group = item.value("taxGroup", std::string("A"));
        // 'A' gives 0 and 'F' gives 5; another character makes at() below throw std::out_of_range.
        const auto index = static_cast<std::size_t>(group.at(0) - 'A');
        figures.groups.at(index) +=
            roundAmount(static_cast<double>(integer(item, "price")) * number(item, "quantity", 1));
        figures.ts += integer(item, "taxSpecific");
    }
    const auto [taa, tab, tac, tad, tae, taf] = figures.groups;
    figures.hab = roundAmount(static_cast<double>(tab) / 1.18);
    // Subtracted, not rounded on its own, so both parts add up to the group total: 100 gives 85
    // and 15.
    figures.vab = tab - figures.hab;
    figures.had = roundAmount(static_cast<double>(tad) / 1.18);
    figures.vad = tad - figures.had;
    const auto beforeTax = taa + figures.hab + tac + figures.had + tae + taf;
    // One B article at 1180 has 1000 before tax, so AIB group A adds 10 and the total is 1190.
    // Without group A or B the amount stays 0.
    if (aibGroup == "A")
        figures.aib = roundAmount(static_cast<double>(beforeTax) * 0.01);
    if (aibGroup == "B")
        figures.aib = roundAmount(static_cast<double>(beforeTax) * 0.05);
    figures.total = taa + tab + tac + tad + tae + taf + figures.ts + figures.aib;
    return figures;
}

Json TaxFigures::toJson() const
{
    Json json;
    for (char group = 'A'; group <= 'F'; ++group)
        json[groupKey(group)] = groups[static_cast<std::size_t>(group - 'A')];
    json["hab"] = hab;
    json["vab"] = vab;
    json["had"] = had;
    json["vad"] = vad;
    json["ts"] = ts;
    json["aib"] = aib;
    json["total"] = total;
    return json;
}

std::int64_t clientTotal(const Json &items)
{
    std::int64_t total = 0;
    for (const auto &item : items) {
        const double line =
            static_cast<double>(integer(item, "price")) * number(item, "quantity", 1)
            + static_cast<double>(integer(item, "taxSpecific"));
        // Truncated per article: 333 × 1.5 = 499.5 counts as 499 here but as 500 in
        // computeTaxFigures.
        total += static_cast<std::int64_t>(std::trunc(line));
    }
    return total;
}
