#pragma once

#include <QList>
#include <QString>

class CaptureFinisher;
class Recorder;

// The program's registry of recordings: every live recorder, and every
// capture that a recorder let go of and that still holds its file (it is
// completing it, or it was abandoned as stuck). A file held here is never
// given to a new capture; a recorder waiting for one hears when it is free.
class UnfinishedFiles
{
public:
    static void addRecorder(Recorder *recorder);
    static void removeRecorder(Recorder *recorder);
    static QList<Recorder *> recorders();

    static void addFinisher(CaptureFinisher *finisher);
    static void removeFinisher(CaptureFinisher *finisher);
    static QList<CaptureFinisher *> finishers();

    // A capture still holds `file`; `byAbandoned` tells whether that capture
    // was abandoned as stuck (it may never let go).
    static bool isHeld(const QString &file, bool *byAbandoned = nullptr);
    // Stopped captures still completing their files.
    static int count();
    // Runs the event loop until count() is 0 or `msecs` ran out; false on
    // time-out. Only from the top of the program, never from a destructor.
    static bool waitForAll(int msecs);
    // A held file was let go: recorders waiting for one try again.
    static void fileReleased();
    // Stops every running recording (leaving the program).
    static void stopAllRecordings();
    // Deletes, at once, every capture whose file is done: at the end of the
    // program, so no capture outlives the application. Captures still
    // finishing or abandoned are left (deleting them could block).
    static void releaseFinished();
};
