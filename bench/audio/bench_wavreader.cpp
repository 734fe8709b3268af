// Loading a long file and handing it over whole, as the folder browser does
// after every load: 10 minutes of 48 kHz mono 16-bit audio.
#include "audio/wavreader.h"
#include "bench/support/longwav.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds the test file's path inside the temporary directory and passes rate, length and the
// constant 30000 to writeLongWav; the caller treats an empty returned path as a failed write.
QString makeFile(const QTemporaryDir &dir, int rate, int seconds)
{
    return writeLongWav(dir.filePath("long.wav"), rate, seconds, 30000);
}

// Each iteration builds a fresh reader, so the timed work is load plus one readAllSamples; the
// lambda keeps the size of the vector emitted through readAllData, and the last iteration's size
// becomes the counter.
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
        // Marks samples as observed, so the count taken from the signal is not optimised away.
        benchmark::DoNotOptimize(samples);
    }
    state.counters["samples"] = double(samples);
}
// Five repetitions with only their aggregates reported (mean, median, standard deviation).
BENCHMARK(BM_LoadAndReadAllSamples)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
