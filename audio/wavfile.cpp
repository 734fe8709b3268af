#include "audio/wavfile.h"

#include <QFileInfo>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>
#include <limits>

namespace {

constexpr int kRiffHeader = 12; // "RIFF", size, "WAVE"
constexpr int kFmtBody = 16;    // the fmt fields up to bits per sample
constexpr quint16 kTagFloat = 3;
// The extensible format keeps the real format in a sub-format GUID, after
// the valid bits (2) and the channel mask (4) of a 22-byte extension.
constexpr quint16 kTagExtensible = 0xFFFE;
constexpr int kExtensibleBody = kFmtBody + 2 + 22;
constexpr int kSubFormatOffset = kFmtBody + 2 + 2 + 4;
constexpr qint64 kMax32 = std::numeric_limits<quint32>::max();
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
    void put32(quint32 v, char *p) const
    {
        if (big)
            qToBigEndian<quint32>(v, p);
        else
            qToLittleEndian<quint32>(v, p);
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

// Never seeks past the end: a writable buffer would grow.
bool readAt(QIODevice *device, qint64 pos, char *into, qint64 n)
{
    return pos >= 0 && pos <= device->size() - n && device->seek(pos) && device->read(into, n) == n;
}

bool writeSize(QIODevice *device, qint64 pos, quint32 value, const Endian &e)
{
    char field[4];
    e.put32(value, field);
    return device->seek(pos) && device->write(field, 4) == 4;
}

// The format tag an extensible fmt chunk stands for: PCM (1) or float (3)
// for the two standard sub-formats, whose GUIDs are the tag followed by
// 0000-0010-8000-00aa00389b71; 0 for any other sub-format or a short chunk.
quint16 extensibleTag(const char *body, quint32 fmtSize, const Endian &e)
{
    if (fmtSize < quint32(kExtensibleBody) || e.u16(body + kFmtBody) < 22)
        return 0;
    const char *guid = body + kSubFormatOffset;
    static const char kTail[] = "\x80\x00\x00\xaa\x00\x38\x9b\x71";
    const quint32 tag = e.u32(guid);
    if (e.u16(guid + 4) != 0x0000 || e.u16(guid + 6) != 0x0010 || memcmp(guid + 8, kTail, 8) != 0)
        return 0;
    return tag == 1 || tag == kTagFloat ? quint16(tag) : 0;
}

} // namespace

qint64 WavSizes::bytesAfterHeader() const
{
    return hasData() ? qMax<qint64>(0, fileSize - dataStart) : 0;
}

qint64 WavSizes::dataLength() const
{
    const qint64 after = bytesAfterHeader();
    return dataSize == 0 ? after : qMin<qint64>(dataSize, after);
}

qint64 WavSizes::wholeFrameBytes() const
{
    const qint64 frame = qMax<qint64>(1, blockAlign);
    const qint64 bytes = dataLength();
    return bytes - bytes % frame;
}

bool WavSizes::placeholder() const
{
    if (!hasData())
        return false;
    const qint64 after = bytesAfterHeader();
    return riffSize == 0 || qint64(riffSize) > fileSize - 8 || (dataSize == 0 && after > 0)
        || qint64(dataSize) > after;
}

bool WavSizes::complete() const
{
    return hasData() && !placeholder() && qint64(riffSize) == fileSize - 8;
}

WavSizes readWavSizes(QIODevice *device)
{
    WavSizes w;
    if (!device || !device->isReadable() || device->isSequential())
        return w;
    w.fileSize = device->size();
    char head[kRiffHeader];
    if (!readAt(device, 0, head, kRiffHeader) || !sameId(head + 8, "WAVE"))
        return w;
    Endian e;
    if (sameId(head, "RIFX"))
        e.big = true;
    else if (!sameId(head, "RIFF"))
        return w;
    w.wave = true;
    w.bigEndian = e.big;
    w.riffSize = e.u32(head + 4);
    qint64 pos = kRiffHeader;
    for (int chunks = 0; chunks <= kMaxChunksBeforeData && pos <= w.fileSize - 8; ++chunks) {
        char chunk[8];
        if (!readAt(device, pos, chunk, 8))
            break;
        const quint32 size = e.u32(chunk + 4);
        if (sameId(chunk, "data")) {
            w.dataSizeOffset = pos + 4;
            w.dataStart = pos + 8;
            w.dataSize = size;
            break;
        }
        if (sameId(chunk, "fmt ") && w.fmtStart < 0) {
            w.fmtStart = pos + 8;
            w.fmtSize = size;
            char align[2];
            if (size >= kFmtBody && readAt(device, pos + 8 + 12, align, 2))
                w.blockAlign = e.u16(align);
        }
        pos += 8 + paddedSize(size);
    }
    return w;
}

WavSizes readWavSizes(const QString &path)
{
    QFile file(path);
    if (!openRegularFile(&file, QIODevice::ReadOnly))
        return WavSizes();
    return readWavSizes(&file);
}

bool patchWavSizes(QIODevice *device, const WavSizes &w)
{
    if (!device || !w.hasData() || !device->isWritable())
        return false;
    const Endian e{w.bigEndian};
    const qint64 data = qMin(w.wholeFrameBytes(), kMax32 - (kMax32 % qMax<qint64>(1, w.blockAlign)));
    const qint64 riff = qMin(w.fileSize - 8, kMax32);
    return writeSize(device, 4, quint32(riff), e) && writeSize(device, w.dataSizeOffset, quint32(data), e);
}

bool patchWavSizes(const QString &path, WavSizes *after)
{
    QFile file(path);
    if (!openRegularFile(&file, QIODevice::ReadWrite))
        return false;
    const bool ok = patchWavSizes(&file, readWavSizes(&file));
    file.flush();
    if (after)
        *after = readWavSizes(&file);
    return ok;
}

bool openRegularFile(QFile *file, QIODevice::OpenMode mode)
{
#ifdef Q_OS_UNIX
    // A FIFO would block a plain open until a writer comes, so open without
    // waiting, and keep the descriptor only if it is a regular file: testing
    // the name first would leave a window for another file to take its place.
    const QByteArray native = QFile::encodeName(file->fileName());
    if (native.isEmpty())
        return false;
    const int access = (mode & QIODevice::ReadWrite) == QIODevice::ReadWrite ? O_RDWR
        : (mode & QIODevice::WriteOnly)                                      ? O_WRONLY
                                                                             : O_RDONLY;
    const int fd = ::open(native.constData(), access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags == -1
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1
        || !file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    return QFileInfo(file->fileName()).isFile() && file->open(mode);
#endif
}

WavFile::WavFile(QObject *parent) : QFile(parent) {}

WavFile::~WavFile() = default;

bool WavFile::open(const QString &fileName)
{
    if (isOpen())
        close();
    setFileName(fileName);
    m_otherVariant = false;
    // Unbuffered: readData() then sees the real file position, which is what
    // the end-of-data limit is measured against.
    if (!openRegularFile(this, QIODevice::ReadOnly | QIODevice::Unbuffered))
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

    char id[4];
    if (!seek(0) || read(id, 4) != 4)
        return reject();
    if (sameId(id, "RF64")) {
        // 64-bit sizes in a ds64 chunk: recognised, never parsed.
        m_otherVariant = true;
        return reject();
    }
    if (sameId(id, "RIFX"))
        m_otherVariant = true;
    // Chunks are walked by id: recorders put JUNK, bext, PEAK or LIST before
    // "fmt ", and LIST or fact between it and "data". The format must come
    // before the samples.
    const WavSizes w = readWavSizes(this);
    if (!w.wave)
        return reject();
    char body[kExtensibleBody];
    const qint64 bodyBytes = qMin<qint64>(w.fmtSize, kExtensibleBody);
    if (!w.hasData() || w.fmtStart < 0 || w.fmtSize < kFmtBody || !seek(w.fmtStart)
        || read(body, bodyBytes) != bodyBytes)
        return reject();
    const Endian e{w.bigEndian};
    const quint16 tag = e.u16(body);
    // An extensible header read as the format its sub-format names.
    const quint16 dataTag = tag == kTagExtensible ? extensibleTag(body, w.fmtSize, e) : tag;
    const quint16 channels = e.u16(body + 2);
    const quint32 rate = e.u32(body + 4);
    const quint16 bits = e.u16(body + 14);

    QAudioFormat format;
    format.setByteOrder(e.big ? QAudioFormat::BigEndian : QAudioFormat::LittleEndian);
    format.setChannelCount(channels);
    format.setSampleRate(int(qMin<quint32>(rate, quint32(std::numeric_limits<int>::max()))));
    format.setSampleSize(bits);
    if (tag == 0 || dataTag == 1) {
        format.setCodec(QStringLiteral("audio/pcm"));
        format.setSampleType(bits == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt);
    } else if (dataTag == kTagFloat) {
        format.setCodec(QStringLiteral("audio/pcm"));
        format.setSampleType(QAudioFormat::Float);
    } else {
        format.setSampleType(QAudioFormat::Unknown);
    }

    m_fileFormat = format;
    m_formatTag = tag;
    m_headerLength = w.dataStart;
    m_dataLength = w.dataLength();
    m_dataEnd = w.dataStart + m_dataLength;
    return seek(w.dataStart);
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
