#pragma once

#include <QString>
#include <exception>
#include <string>

// An operation that got no usable answer fails with one of these instead of completing with a
// result map. The text is shown to the user after the screen's own prefix.
class ServiceFailure : public std::exception
{
public:
    explicit ServiceFailure(QString text) : m_text(std::move(text)), m_utf8(m_text.toStdString()) {}
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_text;
    std::string m_utf8;
};

// No answer at all: the connection failed or broke, TLS failed, or the service was closed.
class TransportFailure : public ServiceFailure
{
public:
    using ServiceFailure::ServiceFailure;

    // The failure of a request on a connection that was closed.
    static TransportFailure closed()
    {
        return TransportFailure(QStringLiteral("La connexion au serveur a été fermée."));
    }
};

// An answer of an accepted status that cannot be decoded or lacks the shape required.
class FormatFailure : public ServiceFailure
{
public:
    using ServiceFailure::ServiceFailure;
};

// What a failure caught by a screen says, to follow the screen's prefix: a service failure's
// text, or any other failure's own message.
inline QString failureText(const std::exception &error)
{
    if (const auto *service = dynamic_cast<const ServiceFailure *>(&error))
        return service->text();
    return QString::fromUtf8(error.what());
}
