// The waveform view as the main window uses it: loading a 10-minute 48 kHz
// file through the browser, the envelope alone, and one cursor move; and
// Stop pressed in the window while that file plays (needs a sound server).
#include "app/folderwidget.h"
#include "app/mainwindow.h"
#include "app/waveformenvelope.h"
#include "audio/wavreader.h"
#include "bench/support/longwav.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QAudioDeviceInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>

#include <qcustomplot.h>

#include <benchmark/benchmark.h>


namespace {

QString makeFile(const QString &folder, int rate, int seconds)
{
    return writeLongWav(folder + "/long.wav", rate, seconds, 30000, 101);
}

QTemporaryDir *g_dir = nullptr;
QString g_tenMinutes;

void BM_EnvelopeFromFile(benchmark::State &state)
{
    for (auto _ : state) {
        WaveformEnvelope e;
        if (!envelopeFromFile(g_tenMinutes, 1200, &e)) {
            state.SkipWithError("cannot read the file");
            return;
        }
        benchmark::DoNotOptimize(e.keys().size());
    }
}
BENCHMARK(BM_EnvelopeFromFile)->Unit(benchmark::kMillisecond);

// Double click to drawn waveform: header check, player load, envelope,
// chart data and replot. The file's time moves on before each load, so every
// load reads it (the picture of an unchanged file is kept).
void BM_LoadTenMinutesIntoWaveform(benchmark::State &state)
{
    QWidget host;
    FolderWidget browser(&host);
    browser.setErrorBox([](QWidget *, const QString &, const QString &) {});
    QCustomPlot plot;
    plot.resize(1200, 40);
    browser.setWavChart(&plot);
    QFile file(g_tenMinutes);
    if (!file.open(QIODevice::ReadWrite)) {
        state.SkipWithError("cannot open the file");
        return;
    }
    QDateTime stamp = QDateTime::currentDateTime();
    for (auto _ : state) {
        state.PauseTiming();
        stamp = stamp.addSecs(1);
        file.setFileTime(stamp, QFileDevice::FileModificationTime);
        state.ResumeTiming();
        if (browser.loadFile(g_tenMinutes) != 1) {
            state.SkipWithError("load failed");
            return;
        }
    }
    state.counters["points"] = plot.graph(1)->dataCount();
}
BENCHMARK(BM_LoadTenMinutesIntoWaveform)->Unit(benchmark::kMillisecond);

void BM_CursorMove(benchmark::State &state)
{
    QWidget host;
    FolderWidget browser(&host);
    QCustomPlot plot;
    plot.resize(1200, 40);
    browser.setWavChart(&plot);
    if (browser.loadFile(g_tenMinutes) != 1) {
        state.SkipWithError("load failed");
        return;
    }
    plot.replot();
    qint64 us = 0;
    for (auto _ : state) {
        us = (us + 40000) % 600000000;
        browser.positionChanged(us);
    }
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);

// Runs the event loop until `done` holds or `ms` have passed.
bool spinUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && !clock.hasExpired(ms)) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// The event loop is free again once a zero timer posted now fires, twice
// over: the first round runs what the click posted (deferred deletes, queued
// state changes, replots), the second what that posted in turn.
void untilTheLoopIsFree()
{
    for (int round = 0; round < 2; ++round) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Stop pressed while a 10-minute 48 kHz file plays in the window: from the
// click to the event loop being free again (click_ms is the slot alone).
void BM_StopInWindow(benchmark::State &state)
{
    if (QAudioDeviceInfo::defaultOutputDevice().isNull()) {
        state.SkipWithError("no sound server");
        return;
    }
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    auto *browser = window.findChild<FolderWidget *>(QStringLiteral("folderWidget"));
    auto *play = window.findChild<QAction *>(QStringLiteral("actionPlay"));
    if (!browser || !play || browser->loadFile(g_tenMinutes) != 1) {
        state.SkipWithError("cannot load into the window");
        return;
    }
    untilTheLoopIsFree();
    double clickMs = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qint64 heard = 0;
        const auto c = QObject::connect(browser->wavReader(), &WavReader::processedUSecs,
                                        [&](qint64 us) { heard = us; });
        play->trigger();
        if (!spinUntil([&] { return heard >= 300000; }, 10000)) {
            state.SkipWithError("nothing played");
            return;
        }
        QObject::disconnect(c);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        play->trigger();
        const auto clicked = std::chrono::steady_clock::now();
        untilTheLoopIsFree();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        clickMs += std::chrono::duration<double, std::milli>(clicked - start).count();
        ++n;
    }
    state.counters["click_ms"] = clickMs / qMax(1, n);
}
BENCHMARK(BM_StopInWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // Its own settings and folder: the browser reads and may write its store.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    g_tenMinutes = makeFile(dir.path(), 48000, 600);
    QDir::setCurrent(dir.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
