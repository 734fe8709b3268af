#pragma once

#include "audio/livetakes.h"

#include <QObject>

#include <functional>

// Leaving on SIGTERM, SIGHUP or SIGINT, as a session manager or a terminal
// ends the studio.
//
// The first signal calls `close` (which stops the recording) and quits; the
// exit step then finishes the file. Signals that come later, or once leaving
// has begun another way (Ctrl+Q), are absorbed: the finish under way is
// never cut short. A signal ignored when this is called stays ignored
// (nohup).
//
// A watchdog thread, woken by the handler itself, does not rely on the event
// loop: when the GUI thread has not taken the signal within kAnswerMs, or
// the program is still there kLeaveMs after it, every file a take holds is
// given the sizes of the audio on disk, the take list is left for the next
// start to repair, a message goes to standard error and the program exits
// with status 1.
namespace TerminationSignals {

constexpr int kAnswerMs = 3000;
constexpr int kLeaveMs = LiveTakes::kExitWaitMs + 5000;

// False when the signals could not be caught.
bool finishOn(QObject *context, std::function<void()> close);

} // namespace TerminationSignals
