#pragma once

#include "audio/captureending.h"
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

// One take: the file a recording writes, from Record to its finished or
// repaired header. Every way a take ends is here (take.cpp, with the repair
// at start-up in takerepair.cpp):
//
// - start(): before the back end opens the path, the take creates the file
//   (when nothing is there), locks it (takefilelock.h) and lists it in the
//   take list (takelist.h). A path whose lock another owner holds (another
//   studio, another recorder) is refused and left as it is. A take that
//   cannot be listed records all the same, and says that a crash could not
//   be repaired.
// - Finished: the recorder hands the capture over (finish()). The end of its
//   stream goes from a worker (captureending.h), so nothing on the GUI
//   thread waits for the source; once the source has taken it the back end
//   is stopped, the file is complete, the take lets go of it (off the list,
//   unlocked) and deletes itself. It calls its recorder back only while that
//   recorder lives and has not detached it.
// - Failed: a take whose back end failed (the user has heard why) says
//   nothing more. Its file goes when the take made it and it holds no audio,
//   or nothing but the digital silence of an input with no device behind it.
// - Given up on: a capture whose stream does not end in time (its input
//   stalled) is abandoned. Its file gets the sizes of what it holds, the user
//   hears that the input delivers no sound, and its pipeline is torn down
//   from a worker, at once or once the input delivers again; only then does
//   the take let go of the file. Qt is never called for that capture again,
//   so an input that wakes up changes nothing the user sees.
// - Repaired: at start-up, every listed take whose studio is gone (its lock
//   is free) and whose device and inode still match gets the sizes of the
//   audio it holds (repairUnfinished()); nothing else is touched, neither a
//   take another studio is recording nor a WAV the studio never wrote.
// - Cut short: a studio that cannot leave in order gives every file a take
//   holds the sizes of its audio and leaves it listed for that repair
//   (terminationsignals.h).
class Take : public QObject
{
public:
    enum Phase {
        Recording,  // its capture records
        Ending,     // the end of the stream was sent; the source has not taken it
        Completing, // the back end has stopped; the file is being completed
        Abandoned,  // given up on; its capture is being torn down
        TornDown,   // given up on, its capture down and the file let go; kept for good
        Done,       // the file is finished; only deletion is left
    };
    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;

    // What the recorder hands over when it lets go of the capture.
    struct Capture {
        QAudioRecorder *recorder = nullptr;
        QAudioProbe *probe = nullptr;
        bool wav = true;
        bool progressed = false; // its duration ever advanced
        bool failed = false;     // the back end reported an error, and the user heard it
        bool silent = false;     // every sample it delivered was exactly 0
        bool stuck = false;      // its recorder already judged it dead
        qint64 startMs = 0;      // when it was told to record
        Clock clock;
    };

    // A take of `path` for `owner`, or nullptr with `refusal` saying why
    // (another owner holds the file's lock). `warning`, when not empty
    // afterwards, says that the take records but could not be listed.
    static Take *start(Recorder *owner, const QString &path, QString *refusal, QString *warning = nullptr);
    ~Take() override;

    // The back end built the capture's pipeline: its stream can be ended,
    // and it can be torn down, away from the GUI thread.
    void captureStarted(const CapturePipeline &pipeline);
    QString path() const { return m_file.path(); }
    // Takes the file's identity once it exists (see RecordingFile).
    void learnFileIdentity() { m_file.learnIdentity(); }
    // The capture is handed over: end it and complete its file.
    void finish(const Capture &capture);

    bool recording() const { return m_phase == Recording; }
    // A stopped capture still completing its file.
    bool unfinished() const { return m_phase == Ending || m_phase == Completing; }
    // The take still has `file` in hand: locked, listed, maybe written.
    bool holdsFile(const QString &file) const { return m_fileHeld && m_file.path() == file; }
    bool abandoned() const { return m_phase == Abandoned; }
    bool done() const { return m_phase == Done; }
    void detach(const Recorder *owner);

    struct Repaired {
        QString path;
        double seconds = 0;
    };
    // Repairs every listed take whose studio is gone (see above) and
    // delists it; gives the files whose sizes were repaired.
    static QList<Repaired> repairUnfinished();

private:
    Take(Recorder *owner, const RecordingFile &file, int lockFd);
    QAudioRecorder *recorder() const { return m_capture.recorder; }
    qint64 now() const { return m_capture.clock(); }
    void begin();
    QString noSound() const;
    void poll();
    void streamEnded();
    void complete();
    void checkComplete();
    bool backendDone() const;
    void finishWith(bool complete, const QString &message);
    void abandon(const QString &message);
    void tornDown();
    // Says once how the take ended: to its recorder, and on the way out of
    // the program to standard error.
    void reportEnd(bool complete, const QString &message);
    // The file is finished, repaired or given up: off the list, unlocked.
    void releaseFile();

    QPointer<Recorder> m_owner;
    RecordingFile m_file;
    int m_lockFd = -1;
    bool m_listed = false;
    bool m_fileHeld = true;
    Capture m_capture;
    CaptureEnding *m_ending = nullptr; // null when the pipeline is not known
    Phase m_phase = Recording;
    QTimer m_poll;
    qint64 m_deadlineMs = 0;
    qint64 m_stopMs = 0;
    qint64 m_sizeSinceMs = -1;
    qint64 m_lastDuration = 0;
    qint64 m_lastSize = -1;
    bool m_streamEnded = false;
    bool m_reported = false;
};
