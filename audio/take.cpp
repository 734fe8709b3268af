#include "audio/take.h"

#include "audio/recorder.h"
#include "audio/wavfile.h"

#include <QAudioProbe>
#include <QAudioRecorder>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A take looks at its capture this often until the file is complete.
constexpr int kPollMs = 10;
// An abandoned capture is looked at this often, in case it wakes up.
constexpr int kAbandonedPollMs = 500;
// A file in another container is taken as complete once its size holds
// still this long after the back end said it was done.
constexpr int kSettleMs = 50;
// Deleting a capture whose pipeline has not quite wound down blocks; the
// file is already complete by then, so there is no hurry.
constexpr int kDeleteDelayMs = 500;
// Leaving the program waits at most this long for unfinished files.
constexpr int kExitWaitMs = 5000;
// The take list is held by one studio for a read and a write at a time;
// a holder that does not let go within this is passed over.
constexpr int kListLockTries = 200;
constexpr int kListLockPauseMs = 5;

// Never destroyed: takes and recorders may outlive static destruction.
QList<Recorder *> &recorderList()
{
    static auto *list = new QList<Recorder *>;
    return *list;
}

QList<Take *> &takeList()
{
    static auto *list = new QList<Take *>;
    return *list;
}

// Leaving the program: whether it has begun, and what could not be finished.
bool g_leaving = false;
QStringList &exitFailures()
{
    static auto *list = new QStringList;
    return *list;
}

void noteExitFailure(const QString &message)
{
    if (!g_leaving || exitFailures().contains(message))
        return;
    exitFailures() << message;
    std::fprintf(stderr, "quelvo: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

// --- The advisory lock on a take's file ---

enum class LockResult { Taken, Held, Unsupported };

LockResult lockFile(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file, however long it grows
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return LockResult::Taken;
    return errno == EAGAIN || errno == EACCES ? LockResult::Held : LockResult::Unsupported;
}

// --- The take list ---

struct Entry {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 pid = 0;
    // The file's birth time in nanoseconds where the file system keeps one,
    // else 0: an inode number freed with a deleted take and given to a new
    // file does not pass for the take.
    qint64 born = 0;
    bool operator==(const Entry &o) const
    {
        return path == o.path && device == o.device && inode == o.inode && pid == o.pid;
    }
};

qint64 birthTime(int fd)
{
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return 0;
    return qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

// Held while one studio reads and rewrites the list.
class ListLock
{
public:
    ListLock()
    {
        if (!QDir().mkpath(QFileInfo(Take::listPath()).absolutePath())) {
            qDebug().noquote() << "The take list's folder cannot be made:" << QFileInfo(Take::listPath()).absolutePath();
            return;
        }
        const QByteArray name = QFile::encodeName(Take::listPath() + QStringLiteral(".lock"));
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            qDebug().noquote() << "The take list cannot be locked:" << QString::fromLocal8Bit(strerror(errno));
            return;
        }
        for (int i = 0; i < kListLockTries; ++i) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_held = true;
                return;
            }
            QThread::msleep(kListLockPauseMs);
        }
        qDebug() << "The take list stayed locked by another studio; it is left as it is.";
    }
    ~ListLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;
    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

// A missing list is empty; a damaged one too, with a debug line.
QList<Entry> readList()
{
    QFile file(Take::listPath());
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "The take list cannot be read:" << file.errorString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonValue takes = doc.object().value(QStringLiteral("takes"));
    if (error.error != QJsonParseError::NoError || !takes.isArray()) {
        qDebug().noquote() << "The take list" << file.fileName() << "is damaged; it is read as empty.";
        return {};
    }
    QList<Entry> entries;
    for (const QJsonValue &v : takes.toArray()) {
        const QJsonObject o = v.toObject();
        Entry e;
        bool deviceOk = false;
        bool inodeOk = false;
        e.path = o.value(QStringLiteral("path")).toString();
        e.device = o.value(QStringLiteral("device")).toString().toULongLong(&deviceOk);
        e.inode = o.value(QStringLiteral("inode")).toString().toULongLong(&inodeOk);
        e.pid = qint64(o.value(QStringLiteral("pid")).toDouble());
        e.born = o.value(QStringLiteral("born")).toString().toLongLong();
        if (e.path.isEmpty() || !deviceOk || !inodeOk) {
            qDebug().noquote() << "The take list" << file.fileName() << "holds a damaged entry; it is passed over.";
            continue;
        }
        entries << e;
    }
    return entries;
}

bool writeList(const QList<Entry> &entries)
{
    QJsonArray takes;
    for (const Entry &e : entries) {
        QJsonObject o;
        o.insert(QStringLiteral("path"), e.path);
        o.insert(QStringLiteral("device"), QString::number(e.device));
        o.insert(QStringLiteral("inode"), QString::number(e.inode));
        o.insert(QStringLiteral("pid"), double(e.pid));
        if (e.born != 0)
            o.insert(QStringLiteral("born"), QString::number(e.born));
        takes.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("takes"), takes);
    QSaveFile file(Take::listPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        qDebug().noquote() << "The take list cannot be written:" << file.errorString();
        return false;
    }
    return true;
}

bool changeList(const std::function<void(QList<Entry> &)> &change)
{
    ListLock lock;
    if (!lock.held())
        return false;
    QList<Entry> entries = readList();
    change(entries);
    return writeList(entries);
}

Entry entryOf(const QString &path, int fd)
{
    struct stat st;
    Entry e;
    e.path = QFileInfo(path).absoluteFilePath();
    if (::fstat(fd, &st) == 0) {
        e.device = st.st_dev;
        e.inode = st.st_ino;
        e.born = birthTime(fd);
    }
    e.pid = QCoreApplication::applicationPid();
    return e;
}

// Seconds of audio in a WAV file, from its header and its length.
double secondsIn(const QString &path)
{
    WavFile wav;
    if (!wav.open(path))
        return 0;
    const int bytesPerSecond = wav.fileFormat().bytesForDuration(1000000);
    return bytesPerSecond > 0 ? double(wav.dataLength()) / bytesPerSecond : 0;
}

// --- Termination signals ---

int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // Nothing to do if the pipe is full: a quit is on its way already.
    (void)!::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

// --- A take's start ---

Take::Take(Recorder *owner, const RecordingFile &file, int lockFd) : m_owner(owner), m_file(file), m_lockFd(lockFd)
{
    takeList().append(this);
    connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
}

Take *Take::start(Recorder *owner, const QString &path, QString *refusal)
{
    // Looked at before anything is made: a failed take removes only a file
    // it created.
    const RecordingFile file(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The back end cannot open it either and will say why.
        return new Take(owner, file, -1);
    }
    switch (lockFile(fd)) {
    case LockResult::Held:
        ::close(fd);
        if (refusal)
            *refusal = Recorder::tr("%1 is being recorded into by another recording (in this studio or another "
                                    "one); it was left as it is. Choose another file in Record Settings.")
                           .arg(path);
        return nullptr;
    case LockResult::Unsupported:
        qDebug().noquote() << "The file system of" << path << "takes no locks; the take is not guarded.";
        ::close(fd);
        return new Take(owner, file, -1);
    case LockResult::Taken:
        break;
    }
    auto *take = new Take(owner, file, fd);
    take->notice();
    const Entry entry = entryOf(path, fd);
    take->m_listed = changeList([&](QList<Entry> &entries) { entries << entry; });
    return take;
}

Take::~Take()
{
    takeList().removeAll(this);
    letGo();
}

void Take::letGo()
{
    if (m_listed && m_lockFd >= 0) {
        const Entry entry = entryOf(m_file.path(), m_lockFd);
        changeList([&](QList<Entry> &entries) { entries.removeAll(entry); });
    }
    m_listed = false;
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}

void Take::detach(const Recorder *owner)
{
    if (m_owner == owner)
        m_owner = nullptr;
}

// --- A take's finish ---

void Take::finish(const Handover &h)
{
    m_h = h;
    m_h.recorder->setParent(this);
    m_h.probe->setParent(this);
    m_phase = Watching;
    // Never inside the call that handed the capture over.
    QTimer::singleShot(0, this, [this] { begin(); });
}

void Take::begin()
{
    m_file.notice();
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

QString Take::noSound() const
{
    return Recorder::tr("The audio input delivers no sound; the recording into %1 was abandoned.").arg(m_file.path());
}

void Take::poll()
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
    case Recording:
    case Done:
        return;
    }
}

void Take::stopCapture()
{
    r()->stop();
    enterStopping();
}

void Take::enterStopping()
{
    m_phase = Stopping;
    m_stopMs = now();
    m_lastSize = -1;
    m_sizeSinceMs = -1;
    m_poll.start(kPollMs);
    checkComplete();
}

void Take::checkComplete()
{
    m_file.notice();
    const QMediaRecorder::Status s = r()->status();
    const bool backendDone = r()->state() == QMediaRecorder::StoppedState && s != QMediaRecorder::FinalizingStatus
        && s != QMediaRecorder::RecordingStatus && s != QMediaRecorder::StartingStatus
        && s != QMediaRecorder::PausedStatus;
    const QString path = m_file.path();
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
    if (m_h.failed && backendDone && !m_file.holdsAudio()) {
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
        // may block when deleted.
        if (backendDone)
            finishWith(false, message);
        else
            abandon(message);
    }
}

void Take::finishWith(bool complete, const QString &message)
{
    m_phase = Done;
    m_poll.stop();
    letGo();
    tell(complete, message);
    delete m_h.probe;
    m_h.probe = nullptr;
    QTimer::singleShot(kDeleteDelayMs, this, &QObject::deleteLater);
    fileReleased();
}

// The capture cannot be stopped now; its file is made readable as it is
// and its path stays taken while the capture lives. It stays listed and
// locked: it may still write, and once this program is gone the next start
// gives the file the sizes of all it holds.
void Take::abandon(const QString &message)
{
    m_phase = Abandoned;
    m_lastDuration = r()->duration();
    const QString path = m_file.path();
    if (m_file.holdsAudio()) {
        patchWavSizes(path);
    } else {
        m_file.removeIfEmpty();
        letGo();
    }
    m_poll.start(kAbandonedPollMs);
    if (!m_revived)
        tell(false, message);
    fileReleased();
}

void Take::tell(bool complete, const QString &message)
{
    if (m_told)
        return;
    m_told = true;
    if (!complete)
        noteExitFailure(message.isEmpty() ? Recorder::tr("The recording in %1 could not be finished.").arg(path())
                                          : message);
    // A failure the user has heard of is not told again in other words.
    if (Recorder *owner = m_owner)
        owner->captureDone(m_file.path(), complete, m_h.failed ? QString() : message);
}

// --- The program's takes and recorders ---

void Take::addRecorder(Recorder *recorder)
{
    recorderList().append(recorder);
}

void Take::removeRecorder(Recorder *recorder)
{
    recorderList().removeAll(recorder);
}

void Take::detachAll(const Recorder *owner)
{
    for (Take *t : takeList())
        t->detach(owner);
}

bool Take::isHeld(const QString &file, bool *byAbandoned)
{
    for (const Take *t : takeList()) {
        // A take still recording guards its file with its lock; a new take
        // of the same file is refused there.
        if (t->m_phase != Recording && t->holds(file)) {
            if (byAbandoned)
                *byAbandoned = t->abandoned();
            return true;
        }
    }
    return false;
}

int Take::count()
{
    int n = 0;
    for (const Take *t : takeList())
        n += t->unfinished() ? 1 : 0;
    return n;
}

bool Take::waitForAll(int msecs)
{
    if (count() == 0)
        return true;
    QElapsedTimer clock;
    clock.start();
    // Whatever quits the loop early (a quit while leaving) does not cut the
    // wait short: the loop runs again until the files are done or the time
    // is up.
    while (count() > 0 && !clock.hasExpired(msecs)) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (count() == 0 || clock.hasExpired(msecs))
                loop.quit();
        });
        poll.start(kPollMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return count() == 0;
}

void Take::fileReleased()
{
    const QList<Recorder *> waiting = recorderList();
    for (Recorder *recorder : waiting)
        if (recorderList().contains(recorder))
            recorder->retryPendingStart();
}

void Take::installExitStep()
{
    static bool installed = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (installed || !app)
        return;
    installed = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        g_leaving = true;
        const QList<Recorder *> running = recorderList();
        for (Recorder *recorder : running)
            if (recorderList().contains(recorder) && recorder->recorderState() != RecorderState::Stopped)
                recorder->stop();
        if (!waitForAll(kExitWaitMs)) {
            for (const Take *t : takeList())
                if (t->unfinished())
                    noteExitFailure(
                        Recorder::tr("The recording in %1 could not be finished before the studio quit.").arg(t->path()));
        }
    });
}

void Take::releaseFinished()
{
    const QList<Take *> all = takeList();
    for (Take *t : all)
        if (takeList().contains(t) && t->done())
            delete t;
}

int Take::exitStatus()
{
    return exitFailures().isEmpty() ? 0 : 1;
}

// --- Start-up repair ---

QString Take::listPath()
{
    // The studio's own data folder, whatever program runs this code: the
    // application-local data location of the studio's organisation and
    // application names.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/lunabrek/qlv/takes.json");
}

bool Take::lockedElsewhere(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

QList<Take::Repaired> Take::repairUnfinished()
{
    QList<Repaired> repaired;
    changeList([&](QList<Entry> &entries) {
        QList<Entry> kept;
        for (const Entry &e : entries) {
            const QByteArray native = QFile::encodeName(e.path);
            const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
            if (fd < 0) {
                // Gone: nothing to repair. Unreachable for now (a folder
                // not mounted): asked again next time.
                if (errno != ENOENT)
                    kept << e;
                continue;
            }
            struct stat st;
            const qint64 born = birthTime(fd);
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || quint64(st.st_dev) != e.device
                || quint64(st.st_ino) != e.inode || (e.born != 0 && born != 0 && born != e.born)) {
                // Another file has taken the name: it is not this take.
                ::close(fd);
                continue;
            }
            const LockResult lock = lockFile(fd);
            if (lock != LockResult::Taken) {
                // Its studio still records (or the lock cannot be judged).
                ::close(fd);
                kept << e;
                continue;
            }
            struct stat now;
            const WavSizes w = readWavSizes(e.path);
            if (::stat(native.constData(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev
                && w.hasData() && !w.complete()) {
                WavSizes after;
                if (patchWavSizes(e.path, &after) && after.complete())
                    repaired << Repaired{e.path, secondsIn(e.path)};
            }
            ::close(fd);
        }
        entries = kept;
    });
    return repaired;
}

Take::Existing Take::existingRecording(const QString &path)
{
    Existing e;
    const WavSizes w = readWavSizes(path);
    e.bytes = w.fileSize;
    e.wav = w.hasData();
    e.recording = w.wave ? w.bytesAfterHeader() > 0 : w.fileSize > 0;
    if (e.wav && e.recording)
        e.seconds = secondsIn(path);
    return e;
}

// --- Leaving on a signal ---

bool Take::finishOnTerminationSignals(QObject *context, std::function<void()> close)
{
    if (g_signalPipe[0] < 0) {
        if (::pipe(g_signalPipe) != 0)
            return false;
        for (int fd : g_signalPipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction before = {};
        // Ignored by whoever started the studio (nohup): it stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    auto closing = std::make_shared<bool>(false);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [closing, close] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // Later signals are absorbed: the finish under way is never cut short.
        if (*closing)
            return;
        *closing = true;
        // Close stops the recording; quitting then waits, bounded, for
        // the file to be finished.
        close();
        QCoreApplication::quit();
    });
    return true;
}
