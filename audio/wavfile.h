#pragma once

#include <QAudioFormat>
#include <QFile>
#include <QString>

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
    // the file (unfinished recordings carry placeholder sizes).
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
    bool openRegularFile();

    QAudioFormat m_fileFormat;
    qint64 m_headerLength = 0;
    qint64 m_dataLength = 0;
    qint64 m_dataEnd = -1; // -1: no accepted header, reads are not limited
    quint16 m_formatTag = 0;
    bool m_otherVariant = false;
};
