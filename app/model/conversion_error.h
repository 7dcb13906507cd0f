#pragma once

#include <QString>
#include <exception>
#include <string>

// A row of the invoice form could not be turned into the map sent to the server because one of
// its numbers does not read. The text is French and names the field and what was typed; the
// form shows it after the prefix of the action that failed.
class ConversionError : public std::exception
{
public:
    enum class Field { price, quantity, taxSpecific, paymentAmount };

    ConversionError(Field field, const QString &typed);

    Field field() const noexcept { return m_field; }
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    Field m_field;
    QString m_text;
    std::string m_utf8;
};
