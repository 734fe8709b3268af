#include "audio/take.h"

#include "audio/livetakes.h"
#include "audio/recorder.h"
#include "audio/takefilelock.h"
#include "audio/takelist.h"
#include "audio/wavfile.h"

#include <QAudioProbe>
#include <QAudioRecorder>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A take looks at its capture this often until the file is complete.
constexpr int kPollMs = 10;
// A file in another container is taken as complete once its size holds
// still this long after the back end said it was done.
constexpr int kSettleMs = 50;
// Deleting a capture whose pipeline has not quite wound down blocks; the
// file is already complete by then, so there is no hurry.
constexpr int kDeleteDelayMs = 500;

} // namespace

// --- A take's start ---

Take::Take(Recorder *owner, const RecordingFile &file, int lockFd) : m_owner(owner), m_file(file), m_lockFd(lockFd)
{
    LiveTakes::add(this);
    LiveTakes::noteFileHeld(m_file.path());
    connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
}

Take *Take::start(Recorder *owner, const QString &path, QString *refusal, QString *warning)
{
    // Looked at before anything is made: a failed take removes only a file
    // it created.
    const RecordingFile file(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The back end cannot open it either and will say why.
        return new Take(owner, file, -1);
    }
    switch (lockWholeFile(fd)) {
    case FileLock::Held:
        ::close(fd);
        if (refusal)
            *refusal = Recorder::tr("%1 is being recorded into by another recording (in this studio or another "
                                    "one); it was left as it is. Choose another file in Record Settings.")
                           .arg(path);
        return nullptr;
    case FileLock::Unsupported:
        qDebug().noquote() << "The file system of" << path << "takes no locks; the take is not guarded.";
        ::close(fd);
        return new Take(owner, file, -1);
    case FileLock::Taken:
        break;
    }
    auto *take = new Take(owner, file, fd);
    take->learnFileIdentity();
    QString why;
    take->m_listed = TakeList::add(TakeList::entryOf(path, fd), &why);
    if (!take->m_listed && warning)
        *warning = Recorder::tr("%1 is being recorded, but it could not be entered in the studio's list of takes (%2): "
                                "if the studio is killed or the power fails now, the next start cannot repair it.")
                       .arg(path, why);
    return take;
}

Take::~Take()
{
    LiveTakes::remove(this);
    releaseFile();
}

void Take::captureStarted(const CapturePipeline &pipeline)
{
    if (pipeline.isNull() || m_ending)
        return;
    m_ending = new CaptureEnding(pipeline, this);
    connect(m_ending, &CaptureEnding::streamEnded, this, [this] { streamEnded(); });
    connect(m_ending, &CaptureEnding::tornDown, this, [this] { tornDown(); });
}

void Take::releaseFile()
{
    if (m_listed && m_lockFd >= 0)
        TakeList::remove(TakeList::entryOf(m_file.path(), m_lockFd));
    m_listed = false;
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
    if (m_fileHeld)
        LiveTakes::noteFileReleased(m_file.path());
    m_fileHeld = false;
}

void Take::detach(const Recorder *owner)
{
    if (m_owner == owner)
        m_owner = nullptr;
}

// --- Finished ---

void Take::finish(const Capture &capture)
{
    m_capture = capture;
    m_capture.recorder->setParent(this);
    m_capture.probe->setParent(this);
    m_phase = Ending;
    // Never inside the call that handed the capture over.
    QTimer::singleShot(0, this, [this] { begin(); });
}

void Take::begin()
{
    learnFileIdentity();
    m_lastDuration = recorder()->duration();
    // A capture that ran gets as long as a stall may last; one that never
    // delivered, what is left of the time a start may take.
    m_deadlineMs = m_capture.progressed ? now() + Recorder::kStallTimeoutMs
                                        : m_capture.startMs + Recorder::kStartTimeoutMs;
    if (m_capture.stuck) {
        abandon(noSound());
        return;
    }
    switch (recorder()->state()) {
    case QMediaRecorder::StoppedState:
        // Stopped by the back end itself (an error): wait for the file.
        complete();
        return;
    case QMediaRecorder::PausedState:
        // A paused capture makes no progress to wait for, and its stop does
        // not wait for the source.
        if (m_capture.progressed) {
            recorder()->stop();
            complete();
        } else {
            abandon(noSound());
        }
        return;
    case QMediaRecorder::RecordingState:
        m_phase = Ending;
        // A capture that never delivered may not have started its source:
        // whether the end of its stream would pass or wait then depends on
        // how far the back end got. It is ended only once it moves.
        if (m_ending && m_capture.progressed)
            m_ending->endStream();
        m_poll.start(kPollMs);
        return;
    }
}

QString Take::noSound() const
{
    return Recorder::tr("The audio input delivers no sound; the recording into %1 was abandoned.").arg(m_file.path());
}

void Take::poll()
{
    switch (m_phase) {
    case Ending: {
        // Judged by the capture's own duration.
        const qint64 d = recorder()->duration();
        if (d != m_lastDuration && d > 0) {
            if (!m_ending) {
                // No pipeline to end the stream of: Qt's stop, only while
                // the capture moves, never waits.
                recorder()->stop();
                complete();
                return;
            }
            m_ending->endStream(); // once; later calls do nothing
        }
        if (now() >= m_deadlineMs)
            abandon(noSound());
        return;
    }
    case Completing:
        checkComplete();
        return;
    case Recording:
    case Abandoned:
    case TornDown:
    case Done:
        m_poll.stop();
        return;
    }
}

void Take::streamEnded()
{
    // Given up on meanwhile: the teardown follows by itself.
    if (m_phase != Ending)
        return;
    m_streamEnded = true;
    // The source has passed the end of its stream: this stop does not wait.
    recorder()->stop();
    complete();
}

void Take::complete()
{
    m_phase = Completing;
    m_stopMs = now();
    m_lastSize = -1;
    m_sizeSinceMs = -1;
    m_poll.start(kPollMs);
    checkComplete();
}

bool Take::backendDone() const
{
    // Once the end of the stream went through, the file's own state tells;
    // Qt may never hear of it (it did not send that end).
    if (m_streamEnded)
        return true;
    const QMediaRecorder::Status s = recorder()->status();
    return recorder()->state() == QMediaRecorder::StoppedState && s != QMediaRecorder::FinalizingStatus
        && s != QMediaRecorder::RecordingStatus && s != QMediaRecorder::StartingStatus
        && s != QMediaRecorder::PausedStatus;
}

void Take::checkComplete()
{
    learnFileIdentity();
    const bool ended = backendDone();
    const QString path = m_file.path();
    const WavSizes w = readWavSizes(path);
    bool complete = false;
    if (ended) {
        if (w.wave) {
            complete = w.complete();
        } else if (!m_capture.wav && QFileInfo(path).isFile()) {
            // No header to read: a size that holds still will do.
            if (w.fileSize != m_lastSize) {
                m_lastSize = w.fileSize;
                m_sizeSinceMs = now();
            }
            complete = m_sizeSinceMs >= 0 && now() - m_sizeSinceMs >= kSettleMs;
        }
    }
    if (complete) {
        finishWith(true, QString());
        return;
    }
    if (m_capture.failed && ended && !m_file.holdsAudio()) {
        // The failure was reported already; nothing was recorded.
        m_file.removeIfEmpty();
        finishWith(false, QString());
        return;
    }
    if (now() - m_stopMs >= Recorder::kFinishTimeoutMs) {
        const bool kept = m_file.holdsAudio();
        if (kept && w.hasData())
            patchWavSizes(path);
        else if (!kept)
            m_file.removeIfEmpty();
        const QString message = kept
            ? Recorder::tr("The recording in %1 could not be finished in time; what it holds was kept.").arg(path)
            : Recorder::tr("The recording in %1 could not be finished in time; it held no audio.").arg(path);
        // A back end that says it is done can be freed; one that does not
        // may block when deleted, and is torn down instead.
        if (ended)
            finishWith(false, message);
        else
            abandon(message);
    }
}

void Take::finishWith(bool complete, const QString &message)
{
    m_phase = Done;
    m_poll.stop();
    // A failed start that recorded nothing but a stand-in's zeros leaves
    // nothing behind.
    if (m_capture.failed && m_capture.silent && m_file.removeIfSilent())
        complete = false;
    releaseFile();
    reportEnd(complete, message);
    delete m_capture.probe;
    m_capture.probe = nullptr;
    QTimer::singleShot(kDeleteDelayMs, this, &QObject::deleteLater);
    LiveTakes::retryPendingStarts();
}

// --- Given up on ---

// The capture's stream cannot be ended now. Its file is made readable as it
// is; it stays locked and listed while the capture may still write, and
// once this program is gone the next start gives it the sizes of all it
// holds.
void Take::abandon(const QString &message)
{
    m_phase = Abandoned;
    m_poll.stop();
    if (m_file.holdsAudio())
        patchWavSizes(m_file.path());
    else
        m_file.removeIfEmpty();
    reportEnd(false, message);
    // Without a pipeline to tear down, the capture is left alone for good.
    if (m_ending)
        m_ending->tearDown();
    LiveTakes::retryPendingStarts();
}

// The abandoned capture can write no more: its file is made whole as it
// is, and let go. Its Qt objects stay as they are for the life of the
// program (see captureending.h); so does this husk that holds them.
void Take::tornDown()
{
    if (m_phase != Abandoned)
        return;
    learnFileIdentity();
    const WavSizes w = readWavSizes(m_file.path());
    if (!m_file.holdsAudio())
        m_file.removeIfEmpty();
    else if (w.hasData() && !w.complete())
        patchWavSizes(m_file.path());
    m_phase = TornDown;
    releaseFile();
    LiveTakes::retryPendingStarts();
}

void Take::reportEnd(bool complete, const QString &message)
{
    if (m_reported)
        return;
    m_reported = true;
    if (!complete)
        LiveTakes::noteExitFailure(
            message.isEmpty() ? Recorder::tr("The recording in %1 could not be finished.").arg(path()) : message);
    // A failure the user has heard of is not told again in other words.
    if (Recorder *owner = m_owner)
        owner->takeEnded(m_file.path(), complete, m_capture.failed ? QString() : message);
}
