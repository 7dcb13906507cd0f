/*
 * Turns the confirmed totals of a period into one JSON report. Each entry goes into one of two
 * running sums, sales or credit notes, and the net is the first less the second, taken field by
 * field. The Json helpers then give the gross, credit note and net figures the same shape, the net
 * without a count.
 */
#include "invoicing/period_summary.h"

#include <array>
#include <string_view>

namespace {

bool isCreditNote(std::string_view type) { return type == "FA" || type == "EA"; }

// The sign lets one function both add (1) and subtract (-1). A field left out here would be
// missing from the sums and from the net alike.
void add(TaxFigures &sum, const TaxFigures &figures, std::int64_t sign)
{
    for (std::size_t group = 0; group < sum.groups.size(); ++group)
        sum.groups[group] += sign * figures.groups[group];
    sum.hab += sign * figures.hab;
    sum.vab += sign * figures.vab;
    sum.had += sign * figures.had;
    sum.vad += sign * figures.vad;
    sum.ts += sign * figures.ts;
    sum.aib += sign * figures.aib;
    sum.total += sign * figures.total;
}

Json figuresJson(const TaxFigures &figures)
{
    Json groups = Json::object();
    for (char group = 'A'; group <= 'F'; ++group) {
        // The letter gives the index: 'A' reads groups[0] and 'F' reads groups[5], so the array
        // needs at least six places.
        Json entry = {{"amount", figures.groups[static_cast<std::size_t>(group - 'A')]}};
        if (group == 'B') {
            entry["beforeTax"] = figures.hab;
            entry["vat"] = figures.vab;
        } else if (group == 'D') {
            entry["beforeTax"] = figures.had;
            entry["vat"] = figures.vad;
        }
        groups[std::string(1, group)] = std::move(entry);
    }
    return {{"total", figures.total},
            {"groups", std::move(groups)},
            {"specificTaxes", figures.ts},
            {"aib", figures.aib}};
}

Json countedFiguresJson(std::int64_t count, const TaxFigures &figures)
{
    Json json = {{"count", count}};
    json.update(figuresJson(figures));
    return json;
}

Json dateJson(const std::optional<LocalDate> &date)
{
    return date ? Json(localDateText(*date)) : Json(nullptr);
}

} // namespace

Json periodSummary(const std::optional<LocalDate> &from, const std::optional<LocalDate> &to,
                   const std::vector<ConfirmedTotals> &totals)
{
    Json types = Json::object();
    // Listing the four types first keeps a type with no invoices in the answer, as zeros.
    for (const char *type : {"FV", "EV", "FA", "EA"})
        types[type] = {{"count", 0}, {"total", 0}};
    std::int64_t salesCount = 0;
    std::int64_t creditNoteCount = 0;
    TaxFigures sales;
    TaxFigures creditNotes;
    for (const auto &entry : totals) {
        if (types.contains(entry.type))
            types[entry.type] = {{"count", entry.count}, {"total", entry.figures.total}};
        if (isCreditNote(entry.type)) {
            creditNoteCount += entry.count;
            add(creditNotes, entry.figures, 1);
        } else {
            salesCount += entry.count;
            add(sales, entry.figures, 1);
        }
    }
    // Sales of 1000 and credit notes of 300 give a net of 700; more credit than sales gives a
    // negative net.
    TaxFigures net = sales;
    add(net, creditNotes, -1);
    return {{"from", dateJson(from)},
            {"to", dateJson(to)},
            {"types", std::move(types)},
            {"gross", countedFiguresJson(salesCount, sales)},
            {"creditNotes", countedFiguresJson(creditNoteCount, creditNotes)},
            {"net", figuresJson(net)}};
}
