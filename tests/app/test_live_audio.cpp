// The live analysis against the test run's PulseAudio server: a generated
// tone played from a file, the same tone recorded from the null sink's
// monitor, and every method switched while a file plays.
#include "app/folderwidget.h"
#include "app/mainwindow.h"
#include "app/spectrogrampainter.h"
#include "audio/recorder.h"
#include "audio/wavreader.h"
#include "live_support.h"
#include "settings/settingsmanager.h"
#include "tests/support/window_fixture.h"
#include "window_support.h"

#include <QAction>
#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QThread>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <tests/support/audioserver.h>
#include <tests/support/audiotest.h>

#include <memory>

using namespace livetest;
using namespace windowtest;

namespace {

// Real time, on a machine whose every core may be busy: each bound is many
// times what the sound itself takes, and a test fails only when it passes.
// The first recording of a fresh home builds GStreamer's registry first
// (seconds), then the first probe buffer takes up to 2 s.
constexpr int kFirstUseTimeoutMs = 20000;
// 40 blocks are 1.6 s of audio, and the output starts in a burst.
constexpr int kPlaybackAnalysedMs = 10000;
// An output that was started reports itself active within a few periods.
constexpr int kPlaybackStartsMs = 10000;
// After a rebuild, 4 blocks are 160 ms of the playing file.
constexpr int kAnalysisResumesMs = 10000;

bool haveServer()
{
    return !QAudioDeviceInfo::defaultOutputDevice().isNull();
}

class LiveAudioTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        clearStore();
        recording = QDir::current().filePath("live_recording.wav");
        // Record asks before it replaces a take an earlier case left.
        QFile::remove(recording);
        audiotest::storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, recording);
    }

    void build()
    {
        window = std::make_unique<MainWindow>();
        window->show();
    }
    QCustomPlot *chart(const char *name) { return part<QCustomPlot>(name); }

    // The tone's pitch within the lag resolution and its level (see the
    // offscreen tone test: -13.04 dB), over the newest frames.
    void expectTone(double levelTolerance)
    {
        // The smoothing leaves out what lies past the newest point: skip two.
        const QVector<double> pitch = last(graphValues(chart("chartPitch")), 12).mid(0, 10);
        ASSERT_EQ(pitch.size(), 10);
        EXPECT_NEAR(median(pitch), 200, 5.3);
        const QVector<double> energy = last(graphValues(chart("chartEnergy")), 10);
        EXPECT_NEAR(median(energy), -13.04, levelTolerance);
    }

    // Every block the source delivered was analysed, once and in order: the
    // stream's count is the blocks analysed, nothing was skipped or missed.
    void expectEveryBlock()
    {
        EXPECT_GT(window->analysedBlocks(), 0);
        EXPECT_EQ(window->analysis().newestBlockStart(), (window->analysedBlocks() - 1) * window->inputBlockSize());
        EXPECT_EQ(window->droppedBlocks(), 0);
        for (QLabel *l : window->statusBar()->findChildren<QLabel *>())
            EXPECT_FALSE(!l->isHidden() && l->text().contains("missed")) << l->text().toStdString();
    }

    QString recording;
};

TEST_F(LiveAudioTest, APlayedToneShowsItsPitchAndLevel)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    build();
    const QString file = QDir::current().filePath("tone200.wav");
    ASSERT_TRUE(writeMonoWav(file, toSamples(sine(8000, 3.0, 200, 0.5)), 8000));
    ASSERT_EQ(part<FolderWidget>("folderWidget")->loadFile(file), 1);
    part<QAction>("actionPlay")->trigger();
    ASSERT_TRUE(waitFor([&] { return window->analysedBlocks() >= 40; }, kPlaybackAnalysedMs))
        << "the playback was not analysed";
    expectTone(0.3);
    expectEveryBlock();
}

TEST_F(LiveAudioTest, ARecordedToneShowsItsPitchAndLevel)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    QAudioFormat f = pcm16(16000);
    // A 200 Hz sine of amplitude 0.5.
    audiotest::ToneDevice device(200, 0.5, 16000);
    QAudioOutput output(QAudioDeviceInfo::defaultOutputDevice(), f);
    output.start(&device);
    build();
    // A window busy 20 ms over every buffer, twice a probe buffer's length,
    // as heavy redraws can make it: still every block reaches the charts.
    QObject::connect(window->recorder(), &Recorder::bufferReady, [] { QThread::msleep(20); });
    part<QAction>("actionRecord")->trigger();
    ASSERT_EQ(window->recorder()->state(), 1);
    // Recorded sound reaches the analysis; the first blocks may hold the
    // silence before the tone.
    ASSERT_TRUE(waitFor([&] { return window->analysedBlocks() >= 40; }, kFirstUseTimeoutMs))
        << "no audio from the monitor";
    // Through the server's resamplers the level moves a little.
    expectTone(1.5);
    expectEveryBlock();
    EXPECT_TRUE(window->recorder()->tapsCapture());
    part<QAction>("actionRecord")->trigger();
    output.stop();
}

// Every spectral, pitch and short-time method chosen with Save while a file
// plays: the charts never hold a non-finite value.
TEST_F(LiveAudioTest, SwitchingEveryMethodDuringPlaybackKeepsTheChartsFinite)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    build();
    const QString file = QDir::current().filePath("voice.wav");
    QVector<double> x = voice(8000, 30.0, 170);
    for (int i = 0; i < x.size(); i += 4000)
        for (int j = i; j < i + 800 && j < x.size(); ++j)
            x[j] = 0; // a tenth of every half second silent
    ASSERT_TRUE(writeMonoWav(file, toSamples(x), 8000));
    ASSERT_EQ(part<FolderWidget>("folderWidget")->loadFile(file), 1);
    WavReader *reader = part<FolderWidget>("folderWidget")->wavReader();
    part<QAction>("actionPlay")->trigger();
    ASSERT_TRUE(waitFor([&] { return reader->state() == QAudio::ActiveState; }, kPlaybackStartsMs));
    for (int spectral = 0; spectral < 4; ++spectral)
        for (int pitch = 0; pitch < 3; ++pitch)
            for (int shortTime = 0; shortTime < 2; ++shortTime) {
                SCOPED_TRACE(std::to_string(spectral) + "/" + std::to_string(pitch) + "/"
                             + std::to_string(shortTime));
                ASSERT_TRUE(runProcessingDialog(*window, shortTime, pitch, spectral));
                ASSERT_EQ(window->spectralMethod(), spectral);
                ASSERT_TRUE(waitFor([&] { return window->analysedBlocks() >= 4; }, kAnalysisResumesMs))
                    << "the playback stopped reaching the analysis";
                EXPECT_TRUE(allFinite(graphValues(chart("chartEnergy"))));
                EXPECT_TRUE(pitchesOrGaps(graphValues(chart("chartPitch"))));
                const SpectrogramPainter &p = window->spectrogramMap()->painter();
                ASSERT_TRUE(p.hasPicture());
                bool finite = true;
                for (int c = 0; c < p.columns(); ++c)
                    for (int r = 0; r < p.rows(); ++r)
                        finite = finite && std::isfinite(p.cellValue(c, r));
                EXPECT_TRUE(finite);
            }
    EXPECT_EQ(reader->state(), QAudio::ActiveState);
}

} // namespace
