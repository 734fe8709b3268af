// The window's whole per-buffer path, as the audio sources' signals run it:
// an offscreen 1280 x 800 MainWindow fed generated 40 ms buffers, one block
// each, analysis and chart redraws, for every pitch and spectral method at
// the first-run settings (8 kHz) and at the heaviest the dialogs allow
// (48 kHz, window 0.1 s, shift 0.005 s, span 10 s, FFT 4800). The figure the
// status bar showed is reported beside the measured time ("status_ms").
// The spectrogram's drawing is also timed alone: a compression change with
// no audio flowing, and blocks with only the spectrogram shown.
#include "app/controlwidget.h"
#include "app/folderwidget.h"
#include "app/mainwindow.h"
#include "audio/capturetap.h"
#include "settings/settingskeys.h"

#include <QAction>
#include <QApplication>
#include <QAudioBuffer>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include <tests/support/audiotest.h>

namespace {

struct Config {
    int rate;
    double window;
    double shift;
    int span;
    int fftSize;
};

const Config configs[] = {
    {8000, 0.04, 0.02, 5, 512},       // first-run settings
    {48000, 0.1, 0.005, 10, 4800},    // the heaviest
};

QAudioFormat pcm16(int rate)
{
    return audiotest::monoS16(rate);
}

// Four seconds of a vowel-like signal with a gliding pitch and noise, cut
// into 40 ms buffers.
QVector<QAudioBuffer> voiceBuffers(int rate)
{
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0, 0.003);
    const int block = rate / 25;
    QVector<QAudioBuffer> buffers;
    double phase = 0;
    for (int b = 0; b < 100; ++b) {
        QByteArray bytes(block * 2, '\0');
        for (int i = 0; i < block; ++i) {
            const double t = double(b * block + i) / rate;
            const double f0 = 140 + 40 * std::sin(2 * M_PI * 0.5 * t);
            phase += 2 * M_PI * f0 / rate;
            double v = 0;
            for (int h = 1; h <= 8; ++h)
                v += std::sin(h * phase) / (h * h);
            const double x = (0.3 + 0.2 * std::sin(2 * M_PI * 0.8 * t)) * v + noise(gen);
            qToLittleEndian<qint16>(qint16(std::lround(std::max(-1.0, std::min(1.0, x)) * 32767)),
                                    bytes.data() + 2 * i);
        }
        buffers << QAudioBuffer(bytes, pcm16(rate));
    }
    return buffers;
}

void store(const Config &c, int pitch, int spectral)
{
    QSettings s(QString::fromLatin1(SettingsKeys::Organization), QString::fromLatin1(SettingsKeys::Application));
    s.setValue(SettingsKeys::RecorderSampleRate, c.rate);
    s.setValue(SettingsKeys::ProcessingWindowTime, c.window);
    s.setValue(SettingsKeys::ProcessingWindowShiftTime, c.shift);
    s.setValue(SettingsKeys::ProcessingBufferTime, c.span);
    s.setValue(SettingsKeys::ProcessingFftSamples, c.fftSize);
    s.setValue(SettingsKeys::ProcessingPitchMethod, pitch);
    s.setValue(SettingsKeys::ProcessingFftMethod, spectral);
    s.setValue(SettingsKeys::ViewShowEnergyChart, true);
    s.setValue(SettingsKeys::ViewShowPitchChart, true);
    s.setValue(SettingsKeys::ViewShowSpectrogram, true);
    s.sync();
}

QLabel *statusLabel(MainWindow &w)
{
    for (QLabel *l : w.statusBar()->findChildren<QLabel *>())
        if (l->text().contains(QLatin1String("ms of 40 ms")))
            return l;
    return nullptr;
}

struct Studio {
    std::unique_ptr<MainWindow> window;
    QVector<QAudioBuffer> buffers;
    int next = 0;

    Studio(const Config &c, int pitch, int spectral)
    {
        store(c, pitch, spectral);
        window = std::make_unique<MainWindow>();
        window->resize(1280, 800);
        window->show();
        QCoreApplication::processEvents();
        buffers = voiceBuffers(c.rate);
        // A full history first, as after the first span of a recording.
        const int fill = c.span * 25 + 5;
        for (int i = 0; i < fill; ++i)
            feed();
        QCoreApplication::processEvents();
    }
    void feed()
    {
        window->analyseBuffer(buffers[next]);
        next = (next + 1) % buffers.size();
    }
};

void runBlocks(benchmark::State &state, Studio &studio)
{
    QLabel *label = statusLabel(*studio.window);
    double shown = 0;
    int count = 0;
    for (auto _ : state) {
        studio.feed();
        state.PauseTiming();
        // The window's own paint events, as the event loop would run them.
        QCoreApplication::processEvents();
        if (label) {
            shown += label->text().section(QLatin1Char(' '), 0, 0).toDouble();
            ++count;
        }
        state.ResumeTiming();
    }
    if (count > 0)
        state.counters["status_ms"] = shown / count;
    if (studio.window->droppedBlocks() > 0)
        state.SkipWithError("blocks were dropped");
}

// Whole process per 40 ms block: args are config, pitch method, spectral method.
void BM_ProcessBlock(benchmark::State &state)
{
    Studio studio(configs[state.range(0)], int(state.range(1)), int(state.range(2)));
    runBlocks(state, studio);
}
BENCHMARK(BM_ProcessBlock)
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {0, 1, 2, 3}})
    ->ArgNames({"config", "pitch", "spectral"})
    ->Unit(benchmark::kMillisecond);

// Only the spectrogram shown: its per-block computation and drawing.
void BM_SpectrogramOnlyBlock(benchmark::State &state)
{
    Studio studio(configs[state.range(0)], 0, int(state.range(1)));
    for (const char *name : {"actionShowEnergy", "actionShowPitch"})
        studio.window->findChild<QAction *>(QLatin1String(name))->trigger();
    runBlocks(state, studio);
}
BENCHMARK(BM_SpectrogramOnlyBlock)
    ->ArgsProduct({{0, 1}, {0, 3}})
    ->ArgNames({"config", "spectral"})
    ->Unit(benchmark::kMillisecond);

// A 2 s burst (50 blocks of 40 ms) as the sound server can hand it over,
// analysed and drawn once: arg `via` 0 gives it to the window as one buffer,
// 1 as the capture gives it, 200 buffers of 10 ms through the capture tap,
// which joins them (their copying in the streaming thread is not timed).
void BM_Burst2s(benchmark::State &state)
{
    const Config &c = configs[state.range(0)];
    Studio studio(c, 0, 0);
    QByteArray joined;
    for (int i = 0; i < 50; ++i) {
        const QAudioBuffer &b = studio.buffers[i];
        joined.append(b.constData<char>(), b.byteCount());
    }
    const QAudioFormat format = studio.buffers[0].format();
    const int pieceBytes = c.rate / 100 * 2;
    CaptureTap tap;
    QObject::connect(&tap, &CaptureTap::bufferReady, studio.window.get(), &MainWindow::analyseBuffer);
    qint64 startUs = 0;
    const qint64 before = studio.window->analysedBlocks();
    for (auto _ : state) {
        if (state.range(1) == 0) {
            studio.window->analyseBuffer(QAudioBuffer(joined, format));
        } else {
            state.PauseTiming();
            for (int at = 0; at < joined.size(); at += pieceBytes) {
                tap.pushForTesting(QAudioBuffer(joined.mid(at, pieceBytes), format, startUs));
                startUs += 10000;
            }
            state.ResumeTiming();
            QCoreApplication::sendPostedEvents(&tap);
        }
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const qint64 blocks = studio.window->analysedBlocks() - before;
    state.counters["blocks_per_burst"] = double(blocks) / double(state.iterations());
    if (blocks != 50 * qint64(state.iterations()) || studio.window->droppedBlocks() > 0)
        state.SkipWithError("a block of the burst was not analysed");
}
BENCHMARK(BM_Burst2s)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"config", "via"})->Unit(benchmark::kMillisecond);

// The whole picture recoloured and replotted for a new compression factor,
// no audio flowing: the spectrogram's drawing alone, at its most costly.
void BM_SpectrogramCompressionChange(benchmark::State &state)
{
    Studio studio(configs[state.range(0)], 0, int(state.range(1)));
    QSlider *slider = studio.window->findChild<FolderWidget *>()->controlWidget()->compressionFactor();
    int m = 0;
    for (auto _ : state) {
        m = m == 40 ? -40 : 40;
        slider->setValue(m);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SpectrogramCompressionChange)
    ->ArgsProduct({{0, 1}, {0, 3}})
    ->ArgNames({"config", "spectral"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Settings paths are fixed on first use: a store and a folder of its own.
    QTemporaryDir config;
    QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QDir::setCurrent(work.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    QDir::setCurrent(QDir::tempPath());
    return 0;
}
