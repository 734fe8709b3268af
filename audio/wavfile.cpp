#include "audio/wavfile.h"

#include <QFileInfo>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <limits>

namespace {

constexpr int kRiffHeader = 12; // "RIFF", size, "WAVE"
constexpr int kFmtBody = 16;    // the fmt fields up to bits per sample
constexpr quint16 kTagFloat = 3;
// Real files carry a handful of chunks before "data"; a file of nothing but
// tiny chunks would otherwise keep the reader seeking for many seconds.
constexpr int kMaxChunksBeforeData = 4096;

struct Endian {
    bool big = false;
    quint16 u16(const char *p) const
    {
        return big ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    quint32 u32(const char *p) const
    {
        return big ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
};

bool sameId(const char *p, const char *id)
{
    return p[0] == id[0] && p[1] == id[1] && p[2] == id[2] && p[3] == id[3];
}

// RIFF chunks are padded to an even size.
qint64 paddedSize(quint32 size)
{
    return qint64(size) + (size & 1u);
}

} // namespace

WavFile::WavFile(QObject *parent) : QFile(parent) {}

WavFile::~WavFile() = default;

bool WavFile::open(const QString &fileName)
{
    if (isOpen())
        close();
    setFileName(fileName);
    m_otherVariant = false;
    if (!openRegularFile())
        return false;
    if (readHeader())
        return true;
    close();
    return false;
}

bool WavFile::openRegularFile()
{
    // Unbuffered: readData() then sees the real file position, which is what
    // the end-of-data limit is measured against.
    constexpr OpenMode kMode = QIODevice::ReadOnly | QIODevice::Unbuffered;
#ifdef Q_OS_UNIX
    // A FIFO would block a plain open until a writer comes, so open without
    // waiting, and keep the descriptor only if it is a regular file: testing
    // the name first would leave a window for another file to take its place.
    const QByteArray native = QFile::encodeName(fileName());
    if (native.isEmpty())
        return false;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags == -1
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1
        || !QFile::open(fd, kMode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    return QFileInfo(fileName()).isFile() && QFile::open(kMode);
#endif
}

const QAudioFormat &WavFile::fileFormat() const
{
    return m_fileFormat;
}

qint64 WavFile::headerLength() const
{
    return m_headerLength;
}

qint64 WavFile::dataLength() const
{
    return m_dataLength;
}

quint16 WavFile::formatTag() const
{
    return m_formatTag;
}

bool WavFile::isOtherWaveVariant() const
{
    return m_otherVariant;
}

bool WavFile::readHeader()
{
    // Parse with unlimited reads; the previous limit comes back on failure.
    const qint64 previousEnd = m_dataEnd;
    m_dataEnd = -1;
    auto reject = [&] {
        m_dataEnd = previousEnd;
        return false;
    };

    const qint64 fileSize = size();
    char head[kRiffHeader];
    const qint64 got = seek(0) ? read(head, kRiffHeader) : -1;
    if (got < 4)
        return reject();

    Endian e;
    if (sameId(head, "RIFX")) {
        e.big = true;
        m_otherVariant = true;
    } else if (sameId(head, "RF64")) {
        // 64-bit sizes in a ds64 chunk: recognised, never parsed.
        m_otherVariant = true;
        return reject();
    } else if (!sameId(head, "RIFF")) {
        return reject();
    }
    if (got != kRiffHeader || !sameId(head + 8, "WAVE"))
        return reject();

    // Chunks are walked by id: recorders put JUNK, bext, PEAK or LIST before
    // "fmt ", and LIST or fact between it and "data". The format must come
    // before the samples.
    bool haveFormat = false;
    quint16 tag = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    qint64 pos = kRiffHeader;
    qint64 dataStart = -1;
    quint32 dataSize = 0;
    for (int chunks = 0; pos <= fileSize - 8; ++chunks) {
        if (chunks > kMaxChunksBeforeData)
            return reject();
        char chunk[8];
        if (!seek(pos) || read(chunk, 8) != 8)
            return reject();
        const quint32 chunkSize = e.u32(chunk + 4);
        if (sameId(chunk, "data")) {
            if (!haveFormat)
                return reject();
            dataStart = pos + 8;
            dataSize = chunkSize;
            break;
        }
        if (sameId(chunk, "fmt ") && !haveFormat) {
            char body[kFmtBody];
            if (chunkSize < kFmtBody || read(body, kFmtBody) != kFmtBody)
                return reject();
            tag = e.u16(body);
            channels = e.u16(body + 2);
            rate = e.u32(body + 4);
            bits = e.u16(body + 14);
            haveFormat = true;
        }
        pos += 8 + paddedSize(chunkSize);
    }
    if (dataStart < 0)
        return reject();

    QAudioFormat format;
    format.setByteOrder(e.big ? QAudioFormat::BigEndian : QAudioFormat::LittleEndian);
    format.setChannelCount(channels);
    format.setSampleRate(int(qMin<quint32>(rate, quint32(std::numeric_limits<int>::max()))));
    format.setSampleSize(bits);
    if (tag == 0 || tag == 1) {
        format.setCodec(QStringLiteral("audio/pcm"));
        format.setSampleType(bits == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt);
    } else if (tag == kTagFloat) {
        format.setCodec(QStringLiteral("audio/pcm"));
        format.setSampleType(QAudioFormat::Float);
    } else {
        format.setSampleType(QAudioFormat::Unknown);
    }

    m_fileFormat = format;
    m_formatTag = tag;
    m_headerLength = dataStart;
    m_dataLength = qMin<qint64>(dataSize, fileSize - dataStart);
    m_dataEnd = dataStart + m_dataLength;
    return seek(dataStart);
}

bool WavFile::atEnd() const
{
    if (m_dataEnd >= 0 && isOpen())
        return pos() >= m_dataEnd;
    return QFile::atEnd();
}

qint64 WavFile::bytesAvailable() const
{
    if (m_dataEnd >= 0 && isOpen())
        return qMax<qint64>(0, m_dataEnd - pos());
    return QFile::bytesAvailable();
}

qint64 WavFile::readData(char *data, qint64 maxSize)
{
    if (m_dataEnd >= 0) {
        const qint64 left = m_dataEnd - pos();
        if (left <= 0)
            return 0;
        maxSize = qMin(maxSize, left);
    }
    return QFile::readData(data, maxSize);
}
