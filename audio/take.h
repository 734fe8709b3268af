#pragma once

#include "audio/recordingfile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QAudioProbe;
class QAudioRecorder;
class Recorder;

// One take: the file a recording writes, from Record to its finished (or
// repaired) header. Every way a take can end is here.
//
// - start(): before the back end opens the path, the take creates the file
//   (when nothing is there), holds an advisory lock on it and lists it, with
//   its path, device, inode and process, in the studio's take list (a small
//   file in the studio's data folder that outlives a crash). A path whose
//   lock another owner holds (another studio, another recorder) is refused
//   and left as it is.
// - finish(): the recorder lets go of the capture; the take completes the
//   file in the background, then delists it, unlocks it and deletes itself.
//   It calls the recorder back only while that recorder lives and has not
//   detached it. A capture that shows no progress is never stopped or
//   deleted (both block inside the back end): it is left alone, its file
//   finalised as it is (still locked and listed, since it may still write),
//   and freed if it ever wakes up. A capture whose failure was reported
//   already says nothing more.
// - repairUnfinished(): at start-up, every listed file whose lock is free
//   (its studio is gone) and whose device and inode still match gets the
//   sizes of the audio it holds; nothing else is touched, neither a take
//   another studio is recording nor a WAV the studio never wrote.
// - Leaving the program stops every recording and waits, bounded, for the
//   files; finishOnTerminationSignals() makes SIGTERM, SIGHUP and SIGINT
//   leave that way, and exitStatus() tells whether every take stopped on
//   the way out was finished.
//
// The lock is an open-file-description lock (fcntl F_OFD_SETLK) on the
// take's own descriptor: unlike a classic POSIX lock it is not dropped when
// the back end closes its own descriptor of the same file, and it conflicts
// between two owners in one process as between two processes; unlike flock
// it is a byte-range lock that network file systems carry to the server.
class Take : public QObject
{
public:
    enum Phase { Recording, Watching, Stopping, Abandoned, Done };
    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;

    // What the recorder hands over when it lets go of the capture.
    struct Handover {
        QAudioRecorder *recorder = nullptr;
        QAudioProbe *probe = nullptr;
        bool wav = true;
        bool progressed = false; // its duration ever advanced
        bool failed = false;     // the back end reported an error, and the user heard it
        bool stuck = false;      // its recorder already judged it dead
        qint64 startMs = 0;      // when it was told to record
        Clock clock;
    };

    // A take of `path` for `owner`, or nullptr with `refusal` saying why
    // (another owner holds the file's lock).
    static Take *start(Recorder *owner, const QString &path, QString *refusal);
    ~Take() override;

    QString path() const { return m_file.path(); }
    // Takes the file's identity once it exists (see RecordingFile).
    void notice() { m_file.notice(); }
    // The capture is handed over: complete its file.
    void finish(const Handover &h);

    // A stopped capture still completing its file.
    bool unfinished() const { return m_phase == Watching || m_phase == Stopping; }
    // The file is still in the hands of this take.
    bool holds(const QString &file) const { return m_phase != Done && m_file.path() == file; }
    bool abandoned() const { return m_phase == Abandoned; }
    // The file is finished and the capture released; only deletion is left.
    bool done() const { return m_phase == Done; }
    void detach(const Recorder *owner);

    // --- The program's takes and recorders ---
    static void addRecorder(Recorder *recorder);
    static void removeRecorder(Recorder *recorder);
    // Every recorder lets go of its takes' owner (itself) when it goes.
    static void detachAll(const Recorder *owner);
    // A take of this program still holds `file`; `byAbandoned` tells
    // whether its capture was abandoned as stuck (it may never let go).
    static bool isHeld(const QString &file, bool *byAbandoned = nullptr);
    // Stopped captures still completing their files.
    static int count();
    // Runs the event loop until count() is 0 or `msecs` ran out; false on
    // time-out. Only from the top of the program, never from a destructor.
    static bool waitForAll(int msecs);
    // Leaving the program: stops every recording and waits, bounded, for
    // the files (installed with the first recorder, on aboutToQuit).
    static void installExitStep();
    // Deletes, at once, every take whose file is done: at the end of the
    // program, so no capture outlives the application. Takes still
    // finishing or abandoned are left (deleting them could block).
    static void releaseFinished();

    // --- Start-up repair ---
    struct Repaired {
        QString path;
        double seconds = 0;
    };
    // Repairs every listed take whose studio is gone (see above) and
    // delists it; gives the files whose sizes were repaired.
    static QList<Repaired> repairUnfinished();
    // The take list's file (in the studio's data folder).
    static QString listPath();
    // Another owner, in this program or another, holds the lock of the
    // file at `path`: it is recording there.
    static bool lockedElsewhere(const QString &path);

    // What the file at `path` holds, for the question before a take
    // replaces it: a recording is a WAV file with samples after its header,
    // or any other non-empty regular file.
    struct Existing {
        bool recording = false;
        bool wav = false;
        double seconds = 0;
        qint64 bytes = 0;
    };
    static Existing existingRecording(const QString &path);

    // --- Leaving on a signal ---
    // The first SIGTERM, SIGHUP or SIGINT calls `close` (which stops the
    // recording) and quits; later ones are absorbed, so the finish is never
    // cut short. A signal ignored when this is called stays ignored. False
    // when the signals could not be caught.
    static bool finishOnTerminationSignals(QObject *context, std::function<void()> close);
    // 0 when every take stopped while leaving the program was finished;
    // 1 when one could not be (its message went to standard error).
    static int exitStatus();

private:
    Take(Recorder *owner, const RecordingFile &file, int lockFd);
    QAudioRecorder *r() const { return m_h.recorder; }
    qint64 now() const { return m_h.clock(); }
    void begin();
    QString noSound() const;
    void poll();
    void stopCapture();
    void enterStopping();
    void checkComplete();
    void finishWith(bool complete, const QString &message);
    void abandon(const QString &message);
    void tell(bool complete, const QString &message);
    // The file is finished, repaired or gone: off the list, lock released.
    void letGo();
    static void fileReleased();

    QPointer<Recorder> m_owner;
    RecordingFile m_file;
    int m_lockFd = -1;
    bool m_listed = false;
    Handover m_h;
    Phase m_phase = Recording;
    QTimer m_poll;
    qint64 m_watchDeadlineMs = 0;
    qint64 m_stopMs = 0;
    qint64 m_sizeSinceMs = -1;
    qint64 m_lastDuration = 0;
    qint64 m_lastSize = -1;
    bool m_told = false;
    bool m_revived = false;
};
