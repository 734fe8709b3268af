// Playback against a running sound server (run it with PULSE_SERVER set, as
// scripts/test's server or any other): how long stop() of a playing
// 10-minute file takes, and how the blocks reach the analysis after Play
// (time to the first block, blocks a second after it), on the sink as it is
// (an idle null sink renders 2 s ahead) and on the sink kept awake by a
// low-latency recording of its monitor.
#include "audio/wavreader.h"
#include "bench/support/longwav.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

QString makeFile(const QTemporaryDir &dir, int rate, int seconds)
{
    return writeLongWav(dir.filePath(QStringLiteral("long-%1.wav").arg(rate)), rate, seconds, 10000);
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && !clock.hasExpired(ms))
        spin(5);
    return done();
}

// stop() while a 10-minute file plays: the window waits for it.
void BM_StopALongPlayback(benchmark::State &state)
{
    if (QAudioDeviceInfo::defaultOutputDevice().isNull()) {
        state.SkipWithError("no sound server");
        return;
    }
    QTemporaryDir dir;
    const QString path = makeFile(dir, int(state.range(0)), 600);
    for (auto _ : state) {
        WavReader reader(nullptr);
        qint64 heard = 0;
        QObject::connect(&reader, &WavReader::processedUSecs, [&](qint64 us) { heard = us; });
        if (reader.load(path) != WavReader::Loaded || !reader.play()) {
            state.SkipWithError("cannot play");
            return;
        }
        reader.setNotifyInterval(40);
        if (!waitUntil([&] { return heard >= 500000; }, 10000)) {
            state.SkipWithError("nothing played");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        reader.stop();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        reader.resetOutput();
        spin(50);
    }
}
BENCHMARK(BM_StopALongPlayback)->Arg(8000)->Arg(48000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Play to the first block, then 3 s of blocks: the first block's delay and
// the blocks a second after it, as counters. Arguments: the rate, and 1 to
// keep the sink awake.
void BM_BlocksAfterPlay(benchmark::State &state)
{
    const QAudioDeviceInfo output = QAudioDeviceInfo::defaultOutputDevice();
    if (output.isNull()) {
        state.SkipWithError("no sound server");
        return;
    }
    QProcess awake;
    if (state.range(1)) {
        awake.setStandardOutputFile(QProcess::nullDevice());
        awake.start(QStringLiteral("parec"), {"--raw", "--format=s16le", "--rate=8000", "--channels=1",
                                              "--device=" + output.deviceName() + ".monitor", "--latency-msec=20"});
        if (!awake.waitForStarted(5000)) {
            state.SkipWithError("parec cannot record the monitor");
            return;
        }
        spin(2500); // the sink's last long block of silence runs out
    }
    QTemporaryDir dir;
    const QString path = makeFile(dir, int(state.range(0)), 30);
    double firstMs = 0, perSecond = 0;
    int n = 0;
    for (auto _ : state) {
        WavReader reader(nullptr);
        QElapsedTimer clock;
        qint64 first = -1;
        int blocks = 0;
        QObject::connect(&reader, &WavReader::bufferReady, [&](const QAudioBuffer &) {
            if (first < 0)
                first = clock.elapsed();
            ++blocks;
        });
        if (reader.load(path) != WavReader::Loaded) {
            state.SkipWithError("cannot load");
            return;
        }
        reader.setNotifyInterval(40);
        clock.start();
        reader.play();
        if (!waitUntil([&] { return first >= 0; }, 10000)) {
            state.SkipWithError("nothing played");
            return;
        }
        const int before = blocks;
        spin(3000);
        firstMs += double(first);
        perSecond += (blocks - before) / 3.0;
        ++n;
        reader.stop();
        reader.resetOutput();
        spin(50);
    }
    state.counters["first_block_ms"] = firstMs / qMax(1, n);
    state.counters["blocks_per_s"] = perSecond / qMax(1, n);
    if (awake.state() != QProcess::NotRunning) {
        awake.terminate();
        awake.waitForFinished(5000);
    }
}
BENCHMARK(BM_BlocksAfterPlay)
    ->ArgsProduct({{8000, 48000}, {0, 1}})
    ->ArgNames({"rate", "awake"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
