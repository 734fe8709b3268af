// The waveform view as the main window uses it: loading a 10-minute 48 kHz
// file through the browser, the envelope alone, and one cursor move.
#include "app/folderwidget.h"
#include "app/waveformenvelope.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <qcustomplot.h>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

QString makeFile(const QString &folder, int rate, int seconds)
{
    const QString path = folder + "/long.wav";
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
            qToLittleEndian<qint16>(qint16((i * 37 + s * 101) % 60000 - 30000), second.data() + 2 * i);
        f.write(second);
    }
    return path;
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
// chart data and replot.
void BM_LoadTenMinutesIntoWaveform(benchmark::State &state)
{
    QWidget host;
    FolderWidget browser(&host);
    browser.setErrorBox([](QWidget *, const QString &, const QString &) {});
    QCustomPlot plot;
    plot.resize(1200, 40);
    browser.setWavChart(&plot);
    for (auto _ : state) {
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
