#include "http/http_client.h"

#include <httplib.h>

OutgoingAnswer sendOutgoing(const OutgoingRequest &request)
{
    OutgoingAnswer answer;
    httplib::Client client(request.origin);
    if (!client.is_valid()) {
        answer.failure = OutgoingAnswer::Failure::notSent;
        answer.detail = "adresse de la DGI invalide";
        return answer;
    }
    client.set_connection_timeout(request.connectTimeout);
    client.set_read_timeout(request.answerTimeout);
    client.set_write_timeout(request.answerTimeout);
    client.set_keep_alive(false);

    httplib::Request outgoing;
    outgoing.method = request.method;
    outgoing.path = request.path;
    outgoing.headers = {{"Authorization", "Bearer " + request.bearerToken},
                        {"Content-Type", "application/json"}};
    outgoing.body = request.body;
    bool oversized = false;
    std::string received;
    outgoing.content_receiver = [&](const char *data, std::size_t length, std::uint64_t,
                                    std::uint64_t) {
        if (received.size() + length > maxAnswerBytes) {
            oversized = true;
            return false;
        }
        received.append(data, length);
        return true;
    };

    auto result = client.send(outgoing);
    if (oversized) {
        answer.failure = OutgoingAnswer::Failure::oversized;
        answer.detail = "réponse de plus de 1 Mio";
        return answer;
    }
    if (!result) {
        const auto error = result.error();
        // Nothing left this machine when the connection itself failed.
        const bool neverSent = error == httplib::Error::Connection
            || error == httplib::Error::SSLConnection
            || error == httplib::Error::SSLServerVerification;
        answer.failure =
            neverSent ? OutgoingAnswer::Failure::notSent : OutgoingAnswer::Failure::noAnswer;
        answer.detail = httplib::to_string(error);
        return answer;
    }
    answer.status = result->status;
    answer.body = std::move(received);
    return answer;
}
