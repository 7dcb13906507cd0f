#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Which of a company's invoices a listing, a count or an export covers. A member left empty
// does not narrow the choice.
struct InvoiceFilter
{
    std::optional<std::string> status;
    // "FV", "EV", "FA" or "EA".
    std::optional<std::string> type;
    // "createdAt" from this instant (included) and before that one (excluded), ISO 8601 UTC.
    std::optional<std::string> createdFrom;
    std::optional<std::string> createdBefore;
    // Search: invoices whose MECeF/DGI code, buyer's name or buyer's IFU, folded for search
    // (foldForSearch), contain this text, or whose id is `searchId`.
    std::optional<std::string> searchText;
    std::optional<std::int64_t> searchId;

    // True when nothing but the status narrows the choice.
    bool byStatusOnly() const
    {
        return !type && !createdFrom && !createdBefore && !searchText && !searchId;
    }
};
