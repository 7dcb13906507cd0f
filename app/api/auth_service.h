#pragma once

#include "model/json.h"

#include <QCoroTask>
#include <QString>

// The login against the chosen invoicing server. Each login opens a connection of its own and
// closes it when the answer is in.
class AuthService
{
public:
    explicit AuthService(const QString &baseUrl);

    const QString &baseUrl() const { return m_baseUrl; }

    // POST /api/v1/login. Completes with {"status": "success", "user", "token"} (each member
    // only when the answer has it) or {"status": "error", "message"}; fails with
    // TransportFailure or FormatFailure when the answer is unusable.
    QCoro::Task<Json> login(QString email, QString password) const;

private:
    QString m_baseUrl;
};
