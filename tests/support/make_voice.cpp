// Writes one of the known-answer signals as a mono 16-bit WAV file, and its
// true f0 every 5 ms beside it, to run the studio's chain over by hand:
//   make_voice NAME RATE OUT.wav [TRUTH.txt]
#include "tests/support/synthvoice.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstdio>

namespace {

bool writeWav(const QString &path, int rate, const QVector<double> &x)
{
    QByteArray data(x.size() * 2, '\0');
    for (int i = 0; i < x.size(); ++i)
        qToLittleEndian<qint16>(qint16(std::lround(32767 * x[i])), data.data() + 2 * i);
    QByteArray h(44, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, h.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, h.data() + at); };
    h.replace(0, 4, "RIFF");
    put32(4, 36 + data.size());
    h.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, rate);
    put32(28, rate * 2);
    put16(32, 2);
    put16(34, 16);
    h.replace(36, 4, "data");
    put32(40, data.size());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(h + data) == h.size() + data.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_voice NAME RATE OUT.wav [TRUTH.txt]\nnames: %s\n",
                     qPrintable(synth::catalogue().join(' ')));
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    const int rate = QByteArray(argv[2]).toInt();
    QVector<double> x;
    synth::F0Track truth;
    if (rate <= 0 || !synth::catalogueSignal(name, rate, x, truth)) {
        std::fprintf(stderr, "unknown signal or rate: %s %s\n", argv[1], argv[2]);
        return 2;
    }
    if (!writeWav(QString::fromLocal8Bit(argv[3]), rate, x)) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    if (argc > 4) {
        QFile f(QString::fromLocal8Bit(argv[4]));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
            return 1;
        const double seconds = double(x.size()) / rate;
        for (double t = 0; t < seconds; t += 0.005)
            f.write(QByteArray::number(t, 'f', 3) + ' ' + QByteArray::number(truth(t), 'f', 3) + '\n');
    }
    return 0;
}
