// Loading a long file and handing it over whole, as the folder browser does
// after every load: 10 minutes of 48 kHz mono 16-bit audio.
#include "audio/wavreader.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

namespace {

QString makeFile(const QTemporaryDir &dir, int rate, int seconds)
{
    const QString path = dir.filePath("long.wav");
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
    for (int i = 0; i < rate; ++i)
        qToLittleEndian<qint16>(qint16((i * 37) % 60000 - 30000), second.data() + 2 * i);
    for (int s = 0; s < seconds; ++s)
        f.write(second);
    return path;
}

void BM_LoadAndReadAllSamples(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, 48000, 600);
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    qint64 samples = 0;
    for (auto _ : state) {
        WavReader reader(nullptr, QAudioDeviceInfo());
        QObject::connect(&reader, &WavReader::readAllData,
                         [&](const QVector<double> &v) { samples = v.size(); });
        if (reader.load(path) != WavReader::Loaded) {
            state.SkipWithError("load failed");
            return;
        }
        reader.readAllSamples();
        benchmark::DoNotOptimize(samples);
    }
    state.counters["samples"] = double(samples);
}
BENCHMARK(BM_LoadAndReadAllSamples)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
