#include "audio/recorder.h"

#include "audio/recorderdefaults.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"

#include <QAudioEncoderSettings>
#include <QAudioProbe>
#include <QAudioRecorder>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace {

// Buffers come every 10 ms while a capture runs. QMediaRecorder::stop()
// waits inside the back end for the capture's next buffer, for good when
// none comes: it is called only while buffers flow, that is the last two
// came within this time of each other and of now.
constexpr qint64 kFlowingMs = 100;

qint64 nowMs()
{
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}

// Pipelines left running because stopping them would block. Reachable from
// here, so they are kept on purpose, not leaked.
QList<QObject *> &abandoned()
{
    static auto *list = new QList<QObject *>;
    return *list;
}

const int kMetaTypes = [] {
    qRegisterMetaType<QAudioBuffer>("QAudioBuffer");
    return 0;
}();

bool settled(const QAudioRecorder *r)
{
    const QMediaRecorder::Status s = r->status();
    return r->state() == QMediaRecorder::StoppedState && s != QMediaRecorder::FinalizingStatus
        && s != QMediaRecorder::RecordingStatus && s != QMediaRecorder::StartingStatus;
}

} // namespace

Recorder::Recorder(QObject *parent) : QObject(parent), m_settings(new SettingsManager)
{
    Q_UNUSED(kMetaTypes);
    // The main window's recorder is never destroyed: finish at quit instead.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { finish(); });
}

Recorder::~Recorder()
{
    finish();
    release();
    delete m_settings;
}

void Recorder::initialize()
{
    finish();
    release();
    build();
}

void Recorder::build()
{
    m_audioRecorder = new QAudioRecorder(this);
    m_probe = new QAudioProbe(this);

    const RecorderDefaults d = recorderDefaults(
        m_audioRecorder->audioInputs(), m_audioRecorder->supportedAudioCodecs(),
        m_audioRecorder->supportedContainers(),
        m_audioRecorder->supportedAudioSampleRates(QAudioEncoderSettings()));
    const QSettings *s = m_settings->settings();
    m_device = s->value(SettingsKeys::RecorderDevice, d.device).toString();
    m_codec = s->value(SettingsKeys::RecorderCodec, d.codec).toString();
    m_container = s->value(SettingsKeys::RecorderContainer, d.container).toString();
    m_sampleRate = s->value(SettingsKeys::RecorderSampleRate, d.sampleRate).toInt();
    // A hand-edited store can hold anything here; the rate also sizes the
    // whole analysis chain, so an impossible one falls back to the default.
    if (m_sampleRate < kMinSampleRate || m_sampleRate > kMaxSampleRate)
        m_sampleRate = d.sampleRate;
    m_folder = s->value(SettingsKeys::RecorderFolder, defaultRecordingPath()).toString();

    m_audioRecorder->setAudioInput(m_device);
    m_audioRecorder->setContainerFormat(m_container);
    QAudioEncoderSettings audioSettings;
    audioSettings.setCodec(m_codec);
    audioSettings.setChannelCount(1);
    audioSettings.setEncodingMode(QMultimedia::ConstantBitRateEncoding);
    audioSettings.setQuality(QMultimedia::NormalQuality);
    audioSettings.setSampleRate(m_sampleRate);
    m_audioRecorder->setEncodingSettings(audioSettings, QVideoEncoderSettings(), m_container);
    m_audioRecorder->setOutputLocation(QUrl::fromLocalFile(m_folder));

    m_probe->setSource(m_audioRecorder);
    connect(m_probe, &QAudioProbe::audioBufferProbed, this, &Recorder::audioBufferProbed);
    connect(m_audioRecorder, QOverload<QMediaRecorder::Error>::of(&QMediaRecorder::error), this,
            &Recorder::backendError);
    connect(m_audioRecorder, &QMediaRecorder::stateChanged, this,
            [this](QMediaRecorder::State st) { emit stateChanged(int(st)); });
}

void Recorder::release()
{
    delete m_probe;
    m_probe = nullptr;
    delete m_audioRecorder;
    m_audioRecorder = nullptr;
    m_lastBufferMs = m_previousBufferMs = -1;
}

bool Recorder::flowing() const
{
    const qint64 now = nowMs();
    return m_previousBufferMs >= 0 && now - m_lastBufferMs <= kFlowingMs
        && m_lastBufferMs - m_previousBufferMs <= kFlowingMs;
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

QMediaRecorder::Status Recorder::status() const
{
    return m_audioRecorder ? m_audioRecorder->status() : QMediaRecorder::UnavailableStatus;
}

QString Recorder::errorString() const
{
    return m_lastError;
}

int Recorder::state() const
{
    return m_audioRecorder ? int(m_audioRecorder->state()) : int(QMediaRecorder::StoppedState);
}

void Recorder::record()
{
    if (!m_audioRecorder) {
        report(tr("The recorder is not set up."));
        return;
    }
    if (m_finishing)
        return;
    m_lastError.clear();
    m_lastBufferMs = m_previousBufferMs = -1;
    m_audioRecorder->record();
}

void Recorder::stop()
{
    finish();
}

void Recorder::pause()
{
    if (m_audioRecorder && !m_finishing)
        m_audioRecorder->pause();
}

void Recorder::audioBufferProbed(QAudioBuffer buffer)
{
    m_previousBufferMs = m_lastBufferMs;
    m_lastBufferMs = nowMs();
    emit bufferReady(buffer);
}

void Recorder::backendError(QMediaRecorder::Error error)
{
    if (error == QMediaRecorder::NoError || !m_audioRecorder)
        return;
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
    report(tr("Recording into %1 failed: %2").arg(m_folder, why));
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

bool Recorder::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.hasExpired(timeoutMs))
            loop.quit();
    });
    poll.start(5);
    // User input waits: a click must not start another recording meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done();
}

bool Recorder::finish()
{
    if (!m_audioRecorder || m_finishing)
        return true;
    QAudioRecorder *r = m_audioRecorder;
    if (settled(r))
        return true;
    m_finishing = true;
    const QPointer<Recorder> self(this);

    if (r->state() == QMediaRecorder::RecordingState && r->status() != QMediaRecorder::FinalizingStatus
        && !flowing()) {
        // Wait for the buffers to flow, or for the back end to give up.
        const bool alive = waitUntil(
            [&] {
                return !self || m_audioRecorder != r || r->state() != QMediaRecorder::RecordingState
                    || flowing();
            },
            kFinaliseTimeoutMs);
        if (!self)
            return false;
        if (m_audioRecorder != r) {
            m_finishing = false;
            return true;
        }
        if (!alive) {
            abandon();
            m_finishing = false;
            return false;
        }
    }

    if (r->state() != QMediaRecorder::StoppedState)
        r->stop();
    const bool finalised = waitUntil([&] { return !self || m_audioRecorder != r || settled(r); },
                                     kFinaliseTimeoutMs);
    if (!self)
        return false;
    m_finishing = false;
    if (!finalised && m_audioRecorder == r) {
        report(tr("The recording in %1 could not be finished in time; the file may be incomplete.")
                   .arg(m_folder));
        return false;
    }
    return true;
}

void Recorder::abandon()
{
    QAudioRecorder *r = m_audioRecorder;
    QAudioProbe *p = m_probe;
    m_audioRecorder = nullptr;
    m_probe = nullptr;
    disconnect(r, nullptr, this, nullptr);
    disconnect(p, nullptr, this, nullptr);
    // Deleting either would stop the pipeline, which blocks: they outlive
    // this object, and are stopped and freed once their buffers flow again.
    r->setParent(nullptr);
    p->setParent(nullptr);
    abandoned().append(r);
    abandoned().append(p);
    auto times = std::make_shared<std::pair<qint64, qint64>>(-1, -1);
    connect(p, &QAudioProbe::audioBufferProbed, r, [r, times] {
        times->first = times->second;
        times->second = nowMs();
        if (r->state() == QMediaRecorder::RecordingState && times->first >= 0
            && times->second - times->first <= kFlowingMs)
            r->stop();
    });
    connect(r, &QMediaRecorder::statusChanged, p, [r, p](QMediaRecorder::Status s) {
        if (s == QMediaRecorder::LoadedStatus || s == QMediaRecorder::UnloadedStatus) {
            abandoned().removeAll(r);
            abandoned().removeAll(p);
            p->deleteLater();
            r->deleteLater();
        }
    });

    report(tr("The audio input delivers no sound; the recording into %1 was abandoned.").arg(m_folder));
    emit stateChanged(int(QMediaRecorder::StoppedState));
    // A fresh chain, so that a later record() can try again.
    m_lastBufferMs = m_previousBufferMs = -1;
    build();
}
