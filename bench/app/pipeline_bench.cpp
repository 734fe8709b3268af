// The main window's per-block helpers on an offscreen 1280 x 800 chart:
// the spectrogram painter with and without the replot, one whole FFT block
// (frames, spectra, history, painter, replot), the literal rewrite of every
// cell for comparison, and the reader with the block queue per 40 ms.
#include "app/liveanalysis.h"
#include "app/sampleblockqueue.h"
#include "app/samplereader.h"
#include "app/spectrogrampainter.h"
#include "engine/chartseries.h"

#include <QApplication>
#include <QAudioBuffer>
#include <QtEndian>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using Matrix = QVector<QVector<double>>;

// One analysis setting: name labels the results, rate is in Hz, window and shift in seconds,
// fftSize in samples and span in seconds of history.
struct Config {
    const char *name;
    int rate;
    double window;
    double shift;
    int fftSize;
    int span;
};

// (0) first-run settings at 8 kHz: 249 x 257; (1) the heaviest: 1999 x 2401.
const Config configs[] = {
    {"defaults", 8000, 0.04, 0.02, 512, 5},
    {"heaviest", 48000, 0.1, 0.005, 4800, 10},
};

// The window's chain for a configuration, the FFT view shown.
LiveAnalysis chainFor(const Config &c)
{
    // Only these four fields are set; every other field keeps ProcessingSettings' own default.
    ProcessingSettings s;
    s.windowTime = c.window;
    s.shiftTime = c.shift;
    s.fftSize = c.fftSize;
    s.bufferTime = c.span;
    return LiveAnalysis(s, c.rate);
}

struct Chart {
    QCustomPlot plot;
    SpectrogramMap *map = nullptr;

    // A color map of columns by rows cells over 0..span seconds and 0..nyquist Hz, with the axes
    // matched to it. It is replotted once here so the timed replots start from a drawn chart. The
    // plot owns the map, so map needs no delete.
    Chart(int span, int nyquist, int columns, int rows)
    {
        plot.resize(1280, 800);
        plot.show();
        map = new SpectrogramMap(plot.xAxis, plot.yAxis);
        map->data()->setSize(columns, rows);
        map->data()->setRange(QCPRange(0, span), QCPRange(0, nyquist));
        map->setGradient(spectrogramGradient(QCPColorGradient::gpSpectrum));
        plot.xAxis->setRange(0, span);
        plot.yAxis->setRange(0, nyquist);
        plot.replot(QCustomPlot::rpImmediateRefresh);
    }
};

// A dB-like row: a falling slope with harmonics and noise. With `steady`,
// every row holds the same extremes, so the history's range never changes.
void fillRow(QVector<double> &row, std::mt19937 &gen, bool steady)
{
    std::normal_distribution<double> noise(0, 4);
    const int n = row.size();
    for (int b = 0; b < n; ++b)
        row[b] = -20 - 50.0 * b / n + 15 * std::cos(b * 0.3) + noise(gen);
    // Pinning the first two bins at -120 and 10 gives every row the same minimum and maximum; the
    // row must hold at least two bins.
    if (steady) {
        row[0] = -120;
        row[1] = 10;
    }
}

// Times one step of the rolling spectrogram: a block's rows are pushed into the history, then
// showHistory is given their count, optionally followed by a replot. Before the loop the history
// is shown once with -1 instead of a count.
void runPainter(benchmark::State &state, bool replot, bool steady, bool interpolate = true)
{
    const Config &c = configs[state.range(0)];
    const LiveAnalysis chain = chainFor(c);
    AnalysisStore store = chain.store();
    Chart chart(store.span, store.nyquist, store.framesInSpan, store.bins);
    chart.map->setInterpolate(interpolate);
    std::mt19937 gen(1);
    for (QVector<double> &row : store.spectrogram)
        fillRow(row, gen, steady);
    chart.map->showHistory(store.spectrogram, -1, SpectrogramPainter::LowestFirst, 50);
    chart.plot.replot(QCustomPlot::rpImmediateRefresh);

    // Blocks made ahead, so the loop times the drawing only.
    QVector<Matrix> blocks(64, Matrix(chain.frameCount(), QVector<double>(store.bins)));
    for (Matrix &b : blocks)
        for (QVector<double> &row : b)
            fillRow(row, gen, steady);
    int k = 0;
    for (auto _ : state) {
        const Matrix &rows = blocks[k++ % blocks.size()];
        pushRows(store.spectrogram, rows);
        chart.map->showHistory(store.spectrogram, rows.size(), SpectrogramPainter::LowestFirst, 50);
        if (replot)
            chart.plot.replot(QCustomPlot::rpImmediateRefresh);
    }
    state.SetLabel(std::string(c.name) + " " + std::to_string(chart.map->painter().columns()) + "x"
                   + std::to_string(chart.map->painter().rows()) + " grid");
}

// The four cases: drawing alone, drawing with replot, with replot while the value range moves
// (steady off), and with replot without interpolation.
void BM_Painter(benchmark::State &state) { runPainter(state, false, true); }
void BM_PainterReplot(benchmark::State &state) { runPainter(state, true, true); }
void BM_PainterReplotRangeMoves(benchmark::State &state) { runPainter(state, true, false); }
void BM_PainterReplotNoInterpolation(benchmark::State &state) { runPainter(state, true, true, false); }

// The replot alone, nothing changed: the floor under every figure above.
void BM_ReplotOnly(benchmark::State &state)
{
    const Config &c = configs[state.range(0)];
    const LiveAnalysis chain = chainFor(c);
    AnalysisStore store = chain.store();
    Chart chart(store.span, store.nyquist, store.framesInSpan, store.bins);
    // The second argument switches interpolation: 1 on, 0 off.
    chart.map->setInterpolate(state.range(1) != 0);
    chart.map->showHistory(store.spectrogram, -1, SpectrogramPainter::LowestFirst, 50);
    for (auto _ : state)
        chart.plot.replot(QCustomPlot::rpImmediateRefresh);
    state.SetLabel(std::string(c.name) + (state.range(1) ? " interpolated" : " not interpolated"));
}

// One 40 ms block through the FFT view into the spectrogram, drawn and replotted.
void BM_FftBlockDrawn(benchmark::State &state)
{
    const Config &c = configs[state.range(0)];
    LiveAnalysis chain = chainFor(c);
    const AnalysisStore &store = chain.store();
    Chart chart(store.span, store.nyquist, store.framesInSpan, store.bins);
    const LiveAnalysis::Views fftOnly{false, false, true};

    std::mt19937 gen(2);
    std::normal_distribution<double> noise(0, 0.01);
    const int block = chain.blockSize();
    // Sixteen blocks of a 150 Hz tone with 20 harmonics of amplitude 0.3/h plus noise. t runs on
    // across the blocks, so consecutive blocks join in phase except at the wrap from the 16th back
    // to the first.
    QVector<QVector<double>> blocks(16, QVector<double>(block));
    for (int b = 0; b < blocks.size(); ++b)
        for (int i = 0; i < block; ++i) {
            const double t = double(b * block + i) / c.rate;
            double v = noise(gen);
            for (int h = 1; h <= 20; ++h)
                v += 0.3 / h * std::sin(2 * M_PI * 150 * h * t);
            blocks[b][i] = v;
        }
    // Roll a whole span in first, as in a running session.
    for (int i = 0; i * chain.frameCount() < store.framesInSpan; ++i) {
        chain.append(blocks[i % blocks.size()]);
        chain.analyseBlock(fftOnly);
    }
    chart.map->showHistory(chain.spectralHistory(), -1, SpectrogramPainter::LowestFirst, 50);
    int k = 0;
    for (auto _ : state) {
        chain.append(blocks[k++ % blocks.size()]);
        chain.analyseBlock(fftOnly);
        chart.map->showHistory(chain.spectralHistory(), chain.frameCount(), SpectrogramPainter::LowestFirst, 50);
        chart.plot.replot(QCustomPlot::rpImmediateRefresh);
    }
    state.SetLabel(c.name);
}

// Every cell rewritten through setCell, then the replot.
void BM_LiteralRewrite(benchmark::State &state)
{
    const Config &c = configs[state.range(0)];
    const LiveAnalysis chain = chainFor(c);
    AnalysisStore store = chain.store();
    QCustomPlot plot;
    plot.resize(1280, 800);
    plot.show();
    auto *map = new QCPColorMap(plot.xAxis, plot.yAxis);
    map->data()->setSize(store.framesInSpan, store.bins);
    map->data()->setRange(QCPRange(0, store.span), QCPRange(0, store.nyquist));
    map->setDataRange(QCPRange(0, 1));
    std::mt19937 gen(3);
    for (QVector<double> &row : store.spectrogram)
        fillRow(row, gen, true);
    // Maps -120..10 onto 0..1 on a log curve: -120 gives log 1 / log 51 = 0, 10 gives 1, and -55
    // gives log 26 / log 51, about 0.83.
    const double l = std::log(51.0);
    for (auto _ : state) {
        for (int r = 0; r < store.framesInSpan; ++r)
            for (int b = 0; b < store.bins; ++b)
                map->data()->setCell(r, b, std::log(1 + 50 * (store.spectrogram[r][b] + 120) / 130) / l);
        plot.replot(QCustomPlot::rpImmediateRefresh);
    }
    state.SetLabel(c.name);
}

// Mono signed 16-bit little-endian buffer of a 200 Hz tone at amplitude 10000. offset carries the
// sample count on, so buffer i starts where buffer i-1 ended.
QAudioBuffer toneBuffer(int rate, int frames, int offset)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(1);
    f.setCodec("audio/pcm");
    f.setSampleType(QAudioFormat::SignedInt);
    f.setSampleSize(16);
    f.setByteOrder(QAudioFormat::LittleEndian);
    QByteArray data(frames * 2, 0);
    for (int i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(qint16(10000 * std::sin(2 * M_PI * 200 * (offset + i) / rate)),
                                data.data() + 2 * i);
    return QAudioBuffer(data, f);
}

// 40 ms of audio arriving as `range(1)` buffers, read, queued and cut.
void BM_ReaderAndQueue(benchmark::State &state)
{
    const int rate = int(state.range(0));
    const int buffers = int(state.range(1));
    SampleBlockQueue queue(rate);
    // Integer division: when blockSize is not a multiple of buffers, each pass feeds a few samples
    // short of a whole block, and the remainder carries over in the queue.
    const int frames = queue.blockSize() / buffers;
    QVector<QAudioBuffer> input;
    for (int i = 0; i < buffers; ++i)
        input.append(toneBuffer(rate, frames, i * frames));
    QVector<double> block;
    int blocks = 0;
    for (auto _ : state) {
        for (const QAudioBuffer &b : input) {
            queue.append(b);
            // Every whole block the queue holds after each append is taken, so none is left
            // waiting for the next pass.
            while (queue.takeBlock(block))
                ++blocks;
        }
        benchmark::DoNotOptimize(block.data());
    }
    // kAvgIterations divides the total by the iteration count, reporting blocks cut per 40 ms
    // pass.
    state.counters["blocks"] = benchmark::Counter(blocks, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_Painter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PainterReplot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PainterReplotRangeMoves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PainterReplotNoInterpolation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Arguments are the config index and interpolation (1 on, 0 off).
BENCHMARK(BM_ReplotOnly)->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FftBlockDrawn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralRewrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReaderAndQueue)->Args({8000, 1})->Args({8000, 4})->Args({48000, 1})->Args({48000, 4})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // A platform the caller chose is kept; otherwise offscreen, so the charts draw without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
