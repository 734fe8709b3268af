#include "audio/wavfile.h"

#include <QtEndian>

#include <limits>

namespace {

constexpr int kFixedHeader = 36;      // RIFF header, fmt chunk header and 16 fmt bytes
constexpr qint64 kFmtBodyOffset = 20; // first byte of the fmt chunk's contents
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
    // Unbuffered: readData() then sees the real file position, which is what
    // the end-of-data limit is measured against.
    if (!QFile::open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    if (readHeader())
        return true;
    close();
    return false;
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
    char head[kFixedHeader];
    if (!seek(0) || read(head, kFixedHeader) != kFixedHeader)
        return reject();

    Endian e;
    if (sameId(head, "RIFX"))
        e.big = true;
    else if (!sameId(head, "RIFF"))
        return reject();
    if (!sameId(head + 8, "WAVE") || !sameId(head + 12, "fmt "))
        return reject();

    const quint32 fmtSize = e.u32(head + 16);
    if (fmtSize < 16)
        return reject();
    const quint16 tag = e.u16(head + 20);
    const quint16 channels = e.u16(head + 22);
    const quint32 rate = e.u32(head + 24);
    const quint16 bits = e.u16(head + 34);

    // The fmt chunk is skipped by its own size (extension included), then
    // chunks are walked to "data"; LIST, fact and anything else is skipped.
    qint64 pos = kFmtBodyOffset + paddedSize(fmtSize);
    qint64 dataStart = -1;
    quint32 dataSize = 0;
    for (int chunks = 0; pos <= fileSize - 8; ++chunks) {
        if (chunks == kMaxChunksBeforeData)
            return reject();
        char chunk[8];
        if (!seek(pos) || read(chunk, 8) != 8)
            return reject();
        const quint32 chunkSize = e.u32(chunk + 4);
        if (sameId(chunk, "data")) {
            dataStart = pos + 8;
            dataSize = chunkSize;
            break;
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
