#pragma once

#include <QString>
#include <exception>
#include <string>

// Building an invoice's printout failed; nothing was printed. The text, in French, says why and
// is shown after "Impression impossible : ".
class PrintFailure : public std::exception
{
public:
    explicit PrintFailure(QString text) : m_text(std::move(text)), m_utf8(m_text.toStdString()) {}
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_text;
    std::string m_utf8;
};
