#pragma once

#include <QString>
#include <QStringList>

class Recorder;
class Take;

// The program's live takes and recorders, and leaving the program.
//
// Every take from its start until it is deleted, and every recorder, is
// known here: a new recording never shares a file with a take of this
// program that may still write it (isHeld), and a take that lets go of its
// file lets the recorders that wait for one start (retryPendingStarts).
// Leaving the program (on aboutToQuit, installed with the first recorder)
// stops every recording and waits, bounded, for the stopped takes to finish
// their files; one that could not be finished on the way out makes the exit
// status 1, with its message on standard error.
namespace LiveTakes {

// Leaving the program waits at most this long for unfinished files.
constexpr int kExitWaitMs = 5000;

void add(Take *take);
void remove(Take *take);
void addRecorder(Recorder *recorder);
void removeRecorder(Recorder *recorder);
// A recorder that goes lets go of its takes, which then call nobody back.
void detachAll(const Recorder *owner);

// A stopped take of this program still holds `file`; `byAbandoned` tells
// whether it was given up on (it lets go only once its capture is torn
// down, which may never happen).
bool isHeld(const QString &file, bool *byAbandoned = nullptr);
// Stopped takes still finishing their files.
int unfinished();
// Runs the event loop until unfinished() is 0 or `msecs` ran out; false on
// time-out. Only from the top of the program, never from a destructor.
bool waitForAll(int msecs);
// A take let go of its file (or was given up on): every recorder whose
// start waits for a file looks again.
void retryPendingStarts();

// Files on disk that takes of this program hold now, from any thread: what
// a program that cannot end in order still completes (their headers may
// hold placeholders).
void noteFileHeld(const QString &file);
void noteFileReleased(const QString &file);
QStringList filesHeld();

void installExitStep();
// The exit step has begun.
bool leaving();
// A take could not be finished while leaving: said once on standard error.
void noteExitFailure(const QString &message);
// 0 when every take stopped while leaving the program was finished; 1 when
// one could not be.
int exitStatus();
// Deletes, at once, every take whose file is done: at the end of the
// program, so no capture outlives the application. Takes still finishing or
// given up on are left (deleting them could block or harm their files).
void releaseFinished();
// What main() does once its event loop has returned with `loopResult`:
// releases what is finished and gives the program's exit status.
int finishLeaving(int loopResult);

} // namespace LiveTakes
