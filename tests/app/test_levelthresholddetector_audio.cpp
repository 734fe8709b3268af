// The level detector against the test run's PulseAudio server: a tone played
// into a null sink of this test is recorded from the sink's monitor.
#include "app/calibrationsource.h"
#include "app/levelthresholddetector.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QDial>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>
#include <QtMath>

#include <gtest/gtest.h>

#include "tests/support/dialog_driver.h"
#include <tests/support/audioserver.h>

#include <tests/support/audiotest.h>

#include <cmath>
#include <functional>

namespace {

using audiotest::PrivateSink;
using audiotest::SinkTone;

constexpr int kRate = 8000;

// Real time, on a machine whose every core may be busy: each bound is many
// times what the sound itself takes, and a test fails only when it passes.
// A measurement: up to 8 s for the first buffer (the detector's own bound,
// with GStreamer's registry to build in a fresh home), 4 s of audio, the
// detector's 1 s for late audio, and the capture's end.
constexpr int kMeasurementMs = 40000;
// The tone's output reaches half a second of played audio.
constexpr int kTonePlaysMs = 10000;
// Twenty frames are 0.4 s of audio once the capture runs.
constexpr int kCaptureRunsMs = 20000;
// A stopped capture completes its file, bounded by the recorder, then the
// folder goes.
constexpr int kFolderGoesMs = 15000;
const QByteArray kUserBytes = QByteArrayLiteral("RIFF the user's own recording, not to be touched");

// What one measurement ended with, read from the dialog before it goes.
struct Measurement {
    int result = -1; // how the dialog closed
    QString message;
    int measuredFrames = 0;
    int skippedFrames = 0;
    double seconds = 0;
    double tolerance = 0;
    double level = 0;
};

using audiotest::waitFor;

class LevelDetectorAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QAudioDeviceInfo::defaultOutputDevice().isNull())
            QUELVO_AUDIO_UNAVAILABLE("no audio server");
        m_userFile = QDir::current().filePath("user.wav");
        QFile f(m_userFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kUserBytes);
        f.close();
        audiotest::storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", kRate, m_userFile);
        SettingsManager store;
        store.sync();
    }

    // 500 Hz at a tenth of full scale, heard by this process's recordings.
    static constexpr double kToneHz = 500;
    static constexpr double kTonePeak = 0.1;

    void expectUserFileAndKeysUntouched()
    {
        QFile f(m_userFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), kUserBytes) << "the user's recording was touched";
        SettingsManager store;
        EXPECT_EQ(store.settings()->value(SettingsKeys::RecorderFolder).toString(), m_userFile);
    }

    // Runs one measurement and deletes the dialog, as the window does. A
    // message ends it as the user would, by closing the dialog.
    Measurement measure(LevelThreSholdDetector *d, QDial &tolerance, QDial &level)
    {
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!m_recordingPath.isEmpty() && QFileInfo::exists(m_recordingPath))
                m_recordingSeen = true;
            if (!d->message().isEmpty())
                d->reject();
        });
        closer.start(20);
        Measurement m;
        m.result = execDriven(*d, [&] { d->findChild<QToolButton *>("toolButton")->click(); }, kMeasurementMs);
        closer.stop();
        m.message = d->message();
        if (m.result == QDialog::Accepted)
            applyLevelEstimate(*d, tolerance, level);
        m.measuredFrames = d->measuredFrames();
        m.skippedFrames = d->skippedFrames();
        m.seconds = d->measuredSeconds();
        m.tolerance = d->tolerance();
        m.level = d->levelThreShold();
        delete d;
        return m;
    }

    QString m_userFile;
    QString m_recordingPath;
    bool m_recordingSeen = false;
};

// 500 Hz crosses zero 1000 times a second: rate 0.125 at 8 kHz, below a
// voiced frame's 2 x 2500 / 8000 = 0.625, which the tolerance dial gets. A
// sine of peak 0.1 has mean square 0.1^2 / 2; in a Hamming-windowed frame,
// as the gates see it, 0.397 of that: 10 log10(0.005 x 0.397) = -27.0 dB.
TEST_F(LevelDetectorAudioTest, ToneSetsTheDials)
{
    const SinkTone player("quelvo_level_tests", kToneHz, kTonePeak, kRate);
    if (!player.playing())
        QUELVO_AUDIO_UNAVAILABLE("cannot play into a private null sink");
    ASSERT_TRUE(waitFor([&] { return player.processedUSecs() > 500000; }, kTonePlaysMs)) << "the tone does not play";

    QDial tolerance, level;
    tolerance.setRange(0, 100);
    level.setRange(-90, 30);
    tolerance.setValue(50);
    level.setValue(-60);
    auto *source = new RecorderCalibrationSource;
    m_recordingPath = source->outputPath();
    ASSERT_FALSE(m_recordingPath.isEmpty());
    EXPECT_NE(QFileInfo(m_recordingPath).absolutePath(), QDir::currentPath());
    const Measurement m = measure(new LevelThreSholdDetector(source), tolerance, level);
    ASSERT_EQ(m.result, QDialog::Accepted) << m.message.toStdString();
    std::printf("measured %d frames (%d left out), %.3f s: rate %.5f, level %.3f dB -> dials %d, %d\n",
                m.measuredFrames, m.skippedFrames, m.seconds, m.tolerance, m.level, tolerance.value(), level.value());
    EXPECT_NEAR(m.seconds, 4.0, 0.3);
    EXPECT_NEAR(m.tolerance, 0.125, 0.015);
    EXPECT_NEAR(m.level, -27.0, 1.0);
    EXPECT_EQ(tolerance.value(), 62);
    EXPECT_NEAR(level.value(), -27, 1);
    expectUserFileAndKeysUntouched();
    EXPECT_TRUE(m_recordingSeen) << "the calibration went to no file of its own";
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(QFileInfo(m_recordingPath).absolutePath()); }, kFolderGoesMs))
        << "the temporary recording stays behind";
}

TEST_F(LevelDetectorAudioTest, SilenceOnlyGivesTheMessage)
{
    PrivateSink sink("quelvo_level_tests");
    if (sink.output().isNull())
        QUELVO_AUDIO_UNAVAILABLE("cannot make a private null sink");
    QDial tolerance, level;
    tolerance.setRange(0, 100);
    level.setRange(-90, 30);
    tolerance.setValue(50);
    level.setValue(-60);
    const Measurement m = measure(new LevelThreSholdDetector, tolerance, level);
    EXPECT_EQ(m.result, QDialog::Rejected);
    EXPECT_TRUE(m.message.contains("silence")) << m.message.toStdString();
    EXPECT_EQ(m.measuredFrames, 0);
    EXPECT_GT(m.skippedFrames, 100) << "frames of silence came";
    EXPECT_EQ(tolerance.value(), 50);
    EXPECT_EQ(level.value(), -60);
    expectUserFileAndKeysUntouched();
}

// Deleted while it records, as when the window goes: nothing reaches the
// dialog afterwards, the capture is finished elsewhere, and its temporary
// file goes once it is complete.
TEST_F(LevelDetectorAudioTest, DeletedWhileRecording)
{
    const SinkTone player("quelvo_level_tests", kToneHz, kTonePeak, kRate);
    if (!player.playing())
        QUELVO_AUDIO_UNAVAILABLE("cannot play into a private null sink");
    auto *source = new RecorderCalibrationSource;
    const QString folder = QFileInfo(source->outputPath()).absolutePath();
    auto *d = new LevelThreSholdDetector(source);
    d->show();
    d->findChild<QToolButton *>("toolButton")->click();
    ASSERT_TRUE(waitFor([&] { return d->measuredFrames() >= 20 || !d->message().isEmpty(); }, kCaptureRunsMs));
    ASSERT_TRUE(d->message().isEmpty()) << d->message().toStdString();
    delete d;
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(folder); }, kFolderGoesMs)) << "the temporary recording stays behind";
    expectUserFileAndKeysUntouched();
}

} // namespace
