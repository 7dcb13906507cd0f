#include "model/number_reading.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Skips a run of ASCII digits from `pos`; returns how many there were.
qsizetype skipDigits(QStringView text, qsizetype &pos)
{
    const qsizetype start = pos;
    while (pos < text.size() && isAsciiDigit(text[pos]))
        ++pos;
    return pos - start;
}

// Skips an optional "+" or "-" at `pos`; true when it was "-".
bool skipSign(QStringView text, qsizetype &pos)
{
    if (pos >= text.size() || (text[pos] != u'+' && text[pos] != u'-'))
        return false;
    return text[pos++] == u'-';
}

// The text as plain ASCII once the grammar has been checked (every character is ASCII then).
std::string asciiOf(QStringView text)
{
    std::string ascii;
    ascii.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text)
        ascii.push_back(static_cast<char>(c.unicode()));
    return ascii;
}

} // namespace

std::optional<qint64> readInteger(QStringView text)
{
    text = text.trimmed();
    qsizetype pos = 0;
    const bool negative = skipSign(text, pos);
    const qsizetype digitsStart = pos;
    if (skipDigits(text, pos) == 0 || pos != text.size())
        return std::nullopt;

    // from_chars takes "-" but not "+"; the sign is put back in front of the digits.
    const std::string ascii = (negative ? "-" : "") + asciiOf(text.mid(digitsStart));
    qint64 value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size())
        return std::nullopt;
    return value;
}

std::optional<double> readReal(QStringView text)
{
    text = text.trimmed();
    qsizetype pos = 0;
    const bool negative = skipSign(text, pos);
    const qsizetype numberStart = pos;
    qsizetype mantissaDigits = skipDigits(text, pos);
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        mantissaDigits += skipDigits(text, pos);
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
        ++pos;
        skipSign(text, pos);
        if (skipDigits(text, pos) == 0)
            return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    // from_chars reads in the "C" way whatever the process locale; it takes neither "+" nor a
    // missing digit before the point, hence the rebuilt text.
    std::string ascii = asciiOf(text.mid(numberStart));
    if (ascii.front() == '.')
        ascii.insert(ascii.begin(), '0');
    if (negative)
        ascii.insert(ascii.begin(), '-');
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value,
                                              std::chars_format::general);
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> readGroupedInteger(QStringView text)
{
    QString withoutCommas = text.toString();
    withoutCommas.remove(u',');
    return readInteger(withoutCommas);
}

std::optional<qint64> wholeToInt64(double whole)
{
    // 2^63 is exactly representable; every double below it in magnitude converts safely.
    constexpr double limit = 9223372036854775808.0;
    if (!(whole >= -limit && whole < limit))
        return std::nullopt;
    return static_cast<qint64>(whole);
}
