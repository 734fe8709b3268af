// A long mono 16-bit WAV file for the benchmarks, written a second at a time
// so ten minutes at 48 kHz never sit in memory. Sample i of second s is
// (i * 37 + s * drift) % (2 * peak) - peak: a sawtooth-like pattern that no
// reader can skip as silence.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstring>

inline QString writeLongWav(const QString &path, int rate, int seconds, int peak, int drift = 0)
{
    const quint32 dataBytes = quint32(rate) * quint32(seconds) * 2;
    char h[44] = {};
    memcpy(h, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataBytes, h + 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(1, h + 22);
    qToLittleEndian<quint32>(quint32(rate), h + 24);
    qToLittleEndian<quint32>(quint32(rate) * 2, h + 28);
    qToLittleEndian<quint16>(2, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, h + 40);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(h, sizeof h);
    QByteArray second(rate * 2, '\0');
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < rate; ++i)
            qToLittleEndian<qint16>(qint16((i * 37 + s * drift) % (2 * peak) - peak), second.data() + 2 * i);
        f.write(second);
    }
    return path;
}
