#include "audio/wavreader.h"

#include "audio/wavfile.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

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

// A whole-file vector is a fresh mapping of hundreds of MiB; touching it in
// 4 KiB pages costs more than the read itself, so ask for huge pages.
void preferHugePages(void *data, qint64 bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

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

qint64 audioLength(const QAudioFormat &format, qint64 microSeconds)
{
    // Header fields reach 2^31 Hz, 2^31 channels and 2^31 bits: every step
    // is checked, and any overflow saturates.
    using Wide = __int128;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const Wide frame = Wide(qMax(0, format.channelCount())) * (qMax(0, format.sampleSize()) / 8);
    if (frame == 0 || format.sampleRate() <= 0)
        return 0;
    const bool negative = microSeconds < 0;
    // |INT64_MIN| does not fit; it saturates like every other overflow.
    const qint64 us = !negative ? microSeconds
        : microSeconds == std::numeric_limits<qint64>::min() ? kMax
                                                             : -microSeconds;
    const Wide bytesPerSecond = Wide(format.sampleRate()) * frame; // below 2^93
    Wide product = 0;
    qint64 bytes = kMax;
    if (!__builtin_mul_overflow(bytesPerSecond, Wide(us), &product) && product / 1000000 <= kMax)
        bytes = qint64(product / 1000000);
    if (frame <= kMax)
        bytes -= qint64(bytes % qint64(frame));
    else
        bytes = 0; // not even one frame fits in 63 bits
    return negative ? -bytes : bytes;
}

WavPlaybackDevice::WavPlaybackDevice(WavFile *file, int frameBytes, QObject *parent)
    : QIODevice(parent), m_file(file), m_frame(qMax(1, frameBytes))
{
    m_file->setParent(this);
    m_end = m_file->dataLength() - m_file->dataLength() % m_frame;
    m_pos = qBound<qint64>(0, m_file->pos() - m_file->headerLength(), m_end);
    m_pos -= m_pos % m_frame;
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool WavPlaybackDevice::isSequential() const
{
    return true;
}

qint64 WavPlaybackDevice::size() const
{
    return bytesAvailable();
}

qint64 WavPlaybackDevice::bytesAvailable() const
{
    return (m_end - m_pos) + m_silenceLeft;
}

qint64 WavPlaybackDevice::position() const
{
    return m_pos;
}

qint64 WavPlaybackDevice::dataEnd() const
{
    return m_end;
}

bool WavPlaybackDevice::setPosition(qint64 offset)
{
    offset = qBound<qint64>(0, offset, m_end);
    offset -= offset % m_frame;
    if (!m_file->seek(m_file->headerLength() + offset))
        return false;
    m_pos = offset;
    return true;
}

void WavPlaybackDevice::setTrailingSilence(qint64 bytes)
{
    m_silenceLeft = qMax<qint64>(0, bytes - bytes % m_frame);
}

qint64 WavPlaybackDevice::silenceHandedOut() const
{
    return m_silenceOut;
}

void WavPlaybackDevice::resetSilence()
{
    m_silenceLeft = 0;
    m_silenceOut = 0;
}

bool WavPlaybackDevice::exhausted() const
{
    return m_pos >= m_end && m_silenceLeft == 0;
}

qint64 WavPlaybackDevice::readData(char *data, qint64 maxSize)
{
    const qint64 room = qMax<qint64>(0, maxSize) - qMax<qint64>(0, maxSize) % m_frame;
    if (room == 0)
        return 0;
    if (m_pos < m_end) {
        // An output must never get part of a frame: its stream takes whole
        // frames only, and a lone byte stalls it for good.
        const qint64 want = qMin(room, m_end - m_pos);
        qint64 got = m_file->read(data, want);
        if (got < 0)
            got = 0;
        got -= got % m_frame;
        if (got < want) {
            // The file shrank under us: its samples end here.
            m_end = m_pos + got;
            m_file->seek(m_file->headerLength() + m_end);
        }
        m_pos += got;
        if (got == room || m_pos < m_end)
            return got;
        data += got;
        const qint64 silence = qMin(room - got, m_silenceLeft);
        memset(data, 0, size_t(silence));
        m_silenceLeft -= silence;
        m_silenceOut += silence;
        return got + silence;
    }
    // The silence follows the last sample in the same read, so a stream
    // never holds a lone short tail that could run dry before it.
    const qint64 silence = qMin(room, m_silenceLeft);
    memset(data, 0, size_t(silence));
    m_silenceLeft -= silence;
    m_silenceOut += silence;
    return silence;
}

qint64 WavPlaybackDevice::writeData(const char *, qint64)
{
    return -1;
}

namespace {
// How long a delivery may wait for the output to refill after a slow
// consumer, and how often it looks again.
constexpr int kMaxDeferMs = 60;
constexpr int kRetryMs = 3;
// How often a playback looks whether its last sample has been heard.
constexpr int kEndWatchMs = 20;
// A long stretch without notifications (interval 0, a stalled loop) is
// handed on in blocks a QByteArray can hold.
constexpr qint64 kMaxBlockBytes = qint64(1) << 24;
} // namespace

WavReader::WavReader(QObject *parent)
    : WavReader(parent, QAudioDeviceInfo::defaultOutputDevice())
{
}

WavReader::WavReader(QObject *parent, const QAudioDeviceInfo &device)
    : QObject(parent), m_device(device)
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

    m_audioOutput = new QAudioOutput(m_device, m_format, this);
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
    return Loaded;
}

bool WavReader::play()
{
    if (!m_file || !m_audioOutput || !m_playback || !playable(m_file->fileFormat()))
        return false;
    const QAudio::State now = m_audioOutput->state();
    if (now == QAudio::ActiveState || now == QAudio::IdleState)
        stop();
    m_deliveryTimer.stop();
    m_endPending = false;
    m_finished = false;
    m_playback->resetSilence();
    m_playBase = m_playback->position();
    if (m_playback->exhausted()) {
        // Nothing left: the end is reached at once.
        m_endPending = true;
        scheduleDelivery(0);
        return true;
    }
    m_audioOutput->start(m_playback);
    // A stream starts only once its buffer holds a threshold of bytes, and
    // after an underrun waits for it again: a short file, or the rest of one,
    // may never reach it. Silence behind the last sample always does; the
    // output was given the data length as its size, so it takes the data
    // without waiting whenever it can.
    m_playback->setTrailingSilence(qMax(m_audioOutput->bufferSize(), m_audioOutput->periodSize()));
    m_endWatch.start();
    if (m_audioOutput->error() != QAudio::NoError || m_audioOutput->state() == QAudio::StoppedState) {
            const QString message =
            tr("Playback of %1 could not start: the audio output is not available.").arg(m_fileName);
        qDebug().noquote() << message;
        const QPointer<WavReader> self(this);
        forwardState(m_audioOutput->state());
        if (self)
            emit playbackError(message);
        return false;
    }
    return true;
}

void WavReader::stop()
{
    if (!m_audioOutput || !m_playback)
        return;
    m_deliveryTimer.stop();
    m_endWatch.stop();
    m_endPending = false;
    const QAudio::State now = m_audioOutput->state();
    if (now == QAudio::ActiveState || now == QAudio::IdleState) {
        // What the output took but never played is played again by the next
        // start, and delivered as it is heard.
        const qint64 heard = qMax(heardDataBytes(), m_delivered);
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
    if (s == QAudio::IdleState && m_playback && !m_playback->exhausted())
        return QAudio::ActiveState; // an underrun: more is on its way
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

qint64 WavReader::heardDataBytes() const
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
    const int period = m_audioOutput->periodSize();
    return period > 0 && m_audioOutput->bytesFree() >= 2 * period;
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
        if (!m_deferredSince.isValid())
            m_deferredSince.start();
        if (!m_deferredSince.hasExpired(kMaxDeferMs)) {
            scheduleDelivery(kRetryMs);
            return;
        }
    }
    m_deferredSince.invalidate();
    deliverUpTo(heardDataBytes());
}

void WavReader::watchTheEnd()
{
    if (!m_audioOutput || !m_playback || m_finished || m_endPending) {
        m_endWatch.stop();
        return;
    }
    // Every sample handed out, and only silence still waiting: the sound has
    // ended, whether or not the stream ever reports running dry.
    const qint64 end = m_playback->dataEnd();
    const QAudio::State s = m_audioOutput->state();
    if ((s == QAudio::ActiveState || s == QAudio::IdleState) && m_playback->position() >= end
        && heardDataBytes() >= end) {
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
    if (state != QAudio::IdleState) {
        forwardState(state);
        return;
    }
    if (m_audioOutput->state() != QAudio::IdleState)
        return; // already playing again
    // Idle before everything was handed out is an underrun, not the end.
    if (m_playback->exhausted()) {
        m_endPending = true;
        scheduleDelivery(0);
    }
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
    preferHugePages(samples.data(), wanted * qint64(sizeof(double)));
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
