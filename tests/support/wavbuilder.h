#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

// Builds WAV files byte by byte, so every header field is visible in the test
// that uses it.
class WavBuilder
{
public:
    explicit WavBuilder(bool bigEndian = false) : m_big(bigEndian) {}

    WavBuilder &id(const char *fourCC)
    {
        m_bytes.append(fourCC, 4);
        return *this;
    }
    WavBuilder &u16(quint16 v)
    {
        if (m_big)
            m_bytes.append(char(v >> 8)).append(char(v & 0xff));
        else
            m_bytes.append(char(v & 0xff)).append(char(v >> 8));
        return *this;
    }
    WavBuilder &u32(quint32 v)
    {
        return m_big ? u16(quint16(v >> 16)).u16(quint16(v)) : u16(quint16(v)).u16(quint16(v >> 16));
    }
    WavBuilder &raw(const QByteArray &bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    WavBuilder &zeros(int n)
    {
        m_bytes.append(QByteArray(n, '\0'));
        return *this;
    }
    WavBuilder &samples(const QVector<qint16> &s)
    {
        for (qint16 v : s)
            u16(quint16(v));
        return *this;
    }

    // "RIFF"/"RIFX", size, "WAVE".
    WavBuilder &riff(quint32 size = 0)
    {
        return id(m_big ? "RIFX" : "RIFF").u32(size).id("WAVE");
    }
    // A 16-byte fmt chunk.
    WavBuilder &fmt(quint16 tag = 1, quint16 channels = 1, quint32 rate = 8000, quint16 bits = 16)
    {
        return id("fmt ").u32(16).fmtBody(tag, channels, rate, bits);
    }
    WavBuilder &fmtBody(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
    {
        const quint16 align = quint16(channels * (bits / 8));
        return u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
    }
    // A chunk with contents and its pad byte.
    WavBuilder &chunk(const char *fourCC, const QByteArray &body)
    {
        id(fourCC).u32(quint32(body.size())).raw(body);
        if (body.size() % 2)
            zeros(1);
        return *this;
    }

    QByteArray bytes() const { return m_bytes; }
    int size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    bool m_big;
};

QByteArray le16(const QVector<qint16> &samples);
// A ramp that never repeats within 65536 samples: any lost, doubled or
// reordered sample shows.
QVector<qint16> rampSamples(int count);
// A canonical mono 16-bit file: RIFF header, 16-byte fmt chunk, data chunk.
QByteArray monoWav(const QVector<qint16> &samples, quint32 rate);
bool writeFile(const QString &path, const QByteArray &bytes);
// The whole file, or nothing when it cannot be read.
QByteArray readFile(const QString &path);
// monoWav written to `path`.
bool writeMonoWav(const QString &path, const QVector<qint16> &samples, int rate);
// A canonical file holding `seconds` of a sine at `frequency`, peak 12000.
bool writeToneWav(const QString &path, int rate, double seconds, double frequency = 440);
