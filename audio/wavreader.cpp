#include "audio/wavreader.h"

#include "audio/wavfile.h"

#include <QAudioOutput>
#include <QDebug>
#include <QPointer>
#include <QtEndian>

#include <cstdint>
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
    const qint64 frame = qint64(qMax(0, format.channelCount())) * (qMax(0, format.sampleSize()) / 8);
    if (frame == 0 || format.sampleRate() <= 0)
        return 0;
    const bool negative = microSeconds < 0;
    // |INT64_MIN| does not fit; it saturates like every other overflow.
    const qint64 us = !negative ? microSeconds
        : microSeconds == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                             : -microSeconds;
    const qint64 bytesPerSecond = qint64(format.sampleRate()) * frame;
    // bytesPerSecond * us / 1e6 without overflow, saturating at the top.
    const qint64 whole = us / 1000000;
    const qint64 part = us % 1000000;
    qint64 bytes = 0;
    qint64 high = 0;
    if (__builtin_mul_overflow(bytesPerSecond, whole, &high)
        || __builtin_add_overflow(high, bytesPerSecond / 1000000 * part
                                            + bytesPerSecond % 1000000 * part / 1000000,
                                  &bytes))
        bytes = std::numeric_limits<qint64>::max();
    bytes -= bytes % frame;
    return negative ? -bytes : bytes;
}

WavReader::WavReader(QObject *parent)
    : WavReader(parent, QAudioDeviceInfo::defaultOutputDevice())
{
}

WavReader::WavReader(QObject *parent, const QAudioDeviceInfo &device)
    : QObject(parent), m_device(device)
{
    Q_UNUSED(kMetaTypes);
}

WavReader::~WavReader()
{
    releaseAll();
}

void WavReader::releaseAll()
{
    if (m_audioOutput) {
        // Stopped and gone before the file it pulls from is closed.
        disconnect(m_audioOutput, nullptr, this, nullptr);
        m_audioOutput->stop();
        delete m_audioOutput;
        m_audioOutput = nullptr;
    }
    delete m_file;
    m_file = nullptr;
    delete m_analysisFile;
    m_analysisFile = nullptr;
    m_format = QAudioFormat();
    m_buffer.clear();
    m_fileSize = 0;
    m_headerLength = 0;
    m_dataLength = 0;
    m_delivered = 0;
    m_playBase = 0;
}

int WavReader::load(const QString &fileName)
{
    // The name a failed load leaves behind is not a file: reloading it fails
    // without touching the disk.
    if (fileName == kErrorName && m_fileName == kErrorName && !m_file)
        return ReadError;

    releaseAll();
    auto fail = [this](int result) {
        releaseAll();
        m_fileName = kErrorName;
        return result;
    };

    m_file = new WavFile(this);
    if (!m_file->open(fileName))
        return fail(ReadError);
    if (!playable(m_file->fileFormat()))
        return fail(Unsupported);
    m_analysisFile = new WavFile(this);
    if (!m_analysisFile->open(fileName))
        return fail(ReadError);

    m_fileName = fileName;
    m_fileSize = m_file->size();
    m_format = m_file->fileFormat();
    m_headerLength = m_file->headerLength();
    m_dataLength = m_file->dataLength();

    m_audioOutput = new QAudioOutput(m_device, m_format, this);
    connect(m_audioOutput, &QAudioOutput::notify, this, &WavReader::audioNotify);
    connect(m_audioOutput, &QAudioOutput::stateChanged, this, &WavReader::outputStateChanged);
    return Loaded;
}

bool WavReader::play()
{
    if (!m_file || !m_audioOutput || !playable(m_file->fileFormat()))
        return false;
    // A new start counts its play time from zero and resumes where the
    // playback handle stands: the blocks follow it from there.
    m_playBase = m_file->pos() - m_headerLength;
    m_playBase -= m_playBase % 2;
    m_delivered = m_playBase;
    m_audioOutput->start(m_file);
    if (m_audioOutput->error() != QAudio::NoError || m_audioOutput->state() == QAudio::StoppedState) {
        const QString message =
            tr("Playback of %1 could not start: the audio output is not available.").arg(m_fileName);
        qDebug().noquote() << message;
        emit stateChangeg(m_audioOutput->state());
        emit playbackError(message);
        return false;
    }
    return true;
}

void WavReader::stop()
{
    if (m_audioOutput)
        m_audioOutput->stop();
}

void WavReader::setNotifyInterval(const int &ms)
{
    if (m_audioOutput)
        m_audioOutput->setNotifyInterval(ms);
}

QAudio::State WavReader::state() const
{
    return m_audioOutput ? m_audioOutput->state() : QAudio::IdleState;
}

void WavReader::resetOutput()
{
    if (!m_audioOutput)
        return;
    disconnect(m_audioOutput, nullptr, this, nullptr);
    m_audioOutput->reset();
    delete m_audioOutput;
    m_audioOutput = nullptr;
}

QAudioFormat WavReader::format() const
{
    return m_format;
}

QAudioOutput *WavReader::audioOutput() const
{
    return m_audioOutput;
}

QString WavReader::fileName() const
{
    return m_fileName;
}

qint64 WavReader::playedDataBytes() const
{
    // The output cannot have played more than the playback handle gave it.
    const qint64 pulled = m_file->pos() - m_headerLength;
    return qBound<qint64>(m_playBase, m_playBase + audioLength(m_format, m_audioOutput->processedUSecs()),
                          pulled);
}

void WavReader::audioNotify()
{
    if (!m_file || !m_audioOutput) {
        qDebug("File not found!");
        return;
    }
    deliverUpTo(playedDataBytes());
}

void WavReader::outputStateChanged(QAudio::State state)
{
    // When the file has run out, everything it held has been handed to the
    // output: deliver the tail that the last notification did not reach.
    if (state == QAudio::IdleState && m_file && m_audioOutput)
        deliverUpTo(m_file->atEnd() ? m_dataLength : playedDataBytes());
    emit stateChangeg(state);
}

void WavReader::deliverUpTo(qint64 end)
{
    end = qMin(end, m_dataLength);
    end -= end % 2;
    // A long stretch without notifications (interval 0, a stalled loop) is
    // handed on in blocks a QByteArray can hold.
    constexpr qint64 kMaxBlockBytes = qint64(1) << 24;
    const QPointer<WavFile> file = m_analysisFile;
    while (end > m_delivered) {
        if (!m_analysisFile || !m_analysisFile->seek(m_headerLength + m_delivered)) {
            qDebug("Elapsed buffer position");
            return;
        }
        const qint64 count = qMin(end - m_delivered, kMaxBlockBytes);
        m_buffer.resize(int(count));
        if (m_analysisFile->read(m_buffer.data(), count) != count) {
            qDebug("Problem with audio buffer");
            return;
        }
        m_delivered += count;
        emit bufferReady(QAudioBuffer(m_buffer, m_format, -1));
        if (m_audioOutput)
            emit processedUSecs(m_audioOutput->processedUSecs());
        // A slot may have loaded another file meanwhile.
        if (file.isNull() || file != m_analysisFile)
            return;
    }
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
