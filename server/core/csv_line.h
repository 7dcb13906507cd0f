#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The byte order mark that a CSV file starts with, so that spreadsheets read it as UTF-8.
inline constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

// Writes one line of a CSV file as a French spreadsheet opens it without asking: cells
// separated by ";", the line ended by CRLF. Text cells are always quoted, a quote inside
// doubled (RFC 4180); one that begins as a formula would ("=", "+", "-", "@", a tab or a
// carriage return) is preceded by "'", so that no spreadsheet runs it. Numbers are written
// bare; an absent one leaves its cell empty.
class CsvLine
{
public:
    // Appends to `out`; end() closes the line.
    explicit CsvLine(std::string &out) : m_out(out) {}

    CsvLine &text(std::string_view value);
    CsvLine &number(std::optional<std::int64_t> value);
    void end() { m_out += "\r\n"; }

private:
    void separate();

    std::string &m_out;
    bool m_first = true;
};
