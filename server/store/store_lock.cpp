/*
 * Takes a non-blocking flock on a file beside the store: the constructor either returns holding
 * the lock or throws StoreBusyError. The open descriptor in m_fd carries the lock until the
 * destructor closes it.
 */
#include "store/store_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

StoreLock::StoreLock(const std::filesystem::path &store, Mode mode)
{
    const auto lockFile = std::filesystem::path(store.string() + ".lock");
    m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw StoreBusyError("impossible d'ouvrir le verrou " + lockFile.string() + " : "
                             + std::strerror(errno));
    int result;
    // A signal may interrupt flock, so EINTR alone is tried again.
    do {
        result = ::flock(m_fd, (mode == Mode::shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return;
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    const auto folder = store.parent_path().string();
    if (error != EWOULDBLOCK)
        throw StoreBusyError("impossible de verrouiller " + lockFile.string() + " : "
                             + std::strerror(error));
    // A shared request conflicts only with an exclusive holder; an exclusive one conflicts with
    // either kind, hence two texts.
    if (mode == Mode::shared)
        throw StoreBusyError("une restauration est en cours dans " + folder
                             + " : réessayez quand elle sera finie");
    throw StoreBusyError("un serveur ou une commande de fiscadesk-server utilise " + folder
                         + " : arrêtez le serveur (et attendez la fin des commandes), puis "
                           "recommencez");
}

StoreLock::~StoreLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
