#include "audio/capturefinisher.h"

#include "audio/recorder.h"
#include "audio/unfinishedfiles.h"
#include "audio/wavfile.h"

#include <QAudioProbe>
#include <QAudioRecorder>
#include <QFileInfo>

namespace {

// A finisher looks at its capture this often until the file is complete.
constexpr int kPollMs = 10;
// An abandoned capture is looked at this often, in case it wakes up.
constexpr int kAbandonedPollMs = 500;
// A file in another container is taken as complete once its size holds
// still this long after the back end said it was done.
constexpr int kSettleMs = 50;
// Deleting a capture whose pipeline has not quite wound down blocks; the
// file is already complete by then, so there is no hurry.
constexpr int kDeleteDelayMs = 500;

} // namespace

CaptureFinisher::CaptureFinisher(Recorder *owner, const Handover &h) : m_owner(owner), m_h(h)
{
    m_h.recorder->setParent(this);
    m_h.probe->setParent(this);
    UnfinishedFiles::addFinisher(this);
    connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
    // Never inside the call that handed the capture over.
    QTimer::singleShot(0, this, [this] { begin(); });
}

CaptureFinisher::~CaptureFinisher()
{
    UnfinishedFiles::removeFinisher(this);
}

void CaptureFinisher::detach(const Recorder *owner)
{
    if (m_owner == owner)
        m_owner = nullptr;
}

void CaptureFinisher::begin()
{
    m_h.file.notice();
    m_lastDuration = r()->duration();
    // A capture that ran gets as long as a stall may last; one that never
    // delivered, what is left of the time a start may take.
    m_watchDeadlineMs = m_h.progressed ? now() + Recorder::kStallTimeoutMs : m_h.startMs + Recorder::kStartTimeoutMs;
    if (m_h.stuck) {
        abandon(noSound());
    } else if (r()->state() == QMediaRecorder::StoppedState) {
        // Stopped by the back end itself (an error): wait for the file.
        enterStopping();
    } else if (r()->state() == QMediaRecorder::PausedState) {
        // A paused capture makes no progress to wait for.
        if (m_h.progressed)
            stopCapture();
        else
            abandon(noSound());
    } else {
        m_phase = Watching;
        m_poll.start(kPollMs);
    }
}

QString CaptureFinisher::noSound() const
{
    return Recorder::tr("The audio input delivers no sound; the recording into %1 was abandoned.")
        .arg(m_h.file.path());
}

void CaptureFinisher::poll()
{
    switch (m_phase) {
    case Watching: {
        // Stopping is safe only while the capture moves: wait for it to
        // show progress, judged by its own duration.
        const qint64 d = r()->duration();
        if (d != m_lastDuration && d > 0) {
            stopCapture();
            return;
        }
        if (now() >= m_watchDeadlineMs)
            abandon(noSound());
        return;
    }
    case Stopping:
        checkComplete();
        return;
    case Abandoned:
        if (r()->duration() != m_lastDuration) {
            // It woke up: it can be stopped and freed after all.
            m_revived = true;
            stopCapture();
        }
        return;
    case Done:
        return;
    }
}

void CaptureFinisher::stopCapture()
{
    r()->stop();
    enterStopping();
}

void CaptureFinisher::enterStopping()
{
    m_phase = Stopping;
    m_stopMs = now();
    m_lastSize = -1;
    m_sizeSinceMs = -1;
    m_poll.start(kPollMs);
    checkComplete();
}

void CaptureFinisher::checkComplete()
{
    m_h.file.notice();
    const QMediaRecorder::Status s = r()->status();
    const bool backendDone = r()->state() == QMediaRecorder::StoppedState && s != QMediaRecorder::FinalizingStatus
        && s != QMediaRecorder::RecordingStatus && s != QMediaRecorder::StartingStatus
        && s != QMediaRecorder::PausedStatus;
    const QString path = m_h.file.path();
    const WavSizes w = readWavSizes(path);
    bool complete = false;
    if (backendDone) {
        if (w.wave) {
            complete = w.complete();
        } else if (!m_h.wav && QFileInfo(path).isFile()) {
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
    if (m_h.failed && backendDone && !m_h.file.holdsAudio()) {
        // The failure was reported already; nothing was recorded.
        m_h.file.removeIfEmpty();
        finishWith(false, QString());
        return;
    }
    if (now() - m_stopMs >= Recorder::kFinishTimeoutMs) {
        const bool kept = m_h.file.holdsAudio();
        if (kept && w.hasData())
            patchWavSizes(path);
        else if (!kept)
            m_h.file.removeIfEmpty();
        const QString message = kept
            ? Recorder::tr("The recording in %1 could not be finished in time; what it holds was kept.").arg(path)
            : Recorder::tr("The recording in %1 could not be finished in time; it held no audio.").arg(path);
        // A back end that says it is done can be freed; one that does not
        // may block when deleted.
        if (backendDone)
            finishWith(false, message);
        else
            abandon(message);
    }
}

void CaptureFinisher::finishWith(bool complete, const QString &message)
{
    m_phase = Done;
    m_poll.stop();
    tell(complete, message);
    delete m_h.probe;
    m_h.probe = nullptr;
    QTimer::singleShot(kDeleteDelayMs, this, &QObject::deleteLater);
    UnfinishedFiles::fileReleased();
}

// The capture cannot be stopped now; its file is made readable as it is
// and its path stays taken while the capture lives.
void CaptureFinisher::abandon(const QString &message)
{
    m_phase = Abandoned;
    m_lastDuration = r()->duration();
    const QString path = m_h.file.path();
    if (m_h.file.holdsAudio())
        patchWavSizes(path);
    else
        m_h.file.removeIfEmpty();
    m_poll.start(kAbandonedPollMs);
    if (!m_revived)
        tell(false, message);
    UnfinishedFiles::fileReleased();
}

void CaptureFinisher::tell(bool complete, const QString &message)
{
    if (m_told)
        return;
    m_told = true;
    // A failure the user has heard of is not told again in other words.
    if (Recorder *owner = m_owner)
        owner->captureDone(m_h.file.path(), complete, m_h.failed ? QString() : message);
}
