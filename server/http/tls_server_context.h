#pragma once

#include <boost/asio/ssl/context.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

// The certificate or its key cannot be used; the text, in French, says which and why.
class TlsSetupError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The server's side of TLS, 1.2 and later: the certificate chain (the server's certificate
// first, then the intermediate ones) and its private key, read from PEM files. A key sealed by
// a pass phrase is refused rather than asked for. Throws TlsSetupError when a file cannot be
// read or the key is not the certificate's.
boost::asio::ssl::context tlsServerContext(const std::filesystem::path &certificateChain,
                                           const std::filesystem::path &privateKey);

// When the server's certificate has expired (clients refuse it), the moment it did, as OpenSSL
// writes it ("Jan  1 00:00:00 2024 GMT"); otherwise nothing.
std::optional<std::string> certificateExpiry(boost::asio::ssl::context &context);
