/*
 * Makes a small certificate authority with OpenSSL and writes its certificate, and the server
 * certificates it signs, as PEM files. The constructor creates a key and a self-signed
 * certificate, kept in Keys for the object's lifetime; issueForLoopback then signs a new key's
 * certificate with them. Both go through makeCertificate, where a null issuer selects the
 * authority's form. Serial numbers come from one counter: the authority takes 1, the first issued
 * certificate 2.
 */
#include "test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// The caller owns the key and frees it.
EVP_PKEY *newKey()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    if (!key)
        throw std::runtime_error("EVP_EC_gen");
    return key;
}

void addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Values such as "hash" and "keyid" are computed from these two certificates, so the subject's
    // public key must be set before, and the issuer must already carry its own key identifier.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || !X509_add_ext(certificate, extension, -1))
        throw std::runtime_error(std::string("certificate extension ") + value);
    // X509_add_ext stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

// A certificate for `subjectKey` named `commonName`, signed by `issuerKey` (self-signed when
// `issuer` is null), valid between the two offsets from now, in seconds.
X509 *makeCertificate(EVP_PKEY *subjectKey, const std::string &commonName, X509 *issuer,
                      EVP_PKEY *issuerKey, long serial, long validFrom, long validUntil)
{
    X509 *certificate = X509_new();
    // Versions count from zero: 2 means X.509 v3, the one that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), validFrom);
    X509_gmtime_adj(X509_getm_notAfter(certificate), validUntil);
    X509_set_pubkey(certificate, subjectKey);
    // Points into the certificate, so the entry added below changes it directly and the name is
    // not freed here.
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509 *signer = issuer ? issuer : certificate;
    addExtension(certificate, signer, NID_subject_key_identifier, "hash");
    if (issuer) {
        addExtension(certificate, signer, NID_authority_key_identifier, "keyid");
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
        // Clients match the address they connect to against these names, so each loopback form is
        // listed.
        addExtension(certificate, signer, NID_subject_alt_name,
                     "IP:127.0.0.1,IP:0:0:0:0:0:0:0:1,DNS:localhost");
    } else {
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        // Without keyCertSign, a verifier would refuse the certificates that this one signs.
        addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Comes last because the signature covers everything set above; a later change would break it.
    if (!X509_sign(certificate, issuerKey, EVP_sha256()))
        throw std::runtime_error("X509_sign");
    return certificate;
}

// Empties an existing file and sets mode 0600 before the callers write into it, as one of them
// writes a private key. The caller closes the file.
std::FILE *openForWriting(const std::filesystem::path &file)
{
    std::FILE *out = std::fopen(file.c_str(), "wb");
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    ::chmod(file.c_str(), 0600);
    return out;
}

void writeCertificate(const std::filesystem::path &file, X509 *certificate)
{
    std::FILE *out = openForWriting(file);
    PEM_write_X509(out, certificate);
    std::fclose(out);
}

void writeKey(const std::filesystem::path &file, EVP_PKEY *key)
{
    std::FILE *out = openForWriting(file);
    // No cipher and no passphrase: the key is stored unencrypted, so a server can load it without
    // a prompt.
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
}

} // namespace

struct TestCertificateAuthority::Keys
{
    // Both free functions accept null, so a Keys filled only in part, when the constructor throws
    // midway, is released too.
    ~Keys()
    {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }

    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
};

TestCertificateAuthority::TestCertificateAuthority(std::filesystem::path folder,
                                                   const std::string &name)
    : m_folder(std::move(folder)), m_certificateFile(m_folder / (name + "-ca.pem")),
      m_keys(std::make_unique<Keys>())
{
    // Stored at once, so that m_keys frees it if a later step throws.
    m_keys->key = newKey();
    m_keys->certificate =
        makeCertificate(m_keys->key, name, nullptr, m_keys->key, m_serial++, -3600, 10 * 86400);
    writeCertificate(m_certificateFile, m_keys->certificate);
}

// Defined here because unique_ptr needs the full Keys type to delete it.
TestCertificateAuthority::~TestCertificateAuthority() = default;

TestCertificateAuthority::Issued TestCertificateAuthority::issueForLoopback(
    const std::string &fileStem, std::chrono::seconds validFrom, std::chrono::seconds validUntil)
{
    EVP_PKEY *key = newKey();
    X509 *certificate = makeCertificate(key, "127.0.0.1", m_keys->certificate, m_keys->key,
                                        m_serial++, static_cast<long>(validFrom.count()),
                                        static_cast<long>(validUntil.count()));
    // The stem "server" gives server.pem and server-key.pem; using a stem again overwrites its
    // files.
    const Issued issued{m_folder / (fileStem + ".pem"), m_folder / (fileStem + "-key.pem")};
    writeCertificate(issued.certificate, certificate);
    writeKey(issued.key, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return issued;
}
