#include "audio/livetakes.h"

#include "audio/recorder.h"
#include "audio/take.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QTimer>

#include <cstdio>
#include <mutex>

namespace LiveTakes {

namespace {

// How often a wait for the files looks.
constexpr int kPollMs = 10;

// Never destroyed: takes and recorders may outlive static destruction.
QList<Recorder *> &recorders()
{
    static auto *list = new QList<Recorder *>;
    return *list;
}

QList<Take *> &takes()
{
    static auto *list = new QList<Take *>;
    return *list;
}

struct HeldFiles {
    std::mutex mutex;
    QStringList files;
};

HeldFiles &heldFiles()
{
    static auto *held = new HeldFiles;
    return *held;
}

bool g_leaving = false;

QStringList &exitFailures()
{
    static auto *list = new QStringList;
    return *list;
}

} // namespace

void add(Take *take)
{
    takes().append(take);
}

void remove(Take *take)
{
    takes().removeAll(take);
}

void addRecorder(Recorder *recorder)
{
    recorders().append(recorder);
}

void removeRecorder(Recorder *recorder)
{
    recorders().removeAll(recorder);
}

void detachAll(const Recorder *owner)
{
    for (Take *t : takes())
        t->detach(owner);
}

bool isHeld(const QString &file, bool *byAbandoned)
{
    for (const Take *t : takes()) {
        // A take still recording guards its file with its lock; a new take
        // of the same file is refused there.
        if (!t->recording() && t->holdsFile(file)) {
            if (byAbandoned)
                *byAbandoned = t->abandoned();
            return true;
        }
    }
    return false;
}

int unfinished()
{
    int n = 0;
    for (const Take *t : takes())
        n += t->unfinished() ? 1 : 0;
    return n;
}

bool waitForAll(int msecs)
{
    if (unfinished() == 0)
        return true;
    QElapsedTimer clock;
    clock.start();
    // Whatever quits the loop early does not cut the wait short: the loop
    // runs again until the files are done or the time is up.
    while (unfinished() > 0 && !clock.hasExpired(msecs)) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (unfinished() == 0 || clock.hasExpired(msecs))
                loop.quit();
        });
        poll.start(kPollMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return unfinished() == 0;
}

void retryPendingStarts()
{
    const QList<Recorder *> waiting = recorders();
    for (Recorder *recorder : waiting)
        if (recorders().contains(recorder))
            recorder->retryPendingStart();
}

void noteFileHeld(const QString &file)
{
    HeldFiles &held = heldFiles();
    std::lock_guard<std::mutex> lock(held.mutex);
    held.files.append(file);
}

void noteFileReleased(const QString &file)
{
    HeldFiles &held = heldFiles();
    std::lock_guard<std::mutex> lock(held.mutex);
    held.files.removeOne(file);
}

QStringList filesHeld()
{
    HeldFiles &held = heldFiles();
    std::lock_guard<std::mutex> lock(held.mutex);
    return held.files;
}

void installExitStep()
{
    static bool installed = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (installed || !app)
        return;
    installed = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        g_leaving = true;
        const QList<Recorder *> running = recorders();
        for (Recorder *recorder : running)
            if (recorders().contains(recorder) && recorder->recorderState() != RecorderState::Stopped)
                recorder->stop();
        if (!waitForAll(kExitWaitMs)) {
            for (const Take *t : takes())
                if (t->unfinished())
                    noteExitFailure(
                        Recorder::tr("The recording in %1 could not be finished before the studio quit.").arg(t->path()));
        }
    });
}

bool leaving()
{
    return g_leaving;
}

void noteExitFailure(const QString &message)
{
    if (!g_leaving || exitFailures().contains(message))
        return;
    exitFailures() << message;
    std::fprintf(stderr, "quelvo: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

int exitStatus()
{
    return exitFailures().isEmpty() ? 0 : 1;
}

void releaseFinished()
{
    const QList<Take *> all = takes();
    for (Take *t : all)
        if (takes().contains(t) && t->done())
            delete t;
}

int finishLeaving(int loopResult)
{
    // Every audio object goes while the application still exists: finished
    // takes are released now, not by static clean-up after main, in an
    // order the sound back end does not expect.
    releaseFinished();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return loopResult != 0 ? loopResult : exitStatus();
}

} // namespace LiveTakes
