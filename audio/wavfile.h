#pragma once

#include <QAudioFormat>
#include <QFile>
#include <QIODevice>
#include <QString>

// Where a RIFF (little-endian) or RIFX (big-endian) WAVE file keeps its two
// sizes, and what they say. A recorder that was killed, or that lost its
// file system, leaves placeholders: 0, or more than the file holds.
struct WavSizes {
    bool wave = false;       // starts as a RIFF or RIFX WAVE file
    bool bigEndian = false;  // RIFX
    qint64 fileSize = 0;
    quint32 riffSize = 0;    // as the header says
    qint64 fmtStart = -1;    // first byte of the fmt body, -1 without one before the data
    quint32 fmtSize = 0;
    quint16 blockAlign = 0;  // bytes per frame from the fmt chunk, 0 when unknown
    qint64 dataSizeOffset = -1;
    qint64 dataStart = -1;   // first sample byte, -1 without a data chunk
    quint32 dataSize = 0;    // as the header says

    bool hasData() const { return wave && dataStart >= 0; }
    // Bytes from the first sample byte to the end of the file.
    qint64 bytesAfterHeader() const;
    // Sample bytes present: the data size cut to the file, and a data size
    // of 0 with bytes after it taken as running to the end of the file.
    qint64 dataLength() const;
    // The whole frames of dataLength().
    qint64 wholeFrameBytes() const;
    // A size is 0 or more than the file holds: the file was never finished.
    bool placeholder() const;
    // Both sizes match the file: a finished recording.
    bool complete() const;
};

// Reads the sizes from a device open for reading, from its first byte. Walks
// a bounded number of chunks; a device that is not a WAVE file gives
// wave == false.
WavSizes readWavSizes(QIODevice *device);
// The same for the file at `path`, opened without waiting and only when it
// is a regular file (a FIFO, device or folder gives wave == false and
// fileSize 0).
WavSizes readWavSizes(const QString &path);
// Gives the file the sizes of what it holds: the data chunk the whole frames
// on disk, the RIFF chunk the whole file (both capped at 32 bits). Only the
// two size fields are written. False when `sizes` has no data chunk or a
// write fails.
bool patchWavSizes(QIODevice *device, const WavSizes &sizes);
// Reads, patches and reads again the regular file at `path`; `after`, when
// given, receives the sizes as they are now.
bool patchWavSizes(const QString &path, WavSizes *after = nullptr);

// Opens `file` (its name set) with `mode` only when it is a regular file,
// never waiting on a FIFO or a device: the descriptor is opened
// non-blocking and checked before it is used, so nothing can take the
// name's place in between. Links are followed.
bool openRegularFile(QFile *file, QIODevice::OpenMode mode);

// A read-only file that understands the header of a RIFF (little-endian) or
// RIFX (big-endian) WAVE file. A successful open() leaves the position on the
// first sample byte; reads then stop at the end of the data chunk, so chunks
// that follow the samples are never played or counted.
class WavFile : public QFile
{
public:
    explicit WavFile(QObject *parent = nullptr);
    ~WavFile() override;

    // Closes, renames, opens read-only and reads the header. Anything but a
    // regular file (a FIFO, a device, a folder) is refused without waiting
    // on it. A file that is not a well-formed WAVE file is closed again and
    // gives false. A well-formed file in any format gives true: the caller
    // decides from fileFormat() whether it takes that format.
    bool open(const QString &fileName);

    // Format from the last accepted header (default-constructed before one).
    // Codec "audio/pcm" for integer (tags 0 and 1) and float (tag 3) data;
    // an empty codec for every other format tag.
    const QAudioFormat &fileFormat() const;
    // Offset of the first sample byte.
    qint64 headerLength() const;
    // Sample bytes really present: the data chunk's size, cut to the end of
    // the file; a size of 0 with samples after it runs to the end (both are
    // what unfinished recordings carry).
    qint64 dataLength() const;
    // The header's format tag (1 PCM, 3 float, 0xFFFE extensible, ...).
    quint16 formatTag() const;
    // The last open() met an "RF64" or "RIFX" file: a WAVE variant this
    // reader may not take, which is not the same as an unreadable file.
    bool isOtherWaveVariant() const;

    bool readHeader();

    bool atEnd() const override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    // Only open(const QString &) may open a WavFile.
    using QFile::open;

    QAudioFormat m_fileFormat;
    qint64 m_headerLength = 0;
    qint64 m_dataLength = 0;
    qint64 m_dataEnd = -1; // -1: no accepted header, reads are not limited
    quint16 m_formatTag = 0;
    bool m_otherVariant = false;
};
