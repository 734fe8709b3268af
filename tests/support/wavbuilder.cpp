/*
 * Helpers that build WAV bytes and write or read them. `le16` uses `WavBuilder`'s little-endian
 * sample writer with no header, and `monoWav` wraps those bytes in a RIFF header, a fmt chunk and
 * a data chunk. `writeMonoWav` and `writeToneWav` then hand the result to `writeFile`.
 */
#include "tests/support/wavbuilder.h"

#include <QFile>
#include <QtMath>

QByteArray le16(const QVector<qint16> &samples)
{
    WavBuilder b;
    b.samples(samples);
    return b.bytes();
}

QVector<qint16> rampSamples(int count)
{
    QVector<qint16> s(count);
    for (int i = 0; i < count; ++i)
        s[i] = qint16(quint16((i * 7919u) & 0xffffu));
    return s;
}

QByteArray monoWav(const QVector<qint16> &samples, quint32 rate)
{
    const QByteArray data = le16(samples);
    // 36 counts "WAVE" (4), the fmt chunk (8 + 16) and the data header (8). Three samples give 6
    // data bytes and a RIFF size of 42.
    return WavBuilder().riff(quint32(36 + data.size())).fmt(1, 1, rate, 16).chunk("data", data).bytes();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when every byte was written. Truncate drops any older, longer contents.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeMonoWav(const QString &path, const QVector<qint16> &samples, int rate)
{
    return writeFile(path, monoWav(samples, quint32(rate)));
}

bool writeToneWav(const QString &path, int rate, double seconds, double frequency)
{
    // Truncated: 8000 Hz for 0.5 s gives 4000 samples.
    const int n = int(rate * seconds);
    QVector<qint16> s(n);
    for (int i = 0; i < n; ++i)
        s[i] = qint16(12000 * qSin(2 * M_PI * frequency * i / rate));
    return writeMonoWav(path, s, rate);
}
