#include "audio/recorder.h"

#include "audio/captureending.h"
#include "audio/capturebuffering.h"
#include "audio/capturetap.h"
#include "audio/livetakes.h"
#include "audio/soundserver.h"
#include "audio/steadyclock.h"
#include "audio/take.h"
#include "audio/wavfile.h"
#include "audio/writefailure.h"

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
// A start time this much later than the end of the previous buffer is
// audio that did not arrive.
constexpr qint64 kGapToleranceUs = 5000;
// A capture whose input pauses this long is judged stalled, so every burst
// it lives through fits in its buffer whole.
static_assert(kCaptureBufferUs > Recorder::kStallTimeoutMs * 1000LL, "a survivable burst would overrun the capture");

const int kMetaTypes = [] {
    qRegisterMetaType<QAudioBuffer>("QAudioBuffer");
    return 0;
}();

// Every sample exactly 0 (0x80 for unsigned 8-bit): what an input stands in
// with when it has no device behind it. Formats it cannot tell say no.
bool isDigitalSilence(const QAudioBuffer &buffer)
{
    const QAudioFormat f = buffer.format();
    const bool unsigned8 = f.sampleType() == QAudioFormat::UnSignedInt && f.sampleSize() == 8;
    if (!unsigned8 && f.sampleType() != QAudioFormat::SignedInt && f.sampleType() != QAudioFormat::Float)
        return false;
    const char zero = unsigned8 ? char(0x80) : 0;
    const char *bytes = static_cast<const char *>(buffer.constData());
    for (int i = 0; i < buffer.byteCount(); ++i)
        if (bytes[i] != zero)
            return false;
    return true;
}

} // namespace

Recorder::Recorder(QObject *parent)
    : QObject(parent), m_settings(new SettingsManager), m_watchdog(new QTimer(this)), m_clock(steadyMs)
{
    Q_UNUSED(kMetaTypes);
    LiveTakes::addRecorder(this);
    // Leaving the program stops every recording and waits, bounded, for
    // the files; the main window's recorder is never destroyed.
    LiveTakes::installExitStep();
    connect(m_watchdog, &QTimer::timeout, this, &Recorder::checkProgress);
}

Recorder::~Recorder()
{
    // Nothing outside may hear from this object again, and nothing waits.
    LiveTakes::removeRecorder(this);
    LiveTakes::detachAll(this);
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

void Recorder::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(steadyMs);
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
    // The back end is loaded now; its file sinks write each buffer at once,
    // so a killed program loses next to nothing of a recording.
    writeCaptureFilesPromptly();
    m_probe = new QAudioProbe(this);
    m_tap = new CaptureTap(this);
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
    connect(m_tap, &CaptureTap::bufferReady, this, &Recorder::tappedBuffer);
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
    // A rate below the lowest is a real choice the studio cannot play back:
    // record() refuses it by name. A hand-edited store can hold anything
    // else here; the rate also sizes the whole analysis chain, so an
    // impossible one falls back to the default.
    m_refusedRate = m_sampleRate > 0 && m_sampleRate < kMinSampleRate ? m_sampleRate : 0;
    if (!isSupportedSampleRate(m_sampleRate))
        m_sampleRate = d.sampleRate;
    m_folder = m_override.isEmpty() ? s->value(SettingsKeys::RecorderFolder, defaultRecordingPath()).toString()
                                    : m_override;
}

QString Recorder::freeOutputPath() const
{
    // A capture given up on may still write its file until it is torn down:
    // a new recording never shares that path.
    QString candidate = m_folder;
    const QFileInfo info(m_folder);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = m_folder.left(m_folder.size() - suffix.size());
    bool byAbandoned = false;
    for (int i = 1; LiveTakes::isHeld(candidate, &byAbandoned) && byAbandoned; ++i)
        candidate = QStringLiteral("%1-%2%3").arg(stem).arg(i).arg(suffix);
    return candidate;
}

void Recorder::releaseCapture(bool stuck)
{
    tellCapturedGaps();
    QAudioRecorder *r = m_audioRecorder;
    QAudioProbe *p = m_probe;
    m_audioRecorder = nullptr;
    m_probe = nullptr;
    // What the tap still holds belongs to a recording that is over; this may
    // run inside one of its signals.
    m_tap->detach();
    m_tap->deleteLater();
    m_tap = nullptr;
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
    Take::Capture capture;
    capture.recorder = r;
    capture.probe = p;
    capture.clock = m_clock;
    capture.wav = m_container.contains(QLatin1String("wav"), Qt::CaseInsensitive);
    // The watchdog looks only every so often: a capture that moved since
    // its last look has progressed all the same.
    capture.progressed = m_progressed || (!stuck && r->duration() > 0);
    capture.failed = m_failed;
    capture.silent = m_silentSoFar;
    capture.stuck = stuck;
    capture.startMs = m_recordStartMs;
    // The take of a dying recorder tells nobody.
    Take *take = m_take;
    m_take = nullptr;
    if (m_destroying)
        take->detach(this);
    take->finish(capture);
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

QString Recorder::refusal() const
{
    return m_refusal;
}

bool Recorder::writesPromptly() const
{
    return promptWriting() == PromptWriting::On;
}

bool Recorder::tapsCapture() const
{
    return m_tap && m_tap->tapping();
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
        const CaptureTap::Arming arming(m_tap);
        m_audioRecorder->record();
        m_lastProgressMs = m_clock();
        m_expectedStartUs = -1;
        m_watchdog->start(kWatchdogMs);
        setState(1);
        return;
    }
    recordInto(QString());
}

void Recorder::recordInto(const QString &file)
{
    if (m_state != 0)
        return;
    // The previous capture went to its take: a fresh chain with the same
    // configuration (the settings are read again only by initialize()).
    if (!m_audioRecorder)
        build(!m_configured);
    m_lastError.clear();
    m_refusal.clear();
    m_failed = false;
    if (!m_audioRecorder) {
        refuse(tr("The recorder is not set up."));
        return;
    }
    if (m_refusedRate > 0) {
        refuse(tr("The sample rate of %1 Hz is below the lowest the studio records and plays, %2 Hz: choose "
                  "another rate in the recorder settings.")
                   .arg(m_refusedRate)
                   .arg(kMinSampleRate));
        return;
    }
    // The file is fixed here, once: whatever happens before the capture
    // starts, it records there or not at all.
    const QString next = freeOutputPath();
    const QString path = file.isEmpty() ? next : file;
    if (path != next) {
        refuse(heldByAbandoned(path));
        return;
    }
    // A pipe, a device or a folder at the path would block the back end
    // for good, or be written over: refused before anything opens it.
    const QString unusable = unusableRecordingPath(path);
    if (!unusable.isEmpty()) {
        refuse(unusable);
        return;
    }
    setOutputFile(path);
    setState(1);
    // A stopped take still completes this file: start once it lets go.
    m_pendingStart = LiveTakes::isHeld(path);
    if (!m_pendingStart)
        startCapture();
}

void Recorder::setOutputFile(const QString &file)
{
    if (file == m_outputFile)
        return;
    m_outputFile = file;
    m_audioRecorder->setOutputLocation(QUrl::fromLocalFile(file));
}

QString Recorder::heldByAbandoned(const QString &file) const
{
    return tr("The recording did not start: %1 is still held by an earlier recording whose audio input stopped "
              "delivering sound. Press Record again to record under another name.")
        .arg(file);
}

void Recorder::retryPendingStart()
{
    if (!m_pendingStart || !m_audioRecorder)
        return;
    bool byAbandoned = false;
    if (LiveTakes::isHeld(m_outputFile, &byAbandoned)) {
        if (!byAbandoned)
            return;
        // Never another file than the one fixed at record().
        m_pendingStart = false;
        refuse(heldByAbandoned(m_outputFile));
        setState(0);
        return;
    }
    m_pendingStart = false;
    const QString unusable = unusableRecordingPath(m_outputFile);
    if (!unusable.isEmpty()) {
        refuse(unusable);
        setState(0);
        return;
    }
    startCapture();
}

void Recorder::startCapture()
{
    m_started = true;
    m_progressed = false;
    m_silentSoFar = true;
    m_silenceJudged = false;
    m_lastDuration = -1;
    m_expectedStartUs = -1;
    // The take locks and lists the file before the back end opens it; a
    // file another recording holds is left as it is.
    QString refusal;
    QString warning;
    m_take = Take::start(this, m_outputFile, &refusal, &warning);
    if (!m_take) {
        m_started = false;
        m_watchdog->stop();
        refuse(refusal);
        setState(0);
        return;
    }
    m_recordStartMs = m_lastProgressMs = m_clock();
    m_watchdog->start(kWatchdogMs);
    QAudioRecorder *r = m_audioRecorder;
    {
        // The pipeline is built inside record(): the tap and the take's
        // watch find it there.
        const CaptureTap::Arming arming(m_tap);
        const CapturePipelineWatch watch;
        r->record();
        if (m_take)
            m_take->captureStarted(watch.pipeline());
    }
    if (!warning.isEmpty())
        report(warning);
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
    m_take->learnFileIdentity();
    const qint64 now = m_clock();
    const qint64 d = m_audioRecorder->duration();
    if (d != m_lastDuration) {
        m_lastDuration = d;
        if (d > 0) {
            m_progressed = true;
            m_lastProgressMs = now;
        }
    }
    if (m_failed) {
        // The user has heard why already; the capture only has to go.
        releaseCapture(false);
        setState(0);
        return;
    }
    if (m_silentSoFar && !m_silenceJudged && m_progressed && now - m_recordStartMs >= kSilentStartMs) {
        // Judged once: all zeros and no server is a stand-in source.
        m_silenceJudged = true;
        if (!soundServerReachable()) {
            m_failed = true;
            report(tr("Recording into %1 failed: the sound server cannot be reached, so the audio input delivers "
                      "only silence.")
                       .arg(m_outputFile));
            releaseCapture(false);
            setState(0);
            return;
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
    // The tap hands over the same audio, all of it.
    if (m_tap && m_tap->tapping())
        return;
    deliver(buffer);
}

void Recorder::tappedBuffer(QAudioBuffer buffer)
{
    deliver(buffer);
}

void Recorder::deliver(const QAudioBuffer &buffer)
{
    const qint64 start = buffer.startTime();
    const qint64 length = buffer.duration();
    // The probe keeps only the newest buffer while this thread is busy, the
    // tap drops only after a long stall; the skipped time shows as a jump of
    // the start time.
    if (m_expectedStartUs >= 0 && start - m_expectedStartUs > kGapToleranceUs)
        emit audioMissed(start - m_expectedStartUs);
    if (start >= 0)
        m_expectedStartUs = start + length;
    if (m_silentSoFar && !isDigitalSilence(buffer))
        m_silentSoFar = false;
    // A delivered buffer is progress of the capture itself, however late it
    // reaches this thread.
    m_progressed = true;
    m_lastProgressMs = m_clock();
    emit bufferReady(buffer);
}

void Recorder::tellCapturedGaps()
{
    // Said once, as the take ends: the charts showed each gap as it came.
    // "At least": what the sound server dropped itself (a piece larger than
    // its queue) leaves no mark on what reaches the capture.
    const qint64 lostUs = m_tap && m_started ? m_tap->capturedGapUs() : 0;
    if (lostUs <= 0 || m_destroying)
        return;
    const QString message = tr("At least %1 s of audio were lost while recording into %2: more came at once than "
                               "the capture holds (%3 s). The file is that much shorter; the charts show the gaps.")
                                .arg(lostUs / 1e6, 0, 'f', 2)
                                .arg(m_outputFile)
                                .arg(kCaptureBufferUs / 1e6, 0, 'f', 0);
    // After whatever ends the take has said why (an abandoned capture, a
    // failure): that reason comes first.
    QTimer::singleShot(0, this, [this, message] { report(message); });
}

void Recorder::backendStateChanged(QMediaRecorder::State state)
{
    if (state != QMediaRecorder::StoppedState || m_state == 0 || !m_started)
        return;
    // The back end gave up by itself (an error): the recording is over.
    releaseCapture(false);
    setState(0);
}

QString Recorder::failureMessage(QMediaRecorder::Error error) const
{
    // A write that failed: full or unwritable, by the folder's real state.
    const WriteFailure cause = error == QMediaRecorder::ResourceError || error == QMediaRecorder::OutOfSpaceError
        ? writeFailureOf(m_outputFile, freeBytesFor(m_outputFile))
        : WriteFailure::Unknown;
    if (cause == WriteFailure::NoFolder)
        return tr("Recording into %1 failed: the folder %2 does not exist.")
            .arg(m_outputFile, QFileInfo(m_outputFile).absolutePath());
    if (cause == WriteFailure::ReadOnly)
        return tr("Recording into %1 failed: it is on a read-only disk, which cannot be written.").arg(m_outputFile);
    if (cause == WriteFailure::Denied)
        return tr("Recording into %1 failed: the file or its folder cannot be written (no permission).")
            .arg(m_outputFile);
    if (cause == WriteFailure::Full || error == QMediaRecorder::OutOfSpaceError) {
        return tr("The disk holding %1 is full: the recording stopped, and %2 s of audio were kept.")
            .arg(m_outputFile)
            .arg(existingRecording(m_outputFile).seconds, 0, 'f', 1);
    }
    QString why = m_audioRecorder ? m_audioRecorder->errorString() : QString();
    if (why.isEmpty()) {
        switch (error) {
        case QMediaRecorder::FormatError:
            why = tr("the codec %1 cannot be stored in the container %2").arg(m_codec, m_container);
            break;
        default:
            why = tr("the audio input is not available");
            break;
        }
    }
    return tr("Recording into %1 failed: %2").arg(m_outputFile, why);
}

void Recorder::backendError(QMediaRecorder::Error error)
{
    if (error == QMediaRecorder::NoError || !m_audioRecorder)
        return;
    // One failure, one message: the back end often reports it more than once.
    if (m_failed)
        return;
    m_failed = true;
    report(failureMessage(error));
}

void Recorder::takeEnded(const QString &file, bool complete, const QString &message)
{
    if (complete)
        emit finished(file);
    else if (!message.isEmpty())
        report(message);
}

void Recorder::refuse(const QString &message)
{
    m_refusal = message;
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
    return LiveTakes::waitForAll(msecs);
}

int Recorder::unfinishedFiles()
{
    return LiveTakes::unfinished();
}
