#pragma once

#include <QByteArray>

// Whether the sound server this process would use answers now: a fresh
// connection, the way every client finds the server (PULSE_SERVER, the
// client configuration, the user's runtime folder), never starting one.
// Waits at most `withinMs`; a server that does not answer in time counts
// as unreachable.
bool soundServerReachable(int withinMs = 1000);

// What that server holds, asked through a connection of its own that is
// closed before this returns (no thread, nothing left on the server).
struct SoundServerSurvey {
    bool answers = false;
    int outputDevices = 0; // sinks
    int clientsNamed = 0;  // clients whose application name is the one asked about
};

// A server that answers but does not list everything within `withinMs`
// counts as not answering.
SoundServerSurvey surveySoundServer(const QByteArray &clientName, int withinMs = 1000);
