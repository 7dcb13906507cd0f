// HTTPS with a company's own certificate authority, and plain HTTP kept to this machine.
#include "support/raw_connection.h"
#include "support/server_process.h"
#include "test_certificates.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The certificate and its key are passed together, as the server refuses to start with one and not
// the other.
std::vector<std::string> tlsArguments(const TestCertificateAuthority::Issued &issued)
{
    return {"--tls-cert", issued.certificate.string(), "--tls-key", issued.key.string()};
}

// Tries one server with a client that trusts its authority, one that trusts another, and one that
// speaks plain HTTP, then a second server whose certificate has expired.
TEST(TlsTest, LoginOverTlsAndHandshakesRefusedForAnUntrustedOrExpiredCertificate)
{
    DataFolder data;
    TwoCompanies accounts(data);
    // Certificates and keys get a folder of their own, apart from the server's data.
    DataFolder files;
    TestCertificateAuthority companyCa(files.path(), "Société A CA");
    TestCertificateAuthority otherCa(files.path(), "Autre CA");
    const auto valid = companyCa.issueForLoopback("serveur");
    // The validity runs from two days ago to one day ago, so it is over before the server starts.
    const auto expired =
        companyCa.issueForLoopback("perime", -std::chrono::hours(48), -std::chrono::hours(24));

    ServerProcess server(data, tlsArguments(valid));
    EXPECT_EQ(server.listeningLine(),
              "Listening on https://127.0.0.1:" + std::to_string(server.port()));
    auto trusting = server.tlsClient(companyCa.certificateFile());
    EXPECT_NO_THROW(login(trusting, TwoCompanies::emailA, TwoCompanies::password));

    // The server and the credentials are those that just worked; the trusted authority alone
    // differs, so the refusal comes from the certificate check.
    auto untrusting = server.tlsClient(otherCa.certificateFile());
    const auto refused = untrusting.Post(
        "/api/v1/login",
        Json{{"email", TwoCompanies::emailA}, {"password", TwoCompanies::password}}.dump(),
        "application/json");
    EXPECT_FALSE(refused);
    // The exact error matters: a timeout or a refused connection would also give an empty result.
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);

    // Plain HTTP to the TLS port gets no answer, and the server goes on.
    auto plain = server.client();
    EXPECT_FALSE(plain.Get("/api/v1/server-info"));
    EXPECT_NO_THROW(login(trusting, TwoCompanies::emailB, TwoCompanies::password));

    // An expired certificate is served (with a warning in the log) but refused by the client.
    ServerProcess outdated(data, tlsArguments(expired));
    EXPECT_NE(outdated.log().find("a expiré"), std::string::npos) << outdated.log();
    // This client trusts the authority that issued the expired certificate, so the failure is due
    // to the dates and not to the issuer.
    auto client = outdated.tlsClient(companyCa.certificateFile());
    const auto result = client.Get("/api/v1/server-info");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error(), httplib::Error::SSLServerVerification);
}

// Runs the server command with arguments it must refuse, and checks the exit code, the message on
// the error output and that no database was created.
TEST(TlsTest, StartRefusesUnusableCertificatesAndPlainHttpOffThisMachine)
{
    DataFolder files;
    TestCertificateAuthority ca(files.path(), "CA");
    const auto issued = ca.issueForLoopback("serveur");
    // Issued by the same authority, so the case that mixes the two files differs from a valid pair
    // by the key alone.
    const auto another = ca.issueForLoopback("autre");
    const auto garbage = files.path() / "garbage.pem";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // server reads it. It has a PEM header, but no readable content after it.
    std::ofstream(garbage) << "-----BEGIN CERTIFICATE-----\nnot base64\n";
    struct Case
    {
        const char *what;
        std::vector<std::string> arguments;
        // 2 when the options contradict each other or are not permitted, 1 when a certificate or
        // key file cannot be read or used.
        int exitCode;
        const char *says;
    };
    const std::string cert = issued.certificate.string();
    const std::string key = issued.key.string();
    const Case cases[] = {
        {"certificate without key", {"--tls-cert", cert}, 2, "vont ensemble"},
        {"key without certificate", {"--tls-key", key}, 2, "vont ensemble"},
        {"missing certificate",
         {"--tls-cert", (files.path() / "absent.pem").string(), "--tls-key", key},
         1,
         "impossible de lire le certificat"},
        {"unreadable certificate",
         {"--tls-cert", garbage.string(), "--tls-key", key},
         1,
         "n'est pas un certificat PEM lisible"},
        {"a key that is not a key",
         {"--tls-cert", cert, "--tls-key", cert},
         1,
         "n'est pas une clé PEM lisible"},
        {"another certificate's key",
         {"--tls-cert", cert, "--tls-key", another.key.string()},
         1,
         "n'est pas celle du certificat"},
        {"plain HTTP on every address", {"--host", "0.0.0.0"}, 2, "refus de servir en HTTP simple"},
        {"plain HTTP allowed, with TLS asked",
         {"--host", "0.0.0.0", "--allow-plain-http", "--tls-cert", cert, "--tls-key", key},
         2,
         "ne va pas avec --tls-cert"},
    };
    for (const auto &c : cases) {
        // A new folder for each case, so that a database found below can only come from that case.
        DataFolder data;
        // Port 0 lets the system choose a free port, so a port already in use cannot be the cause
        // of a failure.
        std::vector<std::string> arguments = {"--port", "0", "--data", data.path().string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto result = runServerCommand(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.what << ": " << result.err;
        // Refused before the data folder is touched.
        EXPECT_FALSE(std::filesystem::exists(data.database())) << c.what;
    }
}

// Checks that loopback addresses need no permission and log no warning, while every address at
// once needs --allow-plain-http and logs one.
TEST(TlsTest, PlainHttpServesLoopbackAndOtherAddressesOnlyWhenAllowed)
{
    DataFolder data;
    TwoCompanies accounts(data);
    for (const char *loopback : {"localhost", "127.0.0.2", "::1"}) {
        ServerProcess server(data, {"--host", loopback});
        EXPECT_EQ(server.log().find("attention"), std::string::npos) << loopback;
    }
    ServerProcess server(data, {"--host", "0.0.0.0", "--allow-plain-http"});
    EXPECT_EQ(server.listeningLine(),
              "Listening on http://0.0.0.0:" + std::to_string(server.port()));
    EXPECT_NE(server.log().find("attention : HTTP simple sur 0.0.0.0:"), std::string::npos)
        << server.log();
    auto client = server.client();
    EXPECT_NO_THROW(login(client, TwoCompanies::emailA, TwoCompanies::password));
}

// Opens connections that stall in three ways before a TLS handshake, then checks that a proper
// client is still served and that the stalled ones get closed.
TEST(TlsTest, ConnectionsThatNeverHandshakeAreDroppedWithoutHoldingOthersUp)
{
    DataFolder data;
    TwoCompanies accounts(data);
    DataFolder files;
    TestCertificateAuthority ca(files.path(), "CA");
    ServerProcess server(data, tlsArguments(ca.issueForLoopback("serveur")));

    // Kept in the vector so that they stay open from this side until the test ends; a closure seen
    // below is then the server's doing. If each held a worker, a hundred would use up any smaller
    // pool.
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < 100; ++i)
        silent.push_back(std::make_unique<RawConnection>(server.port()));
    // The length 6 is passed with the bytes below because they include a zero, where a string
    // built from the literal alone would stop.
    RawConnection trickling(server.port());
    // The first bytes of a ClientHello record, and no more.
    trickling.send(std::string("\x16\x03\x01\x02\x00\x01", 6));
    // Plain text cannot be the start of a handshake, so the server can give up at once; hence the
    // shorter wait for this connection than for the trickling one.
    RawConnection plainSpeaker(server.port());
    plainSpeaker.send("GET /api/v1/server-info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");

    // Connects after all the stalled connections, so this login succeeds only if they do not hold
    // up the ones behind them.
    auto client = server.tlsClient(ca.certificateFile());
    EXPECT_NO_THROW(login(client, TwoCompanies::emailA, TwoCompanies::password));
    EXPECT_TRUE(plainSpeaker.closedBy(std::chrono::seconds(5)));
    // Bounded like a slow header (10 s).
    EXPECT_TRUE(trickling.closedBy(std::chrono::seconds(20)));
    // The silent connections were opened before the trickling one and have waited at least as
    // long, so little time should be left to wait here. The last one opened stands for the rest.
    EXPECT_TRUE(silent.back()->closedBy(std::chrono::seconds(5)));
    // A login after the closures shows that dropping connections leaves the server in working
    // order.
    EXPECT_NO_THROW(login(client, TwoCompanies::emailB, TwoCompanies::password));
}

} // namespace
