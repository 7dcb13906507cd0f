// The login reads its answers with the same decoding as every other operation: whatever the
// JSON reader refuses ends as a FormatFailure with a French text.

#include "api/auth_service.h"
#include "api/failures.h"
#include "await_task.h"
#include "recording_server.h"

#include <gtest/gtest.h>

namespace {

using Reply = RecordingServer::Reply;

TEST(AuthService, AnUnreadableNumberInTheAnswerIsAFormatFailureInFrench)
{
    const struct
    {
        int status;
        QByteArray body;
        QString text;
    } cases[] = {
        {200, R"({"token": "t", "user": {"id": 1e400}})",
         QStringLiteral("La réponse du serveur contient un nombre hors limites.")},
        {401, R"({"error": 1e400})",
         QStringLiteral("Le serveur a refusé la connexion (HTTP 401) sans message lisible.")},
    };
    RecordingServer server;
    const AuthService auth(server.baseUrl());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server.enqueue(Reply::json(c.status, c.body));
        try {
            awaitTask(auth.login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
            ADD_FAILURE() << "no failure";
        } catch (const FormatFailure &failure) {
            EXPECT_EQ(failure.text(), c.text);
        } catch (const std::exception &other) {
            ADD_FAILURE() << other.what();
        }
    }
}

} // namespace
