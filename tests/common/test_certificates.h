#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

// A certificate authority of a test's own, made with OpenSSL in memory (P-256 keys, SHA-256),
// which writes its certificate and those it issues as PEM files into a folder.
class TestCertificateAuthority
{
public:
    // A server's certificate file (the certificate alone) and its private key file.
    struct Issued
    {
        std::filesystem::path certificate;
        std::filesystem::path key;
    };

    // `name`: the authority's common name, and the prefix of the files it writes in `folder`.
    TestCertificateAuthority(std::filesystem::path folder, const std::string &name);
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority &) = delete;
    TestCertificateAuthority &operator=(const TestCertificateAuthority &) = delete;

    // The authority's certificate: what a client trusts.
    const std::filesystem::path &certificateFile() const { return m_certificateFile; }

    // A server certificate for this machine's loopback names (127.0.0.1, ::1, localhost), valid
    // from `validFrom` to `validUntil`, both counted from now (negative: in the past).
    Issued issueForLoopback(const std::string &fileStem,
                            std::chrono::seconds validFrom = -std::chrono::hours(1),
                            std::chrono::seconds validUntil = std::chrono::hours(24));

private:
    struct Keys;

    std::filesystem::path m_folder;
    std::filesystem::path m_certificateFile;
    std::unique_ptr<Keys> m_keys;
    long m_serial = 1;
};
