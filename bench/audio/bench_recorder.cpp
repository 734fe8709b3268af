// How long stop() keeps the caller, and how long the file then takes to be
// complete, for a flowing capture of the default input. Needs an audio
// server whose default input delivers sound (scripts/test's null sink
// monitor, with this program playing a tone into the default output).
#include "audio/recorder.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <QtMath>

#include <benchmark/benchmark.h>

#include <tests/support/audiotest.h>

#include <functional>

namespace {

// Passes of the event loop a fifth of a millisecond apart, so that the wait
// does not blur the measured stop (the tests' waitFor sleeps up to 10 ms).
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    return true;
}

void BM_RecorderStopUntilFinished(benchmark::State &state)
{
    QTemporaryDir dir;
    {
        audiotest::storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, dir.filePath("bench.wav"));
        SettingsManager store;
        store.sync();
    }
    // 440 Hz, 12000 of full scale 32767.
    audiotest::ToneDevice tone(440, 12000.0 / 32767, 8000);
    QAudioOutput player(audiotest::monoS16(8000));
    player.start(&tone);

    Recorder recorder;
    recorder.initialize();
    int buffers = 0;
    int finished = 0;
    QObject::connect(&recorder, &Recorder::bufferReady, [&] { ++buffers; });
    QObject::connect(&recorder, &Recorder::finished, [&] { ++finished; });
    double stopUs = 0;
    double worstStopUs = 0;
    for (auto _ : state) {
        buffers = 0;
        recorder.record();
        if (!waitFor([&] { return buffers >= 30; }, 20000)) {
            state.SkipWithError("no audio from the default input");
            player.stop();
            return;
        }
        const int before = finished;
        QElapsedTimer clock;
        clock.start();
        recorder.stop();
        const double us = clock.nsecsElapsed() / 1000.0;
        if (!waitFor([&] { return finished > before; }, 5000)) {
            state.SkipWithError("the file was not finished");
            player.stop();
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        stopUs += us;
        worstStopUs = qMax(worstStopUs, us);
    }
    player.stop();
    state.counters["stop_us"] = benchmark::Counter(stopUs, benchmark::Counter::kAvgIterations);
    state.counters["worst_stop_us"] = worstStopUs;
}
BENCHMARK(BM_RecorderStopUntilFinished)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
