// The one message the client shows for a refused answer. Input: the status code on the first
// line, then the Content-Type line and the body (see client_answer.h).
#include "api/failures.h"
#include "api/wire.h"
#include "client_answer.h"
#include "fuzz_support.h"

namespace {

std::optional<Json> bodyObject(const HttpResponse &response)
{
    try {
        return decodeObject(response);
    } catch (const FormatFailure &) {
        return std::nullopt;
    }
}

// True when the server itself gave an empty text where the message is taken from.
bool serverGaveAnEmptyText(const Json &body)
{
    return jsonMember(body, "error") == "" || jsonMember(jsonMember(body, "error"), "message") == ""
        || jsonMember(body, "message") == "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [statusLine, answer] = firstLine(inputText(data, size));
    const int status = leadingNumber(statusLine);
    const HttpResponse response = serverAnswer(status, answer);

    const QString message = errorMessage(response);
    require(message.isValidUtf16(), "the message is well-formed text");
    const auto body = bodyObject(response);
    if (!body) {
        require(message == QStringLiteral("Réponse serveur invalide (HTTP %1).").arg(status),
                "an unreadable body gives the invalid-answer message");
        return 0;
    }
    require(!message.isEmpty() || serverGaveAnEmptyText(*body),
            "the message is empty only when the server's text is");
    const bool nothingToRead =
        !body->contains("error") && !body->contains("message") && !body->contains("dgiResponses");
    if (nothingToRead)
        require(message == QStringLiteral("Erreur serveur (HTTP %1).").arg(status),
                "a body without any message gives the server-error message");
    return 0;
}
