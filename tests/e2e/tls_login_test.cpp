// The client's own HTTP stack logging in over TLS to a server whose certificate a company's
// certificate authority issued, trusted as the system's store would trust it.

#include "api/auth_service.h"
#include "api/failures.h"
#include "await_task.h"
#include "local_server.h"
#include "test_certificates.h"

#include <QSslConfiguration>
#include <gtest/gtest.h>

namespace {

// Trusts the authority's certificate beside the system's for the life of the object, as
// update-ca-certificates would for every program of the machine.
class TrustedAuthority
{
public:
    // Qt's default configuration is shared by the whole process, so the previous one is saved
    // before the change and put back by the destructor. Build this object before the first
    // connection that must trust the authority.
    explicit TrustedAuthority(const std::filesystem::path &certificate)
        : m_saved(QSslConfiguration::defaultConfiguration())
    {
        // Works on a copy, so that m_saved stays as it was for the restore.
        auto trusting = m_saved;
        trusting.addCaCertificates(QString::fromStdString(certificate.string()));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedAuthority() { QSslConfiguration::setDefaultConfiguration(m_saved); }
    // A copy would restore the saved configuration a second time, possibly while the original is
    // still needed.
    TrustedAuthority(const TrustedAuthority &) = delete;
    TrustedAuthority &operator=(const TrustedAuthority &) = delete;

private:
    QSslConfiguration m_saved;
};

Json demoLogin(const LocalServer &server)
{
    // Returns the answer unchecked and lets a TransportFailure through, which the refused cases
    // below depend on.
    return awaitTask(AuthService(server.baseUrl())
                         .login(QString::fromUtf8(LocalServer::demoEmail),
                                QString::fromUtf8(LocalServer::demoPassword)));
}

std::vector<std::string> tlsArguments(const TestCertificateAuthority::Issued &issued)
{
    return {"--tls-cert", issued.certificate.string(), "--tls-key", issued.key.string()};
}

TEST(TlsLogin, TheClientLogsInOverTlsAndRefusesAnExpiredOrUnknownCertificateInFrench)
{
    DataFolder files;
    TestCertificateAuthority companyCa(files.path(), "Entreprise Démo CA");
    TestCertificateAuthority unknownCa(files.path(), "Autre CA");
    // Only companyCa is added; unknownCa stays untrusted for the second refused case.
    const TrustedAuthority trusted(companyCa.certificateFile());

    LocalServer server(tlsArguments(companyCa.issueForLoopback("serveur")));
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    ASSERT_TRUE(server.baseUrl().startsWith("https://127.0.0.1:"));
    const Json login = demoLogin(server);
    EXPECT_EQ(login["status"], "success") << login.dump();
    EXPECT_EQ(login["user"]["company"]["name"], "Entreprise Démo");

    // Each case has one defect: the first comes from the trusted authority but has both its time
    // offsets in the past, -48 and -24 hours; the second keeps the default dates but comes from
    // unknownCa.
    const struct
    {
        const char *name;
        TestCertificateAuthority::Issued certificate;
    } refused[] = {
        {"expired",
         companyCa.issueForLoopback("perime", -std::chrono::hours(48), -std::chrono::hours(24))},
        {"issued by an authority the machine does not trust",
         unknownCa.issueForLoopback("inconnu")},
    };
    for (const auto &[name, certificate] : refused) {
        SCOPED_TRACE(name);
        LocalServer other(tlsArguments(certificate));
        // The server must start even with such a certificate, so that the refusal can only come
        // from the client.
        ASSERT_TRUE(other.isRunning()) << other.errors().toStdString();
        try {
            demoLogin(other);
            // Not fatal, so the next certificate is still tried.
            ADD_FAILURE() << "the certificate was accepted";
        } catch (const TransportFailure &failure) {
            // Only the start is compared, up to the colon, because the port changes with each
            // server.
            EXPECT_TRUE(failure.text().startsWith(
                QStringLiteral("Échec de la connexion sécurisée (TLS) avec 127.0.0.1:")))
                << failure.what();
        }
    }
}

} // namespace
