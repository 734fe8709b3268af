// Writes one of the known-answer signals as a mono 16-bit WAV file, and its
// true f0 every 5 ms beside it, to run the studio's chain over by hand:
//   make_voice NAME RATE OUT.wav [TRUTH.txt]
#include "tests/support/synthvoice.h"
#include "tests/support/wavbuilder.h"

#include <QByteArray>
#include <QFile>

#include <cmath>
#include <cstdio>

namespace {

bool writeWav(const QString &path, int rate, const QVector<double> &x)
{
    QVector<qint16> samples(x.size());
    for (int i = 0; i < x.size(); ++i)
        samples[i] = qint16(std::lround(32767 * x[i]));
    return writeMonoWav(path, samples, rate);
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
