// The live analysis of the main window, fed buffers straight through its
// per-buffer path (no audio server): blocks, rates, methods, hostile
// settings, what the charts are given and what the status bar says.
#include "app/controlwidget.h"
#include "app/curvesmoothing.h"
#include "app/folderwidget.h"
#include "app/liveanalysis.h"
#include "app/mainwindow.h"
#include "app/spectrogrampainter.h"
#include "audio/recorder.h"
#include "live_support.h"
#include "settings/chartsettingsdialog.h"
#include "settings/processsettingsdialog.h"
#include "tests/support/window_fixture.h"
#include "window_support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QStatusBar>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <memory>

using namespace livetest;
using namespace windowtest;

namespace {

using Matrix = QVector<QVector<double>>;

class LiveTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        clearStore();
        rawStore().setValue(SettingsKeys::RecorderSampleRate, 8000);
        rawStore().sync();
    }

    void build()
    {
        window = std::make_unique<MainWindow>();
        window->resize(1280, 800);
    }
    QCustomPlot *chart(const char *name) { return part<QCustomPlot>(name); }

    QString statusText()
    {
        QStringList texts;
        for (QLabel *l : window->statusBar()->findChildren<QLabel *>())
            if (!l->isHidden())
                texts << l->text();
        return texts.join(" | ");
    }

    // Every value any of the three charts was handed is finite, but for
    // the pitch chart's gaps.
    void expectChartsFinite()
    {
        EXPECT_TRUE(allFinite(graphValues(chart("chartEnergy"))));
        EXPECT_TRUE(pitchesOrGaps(graphValues(chart("chartPitch"))));
        for (const char *name : {"chartEnergy", "chartPitch", "chartSpectrogram"}) {
            const QCPRange r = chart(name)->yAxis->range();
            EXPECT_TRUE(std::isfinite(r.lower) && std::isfinite(r.upper)) << name;
        }
        const SpectrogramPainter &p = window->spectrogramMap()->painter();
        for (int c = 0; c < p.columns(); ++c)
            for (int r = 0; r < p.rows(); ++r) {
                const double v = p.cellValue(c, r);
                ASSERT_TRUE(std::isfinite(v) && v >= 0 && v <= 1) << c << "," << r << " " << v;
            }
    }
};

// The first-run chain at 8 kHz, run over the signal in contiguous 320-sample
// blocks with nothing between them: no queue, no window.
struct Reference {
    QVector<double> energy, pitch;
    Matrix spectrogram;
};

Reference referenceAnalysis(const QVector<qint16> &s)
{
    LiveAnalysis chain(ProcessingSettings(), 8000);
    QVector<double> x(s.size());
    for (int i = 0; i < s.size(); ++i)
        x[i] = s[i] / 32767.0;
    chain.analyseSamples(x);
    const AnalysisStore &st = chain.store();
    return {st.energy.y, st.pitch.y, st.spectrogram};
}

// Buffers of any length give the blocks one contiguous feed gives: no
// sample skipped, none analysed twice, no block of stale samples.
TEST_F(LiveTest, BuffersOfEveryLengthGiveTheBlocksOfAContiguousFeed)
{
    const QVector<qint16> s = toSamples(voice(8000, 3.0, 150));
    const Reference expected = referenceAnalysis(s);
    ASSERT_GT(median(last(expected.pitch, 100)), 0) << "the reference finds no pitch";

    struct Case { const char *what; int samples; } cases[] = {
        {"10 ms", 80}, {"20 ms", 160}, {"40 ms", 320}, {"1 s", 8000}, {"odd 333", 333}, {"single samples", 1},
        {"a 2 s burst", 16000}, {"all 3 s at once", 24000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        build();
        feed(*window, s, c.samples, 8000);
        EXPECT_EQ(window->analysedBlocks(), 75);
        EXPECT_EQ(window->droppedBlocks(), 0);
        const AnalysisStore &st = window->analysisStore();
        EXPECT_EQ(st.energy.y, expected.energy);
        EXPECT_EQ(st.pitch.y, expected.pitch);
        // 150 frames heard; the rows before them hold no value yet.
        ASSERT_EQ(st.spectrogram.size(), 249);
        EXPECT_TRUE(st.spectrogram.mid(99) == expected.spectrogram.mid(99));
        EXPECT_TRUE(std::isnan(st.spectrogram[98][0]));
        EXPECT_TRUE(statusText().contains(" ms of 40 ms")) << statusText().toStdString();
        EXPECT_LE(window->statusBar()->findChild<QProgressBar *>()->value(), 40);
        window.reset();
    }
}

// A tone at a known level: its pitch and its energy, written out. The
// energy of a frame is its mean square after the DC filter and the Hamming
// window, the scale the level dial compares with: a sine of amplitude 0.5
// has 0.125 (-9.03 dB), the window's mean square is 0.397 (-4.01 dB), and
// the DC filter passes 200 Hz whole. No pre-emphasis: at any rate -13.04 dB.
TEST_F(LiveTest, AToneShowsItsPitchAndLevelAtEveryRate)
{
    struct Case { int rate; double energyDb; } cases[] = {{8000, -13.04}, {16000, -13.04}, {44100, -13.04}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        SetUp();
        rawStore().setValue(SettingsKeys::RecorderSampleRate, c.rate);
        rawStore().sync();
        build();
        ASSERT_EQ(window->analysisRate(), c.rate);
        feed(*window, toSamples(sine(c.rate, 2.0, 200, 0.5)), c.rate / 100, c.rate);
        EXPECT_EQ(window->analysedBlocks(), 50);
        // Between lags: the parabola through the peak and its neighbours
        // places the period within a small part of one lag step (25 Hz at
        // 8 kHz); the window's taper leans the peak a little short.
        const double step = 1.0;
        // The newest points too: the smoothing leaves the heard pitch there.
        const QVector<double> pitch = last(graphValues(chart("chartPitch")), 40);
        ASSERT_EQ(pitch.size(), 40);
        for (double p : pitch)
            EXPECT_NEAR(p, 200, step);
        const QVector<double> energy = last(graphValues(chart("chartEnergy")), 40);
        for (double e : energy)
            EXPECT_NEAR(e, c.energyDb, 0.1);
        EXPECT_EQ(chart("chartEnergy")->yAxis->label(), "Energy (dB)");
        window.reset();
    }
}

// The curves show analysed frames only, never the series' initial fill, and
// a silent frame's -inf dB as the lowest level shown (or -100 dB when
// nothing but silence has been heard); unvoiced frames are gaps in the
// pitch curve. The energy axis has room about the levels shown: a tenth of
// their span, at least 1 dB.
TEST_F(LiveTest, CurvesShowHeardFramesWithSilenceAtTheBottom)
{
    build();
    feed(*window, toSamples(QVector<double>(3200, 0.0)), 80, 8000);
    QVector<double> energy = graphValues(chart("chartEnergy"));
    EXPECT_EQ(energy, QVector<double>(20, -100.0));
    const QVector<double> pitch = graphValues(chart("chartPitch"));
    ASSERT_EQ(pitch.size(), 20);
    for (double p : pitch)
        EXPECT_TRUE(std::isnan(p)) << p;
    EXPECT_EQ(chart("chartEnergy")->yAxis->range(), QCPRange(-101, -99));

    feed(*window, toSamples(sine(8000, 0.6, 200, 0.5)), 80, 8000);
    energy = graphValues(chart("chartEnergy"));
    ASSERT_EQ(energy.size(), 50);
    const double lowest = *std::min_element(energy.begin() + 20, energy.end());
    EXPECT_GT(lowest, -100);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(energy[i], lowest) << i;
    const double highest = *std::max_element(energy.begin(), energy.end());
    EXPECT_NEAR(highest, -13.04, 0.1);
    const double room = std::max(1.0, (highest - lowest) / 10);
    EXPECT_DOUBLE_EQ(chart("chartEnergy")->yAxis->range().lower, lowest - room);
    EXPECT_DOUBLE_EQ(chart("chartEnergy")->yAxis->range().upper, highest + room);
    // The keys are the newest positions of the span: the last at its end.
    EXPECT_NEAR((chart("chartEnergy")->graph(0)->data()->constEnd() - 1)->key, 5.0, 0.05);
}

// A buffer at a rate other than the chain's rebuilds the chain at its rate.
TEST_F(LiveTest, ABufferAtAnotherRateRebuildsAtItsRate)
{
    build();
    ASSERT_EQ(window->analysisRate(), 8000);
    feed(*window, toSamples(sine(8000, 0.5, 200, 0.5)), 80, 8000);
    ASSERT_EQ(window->analysedBlocks(), 12);
    feed(*window, toSamples(sine(16000, 1.0, 200, 0.5)), 160, 16000);
    EXPECT_EQ(window->analysisRate(), 16000);
    EXPECT_EQ(window->inputBlockSize(), 640);
    EXPECT_EQ(window->analysisStore().nyquist, 8000);
    EXPECT_EQ(chart("chartSpectrogram")->yAxis->range().upper, 8000);
    EXPECT_EQ(window->analysedBlocks(), 25) << "the rebuild starts the count again";
    EXPECT_NEAR(median(last(graphValues(chart("chartPitch")), 20)), 200, 2.6);
}

// Audio the source skipped stays on the charts as a gap of its length, and
// so does audio the window itself skips when a source is further ahead than
// it can follow (more than a chart span in one buffer): both are counted
// beside the block time. What comes after a gap lies where it was heard. A
// new source starts the note afresh.
TEST_F(LiveTest, SkippedAudioIsAGapOnTheChartsAndCountedBesideTheBlockTime)
{
    build();
    window->show();
    const int frames = window->analysis().frameCount();
    const QVector<qint16> s = toSamples(voice(8000, 8.0, 150));
    feed(*window, s.mid(0, 8000), 80, 8000);
    emit window->recorder()->audioMissed(1000000);
    feed(*window, s.mid(16000, 8000), 80, 8000);
    EXPECT_TRUE(statusText().contains("1000 ms of audio missed")) << statusText().toStdString();
    EXPECT_EQ(window->droppedBlocks(), 0);
    EXPECT_EQ(window->analysis().newestBlockStart(), 3 * 8000 - 320) << "the stream's count";
    // Drawn: one second, one second of nothing, one second.
    const int second = 25 * frames;
    const QVector<double> energy = last(graphValues(chart("chartEnergy")), 3 * second);
    ASSERT_EQ(energy.size(), 3 * second);
    for (int i = 0; i < 3 * second; ++i)
        EXPECT_EQ(std::isnan(energy[i]), i >= second && i < 2 * second) << i;
    const QVector<double> pitch = last(graphValues(chart("chartPitch")), 3 * second);
    EXPECT_GT(median(pitch.mid(2 * second)), 0) << "the voice after the gap";

    // Eight seconds at once, more than the 5 s span: the oldest 3 s go.
    window->analyseBuffer(bufferOf(s, 0, s.size(), 8000));
    EXPECT_EQ(window->droppedBlocks(), 75);
    EXPECT_EQ(window->analysedBlocks(), 50 + 125);
    EXPECT_EQ(window->analysis().newestBlockStart(), 11 * 8000 - 320);
    EXPECT_TRUE(statusText().contains("ms of 40 ms")) << statusText().toStdString();
    EXPECT_TRUE(statusText().contains("75 blocks dropped")) << statusText().toStdString();

    emit part<FolderWidget>("folderWidget")->restartPlot();
    EXPECT_FALSE(statusText().contains("dropped")) << statusText().toStdString();
    EXPECT_FALSE(statusText().contains("missed")) << statusText().toStdString();
}

// Buffers the program cannot scale are not analysed; other formats are
// read by their own layout.
TEST_F(LiveTest, BuffersAreReadByTheirFormatAndUnknownOnesSkipped)
{
    build();
    QAudioFormat raw = pcm16(8000);
    raw.setCodec("audio/x-raw");
    window->analyseBuffer(QAudioBuffer(QByteArray(3200, '\x40'), raw));
    EXPECT_EQ(window->analysedBlocks(), 0);

    // The same tone as 32-bit float samples.
    const QVector<double> x = sine(8000, 1.0, 200, 0.5);
    QAudioFormat f32 = pcm16(8000);
    f32.setSampleType(QAudioFormat::Float);
    f32.setSampleSize(32);
    for (int from = 0; from < x.size(); from += 80) {
        QByteArray bytes(80 * 4, '\0');
        for (int i = 0; i < 80; ++i)
            qToLittleEndian<float>(float(x[from + i]), bytes.data() + 4 * i);
        window->analyseBuffer(QAudioBuffer(bytes, f32));
    }
    EXPECT_EQ(window->analysedBlocks(), 25);
    EXPECT_NEAR(median(last(graphValues(chart("chartPitch")), 10)), 200, 5.3);
}

// The filter bank is drawn lowest filter at the bottom, like the FFT's
// 0 Hz: a low tone lights a low row, a high tone a high one. 30 mel filters
// up to 4 kHz (2146 mel): 300 Hz (402 mel) sits near 0.19 of the height,
// 3000 Hz (1977 mel) near 0.92; on the FFT view 1000 Hz sits at 0.25.
TEST_F(LiveTest, EveryViewShowsAToneAtItsHeight)
{
    struct Case { int method; double frequency, lowest, highest; } cases[] = {
        {3, 300, 0.12, 0.27}, {3, 3000, 0.85, 1.0}, {0, 1000, 0.22, 0.28}, {1, 1000, 0.18, 0.32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + " at " + std::to_string(c.frequency));
        SetUp();
        rawStore().setValue(SettingsKeys::ProcessingFftMethod, c.method);
        rawStore().sync();
        build();
        window->show();
        feed(*window, toSamples(sine(8000, 1.0, c.frequency, 0.5)), 80, 8000);
        const SpectrogramPainter &p = window->spectrogramMap()->painter();
        ASSERT_GT(p.rows(), 0);
        if (c.method == 3) {
            EXPECT_EQ(p.rows(), 30);
        }
        const int newest = p.columns() - 1;
        int brightest = 0;
        for (int r = 1; r < p.rows(); ++r)
            if (p.cellValue(newest, r) > p.cellValue(newest, brightest))
                brightest = r;
        const double height = (brightest + 0.5) / p.rows();
        EXPECT_GE(height, c.lowest);
        EXPECT_LE(height, c.highest);
        window.reset();
    }
}

// Every method the dialog offers, chosen with Save while audio flows, with
// silence in the feed: nothing non-finite reaches a chart, the methods are
// those chosen and the energy axis says what it shows.
TEST_F(LiveTest, EveryMethodChosenWithSaveGivesFiniteCharts)
{
    build();
    window->show();
    QVector<double> x = voice(8000, 0.6, 180);
    for (int i = 0; i < 1600; ++i)
        x[i] = 0; // 0.2 s of digital silence: -inf dB, -inf spectra
    const QVector<qint16> s = toSamples(x);
    for (int spectral = 0; spectral < 4; ++spectral)
        for (int pitch = 0; pitch < 3; ++pitch)
            for (int shortTime = 0; shortTime < 2; ++shortTime) {
                SCOPED_TRACE(std::to_string(spectral) + "/" + std::to_string(pitch) + "/"
                             + std::to_string(shortTime));
                ASSERT_TRUE(runProcessingDialog(*window, shortTime, pitch, spectral));
                EXPECT_EQ(window->spectralMethod(), spectral);
                EXPECT_EQ(window->pitchMethod(), pitch);
                EXPECT_EQ(window->shortTimeMethod(), shortTime);
                feed(*window, s, 80, 8000);
                EXPECT_EQ(window->analysedBlocks(), 15);
                expectChartsFinite();
                EXPECT_EQ(chart("chartEnergy")->yAxis->label(),
                          shortTime ? "Normalized AZCR" : "Energy (dB)");
            }
}

// Restore then Close changes the dialog's getters without a rebuild; the
// analysis goes on with the methods it was built with.
TEST_F(LiveTest, TheMethodsAreThoseOfTheLastRebuild)
{
    rawStore().setValue(SettingsKeys::ProcessingFftMethod, 3);
    rawStore().setValue(SettingsKeys::ProcessingShortTimeMethod, 1);
    rawStore().sync();
    build();
    window->show();
    ASSERT_TRUE(runProcessingDialog(*window, 1, 0, 3, true));
    EXPECT_EQ(window->spectralMethod(), 3);
    EXPECT_EQ(window->shortTimeMethod(), 1);
    feed(*window, toSamples(sine(8000, 0.5, 1000, 0.5)), 80, 8000);
    const AnalysisStore &st = window->analysisStore();
    EXPECT_NE(st.filterBankHistory.last(), QVector<double>(30, 0)) << "the filter bank did not run";
    EXPECT_TRUE(std::isnan(st.spectrogram.last().first())) << "the FFT view ran instead";
    EXPECT_EQ(window->spectrogramMap()->painter().rows(), 30);
    // Zero-crossing rates of a 1 kHz tone at 8 kHz: 0.25, not dB.
    EXPECT_NEAR(median(last(graphValues(chart("chartEnergy")), 10)), 0.25, 0.01);
    EXPECT_EQ(chart("chartEnergy")->yAxis->label(), "Normalized AZCR");
    // A slider move with no audio flowing redraws with the same method.
    part<FolderWidget>("folderWidget")->controlWidget()->compressionFactor()->setValue(60);
    EXPECT_EQ(window->spectrogramMap()->painter().rows(), 30);
}

// Rebuilds replace the colour map and its scale: one of each stays on the
// chart, sized by the store until the first draw, whatever the number of
// rebuilds.
TEST_F(LiveTest, RebuildsLeaveOneColourMapAndOneScale)
{
    build();
    auto *folder = part<FolderWidget>("folderWidget");
    const QString file = QDir::current().filePath("rebuild.wav");
    ASSERT_TRUE(writeToneWav(file, 8000, 0.3));
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(folder->loadFile(file), 1);
    QCustomPlot *spectrogram = chart("chartSpectrogram");
    EXPECT_EQ(spectrogram->plottableCount(), 1);
    EXPECT_EQ(spectrogram->findChildren<QCPColorScale *>().size(), 1);
    auto *map = qobject_cast<QCPColorMap *>(spectrogram->plottable(0));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map, window->spectrogramMap());
    EXPECT_EQ(map->data()->keySize(), 249);
    EXPECT_EQ(map->data()->valueSize(), 257);
    EXPECT_EQ(map->data()->keyRange(), QCPRange(0, 5));
    EXPECT_EQ(map->data()->valueRange(), QCPRange(0, 4000));
    EXPECT_EQ(map->dataRange(), QCPRange(0, 1));
    EXPECT_EQ(map->gradient().nanHandling(), QCPColorGradient::nhLowestColor);
}

// Values of the hostile-settings table for every processing and chart key:
// the window starts, loads a file and analyses it, and the charts stay finite.
TEST_F(LiveTest, HostileStoredSettingsStartAndAnalyseAFile)
{
    const char *keys[] = {
        SettingsKeys::ProcessingWindow,          SettingsKeys::ProcessingWindowTime,
        SettingsKeys::ProcessingWindowShiftTime, SettingsKeys::ProcessingBufferTime,
        SettingsKeys::ProcessingShortTimeMethod, SettingsKeys::ProcessingPitchMethod,
        SettingsKeys::ProcessingPitchMin,        SettingsKeys::ProcessingPitchMax,
        SettingsKeys::ProcessingFftMethod,       SettingsKeys::ProcessingFftSamples,
        SettingsKeys::ProcessingOrderLpc,        SettingsKeys::ProcessingOrderCepstrum,
        SettingsKeys::ProcessingOrderFilterBanks, SettingsKeys::ProcessingTolerance,
        SettingsKeys::ProcessingLevel,           SettingsKeys::ChartSpectrogramColorMap,
        SettingsKeys::ChartMuLaw,                SettingsKeys::RecorderSampleRate,
    };
    const QVariant values[] = {
        QString(), QStringLiteral("text"), -5, 0, QStringLiteral("-1e300"), QStringLiteral("1e300"),
        QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("-inf"),
        QStringLiteral("99999999999999999999"), 2147483647, 1e300, -1e300, QStringLiteral("0x10"),
    };
    const QString file = QDir::current().filePath("hostile.wav");
    ASSERT_TRUE(writeToneWav(file, 11025, 1.0, 200));
    const QVector<qint16> s = toSamples(voice(11025, 1.0, 200));
    for (const QVariant &value : values) {
        SCOPED_TRACE(value.toString().toStdString());
        SetUp();
        for (const char *key : keys)
            rawStore().setValue(key, value);
        rawStore().sync();
        build();
        ASSERT_EQ(part<FolderWidget>("folderWidget")->loadFile(file), 1);
        ASSERT_EQ(window->analysisRate(), 11025);
        feed(*window, s, 220, 11025);
        EXPECT_EQ(window->analysedBlocks(), 25);
        expectChartsFinite();
        window.reset();
    }
}

// Settings the dialogs allow at their edges, on a file at a low rate: pitch
// limits above the rate and in the wrong order, a one-sample FFT under a
// long window. The chain stays usable and the charts finite.
TEST_F(LiveTest, EdgeSettingsAtALowRateKeepTheChainUsable)
{
    struct Case { const char *what; int rate, pitchMin, pitchMax, fft; double window, shift; } cases[] = {
        {"pitch limits above the rate", 4000, 5000, 5000, 512, 0.04, 0.02},
        {"limits in the wrong order", 4000, 400, 100, 512, 0.04, 0.02},
        {"FFT shorter than the window", 4000, 100, 500, 1, 0.1, 0.005},
        {"longest window, shortest shift", 48000, 80, 5000, 1, 0.1, 0.005},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        rawStore().setValue(SettingsKeys::ProcessingPitchMin, c.pitchMin);
        rawStore().setValue(SettingsKeys::ProcessingPitchMax, c.pitchMax);
        rawStore().setValue(SettingsKeys::ProcessingFftSamples, c.fft);
        rawStore().setValue(SettingsKeys::ProcessingWindowTime, c.window);
        rawStore().setValue(SettingsKeys::ProcessingWindowShiftTime, c.shift);
        rawStore().sync();
        build();
        const QString file = QDir::current().filePath("edge.wav");
        ASSERT_TRUE(writeToneWav(file, c.rate, 0.5, 300));
        ASSERT_EQ(part<FolderWidget>("folderWidget")->loadFile(file), 1);
        feed(*window, toSamples(voice(c.rate, 0.5, 150)), c.rate / 100, c.rate);
        EXPECT_EQ(window->analysedBlocks(), 12);
        // One bin per FFT point up to half: the transform covers the frame.
        EXPECT_GE((window->analysisStore().bins - 1) * 2, int(c.rate * c.window) - 1);
        expectChartsFinite();
        window.reset();
    }
}

} // namespace

namespace {

// The window's dialog of type T, made once with it.
template <typename T>
T *windowDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(w))
            return d;
    return nullptr;
}

// The newest `heard` raw pitches of the store, as the chart reads them.
QVector<double> heardPitches(const MainWindow &w)
{
    return last(w.analysisStore().pitch.y, w.analysis().pitchHeard());
}

// The pitch axis for raw pitches lo .. hi: a tenth of the span on each
// side, at least 5 Hz, nothing below 0.
QCPRange expectedPitchRange(double lo, double hi)
{
    const double room = std::max(5.0, (hi - lo) / 10);
    return QCPRange(std::max(0.0, lo - room), hi + room);
}

void voicedExtremes(const QVector<double> &pitch, double &lo, double &hi)
{
    lo = 1e9;
    hi = -1e9;
    for (double p : pitch)
        if (p > 0) {
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
}

QVector<double> concat(std::initializer_list<QVector<double>> parts)
{
    QVector<double> all;
    for (const QVector<double> &p : parts)
        all += p;
    return all;
}

} // namespace

// Processing Settings > Restore then Close changes the dialog's buffer time
// without a rebuild; a Save in Chart Settings afterwards keeps the three x
// axes on the span of the chain that was built, which the series and the
// colour map cover.
TEST_F(LiveTest, AChartSaveAfterAProcessingRestoreKeepsTheBuiltSpan)
{
    rawStore().setValue(SettingsKeys::ProcessingBufferTime, 10);
    rawStore().sync();
    build();
    window->show();
    ASSERT_EQ(window->analysisStore().span, 10);
    ASSERT_TRUE(runProcessingDialog(*window, 0, 0, 0, true));
    ProcessSettingsDialog *processing = windowDialog<ProcessSettingsDialog>();
    ASSERT_NE(processing, nullptr);
    ASSERT_EQ(processing->bufferTime(), 5) << "Restore did not reach the dialog's getters";
    EXPECT_EQ(window->analysisStore().span, 10) << "Restore and Close rebuilt the chain";

    WhenActive<ChartSettingsDialog> answer(
        [](ChartSettingsDialog *d) { ::part<QAbstractButton>(*d, "saveButton")->click(); });
    part<QAction>("actionChartSettings")->trigger();
    ASSERT_TRUE(answer.seen());
    for (const char *name : {"chartEnergy", "chartPitch", "chartSpectrogram"})
        EXPECT_EQ(chart(name)->xAxis->range(), QCPRange(0, 10)) << name;
    EXPECT_EQ(window->spectrogramMap()->data()->keyRange(), QCPRange(0, 10));

    // The newest point sits at the right end of the axis.
    feed(*window, toSamples(voice(8000, 0.5, 150)), 80, 8000);
    EXPECT_NEAR((chart("chartEnergy")->graph(0)->data()->constEnd() - 1)->key, 10.0, 0.05);
}

// A refresh of a loaded file that has gone leaves file mode: the chain as
// built stays, at the file's rate, and the next rebuild (Processing Save)
// takes the recorder's rate. No rate of 0 or less reaches the chain, its
// dump, the report or the processing dialog.
TEST_F(LiveTest, ARefreshOfAFileThatWentLeavesFileMode)
{
    build();
    window->show();
    auto *folder = part<FolderWidget>("folderWidget");
    ProcessSettingsDialog *processing = windowDialog<ProcessSettingsDialog>();
    ASSERT_NE(processing, nullptr);
    auto info = [processing] { return processing->findChild<QLabel *>("labelInfo")->text(); };
    const QString file = QDir::current().filePath("gone.wav");
    ASSERT_TRUE(writeToneWav(file, 22050, 0.5));
    ASSERT_EQ(folder->loadFile(file), 1);
    ASSERT_TRUE(window->fileMode());
    feed(*window, toSamples(voice(22050, 0.5, 150)), 220, 22050);
    const qint64 analysed = window->analysedBlocks();
    ASSERT_GT(analysed, 0);

    ASSERT_TRUE(QFile::remove(file));
    testing::internal::CaptureStdout();
    folder->restartWavReader();
    EXPECT_FALSE(window->fileMode());
    EXPECT_FALSE(part<QAction>("actionPlay")->isEnabled());
    EXPECT_TRUE(statusText().contains("Error refreshing file gone")) << statusText().toStdString();
    // Nothing rebuilt: the chain and what it has shown stay.
    EXPECT_EQ(window->analysisRate(), 22050);
    EXPECT_EQ(window->analysedBlocks(), analysed);
    EXPECT_EQ(window->reportValues().sampleRate, 22050);
    EXPECT_FALSE(info().contains("-1")) << info().toStdString();

    WhenActive<ProcessSettingsDialog> answer(
        [](ProcessSettingsDialog *d) { ::part<QAbstractButton>(*d, "saveButton")->click(); });
    part<QAction>("actionProcessSettings")->trigger();
    ASSERT_TRUE(answer.seen());
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(window->analysisRate(), 8000);
    EXPECT_EQ(window->inputBlockSize(), 320);
    EXPECT_EQ(window->reportValues().sampleRate, 8000);
    EXPECT_NE(dump.find("Samplerate = 8000 Hz."), std::string::npos) << dump;
    EXPECT_EQ(dump.find("-1"), std::string::npos) << dump;
    EXPECT_TRUE(info().contains("= 8000 Hz")) << info().toStdString();
    EXPECT_FALSE(info().contains("-1")) << info().toStdString();

    // The recorder's audio is analysed at its rate.
    feed(*window, toSamples(sine(8000, 0.4, 200, 0.5)), 80, 8000);
    EXPECT_EQ(window->analysedBlocks(), 10);
    EXPECT_NEAR(median(last(graphValues(chart("chartPitch")), 10)), 200, 2.6);
}

// Unvoiced frames are gaps in the drawn pitch, never 0 Hz joined to the
// voiced ones; each voiced run is smoothed within itself; the axis spans
// the heard voiced pitches, padded, not down to 0.
TEST_F(LiveTest, PitchIsDrawnWithGapsAndSmoothedWithinVoicedRuns)
{
    build();
    const QVector<double> x = concat({QVector<double>(2400, 0.0), voice(8000, 0.5, 150),
                                      QVector<double>(2400, 0.0), voice(8000, 0.5, 220),
                                      QVector<double>(800, 0.0)});
    feed(*window, toSamples(x), 80, 8000);
    const QVector<double> raw = heardPitches(*window);
    const QVector<double> drawn = graphValues(chart("chartPitch"));
    ASSERT_EQ(drawn.size(), raw.size());
    ASSERT_EQ(raw.size(), 2 * window->analysedBlocks()) << "two frames a block";

    int runs = 0;
    for (int i = 0; i < raw.size(); ++i) {
        if (raw[i] > 0 && (i == 0 || raw[i - 1] <= 0))
            ++runs;
        if (raw[i] <= 0) {
            EXPECT_TRUE(std::isnan(drawn[i])) << "no gap at " << i << ": " << drawn[i];
        } else {
            EXPECT_TRUE(std::isfinite(drawn[i])) << "a gap at voiced frame " << i;
        }
    }
    EXPECT_GE(runs, 2);
    // The graph holds what the run-wise smoothing gives for the heard pitch.
    const QVector<double> expected = smoothVoicedRuns(raw);
    for (int i = 0; i < raw.size(); ++i) {
        if (!std::isnan(expected[i])) {
            EXPECT_DOUBLE_EQ(drawn[i], expected[i]) << i;
        }
    }
    // Nothing drawn between 0 and the voices: no rise from 0, no fall to it.
    for (int i = 0; i < drawn.size(); ++i) {
        if (!std::isnan(drawn[i])) {
            EXPECT_GT(drawn[i], 120) << i;
        }
    }
    double lo, hi;
    voicedExtremes(raw, lo, hi);
    EXPECT_EQ(chart("chartPitch")->yAxis->range(), expectedPitchRange(lo, hi));
    EXPECT_GT(chart("chartPitch")->yAxis->range().lower, 100);
}

// A steady line is inside its chart with room on both sides and tick
// numbers about it: a 150 Hz vowel and a 440 Hz tone on the pitch chart,
// the tone's level on the energy chart.
TEST_F(LiveTest, ASteadyLineSitsInsideThePaddedRange)
{
    struct Case { const char *what; QVector<double> signal; double pitch; } cases[] = {
        {"150 Hz vowel", voice(8000, 1.0, 150), 150},
        {"440 Hz tone", sine(8000, 1.0, 440, 0.5), 440},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        build();
        window->show();
        feed(*window, toSamples(c.signal), 80, 8000);
        const QVector<double> raw = heardPitches(*window);
        const QVector<double> drawn = graphValues(chart("chartPitch"));
        double lo, hi;
        voicedExtremes(raw, lo, hi);
        ASSERT_NEAR(lo, c.pitch, 3);
        ASSERT_NEAR(hi, c.pitch, 3);
        const QCPRange pitchRange = chart("chartPitch")->yAxis->range();
        EXPECT_EQ(pitchRange, expectedPitchRange(lo, hi));
        for (double p : drawn) {
            if (!std::isnan(p)) {
                EXPECT_GE(p - pitchRange.lower, 4) << p;
                EXPECT_GE(pitchRange.upper - p, 4) << p;
            }
        }

        const QVector<double> energy = graphValues(chart("chartEnergy"));
        const double quietest = *std::min_element(energy.begin(), energy.end());
        const double loudest = *std::max_element(energy.begin(), energy.end());
        const QCPRange energyRange = chart("chartEnergy")->yAxis->range();
        EXPECT_GE(quietest - energyRange.lower, 1);
        EXPECT_GE(energyRange.upper - loudest, 1);

        // Drawn, the axis carries numbers below and above the line.
        window->grab();
        const QVector<double> ticks = chart("chartPitch")->yAxis->tickVector();
        EXPECT_TRUE(std::any_of(ticks.begin(), ticks.end(), [&](double t) { return t < c.pitch; }));
        EXPECT_TRUE(std::any_of(ticks.begin(), ticks.end(), [&](double t) { return t >= c.pitch; }));
        window.reset();
    }
}

// The newest drawn point shows the pitch heard, block after block, and so
// does the first point of every voiced run: no smoothing-edge dip.
TEST_F(LiveTest, TheNewestPointShowsThePitchHeard)
{
    build();
    const QVector<qint16> s = toSamples(
        concat({QVector<double>(1600, 0.0), voice(8000, 1.0, 150), QVector<double>(1600, 0.0),
                voice(8000, 0.4, 150)}));
    int checked = 0;
    for (int from = 0; from < s.size(); from += 320) {
        window->analyseBuffer(bufferOf(s, from, 320, 8000));
        const QVector<double> raw = heardPitches(*window);
        const QVector<double> drawn = graphValues(chart("chartPitch"));
        ASSERT_EQ(drawn.size(), raw.size());
        if (raw.isEmpty() || !(raw.last() > 0))
            continue;
        EXPECT_EQ(drawn.last(), raw.last()) << "block at " << from;
        EXPECT_NEAR(drawn.last(), 150, 3) << "block at " << from;
        ++checked;
    }
    EXPECT_GE(checked, 30) << "of 35 blocks of voice";
    const QVector<double> raw = heardPitches(*window);
    const QVector<double> drawn = graphValues(chart("chartPitch"));
    int starts = 0;
    for (int i = 1; i < raw.size(); ++i) {
        if (raw[i] > 0 && !(raw[i - 1] > 0)) {
            EXPECT_EQ(drawn[i], raw[i]) << "the run starting at " << i;
            ++starts;
        }
    }
    EXPECT_GE(starts, 2);
}

// Switching Short Time Energy and AZCR with Save relabels the energy chart
// and clears the curve of the other measure at once; a Save that keeps the
// measure keeps the curve until the next block.
TEST_F(LiveTest, SwitchingTheShortTimeMeasureClearsTheOldCurve)
{
    build();
    window->show();
    const QVector<qint16> tone = toSamples(sine(8000, 0.5, 1000, 0.5));
    feed(*window, tone, 80, 8000);
    ASSERT_FALSE(graphValues(chart("chartEnergy")).isEmpty());

    ASSERT_TRUE(runProcessingDialog(*window, 1, 0, 0));
    EXPECT_EQ(chart("chartEnergy")->yAxis->label(), "Normalized AZCR");
    EXPECT_TRUE(graphValues(chart("chartEnergy")).isEmpty()) << "dB under the AZCR label";
    EXPECT_EQ(chart("chartEnergy")->yAxis->range(), QCPRange(0, 1));
    feed(*window, tone, 80, 8000);
    EXPECT_NEAR(median(graphValues(chart("chartEnergy"))), 0.25, 0.01);

    ASSERT_TRUE(runProcessingDialog(*window, 1, 1, 0));
    EXPECT_FALSE(graphValues(chart("chartEnergy")).isEmpty()) << "the same measure was cleared";

    ASSERT_TRUE(runProcessingDialog(*window, 0, 0, 0));
    EXPECT_EQ(chart("chartEnergy")->yAxis->label(), "Energy (dB)");
    EXPECT_TRUE(graphValues(chart("chartEnergy")).isEmpty()) << "rates under the dB label";
    EXPECT_EQ(chart("chartEnergy")->yAxis->range(), QCPRange(-100, 0));
    feed(*window, tone, 80, 8000);
    EXPECT_NEAR(median(graphValues(chart("chartEnergy"))), -13.04, 0.1);
}
