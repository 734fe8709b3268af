#include "audio/recorder.h"

#include "settings/recorderdefaults.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"

#include <QAudioEncoderSettings>
#include <QAudioProbe>
#include <QAudioRecorder>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <limits>

namespace {

// How often a recording's progress is looked at; the verdicts use the
// capture's own duration, so a late tick only gives it more time.
constexpr int kWatchdogMs = 250;
// A finisher looks at its capture this often until the file is complete.
constexpr int kFinisherPollMs = 10;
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

qint64 nowMs()
{
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}

const int kMetaTypes = [] {
    qRegisterMetaType<QAudioBuffer>("QAudioBuffer");
    return 0;
}();

QList<Recorder *> &liveRecorders()
{
    static auto *list = new QList<Recorder *>;
    return *list;
}

struct WavSizes {
    bool wav = false;      // starts like a RIFF/WAVE file
    bool complete = false; // both sizes match the file's length
    qint64 riffOffset = 4;
    qint64 dataSizeOffset = -1;
    qint64 dataStart = -1;
    qint64 fileSize = 0;
};

// Reads the RIFF and data chunk sizes of the file at path. Walks at most a
// few chunks: a recording writes its header, maybe a LIST, then data.
WavSizes readWavSizes(const QString &path)
{
    WavSizes w;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return w;
    w.fileSize = f.size();
    const QByteArray head = f.read(4096);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return w;
    w.wav = true;
    qint64 pos = 12;
    for (int chunks = 0; chunks < 16 && pos + 8 <= head.size(); ++chunks) {
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + pos + 4);
        if (head.mid(int(pos), 4) == "data") {
            w.dataSizeOffset = pos + 4;
            w.dataStart = pos + 8;
            const qint64 riff = qFromLittleEndian<quint32>(head.constData() + 4);
            const qint64 data = size;
            const qint64 padded = data + (data & 1);
            w.complete = riff == w.fileSize - 8
                && (w.dataStart + data == w.fileSize || w.dataStart + padded == w.fileSize);
            return w;
        }
        pos += 8 + qint64(size) + (size & 1u);
    }
    return w;
}

// Gives an unfinished WAV file the sizes of what it holds, so it plays.
bool patchWavSizes(const QString &path, const WavSizes &w)
{
    if (!w.wav || w.dataStart < 0 || w.fileSize < w.dataStart)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    constexpr qint64 kMax = std::numeric_limits<quint32>::max();
    uchar field[4];
    qToLittleEndian<quint32>(quint32(qMin(w.fileSize - 8, kMax)), field);
    bool ok = f.seek(w.riffOffset) && f.write(reinterpret_cast<char *>(field), 4) == 4;
    qToLittleEndian<quint32>(quint32(qMin(w.fileSize - w.dataStart, kMax)), field);
    ok = ok && f.seek(w.dataSizeOffset) && f.write(reinterpret_cast<char *>(field), 4) == 4;
    return ok;
}

bool hasAudio(const WavSizes &w)
{
    return w.wav ? w.dataStart >= 0 && w.fileSize > w.dataStart : w.fileSize > 0;
}

} // namespace

// Completes the file of a capture that its recorder let go of, then deletes
// itself. It calls the recorder back only while that recorder lives and has
// not detached it. A capture that shows no progress is never stopped or
// deleted (both block inside the back end): it is left alone, its file
// finalised as it is, and freed if it ever wakes up.
class CaptureFinisher : public QObject
{
public:
    enum Phase { Watching, Stopping, Abandoned, Done };

    struct Handover {
        QAudioRecorder *recorder = nullptr;
        QAudioProbe *probe = nullptr;
        QString file;
        bool wav = true;
        bool progressed = false; // its duration ever advanced
        bool failed = false;     // the back end reported an error
        bool stuck = false;      // its recorder already judged it dead
        qint64 startMs = 0;      // when it was told to record
    };

    CaptureFinisher(Recorder *owner, const Handover &h) : m_owner(owner), m_h(h)
    {
        m_h.recorder->setParent(this);
        m_h.probe->setParent(this);
        finishers().append(this);
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        // Never inside the call that handed the capture over.
        QTimer::singleShot(0, this, [this] { begin(); });
    }

    ~CaptureFinisher() override { finishers().removeAll(this); }

    static QList<CaptureFinisher *> &finishers()
    {
        static auto *list = new QList<CaptureFinisher *>;
        return *list;
    }

    // A stopped capture still completing its file.
    bool unfinished() const { return m_phase == Watching || m_phase == Stopping; }
    // The file is still in the hands of this capture.
    bool holds(const QString &file) const { return m_phase != Done && m_h.file == file; }
    bool abandoned() const { return m_phase == Abandoned; }
    void detach(const Recorder *owner)
    {
        if (m_owner == owner)
            m_owner = nullptr;
    }

private:
    QAudioRecorder *r() const { return m_h.recorder; }

    void begin()
    {
        m_lastDuration = r()->duration();
        // A capture that ran gets as long as a stall may last; one that never
        // delivered, what is left of the time a start may take.
        m_watchDeadlineMs = m_h.progressed ? nowMs() + Recorder::kStallTimeoutMs
                                           : m_h.startMs + Recorder::kStartTimeoutMs;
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
            m_poll.start(kFinisherPollMs);
        }
    }

    QString noSound() const
    {
        return Recorder::tr("The audio input delivers no sound; the recording into %1 was abandoned.")
            .arg(m_h.file);
    }

    void poll()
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
            if (nowMs() >= m_watchDeadlineMs)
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

    void stopCapture()
    {
        r()->stop();
        enterStopping();
    }

    void enterStopping()
    {
        m_phase = Stopping;
        m_stopClock.start();
        m_lastSize = -1;
        m_poll.start(kFinisherPollMs);
        checkComplete();
    }

    void checkComplete()
    {
        const QMediaRecorder::Status s = r()->status();
        const bool backendDone = r()->state() == QMediaRecorder::StoppedState
            && s != QMediaRecorder::FinalizingStatus && s != QMediaRecorder::RecordingStatus
            && s != QMediaRecorder::StartingStatus && s != QMediaRecorder::PausedStatus;
        const WavSizes w = readWavSizes(m_h.file);
        bool complete = false;
        if (backendDone) {
            if (w.wav) {
                complete = w.complete;
            } else if (!m_h.wav && QFileInfo::exists(m_h.file)) {
                // No header to read: a size that holds still will do.
                if (w.fileSize != m_lastSize) {
                    m_lastSize = w.fileSize;
                    m_sizeClock.start();
                }
                complete = m_sizeClock.isValid() && m_sizeClock.elapsed() >= kSettleMs;
            }
        }
        if (complete) {
            finishWith(true, QString());
            return;
        }
        if (m_h.failed && backendDone && !hasAudio(w)) {
            // The failure was reported already; nothing was recorded.
            if (!w.wav || !w.complete)
                QFile::remove(m_h.file);
            finishWith(false, QString());
            return;
        }
        if (m_stopClock.elapsed() >= Recorder::kFinishTimeoutMs) {
            if (hasAudio(w))
                patchWavSizes(m_h.file, w);
            const QString message = Recorder::tr("The recording in %1 could not be finished in time; what it holds was kept.")
                                        .arg(m_h.file);
            // A back end that says it is done can be freed; one that does not
            // may block when deleted.
            if (backendDone)
                finishWith(false, message);
            else
                abandon(message);
        }
    }

    void finishWith(bool complete, const QString &message)
    {
        m_phase = Done;
        m_poll.stop();
        tell(complete, message);
        delete m_h.probe;
        m_h.probe = nullptr;
        QTimer::singleShot(kDeleteDelayMs, this, &QObject::deleteLater);
        notifyRecorders();
    }

    // The capture cannot be stopped now; its file is made readable as it is
    // and its path stays taken while the capture lives.
    void abandon(const QString &message)
    {
        m_phase = Abandoned;
        m_lastDuration = r()->duration();
        const WavSizes w = readWavSizes(m_h.file);
        if (hasAudio(w))
            patchWavSizes(m_h.file, w);
        else
            QFile::remove(m_h.file);
        m_poll.start(kAbandonedPollMs);
        if (!m_revived)
            tell(false, message);
        notifyRecorders();
    }

    void tell(bool complete, const QString &message)
    {
        if (m_told)
            return;
        m_told = true;
        if (Recorder *owner = m_owner)
            owner->captureDone(m_h.file, complete, message);
    }

    static void notifyRecorders()
    {
        for (Recorder *recorder : liveRecorders())
            recorder->retryPendingStart();
    }

    QPointer<Recorder> m_owner;
    Handover m_h;
    Phase m_phase = Watching;
    QTimer m_poll;
    qint64 m_watchDeadlineMs = 0;
    QElapsedTimer m_stopClock;
    QElapsedTimer m_sizeClock;
    qint64 m_lastDuration = 0;
    qint64 m_lastSize = -1;
    bool m_told = false;
    bool m_revived = false;
};

namespace {

// Leaving the program stops every recording and waits, bounded, for the
// files; the main window's recorder is never destroyed.
void installExitHook()
{
    static bool installed = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (installed || !app)
        return;
    installed = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        const QList<Recorder *> recorders = liveRecorders();
        for (Recorder *recorder : recorders)
            if (liveRecorders().contains(recorder) && recorder->state() != 0)
                recorder->stop();
        Recorder::waitForUnfinishedFiles(kExitWaitMs);
    });
}

bool fileIsHeld(const QString &file, bool *byAbandoned)
{
    for (const CaptureFinisher *f : CaptureFinisher::finishers()) {
        if (f->holds(file)) {
            if (byAbandoned)
                *byAbandoned = f->abandoned();
            return true;
        }
    }
    return false;
}

} // namespace

Recorder::Recorder(QObject *parent)
    : QObject(parent), m_settings(new SettingsManager), m_watchdog(new QTimer(this))
{
    Q_UNUSED(kMetaTypes);
    liveRecorders().append(this);
    installExitHook();
    connect(m_watchdog, &QTimer::timeout, this, &Recorder::checkProgress);
}

Recorder::~Recorder()
{
    // Nothing outside may hear from this object again, and nothing waits.
    liveRecorders().removeAll(this);
    for (CaptureFinisher *f : CaptureFinisher::finishers())
        f->detach(this);
    m_watchdog->stop();
    m_pendingStart = false;
    m_destroying = true;
    if (m_audioRecorder)
        releaseCapture(false);
    delete m_settings;
}

void Recorder::initialize()
{
    if (m_audioRecorder)
        releaseCapture(false);
    m_pendingStart = false;
    setState(0);
    build(true);
}

void Recorder::setOutputLocationOverride(const QString &path)
{
    m_override = path;
}

QString Recorder::outputLocationOverride() const
{
    return m_override;
}

void Recorder::build(bool readSettings)
{
    m_audioRecorder = new QAudioRecorder(this);
    m_probe = new QAudioProbe(this);
    if (readSettings)
        readStoredSettings();
    m_configured = true;
    m_outputFile = freeOutputPath();

    m_audioRecorder->setAudioInput(m_device);
    m_audioRecorder->setContainerFormat(m_container);
    QAudioEncoderSettings audioSettings;
    audioSettings.setCodec(m_codec);
    audioSettings.setChannelCount(1);
    audioSettings.setEncodingMode(QMultimedia::ConstantBitRateEncoding);
    audioSettings.setQuality(QMultimedia::NormalQuality);
    audioSettings.setSampleRate(m_sampleRate);
    m_audioRecorder->setEncodingSettings(audioSettings, QVideoEncoderSettings(), m_container);
    m_audioRecorder->setOutputLocation(QUrl::fromLocalFile(m_outputFile));

    m_probe->setSource(m_audioRecorder);
    connect(m_probe, &QAudioProbe::audioBufferProbed, this, &Recorder::audioBufferProbed);
    connect(m_audioRecorder, QOverload<QMediaRecorder::Error>::of(&QMediaRecorder::error), this,
            &Recorder::backendError);
    connect(m_audioRecorder, &QMediaRecorder::stateChanged, this, &Recorder::backendStateChanged);
    m_started = false;
}

void Recorder::readStoredSettings()
{
    const RecorderDefaults d = recorderDefaults(queryRecorderBackend(*m_audioRecorder));
    const QSettings *s = m_settings->settings();
    m_device = s->value(SettingsKeys::RecorderDevice, d.device).toString();
    m_codec = s->value(SettingsKeys::RecorderCodec, d.codec).toString();
    m_container = s->value(SettingsKeys::RecorderContainer, d.container).toString();
    m_sampleRate = s->value(SettingsKeys::RecorderSampleRate, d.sampleRate).toInt();
    // A hand-edited store can hold anything here; the rate also sizes the
    // whole analysis chain, so an impossible one falls back to the default.
    if (m_sampleRate < kMinSampleRate || m_sampleRate > kMaxSampleRate)
        m_sampleRate = d.sampleRate;
    m_folder = m_override.isEmpty() ? s->value(SettingsKeys::RecorderFolder, defaultRecordingPath()).toString()
                                    : m_override;
}

QString Recorder::freeOutputPath() const
{
    // A capture that delivered nothing may still write its file one day: a
    // new recording never shares that path.
    QString candidate = m_folder;
    const QFileInfo info(m_folder);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = m_folder.left(m_folder.size() - suffix.size());
    bool byAbandoned = false;
    for (int i = 1; fileIsHeld(candidate, &byAbandoned) && byAbandoned; ++i)
        candidate = QStringLiteral("%1-%2%3").arg(stem).arg(i).arg(suffix);
    return candidate;
}

void Recorder::releaseCapture(bool stuck)
{
    QAudioRecorder *r = m_audioRecorder;
    QAudioProbe *p = m_probe;
    m_audioRecorder = nullptr;
    m_probe = nullptr;
    m_watchdog->stop();
    disconnect(r, nullptr, this, nullptr);
    disconnect(p, nullptr, this, nullptr);
    if (!m_started) {
        // Never told to record: an idle chain goes at once.
        delete p;
        delete r;
        return;
    }
    m_started = false;
    CaptureFinisher::Handover h;
    h.recorder = r;
    h.probe = p;
    h.file = m_outputFile;
    h.wav = m_container.contains(QLatin1String("wav"), Qt::CaseInsensitive);
    // The watchdog looks only every so often: a capture that moved since
    // its last look has progressed all the same.
    h.progressed = m_progressed || (!stuck && r->duration() > 0);
    h.failed = m_failed;
    h.stuck = stuck;
    h.startMs = m_recordStartMs;
    // A finisher of a dying recorder tells nobody.
    new CaptureFinisher(m_destroying ? nullptr : this, h);
}

void Recorder::setState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

QString Recorder::device() const
{
    return m_device;
}

QString Recorder::codec() const
{
    return m_codec;
}

QString Recorder::container() const
{
    return m_container;
}

int Recorder::sampleRate() const
{
    return m_sampleRate;
}

QString Recorder::folder() const
{
    return m_folder;
}

QString Recorder::outputFile() const
{
    return m_outputFile;
}

QMediaRecorder::Status Recorder::status() const
{
    return m_audioRecorder ? m_audioRecorder->status() : QMediaRecorder::UnloadedStatus;
}

QString Recorder::errorString() const
{
    return m_lastError;
}

int Recorder::state() const
{
    return m_state;
}

void Recorder::record()
{
    if (m_state == 1)
        return;
    if (m_state == 2 && m_audioRecorder) {
        m_audioRecorder->record();
        m_lastProgressMs = nowMs();
        m_expectedStartUs = -1;
        m_watchdog->start(kWatchdogMs);
        setState(1);
        return;
    }
    // The previous capture went to its finisher: a fresh chain with the same
    // configuration (the settings are read again only by initialize()).
    if (!m_audioRecorder)
        build(!m_configured);
    if (!m_audioRecorder) {
        report(tr("The recorder is not set up."));
        return;
    }
    m_lastError.clear();
    m_failed = false;
    const QString file = freeOutputPath();
    if (file != m_outputFile) {
        m_outputFile = file;
        m_audioRecorder->setOutputLocation(QUrl::fromLocalFile(file));
    }
    setState(1);
    // A finishing capture still writes this file: start once it is done.
    m_pendingStart = fileIsHeld(m_outputFile, nullptr);
    if (!m_pendingStart)
        startCapture();
}

void Recorder::retryPendingStart()
{
    if (!m_pendingStart || !m_audioRecorder)
        return;
    const QString file = freeOutputPath();
    if (file != m_outputFile) {
        m_outputFile = file;
        m_audioRecorder->setOutputLocation(QUrl::fromLocalFile(file));
    }
    if (fileIsHeld(m_outputFile, nullptr))
        return;
    m_pendingStart = false;
    startCapture();
}

void Recorder::startCapture()
{
    m_started = true;
    m_progressed = false;
    m_lastDuration = -1;
    m_expectedStartUs = -1;
    m_recordStartMs = m_lastProgressMs = nowMs();
    m_watchdog->start(kWatchdogMs);
    QAudioRecorder *r = m_audioRecorder;
    r->record();
    // A back end that fails at once has stopped again already.
    if (m_audioRecorder == r && r->state() == QMediaRecorder::StoppedState && m_state != 0)
        backendStateChanged(QMediaRecorder::StoppedState);
}

void Recorder::stop()
{
    if (m_pendingStart) {
        m_pendingStart = false;
        setState(0);
        return;
    }
    if (m_state == 0)
        return;
    if (m_audioRecorder && m_started)
        releaseCapture(false);
    setState(0);
}

void Recorder::pause()
{
    if (m_state != 1 || !m_audioRecorder || !m_started)
        return;
    m_watchdog->stop();
    m_audioRecorder->pause();
    setState(2);
}

void Recorder::checkProgress()
{
    if (!m_audioRecorder || !m_started || m_state != 1)
        return;
    const qint64 now = nowMs();
    const qint64 d = m_audioRecorder->duration();
    if (d != m_lastDuration) {
        m_lastDuration = d;
        if (d > 0) {
            m_progressed = true;
            m_lastProgressMs = now;
        }
    }
    const bool dead = m_progressed ? now - m_lastProgressMs >= kStallTimeoutMs
                                   : now - m_recordStartMs >= kStartTimeoutMs;
    if (!dead)
        return;
    const QString file = m_outputFile;
    releaseCapture(true);
    report(tr("The audio input delivers no sound; the recording into %1 was abandoned.").arg(file));
    setState(0);
}

void Recorder::audioBufferProbed(QAudioBuffer buffer)
{
    const qint64 start = buffer.startTime();
    const qint64 length = buffer.duration();
    // The probe keeps only the newest buffer while this thread is busy; the
    // skipped time shows as a jump of the start time.
    if (m_expectedStartUs >= 0 && start - m_expectedStartUs > qMax<qint64>(1000, length / 2))
        emit audioMissed(start - m_expectedStartUs);
    if (start >= 0)
        m_expectedStartUs = start + length;
    // A delivered buffer is progress of the capture itself, however late it
    // reaches this thread.
    m_progressed = true;
    m_lastProgressMs = nowMs();
    emit bufferReady(buffer);
}

void Recorder::backendStateChanged(QMediaRecorder::State state)
{
    if (state != QMediaRecorder::StoppedState || m_state == 0 || !m_started)
        return;
    // The back end gave up by itself (an error): the recording is over.
    releaseCapture(false);
    setState(0);
}

void Recorder::backendError(QMediaRecorder::Error error)
{
    if (error == QMediaRecorder::NoError || !m_audioRecorder)
        return;
    m_failed = true;
    QString why = m_audioRecorder->errorString();
    if (why.isEmpty()) {
        switch (error) {
        case QMediaRecorder::FormatError:
            why = tr("the codec %1 cannot be stored in the container %2").arg(m_codec, m_container);
            break;
        case QMediaRecorder::OutOfSpaceError:
            why = tr("no space is left on the device");
            break;
        default:
            why = tr("the audio input is not available");
            break;
        }
    }
    report(tr("Recording into %1 failed: %2").arg(m_outputFile, why));
}

void Recorder::captureDone(const QString &file, bool complete, const QString &message)
{
    if (complete)
        emit finished(file);
    else if (!message.isEmpty())
        report(message);
}

void Recorder::report(const QString &message)
{
    // The back end often repeats one failure; the caller hears it once.
    if (message == m_lastError)
        return;
    m_lastError = message;
    qWarning().noquote() << message;
    emit errorOccurred(message);
}

bool Recorder::waitForUnfinishedFiles(int msecs)
{
    if (unfinishedFiles() == 0)
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (unfinishedFiles() == 0 || clock.hasExpired(msecs))
            loop.quit();
    });
    poll.start(kFinisherPollMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return unfinishedFiles() == 0;
}

int Recorder::unfinishedFiles()
{
    int n = 0;
    for (const CaptureFinisher *f : CaptureFinisher::finishers())
        n += f->unfinished() ? 1 : 0;
    return n;
}
