// Record and play against the test run's PulseAudio server: a tone played
// into the null sink is recorded from its monitor, and generated files play
// into the same sink.
#include "app/folderwidget.h"
#include "app/mainwindow.h"
#include "audio/recorder.h"
#include "audio/wavreader.h"
#include "settings/settingsmanager.h"
#include "tests/support/window_fixture.h"
#include "window_support.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtEndian>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <tests/support/audioserver.h>
#include <tests/support/audiotest.h>

#include <functional>
#include <memory>

using namespace windowtest;

namespace {

constexpr int kFirstUseTimeoutMs = 20000;
const QString kIcons = QStringLiteral(":/resources/icons/");

// A 700 Hz tone (16000 of full scale 32767) into the default sink while it
// lives.
class Tone : public audiotest::TonePlayer
{
public:
    Tone() : TonePlayer(QAudioDeviceInfo::defaultOutputDevice(), 700, 16000.0 / 32767, 16000) {}
};

// True when the RIFF and data sizes of the file at `path` match its length:
// the recorder finalised it. `dataBytes` receives the sample bytes.
bool wavHeaderComplete(const QString &path, qint64 *dataBytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray b = f.readAll();
    if (b.size() < 44 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE")
        return false;
    if (qFromLittleEndian<quint32>(b.constData() + 4) != quint32(b.size() - 8))
        return false;
    int pos = 12;
    while (pos + 8 <= b.size()) {
        const quint32 size = qFromLittleEndian<quint32>(b.constData() + pos + 4);
        if (b.mid(pos, 4) == "data") {
            *dataBytes = size;
            return qint64(pos) + 8 + size == b.size();
        }
        pos += 8 + int(size) + int(size & 1);
    }
    return false;
}

bool haveServer()
{
    return !QAudioDeviceInfo::defaultOutputDevice().isNull();
}

class TransportTest : public WindowFixture
{
public:
    void SetUp() override
    {
        clearStore();
        file = QDir::current().filePath("window_recording.wav");
        QFile::remove(file);
        audiotest::storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, file);
    }

    void build()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        buffers = std::make_unique<QSignalSpy>(window->recorder(), &Recorder::bufferReady);
        starts = 0;
        QObject::connect(window->recorder(), &Recorder::stateChanged, window.get(), [this](int s) {
            if (s == 1)
                ++starts;
        });
    }

    // Presses Record and waits for audio to flow.
    bool recordUntilAudioFlows()
    {
        part<QAction>("actionRecord")->trigger();
        EXPECT_EQ(window->recorder()->state(), 1);
        return waitFor([&] { return buffers->count() >= 20; }, kFirstUseTimeoutMs);
    }

    QString statusText()
    {
        QStringList texts;
        for (QLabel *l : window->statusBar()->findChildren<QLabel *>())
            texts << l->text();
        return texts.join(" | ");
    }

    QString file;
    std::unique_ptr<QSignalSpy> buffers;
    int starts = 0;
};

TEST_F(TransportTest, RecordWhileAToneSoundsLeavesAFinishedWav)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    Tone tone;
    build();
    ASSERT_TRUE(recordUntilAudioFlows()) << "no audio from the monitor";
    EXPECT_TRUE(showsIcon(part<QAction>("actionRecord")->icon(), kIcons + "stop_record.png"));
    EXPECT_TRUE(statusText().contains("ms of 40 ms")) << statusText().toStdString();

    part<QAction>("actionRecord")->trigger();
    ASSERT_TRUE(waitFor([&] { return window->recorder()->state() == 0; }, 10000));
    qint64 data = 0;
    EXPECT_TRUE(waitFor([&] { return wavHeaderComplete(file, &data); }, 10000));
    EXPECT_GE(data, 3200) << "fewer samples than the 20 buffers seen";
    EXPECT_TRUE(showsIcon(part<QAction>("actionRecord")->icon(), kIcons + "record.png"));
    EXPECT_EQ(starts, 1);
}

TEST_F(TransportTest, ClosingWhileRecordingLeavesACompleteWav)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    Tone tone;
    build();
    ASSERT_TRUE(recordUntilAudioFlows()) << "no audio from the monitor";
    window->close();
    qint64 data = 0;
    EXPECT_TRUE(waitFor([&] { return wavHeaderComplete(file, &data); }, 10000));
    EXPECT_GT(data, 0);
    window.reset();
    EXPECT_TRUE(wavHeaderComplete(file, &data));
}

TEST_F(TransportTest, RecordDuringPlaybackStopsItAndRunsOneCapture)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    build();
    const QString song = QDir::current().filePath("playing16k.wav");
    ASSERT_TRUE(writeToneWav(song, 16000, 5.0));
    auto *folder = part<FolderWidget>("folderWidget");
    ASSERT_EQ(folder->loadFile(song), 1);
    ASSERT_EQ(window->analysisRate(), 16000);
    WavReader *reader = folder->wavReader();
    QSignalSpy positions(reader, &WavReader::processedUSecs);
    part<QAction>("actionPlay")->trigger();
    ASSERT_TRUE(waitFor([&] { return reader->state() == QAudio::ActiveState && positions.count() > 3; }, 10000));

    ASSERT_TRUE(recordUntilAudioFlows());
    EXPECT_NE(reader->state(), QAudio::ActiveState) << "the playback goes on";
    EXPECT_TRUE(showsIcon(part<QAction>("actionPlay")->icon(), kIcons + "play.png"));
    EXPECT_FALSE(window->fileMode());
    EXPECT_EQ(window->analysisRate(), 8000);
    EXPECT_EQ(window->inputBlockSize(), 320);
    EXPECT_EQ(starts, 1);

    // Play while recording in file mode off does nothing; the next Record
    // stops the one capture.
    part<QAction>("actionPlay")->trigger();
    EXPECT_NE(reader->state(), QAudio::ActiveState);
    part<QAction>("actionRecord")->trigger();
    ASSERT_TRUE(waitFor([&] { return window->recorder()->state() == 0; }, 10000));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(window->recorder()->state(), 0);
    EXPECT_EQ(starts, 1);
    qint64 data = 0;
    EXPECT_TRUE(waitFor([&] { return wavHeaderComplete(file, &data); }, 10000));
}

// Record Settings, Estimate Levels and a file load end a recording through
// the one stop: no second capture starts, the file is finished, the icon is
// idle again.
TEST_F(TransportTest, EveryCallerThatMeansStopEndsTheRecording)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const QString song = QDir::current().filePath("stopper.wav");
    ASSERT_TRUE(writeToneWav(song, 16000, 1.0));
    struct Case {
        const char *why;
        std::function<void(TransportTest &)> stop;
        bool fileMode;
    } cases[] = {
        {"record settings, closed without saving",
         [](TransportTest &t) {
             bool stoppedFirst = false;
             WhenModal answer([&](QWidget *w) {
                 stoppedFirst = t.window->recorder()->state() == 0;
                 if (auto *d = qobject_cast<QDialog *>(w))
                     d->reject();
             });
             t.part<QAction>("actionRecordSettings")->trigger();
             EXPECT_TRUE(answer.seen());
             EXPECT_TRUE(stoppedFirst) << "the dialog opened during the recording";
         },
         false},
        {"estimate levels, closed before measuring",
         [](TransportTest &t) {
             bool stoppedFirst = false;
             WhenModal answer([&](QWidget *w) {
                 stoppedFirst = t.window->recorder()->state() == 0;
                 if (auto *d = qobject_cast<QDialog *>(w))
                     d->reject();
             });
             t.part<QAction>("actionEstimate_Levels")->trigger();
             EXPECT_TRUE(answer.seen());
             EXPECT_TRUE(stoppedFirst) << "the detector opened during the recording";
         },
         false},
        {"a file loaded",
         [&song](TransportTest &t) { EXPECT_EQ(t.part<FolderWidget>("folderWidget")->loadFile(song), 1); },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QFile::remove(file);
        Tone tone;
        build();
        ASSERT_TRUE(recordUntilAudioFlows());
        c.stop(*this);
        EXPECT_EQ(window->recorder()->state(), 0);
        EXPECT_TRUE(showsIcon(part<QAction>("actionRecord")->icon(), kIcons + "record.png"));
        EXPECT_EQ(window->fileMode(), c.fileMode);
        qint64 data = 0;
        EXPECT_TRUE(waitFor([&] { return wavHeaderComplete(file, &data); }, 10000));
        waitFor([] { return false; }, 100);
        EXPECT_EQ(starts, 1);
        window.reset();
    }
}

TEST_F(TransportTest, PlayMovesTheCursorAndEndsInTheRefreshState)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    build();
    const QString song = QDir::current().filePath("short8k.wav");
    ASSERT_TRUE(writeToneWav(song, 8000, 1.0));
    auto *folder = part<FolderWidget>("folderWidget");
    ASSERT_EQ(folder->loadFile(song), 1);
    WavReader *reader = folder->wavReader();
    // The cursor is the waveform chart's first graph: one vertical segment.
    QCPGraph *cursor = part<QCustomPlot>("chartWAVFile")->graph(0);
    ASSERT_NE(cursor, nullptr);
    QVector<double> seen;
    QObject::connect(reader, &WavReader::processedUSecs, window.get(), [&seen, cursor] {
        if (!cursor->data()->isEmpty())
            seen << cursor->data()->constBegin()->key;
    });
    QAction *play = part<QAction>("actionPlay");
    play->trigger();
    EXPECT_TRUE(showsIcon(play->icon(), kIcons + "stop.png"));
    ASSERT_TRUE(waitFor([&] { return showsIcon(play->icon(), kIcons + "refresh.png"); }, 15000))
        << "the playback never ran out";
    ASSERT_GE(seen.size(), 5);
    EXPECT_GT(seen.last(), 0.5) << "the cursor stopped early";
    for (int i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]) << "the cursor went back at " << i;

    // Play after the end rewinds and plays again.
    seen.clear();
    play->trigger();
    EXPECT_TRUE(showsIcon(play->icon(), kIcons + "stop.png"));
    EXPECT_TRUE(waitFor([&] { return reader->state() == QAudio::ActiveState; }, 5000));
    // Play during playback stops it.
    play->trigger();
    EXPECT_NE(reader->state(), QAudio::ActiveState);
    EXPECT_TRUE(showsIcon(play->icon(), kIcons + "play.png"));
}

// The back end reports Recording at once and fails afterwards: the failure
// still reaches the user, and the Record icon goes back to idle.
TEST(FailureTest, ARecordingThatFailsLaterShowsTheErrorBox)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const QString out = runWindowHelper("record-fails", QProcessEnvironment::systemEnvironment());
    SCOPED_TRACE(out.toStdString());
    EXPECT_TRUE(out.contains("record.title=Error\n"));
    EXPECT_TRUE(out.contains("record.text=Recording into /nonexistent-folder/rec.wav failed"));
    EXPECT_TRUE(out.contains("record.buttons=Accept\n"));
    EXPECT_TRUE(out.contains("record.state=0\n"));
    EXPECT_TRUE(out.contains("record.iconIdle=true\n"));
}

TEST(FailureTest, APlaybackThatCannotStartSaysWhy)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", "unix:/nonexistent/quelvo-no-server");
    const QString out = runWindowHelper("play-fails", env);
    SCOPED_TRACE(out.toStdString());
    EXPECT_TRUE(out.contains("load=1\n"));
    EXPECT_TRUE(out.contains("play.iconReady=true\n"));
    EXPECT_TRUE(out.contains("play.status=Error: Playback of ")) << "Play does not say why it failed";
}

} // namespace
