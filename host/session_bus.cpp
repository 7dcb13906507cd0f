#include "session_bus.h"

#include <QByteArray>
#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <sys/stat.h>
#endif

void preventSessionBusAutolaunch()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    // The library's next choice after the variable, the bus of a systemd user session.
    const QByteArray runtimeFolder = qgetenv("XDG_RUNTIME_DIR");
    struct stat bus;
    if (!runtimeFolder.isEmpty() && stat((runtimeFolder + "/bus").constData(), &bus) == 0
        && S_ISSOCK(bus.st_mode))
        return;
    // No transport has this name: connecting fails with an error, without starting anything.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
#endif
}
