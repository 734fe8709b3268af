/*
 * Keeps two process-wide lists of raw pointers, one to recorders and one to the captures finishing
 * their files, added and removed by callers. Of these methods only releaseFinished deletes
 * anything, and only captures whose done() holds. The loops that call out iterate a copy and check
 * membership again, because a called method may change a list. waitForAll polls count() from a
 * local event loop.
 */
#include "audio/unfinishedfiles.h"

#include "audio/capturefinisher.h"
#include "audio/recorder.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// waitForAll can overrun its msecs by up to one such period.
constexpr int kPollMs = 10;

// Never destroyed: finishers and recorders may outlive static destruction.
QList<Recorder *> &recorderList()
{
    static auto *list = new QList<Recorder *>;
    return *list;
}

QList<CaptureFinisher *> &finisherList()
{
    static auto *list = new QList<CaptureFinisher *>;
    return *list;
}

} // namespace

void UnfinishedFiles::addRecorder(Recorder *recorder)
{
    recorderList().append(recorder);
}

void UnfinishedFiles::removeRecorder(Recorder *recorder)
{
    recorderList().removeAll(recorder);
}

QList<Recorder *> UnfinishedFiles::recorders()
{
    return recorderList();
}

void UnfinishedFiles::addFinisher(CaptureFinisher *finisher)
{
    finisherList().append(finisher);
}

void UnfinishedFiles::removeFinisher(CaptureFinisher *finisher)
{
    finisherList().removeAll(finisher);
}

QList<CaptureFinisher *> UnfinishedFiles::finishers()
{
    return finisherList();
}

bool UnfinishedFiles::isHeld(const QString &file, bool *byAbandoned)
{
    for (const CaptureFinisher *f : finisherList()) {
        // The first capture holding the file decides byAbandoned, which is left untouched when
        // false is returned.
        if (f->holds(file)) {
            if (byAbandoned)
                *byAbandoned = f->abandoned();
            return true;
        }
    }
    return false;
}

int UnfinishedFiles::count()
{
    int n = 0;
    for (const CaptureFinisher *f : finisherList())
        n += f->unfinished() ? 1 : 0;
    return n;
}

bool UnfinishedFiles::waitForAll(int msecs)
{
    if (count() == 0)
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (count() == 0 || clock.hasExpired(msecs))
            loop.quit();
    });
    poll.start(kPollMs);
    // User input waits, while timers and other events run, so captures can go on finishing.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Counted again, so a capture finishing at the last tick still gives true.
    return count() == 0;
}

void UnfinishedFiles::fileReleased()
{
    const QList<Recorder *> waiting = recorderList();
    for (Recorder *recorder : waiting)
        if (recorderList().contains(recorder))
            recorder->retryPendingStart();
}

void UnfinishedFiles::stopAllRecordings()
{
    const QList<Recorder *> running = recorderList();
    for (Recorder *recorder : running)
        if (recorderList().contains(recorder) && recorder->recorderState() != RecorderState::Stopped)
            recorder->stop();
}

void UnfinishedFiles::releaseFinished()
{
    const QList<CaptureFinisher *> all = finisherList();
    for (CaptureFinisher *f : all)
        if (finisherList().contains(f) && f->done())
            delete f;
}
