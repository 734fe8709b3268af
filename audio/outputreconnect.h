#pragma once

#include <QtGlobal>

// Qt's PulseAudio output keeps one connection to the sound server for the
// whole process. It connects at its first use, and after a loss tries again
// once, 3 s later: a server that is not back by then, or that was not there
// at the first use, is never tried again, and no output of the process plays
// until it is restarted. This asks Qt's engine to connect again whenever a
// start finds it without a connection and no attempt of its own is due.
//
// Qt's engine replaces its connection on every such request without
// releasing the one it holds: it is asked only once the server itself says
// the engine's connection is not among its clients.
enum class OutputReconnect {
    Connected,      // Qt's engine is connected: its devices are the server's as they are now
    Reconnected,    // connected again: a fresh output can start now
    Pending,        // Qt's own attempt is due within a few seconds
    ServerAway,     // the server does not answer; a later call connects once it does
    NoOutputDevice, // the server answers but has no output device
    Impossible,     // Qt's engine is out of reach; only Qt's own attempt can help
};

// Finds Qt's engine while it can still be found (at the first player).
void watchOutputServer();

// Call after a start of a fresh output failed at once for want of a
// connection or of a device. Runs in the GUI thread.
OutputReconnect reconnectOutputServer();

// Qt's own attempt comes this long after a loss.
constexpr qint64 kEngineRetryMs = 3000;
