/*
 * Encrypts short secrets into base64 text and back with one key that lives in a file. The
 * constructor loads or creates that key, and seal() and open() then share it unchanged until the
 * destructor wipes it. The sealed text is the base64 of nonce, authentication tag and ciphertext
 * in that order, so open() needs nothing but the text and the key.
 */
#include "security/secret_box.h"

#include "security/password_hasher.h"

#include <fcntl.h>
#include <sodium.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

// The header declares m_key as 32 bytes without including sodium.h; this ties the two sizes
// together.
static_assert(crypto_secretbox_KEYBYTES == 32);

// False means that the file could not be opened, which lets the constructor try to create it. A
// file that opens but yields fewer than 32 bytes throws instead, so an existing key is not
// replaced.
bool readKey(const std::filesystem::path &file, unsigned char *key)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto n = ::read(fd, key, crypto_secretbox_KEYBYTES);
    ::close(fd);
    if (n != crypto_secretbox_KEYBYTES)
        throw std::runtime_error("damaged key file " + file.string());
    return true;
}

} // namespace

SecretBox::SecretBox(const std::filesystem::path &keyFile)
{
    initialiseSodium();
    if (readKey(keyFile, m_key))
        return;
    crypto_secretbox_keygen(m_key);
    // O_EXCL makes creation fail if the file has appeared since readKey(), so two processes
    // starting together cannot overwrite each other's key.
    const int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Another process made it first: use theirs.
        if (readKey(keyFile, m_key))
            return;
        throw std::runtime_error("cannot create key file " + keyFile.string());
    }
    // fsync() puts the key on disk before anything is sealed with it; losing the key would make
    // those secrets unreadable.
    const bool written = ::write(fd, m_key, sizeof m_key) == sizeof m_key && ::fsync(fd) == 0;
    ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write key file " + keyFile.string());
}

SecretBox::~SecretBox() { sodium_memzero(m_key, sizeof m_key); }

std::string SecretBox::seal(std::string_view secret) const
{
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES
                                   + secret.size());
    // A fresh nonce for each call makes equal secrets seal to different texts.
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(secret.data()), secret.size(),
                          box.data(), m_key);
    std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating null, which std::string does not need. An empty
    // secret makes a 40-byte box, 57 characters with the null and 56 without.
    text.resize(text.size() - 1);
    return text;
}

std::string SecretBox::open(std::string_view sealed) const
{
    // Decoded base64 is shorter than its text, so this size is enough.
    std::vector<unsigned char> box(sealed.size());
    std::size_t length = 0;
    // The length check also keeps the unsigned subtraction below from wrapping round.
    if (sodium_base642bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        throw std::runtime_error("sealed secret is damaged");
    std::string secret(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The tag is checked before decryption, so altered text fails just as a wrong key does.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(secret.data()),
                                   box.data() + crypto_secretbox_NONCEBYTES,
                                   length - crypto_secretbox_NONCEBYTES, box.data(), m_key)
        != 0)
        throw std::runtime_error("sealed secret does not open with this key");
    return secret;
}
