/*
 * Builds the TLS context of the server from PEM files and tells whether its certificate has
 * expired. The protocol options and the pass phrase callback are set first, then the certificate
 * chain is loaded, then the key, which is checked against that certificate. Each failure becomes a
 * TlsSetupError, and OpenSSL's error queue is emptied on the way so that an old error is not taken
 * for a later one.
 */
#include "http/tls_server_context.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ssl = boost::asio::ssl;

namespace {

// OpenSSL's reason for the last failure, and its queue emptied.
std::string openSslReason()
{
    // The text is looked up from the code, so it remains available once the queue is cleared.
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    const char *reason = code ? ERR_reason_error_string(code) : nullptr;
    return reason ? reason : "raison inconnue";
}

// Throws, with the system's reason, when the file cannot be opened for reading.
void requireReadable(const std::filesystem::path &file, const std::string &what)
{
    std::FILE *handle = std::fopen(file.c_str(), "rb");
    if (!handle)
        throw TlsSetupError("impossible de lire " + what + " " + file.string() + " : "
                            + std::strerror(errno));
    std::fclose(handle);
}

// Never asks for a pass phrase (OpenSSL would ask on the terminal): the key does not open.
int noPassPhrase(char *, int, int, void *) { return 0; }

} // namespace

ssl::context tlsServerContext(const std::filesystem::path &certificateChain,
                              const std::filesystem::path &privateKey)
{
    ssl::context context(ssl::context::tls_server);
    SSL_CTX *native = context.native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_options(
        native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_default_passwd_cb(native, noPassPhrase);

    // Opening the file first gives the system's reason, such as a missing file or a refused
    // permission, before OpenSSL reports on its content.
    requireReadable(certificateChain, "le certificat");
    if (SSL_CTX_use_certificate_chain_file(native, certificateChain.c_str()) != 1)
        throw TlsSetupError("le certificat " + certificateChain.string()
                            + " n'est pas un certificat PEM lisible (" + openSslReason() + ")");

    requireReadable(privateKey, "la clé privée");
    std::unique_ptr<BIO, decltype(&BIO_free)> keyFile(BIO_new_file(privateKey.c_str(), "rb"),
                                                      &BIO_free);
    // The key is read here rather than by the context, so that an unreadable key and a key of
    // another certificate get different messages.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        keyFile ? PEM_read_bio_PrivateKey(keyFile.get(), nullptr, noPassPhrase, nullptr) : nullptr,
        &EVP_PKEY_free);
    if (!key) {
        ERR_clear_error();
        throw TlsSetupError("la clé privée " + privateKey.string()
                            + " n'est pas une clé PEM lisible (une clé protégée par une phrase "
                              "de passe n'est pas prise en charge)");
    }
    // The certificate must already be loaded for this comparison. The context takes its own
    // reference to the key, so the local owner may release its own.
    if (SSL_CTX_use_PrivateKey(native, key.get()) != 1 || SSL_CTX_check_private_key(native) != 1) {
        ERR_clear_error();
        throw TlsSetupError("la clé privée " + privateKey.string()
                            + " n'est pas celle du certificat " + certificateChain.string());
    }
    return context;
}

std::optional<std::string> certificateExpiry(ssl::context &context)
{
    X509 *certificate = SSL_CTX_get0_certificate(context.native_handle());
    // The comparison gives a positive number for a date still to come; the end date is the one
    // looked at, not the start date.
    if (!certificate || X509_cmp_current_time(X509_get0_notAfter(certificate)) > 0)
        return std::nullopt;
    std::unique_ptr<BIO, decltype(&BIO_free)> text(BIO_new(BIO_s_mem()), &BIO_free);
    ASN1_TIME_print(text.get(), X509_get0_notAfter(certificate));
    // The bytes belong to the BIO and have no final NUL, so they are copied by length before it is
    // freed.
    char *bytes = nullptr;
    const long length = BIO_get_mem_data(text.get(), &bytes);
    return std::string(bytes, static_cast<std::size_t>(length));
}
