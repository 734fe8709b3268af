// How long stop() keeps the caller, and how long the file then takes to be
// complete, for a flowing capture of the default input. Needs an audio
// server whose default input delivers sound (scripts/test's null sink
// monitor, with this program playing a tone into the default output).
#include "audio/recorder.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtMath>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

class ToneDevice : public QIODevice
{
public:
    ToneDevice() { open(ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = maxSize / 2;
        for (qint64 i = 0; i < n; ++i) {
            qToLittleEndian<qint16>(qint16(12000 * qSin(m_phase)), data + 2 * i);
            m_phase = std::fmod(m_phase + 2 * M_PI * 440 / 8000, 2 * M_PI);
        }
        return n * 2;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    double m_phase = 0;
};

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && !clock.hasExpired(timeoutMs)) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

void BM_RecorderStopUntilFinished(benchmark::State &state)
{
    QTemporaryDir dir;
    {
        SettingsManager store;
        QSettings *s = store.settings();
        s->setValue(SettingsKeys::RecorderDevice, "pulseaudio:");
        s->setValue(SettingsKeys::RecorderCodec, "audio/x-raw");
        s->setValue(SettingsKeys::RecorderContainer, "audio/x-wav");
        s->setValue(SettingsKeys::RecorderSampleRate, 8000);
        s->setValue(SettingsKeys::RecorderFolder, dir.filePath("bench.wav"));
        store.sync();
    }
    QAudioFormat f;
    f.setCodec("audio/pcm");
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setSampleSize(16);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    ToneDevice tone;
    QAudioOutput player(f);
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
