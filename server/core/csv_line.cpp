/*
 * Appends cells straight to the caller's string, each one first going through separate(), which
 * puts ";" before every cell but the first.
 */
#include "core/csv_line.h"

void CsvLine::separate()
{
    if (!m_first)
        m_out += ';';
    m_first = false;
}

CsvLine &CsvLine::text(std::string_view value)
{
    separate();
    // The "'" goes inside the quotes: =1+1 is written "'=1+1".
    m_out += '"';
    if (!value.empty()
        && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos)
        m_out += '\'';
    for (const char c : value) {
        if (c == '"')
            m_out += '"';
        m_out += c;
    }
    m_out += '"';
    return *this;
}

CsvLine &CsvLine::number(std::optional<std::int64_t> value)
{
    separate();
    if (value)
        m_out += std::to_string(*value);
    return *this;
}
