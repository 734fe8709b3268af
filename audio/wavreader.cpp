#include "audio/wavreader.h"

#include "audio/outputreconnect.h"
#include "audio/steadyclock.h"
#include "audio/wavfile.h"
#include "audio/wavplaybackdevice.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QtEndian>

#include <limits>


namespace {

const QString kErrorName = QStringLiteral("Error");

// Keeps the meta types of the signal arguments registered before the first
// queued connection needs them.
const int kMetaTypes = [] {
    qRegisterMetaType<QAudioBuffer>("QAudioBuffer");
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaType<QAudio::State>("QAudio::State");
    return 0;
}();

// An output of this process lost its sound server, and none has played
// since. Qt's PulseAudio back end tries to reconnect once, kEngineRetryMs
// after the loss (outputreconnect.h); where its engine cannot be asked to
// try again, a failure after that attempt (and a margin for a late event
// loop) means the studio must be restarted.
constexpr qint64 kReconnectWindowMs = kEngineRetryMs + 1500;
bool g_outputLost = false;
QElapsedTimer g_sinceLoss;

bool playable(const QAudioFormat &format)
{
    return isMonoPCMS16LE(format) && format.sampleRate() >= WavReader::kMinSampleRate
        && format.sampleRate() <= WavReader::kMaxSampleRate;
}

} // namespace

bool isPCM(const QAudioFormat &format)
{
    return format.codec() == QLatin1String("audio/pcm");
}

bool isMonoPCMS16LE(const QAudioFormat &format)
{
    return isPCM(format) && format.channelCount() == 1
        && format.sampleType() == QAudioFormat::SignedInt && format.sampleSize() == 16
        && format.byteOrder() == QAudioFormat::LittleEndian;
}

namespace {

constexpr qint64 kMaxBytes = std::numeric_limits<qint64>::max();
constexpr qint64 kMicro = 1000000;

// a * b + c for values >= 0, or -1 once the result leaves 63 bits.
qint64 mulAdd(qint64 a, qint64 b, qint64 c)
{
    qint64 product = 0;
    qint64 sum = 0;
    if (a < 0 || b < 0 || c < 0 || __builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum))
        return -1;
    return sum;
}

} // namespace

qint64 audioLength(const QAudioFormat &format, qint64 microSeconds)
{
    // Header fields reach 2^31 Hz, 2^31 channels and 2^31 bits, and the
    // bytes per second alone can pass 64 bits: the time is split at whole
    // seconds so that every step fits in checked 64-bit integers, and any
    // overflow saturates.
    const qint64 frame = qint64(qMax(0, format.channelCount())) * (qMax(0, format.sampleSize()) / 8); // below 2^59
    const qint64 rate = format.sampleRate();
    if (frame == 0 || rate <= 0)
        return 0;
    const bool negative = microSeconds < 0;
    // |INT64_MIN| does not fit; it saturates like every other overflow.
    const qint64 us = !negative ? microSeconds
        : microSeconds == std::numeric_limits<qint64>::min() ? kMaxBytes
                                                             : -microSeconds;
    // frame * us = q1 * 10^6 + r1, with frame = fq * 10^6 + fr and
    // us = uq * 10^6 + ur.
    const qint64 uq = us / kMicro, ur = us % kMicro;
    const qint64 fq = frame / kMicro, fr = frame % kMicro;
    const qint64 inner = mulAdd(fq, ur, (fr * ur) / kMicro);
    const qint64 q1 = inner < 0 ? -1 : mulAdd(frame, uq, inner);
    const qint64 r1 = (fr * ur) % kMicro;
    // rate * frame * us / 10^6 = rate * q1 + rate * r1 / 10^6; rate * r1 < 2^51.
    qint64 bytes = q1 < 0 ? -1 : mulAdd(rate, q1, (rate * r1) / kMicro);
    if (bytes < 0)
        bytes = kMaxBytes;
    bytes -= bytes % frame;
    return negative ? -bytes : bytes;
}

namespace {
// The output's buffer. An idle sound server may have rendered up to its
// longest latency of silence ahead (2 s on PulseAudio's null sink), and it
// mixes a new stream into that only as far back as the stream's own latency
// reaches: with a shorter buffer the rest of that silence plays first, and
// the sound starts up to 2 s after Play. A buffer past the longest latency
// starts it at once on any server; the position is told by the clock from
// the server's first take on (smoothHeardBytes), so its bursts do not show.
constexpr qint64 kOutputBufferUs = 2500000;
// Less than this waiting in the output's buffer, and a delivery first lets
// the output refill (after a slow consumer or a stalled loop).
constexpr qint64 kLowWaterUs = 200000;
// How long a delivery may wait for the output to refill, and how often it
// looks again.
constexpr int kMaxDeferMs = 60;
constexpr int kRetryMs = 3;
// How often a playback looks whether its last sample has been heard, and
// whether enough has been heard since the last block for the next one.
constexpr int kEndWatchMs = 20;
constexpr qint64 kPaceUs = 20000;
// A long stretch without notifications (interval 0, a stalled loop) is
// handed on in blocks a QByteArray can hold.
constexpr qint64 kMaxBlockBytes = qint64(1) << 24;
} // namespace

WavReader::WavReader(QObject *parent)
    : WavReader(parent, QAudioDeviceInfo::defaultOutputDevice())
{
    m_followsDefault = true;
    watchOutputServer();
}

WavReader::WavReader(QObject *parent, const QAudioDeviceInfo &device)
    : QObject(parent), m_device(device), m_clock(steadyMs)
{
    Q_UNUSED(kMetaTypes);
    m_deliveryTimer.setSingleShot(true);
    connect(&m_deliveryTimer, &QTimer::timeout, this, &WavReader::deliverPending);
    m_endWatch.setInterval(kEndWatchMs);
    connect(&m_endWatch, &QTimer::timeout, this, &WavReader::watchTheEnd);
}

WavReader::~WavReader()
{
    releaseAll();
}

void WavReader::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(steadyMs);
}

void WavReader::retireOutput()
{
    QAudioOutput *out = m_audioOutput;
    m_audioOutput = nullptr;
    m_playback = nullptr;
    m_file = nullptr;
    if (!out)
        return;
    disconnect(out, nullptr, this, nullptr);
    out->stop();
    // The back end's destructor runs pending events, and the caller may be a
    // slot of this player (or its owner's destructor): the output, with the
    // device and file it pulls from, goes only from the event loop itself.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        out->setParent(app);
        out->deleteLater();
    } else {
        delete out;
    }
}

void WavReader::releaseAll()
{
    ++m_generation;
    m_outputRunning = false;
    m_deliveryTimer.stop();
    m_endWatch.stop();
    retireOutput();
    delete m_analysisFile;
    m_analysisFile = nullptr;
    m_format = QAudioFormat();
    m_buffer.clear();
    m_fileSize = 0;
    m_headerLength = 0;
    m_dataLength = 0;
    m_delivered = 0;
    m_playBase = 0;
    m_reportedState = QAudio::StoppedState;
    m_endPending = false;
    m_finished = false;
}

int WavReader::load(const QString &fileName)
{
    // The name a failed load leaves behind is not a file: reloading it fails
    // without touching the disk.
    if (fileName == kErrorName && m_fileName == kErrorName && !m_audioOutput)
        return ReadError;

    releaseAll();
    auto fail = [this](int result) {
        releaseAll();
        m_fileName = kErrorName;
        return result;
    };

    auto *file = new WavFile(this);
    if (!file->open(fileName)) {
        const bool variant = file->isOtherWaveVariant();
        delete file;
        return fail(variant ? Unsupported : ReadError);
    }
    if (!playable(file->fileFormat())) {
        delete file;
        return fail(Unsupported);
    }
    m_analysisFile = new WavFile(this);
    if (!m_analysisFile->open(fileName)) {
        delete file;
        return fail(ReadError);
    }

    m_fileName = fileName;
    m_fileSize = file->size();
    m_format = file->fileFormat();
    m_headerLength = file->headerLength();
    m_dataLength = file->dataLength();

    makeOutput(file);
    return Loaded;
}

void WavReader::makeOutput(WavFile *file)
{
    // The default device as it is now: none while the server was away or
    // had no output device, another once the user chose one.
    if (m_followsDefault)
        m_device = QAudioDeviceInfo::defaultOutputDevice();
    m_audioOutput = new QAudioOutput(m_device, m_format, this);
    m_audioOutput->setBufferSize(int(m_format.bytesForDuration(kOutputBufferUs)));
    m_playback = new WavPlaybackDevice(file, m_format.bytesPerFrame(), m_audioOutput);
    m_file = file;
    connect(m_audioOutput, &QAudioOutput::notify, this, &WavReader::audioNotify);
    // Queued: the back end emits from inside its own calls (and from its
    // thread), where a slot must not replace or delete the output.
    const quint64 generation = m_generation;
    connect(
        m_audioOutput, &QAudioOutput::stateChanged, this,
        [this, generation](QAudio::State s) { outputStateChanged(generation, s); },
        Qt::QueuedConnection);
}

bool WavReader::replaceOutput()
{
    // An output whose stream broke off stays broken, and one stays on its
    // device: a fresh one goes on from the same sample, with the same notify
    // interval.
    const qint64 position = m_playback->position();
    const int interval = m_audioOutput->notifyInterval();
    auto *file = new WavFile(this);
    if (!file->open(m_fileName) || file->headerLength() != m_headerLength) {
        delete file;
        return false;
    }
    ++m_generation;
    retireOutput();
    makeOutput(file);
    m_audioOutput->setNotifyInterval(interval);
    return m_playback->setPosition(position);
}

bool WavReader::play()
{
    if (!m_file || !m_audioOutput || !m_playback || !playable(m_file->fileFormat()))
        return false;
    if (m_audioOutput->state() == QAudio::StoppedState && m_audioOutput->error() != QAudio::NoError
        && !replaceOutput())
        return false;
    const QAudio::State now = m_audioOutput->state();
    if (now == QAudio::ActiveState || now == QAudio::IdleState)
        stop();
    // Qt's PulseAudio output waits for good on a stream to a sink the server
    // no longer has: a player on the default device follows it, and makes a
    // fresh output on the one there is now (or none).
    if (m_followsDefault && !(m_device == QAudioDeviceInfo::defaultOutputDevice()) && !replaceOutput())
        return false;
    m_deliveryTimer.stop();
    m_endPending = false;
    m_finished = false;
    m_playback->resetSilence();
    m_playBase = m_playback->position();
    resetHeard();
    if (m_playback->exhausted()) {
        // Nothing left: the end is reached at once.
        m_endPending = true;
        scheduleDelivery(0);
        return true;
    }
    bool started = startOutput();
    // A start that found Qt's output without a connection to the server,
    // or without a default device, has the server asked what is missing;
    // with a connection (again), a fresh output on the default device tries
    // once more.
    OutputReconnect reconnect = OutputReconnect::Impossible;
    const bool noDevice = m_followsDefault && m_device.isNull();
    if (!started && (noDevice || m_audioOutput->error() == QAudio::FatalError)) {
        reconnect = reconnectOutputServer();
        const bool connected =
            reconnect == OutputReconnect::Reconnected || reconnect == OutputReconnect::Connected;
        if (connected && replaceOutput())
            started = startOutput();
    }
    m_outputRunning = started;
    if (started) {
        g_outputLost = false;
        m_endWatch.start();
    }
    if (!started) {
        QString message = tr("Playback of %1 could not start: the audio output is not available.").arg(m_fileName);
        const bool pending = reconnect == OutputReconnect::Pending
            || (reconnect == OutputReconnect::Impossible && g_outputLost && !g_sinceLoss.hasExpired(kReconnectWindowMs));
        if (reconnect == OutputReconnect::ServerAway)
            message = tr("Playback of %1 could not start: the sound server cannot be reached. Press Play again once "
                         "it is running.")
                          .arg(m_fileName);
        else if (reconnect == OutputReconnect::NoOutputDevice)
            message = tr("Playback of %1 could not start: the sound server has no output device. Press Play again "
                         "once it has one.")
                          .arg(m_fileName);
        else if (pending)
            message = tr("Playback of %1 could not start: the sound server cannot be reached yet. Try again in "
                         "a few seconds.")
                          .arg(m_fileName);
        else if (reconnect == OutputReconnect::Impossible && g_outputLost)
            message = tr("Playback of %1 could not start: the connection to the sound server was lost. Restart "
                         "the studio to play again.")
                          .arg(m_fileName);
        qDebug().noquote() << message;
        const QPointer<WavReader> self(this);
        forwardState(m_audioOutput->state());
        if (self)
            emit playbackError(message);
        return false;
    }
    return true;
}

bool WavReader::startOutput()
{
    m_audioOutput->start(m_playback);
    // A stream starts only once its buffer holds a threshold of bytes, and
    // after an underrun waits for it again: a short file, or the rest of one,
    // may never reach it. Silence behind the last sample always does; the
    // output was given the data length as its size, so it takes the data
    // without waiting whenever it can.
    m_playback->setTrailingSilence(qMax(m_audioOutput->bufferSize(), m_audioOutput->periodSize()));
    return m_audioOutput->error() == QAudio::NoError && m_audioOutput->state() != QAudio::StoppedState;
}

void WavReader::stop()
{
    m_outputRunning = false;
    if (!m_audioOutput || !m_playback)
        return;
    m_deliveryTimer.stop();
    m_endWatch.stop();
    m_endPending = false;
    const QAudio::State now = m_audioOutput->state();
    if (now == QAudio::ActiveState || now == QAudio::IdleState) {
        // What the output took but was not heard yet is played again by the
        // next start, and delivered as it is heard.
        const qint64 heard = qMax(smoothHeardBytes(), m_delivered);
        m_audioOutput->stop();
        m_playback->resetSilence();
        m_playback->setPosition(heard);
    } else {
        m_audioOutput->stop();
    }
}

void WavReader::setNotifyInterval(const int &ms)
{
    if (m_audioOutput)
        m_audioOutput->setNotifyInterval(ms);
}

QAudio::State WavReader::state() const
{
    if (!m_audioOutput || m_finished)
        return QAudio::IdleState;
    const QAudio::State s = m_audioOutput->state();
    // The stream runs dry whenever the server takes more than it holds
    // (after the last sample, long before that is heard, or in a burst the
    // server fills up again): only the end heard is idle.
    if (s == QAudio::IdleState)
        return QAudio::ActiveState;
    return s;
}

void WavReader::resetOutput()
{
    if (!m_audioOutput)
        return;
    ++m_generation;
    m_deliveryTimer.stop();
    m_endWatch.stop();
    m_endPending = false;
    m_finished = false;
    m_audioOutput->reset();
    retireOutput();
}

QAudioFormat WavReader::format() const
{
    return m_format;
}

QAudioOutput *WavReader::audioOutput() const
{
    return m_audioOutput;
}

QIODevice *WavReader::playbackDevice() const
{
    return m_playback;
}

QString WavReader::fileName() const
{
    return m_fileName;
}

qint64 WavReader::takenDataBytes() const
{
    // Written to the output, less what still waits in its buffer; silence
    // handed out after the data sits behind every sample.
    const qint64 dataOut = m_playback->position() - m_playBase;
    const qint64 allOut = dataOut + m_playback->silenceHandedOut();
    qint64 waiting = 0;
    const int bufferBytes = m_audioOutput->bufferSize();
    if (bufferBytes > 0)
        waiting = qBound<qint64>(0, qint64(bufferBytes) - m_audioOutput->bytesFree(), allOut);
    return m_playBase + qBound<qint64>(0, allOut - waiting, dataOut);
}

bool WavReader::outputStarved() const
{
    const int bufferBytes = m_audioOutput->bufferSize();
    if (bufferBytes <= 0)
        return false;
    const qint64 waiting = qint64(bufferBytes) - m_audioOutput->bytesFree();
    return waiting < qMax<qint64>(2 * m_audioOutput->periodSize(), m_format.bytesForDuration(kLowWaterUs));
}

void WavReader::scheduleDelivery(int ms)
{
    if (!m_deliveryTimer.isActive() || ms == 0)
        m_deliveryTimer.start(ms);
}

void WavReader::audioNotify()
{
    // Runs inside the back end's feed: only note that samples are due.
    if (!m_audioOutput) {
        qDebug("File not found!");
        return;
    }
    if (!m_deliveryTimer.isActive())
        m_deliveryTimer.start(0);
}

void WavReader::deliverPending()
{
    if (!m_audioOutput || !m_playback)
        return;
    if (m_delivering) {
        // A slot of ours runs a nested event loop: go on once it returns.
        scheduleDelivery(kRetryMs);
        return;
    }
    if (m_endPending) {
        finishPlayback();
        return;
    }
    const QAudio::State s = m_audioOutput->state();
    if (s != QAudio::ActiveState && s != QAudio::IdleState)
        return;
    // After a slow consumer the output needs the GUI thread to refill its
    // buffer; a delivery now would starve it into gaps. Wait a little.
    if (s == QAudio::ActiveState && !m_playback->exhausted() && outputStarved()) {
        const qint64 now = m_clock();
        if (m_deferredSinceMs < 0)
            m_deferredSinceMs = now;
        if (now - m_deferredSinceMs <= kMaxDeferMs) {
            scheduleDelivery(kRetryMs);
            return;
        }
    }
    m_deferredSinceMs = -1;
    deliverUpTo(smoothHeardBytes());
}

qint64 WavReader::smoothHeardBytes()
{
    // The server takes the stream in bursts as long as its latency (up to
    // 2 s on an idle sink): what a burst took is heard over the time that
    // follows, so the position moves at the sample rate from the first take
    // on, and never past what the server has taken.
    const qint64 taken = takenDataBytes();
    const qint64 bytesPerSecond = m_format.bytesForDuration(1000000);
    const qint64 now = m_clock();
    auto estimate = [&] {
        const qint64 ran = m_heardClockRunning ? qMax<qint64>(0, now - m_heardSinceMs) : 0;
        return qMin(m_heardTaken, m_heardBase + ran * bytesPerSecond / 1000);
    };
    if (taken != m_heardTaken) {
        m_heardBase = qMin(estimate(), taken);
        m_heardTaken = taken;
        m_heardSinceMs = now;
        m_heardClockRunning = true;
    }
    const qint64 bytes = estimate();
    return bytes - bytes % qMax(1, m_format.bytesPerFrame());
}

void WavReader::resetHeard()
{
    m_heardBase = m_heardTaken = m_playBase;
    m_heardClockRunning = false;
}

void WavReader::watchTheEnd()
{
    if (!m_audioOutput || !m_playback || m_finished || m_endPending) {
        m_endWatch.stop();
        return;
    }
    // Between the server's bursts the position moves on: deliver what has
    // been heard since, at this pace rather than the bursts'.
    const qint64 end = m_playback->dataEnd();
    const QAudio::State s = m_audioOutput->state();
    const bool running = s == QAudio::ActiveState || s == QAudio::IdleState;
    if (running && smoothHeardBytes() - m_delivered >= m_format.bytesForDuration(kPaceUs))
        scheduleDelivery(0);
    // Every sample handed out and heard, only silence still to come: the
    // sound has ended, whether or not the stream ever reports running dry.
    if (running && m_playback->position() >= end && smoothHeardBytes() >= end) {
        m_endWatch.stop();
        m_endPending = true;
        scheduleDelivery(0);
    }
}

void WavReader::finishPlayback()
{
    m_endWatch.stop();
    m_endPending = false;
    m_finished = true;
    const QPointer<WavReader> self(this);
    const quint64 generation = m_generation;
    // The end of the file is delivered in full.
    deliverUpTo(m_playback->dataEnd());
    if (!self || generation != m_generation)
        return;
    // The stream goes on with the silence behind the sound; close it once
    // that has surely been played, so no stream outlives its playback.
    if (m_audioOutput && m_format.bytesPerFrame() > 0) {
        const qint64 silenceMs = qint64(m_audioOutput->bufferSize()) * 1000 / m_format.bytesForDuration(1000000);
        QTimer::singleShot(int(qBound<qint64>(0, silenceMs, 10000)) + 300, this, [this, generation] {
            if (generation == m_generation && m_finished && m_audioOutput)
                m_audioOutput->stop();
        });
    }
    forwardState(QAudio::IdleState);
}

void WavReader::forwardState(QAudio::State state)
{
    if (state == m_reportedState)
        return;
    m_reportedState = state;
    emit stateChangeg(state);
}

void WavReader::outputStateChanged(quint64 generation, QAudio::State state)
{
    if (generation != m_generation || !m_audioOutput || !m_playback)
        return;
    // The silence after the end may still stir the output: the end is told once.
    if (m_finished || m_endPending)
        return;
    // Only a stream that was running can break off; one that never started
    // has been reported by play().
    if (state == QAudio::StoppedState && m_outputRunning && m_audioOutput->error() != QAudio::NoError
        && m_audioOutput->error() != QAudio::UnderrunError) {
        outputFailed();
        return;
    }
    if (state != QAudio::IdleState) {
        forwardState(state);
        return;
    }
    if (m_audioOutput->state() != QAudio::IdleState)
        return; // already playing again
    // Running dry before the last sample has been heard is no end: the
    // server refills after a burst, and the end is told once it is heard.
    if (m_playback->exhausted() && smoothHeardBytes() >= m_playback->dataEnd()) {
        m_endPending = true;
        scheduleDelivery(0);
    }
}

void WavReader::outputFailed()
{
    // The stream broke off under the player (the sound server went away):
    // what was heard stays delivered, and the next play() starts there.
    g_outputLost = true;
    g_sinceLoss.start();
    m_outputRunning = false;
    m_deliveryTimer.stop();
    m_endWatch.stop();
    m_endPending = false;
    const qint64 heard = m_delivered;
    m_playback->resetSilence();
    m_playback->setPosition(heard);
    const QString message =
        tr("Playback of %1 stopped: the connection to the sound server was lost.").arg(m_fileName);
    qDebug().noquote() << message;
    const QPointer<WavReader> self(this);
    forwardState(QAudio::StoppedState);
    if (self)
        emit playbackError(message);
}

void WavReader::deliverUpTo(qint64 end)
{
    end = qMin(end, m_dataLength);
    end -= end % 2;
    if (end <= m_delivered)
        return;
    const QPointer<WavReader> self(this);
    const quint64 generation = m_generation;
    m_delivering = true;
    while (end > m_delivered) {
        if (!m_analysisFile || !m_analysisFile->seek(m_headerLength + m_delivered)) {
            qDebug("Elapsed buffer position");
            break;
        }
        const qint64 count = qMin(end - m_delivered, kMaxBlockBytes);
        m_buffer.resize(int(count));
        if (m_analysisFile->read(m_buffer.data(), count) != count) {
            qDebug("Problem with audio buffer");
            break;
        }
        m_delivered += count;
        const qint64 us = (m_delivered / 2) * 1000000 / m_format.sampleRate();
        emit bufferReady(QAudioBuffer(m_buffer, m_format, -1));
        // A slot may have deleted the player or loaded another file.
        if (!self)
            return;
        if (generation != m_generation)
            break;
        emit processedUSecs(us);
        if (!self)
            return;
        if (generation != m_generation)
            break;
    }
    m_delivering = false;
}

void WavReader::readAllSamples()
{
    if (!m_analysisFile || !m_analysisFile->seek(m_headerLength))
        return;
    const qint64 wanted = qMin(m_dataLength / 2, kMaxWholeFileSamples);
    QVector<double> samples;
    samples.reserve(static_cast<int>(wanted));
    samples.resize(static_cast<int>(wanted));
    double *out = samples.data();
    constexpr qint64 kChunkBytes = 1 << 20;
    m_buffer.resize(int(qMin(wanted * 2, kChunkBytes)));
    qint64 got = 0; // whole samples read
    while (got < wanted) {
        const qint64 want = qMin(wanted - got, qint64(m_buffer.size() / 2)) * 2;
        const qint64 n = m_analysisFile->read(m_buffer.data(), want);
        if (n <= 0)
            break;
        const char *in = m_buffer.constData();
        for (qint64 i = 0; i + 1 < n; i += 2)
            *out++ = qFromLittleEndian<qint16>(in + i);
        got += n / 2;
        if (n % 2)
            break;
    }
    samples.resize(int(got));
    emit readAllData(samples);
}
