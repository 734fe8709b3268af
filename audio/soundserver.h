#pragma once

// Whether the sound server this process would use answers now: a fresh
// connection, the way every client finds the server (PULSE_SERVER, the
// client configuration, the user's runtime folder), never starting one.
// Waits at most `withinMs`; a server that does not answer in time counts
// as unreachable.
bool soundServerReachable(int withinMs = 1000);
