/*
 * Reads an optional period of local days from the query and converts its ends into instants for
 * the store.
 */
#include "api/period_params.h"

std::variant<Period, std::string> periodParams(const HttpRequest &request)
{
    Period period;
    // One loop serves both ends, so that the message names the faulty parameter.
    for (const char *name : {"from", "to"}) {
        const auto text = request.param(name);
        if (text.empty())
            continue;
        const auto date = parseLocalDate(text);
        if (!date)
            return std::string("Paramètre « ") + name + " » invalide : date AAAA-MM-JJ attendue.";
        (std::string_view(name) == "from" ? period.from : period.to) = date;
    }
    // Equal dates pass: they make a period of one day.
    if (period.from && period.to && *period.from > *period.to)
        return std::string("Période invalide : « from » est après « to ».");
    return period;
}

std::optional<std::string> Period::start() const
{
    return from ? std::optional(startOfLocalDay(*from)) : std::nullopt;
}

std::optional<std::string> Period::end() const
{
    return to ? std::optional(endOfLocalDay(*to)) : std::nullopt;
}
