#pragma once

// Keeps the D-Bus library from starting a session bus of its own.
//
// With no address in DBUS_SESSION_BUS_ADDRESS and no bus socket of the user's session at
// $XDG_RUNTIME_DIR/bus, the first connection to the session bus (Qt's accessibility bridge
// makes one at start) "autolaunches" a bus through dbus-launch, and that bus and its
// dbus-launch keep running after the program has exited. In that case the address is set, for
// this process and the programs it starts, to one that fails at once, before Qt connects. A
// session that has a bus keeps it: screen readers reach the program through it.
void preventSessionBusAutolaunch();
