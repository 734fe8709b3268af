// The live analysis of the main window, fed buffers straight through its
// per-buffer path (no audio server): blocks, rates, methods, hostile
// settings, what the charts are given and what the status bar says.
#include "app/controlwidget.h"
#include "app/folderwidget.h"
#include "app/liveanalysis.h"
#include "app/mainwindow.h"
#include "app/spectrogrampainter.h"
#include "audio/recorder.h"
#include "live_support.h"
#include "tests/support/window_fixture.h"
#include "window_support.h"

#include <QAction>
#include <QDir>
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

    // Every value any of the three charts was handed is finite.
    void expectChartsFinite()
    {
        EXPECT_TRUE(allFinite(graphValues(chart("chartEnergy"))));
        EXPECT_TRUE(allFinite(graphValues(chart("chartPitch"))));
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
        // The smoothing leaves out what lies past the newest point: skip two.
        const QVector<double> pitch = last(graphValues(chart("chartPitch")), 42).mid(0, 40);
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
// nothing but silence has been heard).
TEST_F(LiveTest, CurvesShowHeardFramesWithSilenceAtTheBottom)
{
    build();
    feed(*window, toSamples(QVector<double>(3200, 0.0)), 80, 8000);
    QVector<double> energy = graphValues(chart("chartEnergy"));
    EXPECT_EQ(energy, QVector<double>(20, -100.0));
    EXPECT_EQ(graphValues(chart("chartPitch")), QVector<double>(20, 0.0));

    feed(*window, toSamples(sine(8000, 0.6, 200, 0.5)), 80, 8000);
    energy = graphValues(chart("chartEnergy"));
    ASSERT_EQ(energy.size(), 50);
    const double lowest = *std::min_element(energy.begin() + 20, energy.end());
    EXPECT_GT(lowest, -100);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(energy[i], lowest) << i;
    EXPECT_EQ(chart("chartEnergy")->yAxis->range().lower, lowest);
    EXPECT_NEAR(chart("chartEnergy")->yAxis->range().upper, -13.04, 0.1);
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

// More than a second waiting: whole oldest blocks go, counted, and the
// status bar says so beside the block time, as it does for audio the
// recorder missed. A new source starts the note afresh.
TEST_F(LiveTest, SkippedAudioIsCountedAndShownBesideTheBlockTime)
{
    build();
    window->show();
    const QVector<qint16> s = toSamples(voice(8000, 3.0, 150));
    window->analyseBuffer(bufferOf(s, 0, s.size(), 8000));
    EXPECT_EQ(window->droppedBlocks(), 50);
    EXPECT_EQ(window->analysedBlocks(), 25);
    EXPECT_TRUE(statusText().contains("ms of 40 ms")) << statusText().toStdString();
    EXPECT_TRUE(statusText().contains("50 blocks dropped")) << statusText().toStdString();

    emit window->recorder()->audioMissed(250000);
    EXPECT_TRUE(statusText().contains("250 ms of audio missed")) << statusText().toStdString();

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
        if (c.method == 3)
            EXPECT_EQ(p.rows(), 30);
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
