// The level detector against the test run's PulseAudio server: a tone played
// into a null sink of this test is recorded from the sink's monitor.
#include "app/calibrationsource.h"
#include "app/levelthresholddetector.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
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
using audiotest::ToneDevice;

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
    int measure(LevelThreSholdDetector *d, QDial &tolerance, QDial &level, QString *message)
    {
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!m_recordingPath.isEmpty() && QFileInfo::exists(m_recordingPath))
                m_recordingSeen = true;
            if (!d->message().isEmpty())
                d->reject();
        });
        closer.start(20);
        const int result =
            execDriven(*d, [&] { d->findChild<QToolButton *>("toolButton")->click(); }, kMeasurementMs);
        closer.stop();
        *message = d->message();
        if (result == QDialog::Accepted)
            applyLevelEstimate(*d, tolerance, level);
        m_measured = d->measuredFrames();
        m_skipped = d->skippedFrames();
        m_seconds = d->measuredSeconds();
        m_tolerance = d->tolerance();
        m_level = d->levelThreShold();
        delete d;
        return result;
    }

    QString m_userFile;
    QString m_recordingPath;
    bool m_recordingSeen = false;
    int m_measured = 0;
    int m_skipped = 0;
    double m_seconds = 0;
    double m_tolerance = 0;
    double m_level = 0;
};

// 500 Hz crosses zero 1000 times a second: rate 0.125 at 8 kHz. A sine of
// peak 0.1 has mean square 0.1^2 / 2; in a Hamming-windowed frame, as the
// gates see it, 0.397 of that: 10 log10(0.005 x 0.397) = -27.0 dB.
TEST_F(LevelDetectorAudioTest, ToneSetsTheDials)
{
    PrivateSink sink("quelvo_level_tests");
    const QAudioDeviceInfo device = sink.output();
    if (device.isNull())
        QUELVO_AUDIO_UNAVAILABLE("cannot make a private null sink");
    ToneDevice tone(500, 0.1, kRate);
    QAudioOutput player(device, audiotest::monoS16(kRate));
    player.start(&tone);
    ASSERT_EQ(player.error(), QAudio::NoError);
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
    QString message;
    const int result = measure(new LevelThreSholdDetector(source), tolerance, level, &message);
    player.stop();
    ASSERT_EQ(result, QDialog::Accepted) << message.toStdString();
    std::printf("measured %d frames (%d left out), %.3f s: rate %.5f, level %.3f dB -> dials %d, %d\n",
                m_measured, m_skipped, m_seconds, m_tolerance, m_level, tolerance.value(), level.value());
    EXPECT_NEAR(m_seconds, 4.0, 0.3);
    EXPECT_NEAR(m_tolerance, 0.125, 0.015);
    EXPECT_NEAR(m_level, -27.0, 1.0);
    EXPECT_NEAR(tolerance.value(), 12, 1);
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
    QString message;
    const int result = measure(new LevelThreSholdDetector, tolerance, level, &message);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(message.contains("silence")) << message.toStdString();
    EXPECT_EQ(m_measured, 0);
    EXPECT_GT(m_skipped, 100) << "frames of silence came";
    EXPECT_EQ(tolerance.value(), 50);
    EXPECT_EQ(level.value(), -60);
    expectUserFileAndKeysUntouched();
}

// Deleted while it records, as when the window goes: nothing reaches the
// dialog afterwards, the capture is finished elsewhere, and its temporary
// file goes once it is complete.
TEST_F(LevelDetectorAudioTest, DeletedWhileRecording)
{
    PrivateSink sink("quelvo_level_tests");
    const QAudioDeviceInfo device = sink.output();
    if (device.isNull())
        QUELVO_AUDIO_UNAVAILABLE("cannot make a private null sink");
    ToneDevice tone(500, 0.1, kRate);
    QAudioOutput player(device, audiotest::monoS16(kRate));
    player.start(&tone);
    auto *source = new RecorderCalibrationSource;
    const QString folder = QFileInfo(source->outputPath()).absolutePath();
    auto *d = new LevelThreSholdDetector(source);
    d->show();
    d->findChild<QToolButton *>("toolButton")->click();
    ASSERT_TRUE(waitFor([&] { return d->measuredFrames() >= 20 || !d->message().isEmpty(); }, kCaptureRunsMs));
    ASSERT_TRUE(d->message().isEmpty()) << d->message().toStdString();
    delete d;
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(folder); }, kFolderGoesMs)) << "the temporary recording stays behind";
    player.stop();
    expectUserFileAndKeysUntouched();
}

} // namespace
