#pragma once

#include "audio/livetakes.h"
#include "audio/recordingfile.h"
#include "settings/samplerates.h"

#include <QAudioBuffer>
#include <QMediaRecorder>
#include <QObject>
#include <QString>

#include <functional>

class CaptureTap;
class QAudioProbe;
class QAudioRecorder;
class QTimer;
class SettingsManager;
class Take;

// What state() answers, by name.
enum class RecorderState : int { Stopped = 0, Recording = 1, Paused = 2 };

// Records the configured input into the configured file and hands every
// captured buffer on as bufferReady.
//
// Nothing here waits: stop(), initialize() and the destructor return at once
// and hand the running capture to its take, which completes the file in the
// background (take.h). After stop() the state is 0 at once
// (stateChanged(0)); later exactly one of finished(file), when the file is
// complete, or errorOccurred, when it could not be, unless the back end had
// already failed and said so. A destroyed recorder calls nobody back.
// record() right after stop() is state 1 at once; its capture starts once
// the previous take has let go of the file, always into the file fixed when
// record() was called. Whether a capture is alive is judged from its own
// progress (its duration), never from how promptly the GUI thread runs, so
// a slow consumer never makes it look dead; a capture that truly delivers
// nothing is reported and given up on, and until it is torn down a new
// recording goes to another file name.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // The rates it records, those the player plays. A stored rate of 1 Hz
    // up to the lowest is refused at record() with a message naming it;
    // anything else outside the range (0, negative, not a number, too high)
    // is a damaged store and gives way to the default rate.
    static constexpr int kMinSampleRate = kLowestSampleRate;
    static constexpr int kMaxSampleRate = kHighestSampleRate;
    // A recording whose capture shows no progress for this long (from its
    // start, or since its last progress) is reported as delivering no sound.
    static constexpr int kStartTimeoutMs = 6000;
    static constexpr int kStallTimeoutMs = 3000;
    // A recording whose input delivered nothing but digital silence (every
    // sample exactly 0) this long from its start is asked about the sound
    // server: when that cannot be reached, the input is a stand-in that
    // will never deliver sound, and the start has failed. A quiet input on
    // a server that answers is left alone.
    static constexpr int kSilentStartMs = 3000;
    // Longest time a take gives a stopped capture to complete its file.
    static constexpr int kFinishTimeoutMs = 3000;

    // Milliseconds on a steady clock; the watchdog and the takes judge
    // progress by it. Tests give their own.
    using Clock = std::function<qint64()>;

    explicit Recorder(QObject *parent = nullptr);
    ~Recorder() override;

    // The clock of this recorder's watchdog and of the takes of the
    // captures it hands over from now on; an empty one restores the steady
    // clock.
    void setClock(Clock clock);

    // Reads the recorder settings and builds a new capture chain; a running
    // recording is handed to its take first.
    void initialize();

    // The file the next initialize() records into instead of the stored
    // "recordersettings/folder", which stays as it is; empty: the stored one.
    void setOutputLocationOverride(const QString &path);
    QString outputLocationOverride() const;

    QString device() const;
    QString codec() const;
    QString container() const;
    int sampleRate() const;
    // The file recordings are meant for: the stored path or the override.
    QString folder() const;
    // The file the current (or next) recording really writes: folder(), or
    // another name beside it when a capture given up on still holds that
    // path.
    QString outputFile() const;
    // The file a record() now would write: what to ask about before
    // recordInto().
    QString nextOutputFile() const { return freeOutputPath(); }
    QMediaRecorder::Status status() const;
    // The last error reported, readable; empty when none since record().
    QString errorString() const;
    // Why the last record() refused to start before anything was opened:
    // the rate, a path that is not a file, another recording's lock, a file
    // a capture given up on still holds. Empty when it did not refuse. It
    // says all there is: no advice about devices belongs beside it.
    QString refusal() const;
    // Captures write each buffer to the file as it comes, so a killed
    // studio loses only what was in flight; false when that could not be
    // set up (the debug output said why, once), and recordings are written
    // in 64 KiB blocks.
    bool writesPromptly() const;
    // The running capture hands every buffer over from the back end's own
    // thread, none lost while this thread is busy; false when only the
    // probe's newest buffers reach bufferReady.
    bool tapsCapture() const;

    // Waits, handling events, until every stopped capture of the program has
    // completed its file or msecs ran out; false on time-out. Leaving the
    // program calls it (on aboutToQuit, after stopping all recordings); call
    // it only from the top of the program, never from a destructor.
    static bool waitForUnfinishedFiles(int msecs);
    // Captures of the program still completing their files.
    static int unfinishedFiles();

public slots:
    // Records into nextOutputFile() as it is now; resumes a paused recording.
    void record();
    // Returns at once; finished or errorOccurred follows.
    void stop();
    void pause();
    // 0 stopped, 1 recording, 2 paused.
    int state() const;

public:
    RecorderState recorderState() const { return RecorderState(m_state); }
    // Records into `file`, which must be nextOutputFile() as the caller saw
    // it (when it asked the user about that file): a start that would have
    // to go to another file now is refused instead, and one that waits for
    // a stopped take to let go of `file` records there or not at all. No
    // file is written that the caller did not name.
    void recordInto(const QString &file);

signals:
    // The captured audio in order. The capture's buffers are taken in the
    // back end's thread and handed on when this thread runs: those that
    // waited together come as one buffer, so a burst arrives whole. Without
    // that tap (tapsCapture() false) it is one probe buffer, and the probe
    // keeps only its newest while this thread is busy.
    void bufferReady(QAudioBuffer buffer);
    // A failure, possibly long after the call that caused it (server gone,
    // unwritable path, incompatible format, an input that delivers nothing).
    void errorOccurred(const QString &message);
    // Every change of state(), including those the back end makes itself.
    void stateChanged(int state);
    // The file of a stopped recording is complete.
    void finished(const QString &file);
    // Live audio the buffers skipped: its length in microseconds, emitted
    // just before the bufferReady that follows the gap. The tap skips only
    // what waited longer than CaptureTap::kMaxQueuedUs, the probe whatever
    // came while this thread was busy: the file still holds that. Audio the
    // capture itself lost (a burst or a stall longer than its buffer) is
    // missing from the file too, and is said once more, with its total, as
    // an error when the take ends.
    void audioMissed(qint64 usecs);

private slots:
    void audioBufferProbed(QAudioBuffer buffer);
    void tappedBuffer(QAudioBuffer buffer);

private:
    void build(bool readSettings);
    void readStoredSettings();
    void startCapture();
    void releaseCapture(bool stuck);
    void setState(int state);
    void checkProgress();
    void backendError(QMediaRecorder::Error error);
    void backendStateChanged(QMediaRecorder::State state);
    friend class Take;
    void takeEnded(const QString &file, bool complete, const QString &message);
    friend void LiveTakes::retryPendingStarts();
    // A start that waits for a stopped take to let go of its file looks
    // again: it starts there, waits on, or is refused when a capture given
    // up on keeps the file.
    void retryPendingStart();
    void setOutputFile(const QString &file);
    QString heldByAbandoned(const QString &file) const;
    QString failureMessage(QMediaRecorder::Error error) const;
    void report(const QString &message);
    // A start refused before anything was opened.
    void refuse(const QString &message);
    void deliver(const QAudioBuffer &buffer);
    void tellCapturedGaps();
    QString freeOutputPath() const;

    QString m_device;
    QString m_codec;
    QString m_container;
    int m_sampleRate = 0;
    int m_refusedRate = 0; // a stored rate below the lowest, refused by record()
    QString m_folder;
    QString m_override;
    QString m_outputFile;
    QAudioRecorder *m_audioRecorder = nullptr;
    QAudioProbe *m_probe = nullptr;
    CaptureTap *m_tap = nullptr;
    SettingsManager *m_settings;
    QTimer *m_watchdog;
    Clock m_clock;

    int m_state = 0;
    bool m_destroying = false;
    bool m_configured = false;  // settings read once at least
    bool m_started = false;      // the back end was told to record
    bool m_pendingStart = false; // waits for a finishing capture of the same file
    bool m_failed = false;       // the back end reported an error for this recording
    QString m_lastError;
    QString m_refusal;
    // The running capture's take: its file, lock and listing.
    Take *m_take = nullptr;
    // Progress of the capture, from its own duration.
    qint64 m_lastDuration = -1;
    qint64 m_recordStartMs = 0;
    qint64 m_lastProgressMs = 0;
    bool m_progressed = false;
    bool m_silentSoFar = false;  // every sample of this take exactly 0 so far
    bool m_silenceJudged = false; // the silence was looked into once
    // Where the next buffer should start (microseconds), or -1.
    qint64 m_expectedStartUs = -1;
};
