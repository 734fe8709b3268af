// Record and play against the test run's PulseAudio server: a tone played
// into the null sink is recorded from its monitor, and generated files play
// into the same sink.
#include "app/folderwidget.h"
#include "app/mainwindow.h"
#include "audio/recorder.h"
#include "audio/wavfile.h"
#include "audio/wavreader.h"
#include "settings/settingsmanager.h"
#include "tests/support/listedtakes.h"
#include "tests/support/pipesource.h"
#include "tests/support/window_fixture.h"
#include "window_support.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtEndian>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <tests/support/audioserver.h>
#include <tests/support/audiotest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace windowtest;

namespace {

constexpr int kFirstUseTimeoutMs = 20000;
// After a stop, a stray second capture could only start from a queued call or
// a timer the stop left behind. Running the event loop this long lets those
// fire; it checks an absence, so on a busy machine it can at worst miss a late
// fault, never fail a sound build.
constexpr int kStrayStartMarginMs = 200;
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
    const WavSizes w = readWavSizes(path);
    *dataBytes = w.dataLength();
    return w.complete();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The studio program beside the test helpers.
QString studioProgram()
{
    return QFileInfo(QStringLiteral(QUELVO_WINDOW_HELPER)).dir().absoluteFilePath("../../app/quelvo");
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

    // Presses Record, accepts every message box it brings and gives their
    // texts; a second box would come from the event loop, so it runs a while.
    QStringList boxesOnRecord()
    {
        QStringList texts;
        WhenModal box([&](QWidget *w) {
            if (auto *b = qobject_cast<QMessageBox *>(w)) {
                texts << b->text();
                b->accept();
            }
        });
        part<QAction>("actionRecord")->trigger();
        waitFor([] { return false; }, 300);
        return texts;
    }

    // Builds the window and presses Record with settings it refuses: the
    // recorder stays stopped and the icon idle; gives the texts of the
    // boxes shown meanwhile.
    QStringList boxesOfARefusedRecord()
    {
        build();
        const QStringList texts = boxesOnRecord();
        EXPECT_EQ(window->recorder()->state(), 0);
        EXPECT_TRUE(showsIcon(part<QAction>("actionRecord")->icon(), kIcons + "record.png"));
        return texts;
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
    waitFor([] { return false; }, kStrayStartMarginMs);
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
        waitFor([] { return false; }, kStrayStartMarginMs);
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
    // Two seconds: even a window that a busy machine wakes only a few times
    // a second sees the cursor at several places on the way.
    ASSERT_TRUE(writeToneWav(song, 8000, 2.0));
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
    // How often the position is told depends on how often the event loop
    // runs; what matters is that the cursor went through the file, not only
    // to its end.
    ASSERT_GE(seen.size(), 3);
    EXPECT_GT(seen.last(), 1.0) << "the cursor stopped early";
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](double t) { return t > 0.1 && t < seen.last() - 0.1; }))
        << "the cursor never stood inside the file";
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

// Play after the end of a file that has since gone: the refresh fails and
// leaves file mode, nothing plays, the chain stays at the file's rate and
// the next rebuild takes the recorder's.
TEST_F(TransportTest, PlayAfterTheFileWentLeavesFileMode)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    build();
    const QString song = QDir::current().filePath("going22k.wav");
    ASSERT_TRUE(writeToneWav(song, 22050, 0.3));
    auto *folder = part<FolderWidget>("folderWidget");
    ASSERT_EQ(folder->loadFile(song), 1);
    QAction *play = part<QAction>("actionPlay");
    play->trigger();
    ASSERT_TRUE(waitFor([&] { return showsIcon(play->icon(), kIcons + "refresh.png"); }, 15000))
        << "the playback never ran out";
    ASSERT_TRUE(QFile::remove(song));

    play->trigger();
    EXPECT_FALSE(window->fileMode());
    EXPECT_FALSE(play->isEnabled());
    EXPECT_NE(folder->wavReader()->state(), QAudio::ActiveState);
    EXPECT_FALSE(showsIcon(play->icon(), kIcons + "stop.png"));
    EXPECT_TRUE(statusText().contains("Error refreshing file going22k")) << statusText().toStdString();
    EXPECT_EQ(window->analysisRate(), 22050);

    WhenActive<QDialog> answer([](QDialog *d) { ::part<QPushButton>(*d, "saveButton")->click(); });
    part<QAction>("actionProcessSettings")->trigger();
    ASSERT_TRUE(answer.seen());
    EXPECT_EQ(window->analysisRate(), 8000);
    EXPECT_EQ(window->reportValues().sampleRate, 8000);
}

// A path that is not a file takes no recording: a FIFO would block the
// window for good, and a device node was once removed by a failed take. One
// box names the file; the node stays as it was; the window never shows
// recording.
TEST_F(TransportTest, ARecordingPathThatIsNotAFileIsRefusedAndLeftAlone)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const QString fifo = QDir::current().filePath("take.fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A device node of our own (a copy of /dev/null's numbers) where root may
    // make one; a link to /dev/null elsewhere.
    const QString device = QDir::current().filePath("take.dev");
    if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        ASSERT_TRUE(QFile::link("/dev/null", device));
    }
    struct Case {
        QString path;
        const char *why;
    } cases[] = {{fifo, "it is a named pipe"}, {device, "it is a device"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        struct stat before;
        ASSERT_EQ(stat(QFile::encodeName(c.path).constData(), &before), 0);
        audiotest::storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, c.path);
        const QStringList texts = boxesOfARefusedRecord();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts[0].contains(c.path)) << texts[0].toStdString();
        EXPECT_TRUE(texts[0].contains(c.why)) << texts[0].toStdString();
        EXPECT_FALSE(texts[0].contains("Firewall")) << "the refusal does not stand alone";
        struct stat after;
        ASSERT_EQ(stat(QFile::encodeName(c.path).constData(), &after), 0) << "the node was removed";
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        window.reset();
    }
    ::unlink(QFile::encodeName(fifo).constData());
    ::unlink(QFile::encodeName(device).constData());
}

// A stored rate the studio could record but never play is refused at
// Record: one box names the rate and the lowest, and nothing records.
TEST_F(TransportTest, ARateBelowTheLowestPlayableIsRefusedWithOneBox)
{
    audiotest::storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 999, file);
    const QStringList texts = boxesOfARefusedRecord();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains("999 Hz")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains("1000 Hz")) << texts[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
}

// A WAV with a killed capture's placeholders (both sizes 0) that no take of
// the studio listed: the start-up repair leaves it byte for byte and says
// nothing. (A listed one is repaired: see the two studios below.)
TEST_F(TransportTest, StartUpLeavesAnUnfinishedWavItDidNotWriteAlone)
{
    const QVector<qint16> samples(12000, 1000); // 1.5 s at 8 kHz
    QByteArray bytes("RIFF\0\0\0\0WAVEfmt ", 16);
    const char fmt[] = {16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, char(0x80), 0x3e, 0, 0, 2, 0, 16, 0};
    bytes.append(fmt, sizeof fmt).append("data\0\0\0\0", 8);
    bytes.append(reinterpret_cast<const char *>(samples.constData()), samples.size() * 2);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
    out.close();
    ASSERT_TRUE(readWavSizes(file).placeholder());

    build();
    EXPECT_FALSE(statusText().contains("Recovered")) << statusText().toStdString();
    EXPECT_EQ(fileBytes(file), bytes) << "a WAV the studio did not write was patched";
}

// The real program, recording, ended by a signal as a session manager or a
// terminal would: the file is finished with its real sizes, and the program
// quits with status 0. A second signal during the finish (Ctrl-C pressed
// twice) is absorbed; a signal ignored at start (nohup) stays ignored.
TEST_F(TransportTest, TerminationSignalsFinishTheRecording)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const QString studio = studioProgram();
    ASSERT_TRUE(QFileInfo(studio).isExecutable()) << studio.toStdString();
    struct Case {
        const char *what;
        QVector<int> sent;       // sent one after the other, 20 ms apart
        bool hangupIgnored;      // started with SIGHUP ignored
    } cases[] = {
        {"SIGTERM", {SIGTERM}, false},
        {"SIGHUP", {SIGHUP}, false},
        {"SIGINT", {SIGINT}, false},
        {"SIGINT twice", {SIGINT, SIGINT}, false},
        {"SIGTERM, SIGHUP and SIGINT", {SIGTERM, SIGHUP, SIGINT}, false},
        {"SIGHUP ignored, then SIGTERM", {SIGHUP, SIGTERM}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        QProcess studioProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUELVO_RECORD_AT_START", "1");
        studioProcess.setProcessEnvironment(env);
        studioProcess.setProcessChannelMode(QProcess::MergedChannels);
        if (c.hangupIgnored) // as nohup starts it; the ignored signal passes exec
            studioProcess.start("/bin/sh", {"-c", "trap '' HUP; exec \"$0\"", studio});
        else
            studioProcess.start(studio, QStringList());
        ASSERT_TRUE(studioProcess.waitForStarted());
        // Audio on disk (the file sink writes each buffer at once): 0.25 s.
        const bool flowing =
            waitFor([&] { return readWavSizes(file).bytesAfterHeader() >= 4000; }, kFirstUseTimeoutMs + 10000);
        QString out;
        bool ignored = true;
        for (int i = 0; i < c.sent.size(); ++i) {
            if (i > 0)
                QThread::msleep(20);
            ::kill(pid_t(studioProcess.processId()), c.sent[i]);
            if (c.hangupIgnored && c.sent[i] == SIGHUP) {
                // Still recording: the file grows on.
                const qint64 before = readWavSizes(file).fileSize;
                ignored = waitFor([&] { return readWavSizes(file).fileSize > before + 4000; }, 10000)
                    && studioProcess.state() == QProcess::Running;
            }
        }
        const bool ended = studioProcess.waitForFinished(30000);
        if (!ended) {
            studioProcess.kill();
            studioProcess.waitForFinished();
        }
        out = QString::fromLocal8Bit(studioProcess.readAll());
        ASSERT_TRUE(flowing) << "no audio reached the file\n" << out.toStdString();
        EXPECT_TRUE(ignored) << "an ignored SIGHUP ended the recording\n" << out.toStdString();
        ASSERT_TRUE(ended) << "the signal did not end the program\n" << out.toStdString();
        EXPECT_EQ(studioProcess.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(studioProcess.exitCode(), 0) << out.toStdString();
        const WavSizes w = readWavSizes(file);
        EXPECT_TRUE(w.complete()) << "the recording was not finished\n" << out.toStdString();
        EXPECT_EQ(qint64(w.dataSize), w.fileSize - w.dataStart) << "the header holds other sizes than the file";
        EXPECT_GE(w.dataLength(), 4000);
    }
}

// Two studios on one recording path. B starts while A records: B neither
// repairs A's live file nor records over it, and says why. Once A is
// killed, the next start repairs the file to all its audio, says so, and
// Record then asks before it replaces that recovered take.
TEST_F(TransportTest, TwoStudiosOnOneRecordingPath)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const QString studio = studioProgram();
    ASSERT_TRUE(QFileInfo(studio).isExecutable()) << studio.toStdString();
    QProcess a;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUELVO_RECORD_AT_START", "1");
    a.setProcessEnvironment(env);
    a.setProcessChannelMode(QProcess::MergedChannels);
    a.start(studio, QStringList());
    ASSERT_TRUE(a.waitForStarted());
    const bool flowing =
        waitFor([&] { return readWavSizes(file).bytesAfterHeader() >= 8000; }, kFirstUseTimeoutMs + 10000);
    ASSERT_TRUE(flowing) << "A recorded nothing\n" << a.readAll().toStdString();
    ASSERT_TRUE(readWavSizes(file).placeholder()) << "A's live file should not have its sizes yet";

    build();
    EXPECT_FALSE(statusText().contains("Recovered")) << statusText().toStdString();
    EXPECT_TRUE(readWavSizes(file).placeholder()) << "B patched A's live file";
    const QStringList texts = boxesOnRecord();
    EXPECT_EQ(window->recorder()->state(), 0);
    ASSERT_EQ(texts.size(), 1) << "B asked or recorded instead of refusing";
    EXPECT_TRUE(texts[0].contains(file)) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains("another recording")) << texts[0].toStdString();
    EXPECT_EQ(texts[0].toStdString(), window->recorder()->refusal().toStdString()) << "the refusal does not stand alone";
    EXPECT_TRUE(readWavSizes(file).placeholder()) << "B touched A's live file";
    const qint64 before = readWavSizes(file).fileSize;
    EXPECT_TRUE(waitFor([&] { return readWavSizes(file).fileSize > before; }, 10000)) << "A stopped recording";
    window.reset();

    a.kill(); // SIGKILL: A finishes nothing
    ASSERT_TRUE(a.waitForFinished(10000));
    const WavSizes killed = readWavSizes(file);
    ASSERT_TRUE(killed.placeholder());
    build();
    const WavSizes repaired = readWavSizes(file);
    EXPECT_TRUE(repaired.complete());
    EXPECT_EQ(repaired.dataLength(), killed.wholeFrameBytes()) << "not all of A's audio";
    EXPECT_TRUE(statusText().contains(QStringLiteral("Recovered unfinished recording %1").arg(file)))
        << statusText().toStdString();

    // The recovered take is never replaced without the question.
    const QByteArray recovered = fileBytes(file);
    bool asked = false;
    {
        WhenActive<QMessageBox> question([&](QMessageBox *b) {
            asked = b->text().contains(file);
            QTest::keyClick(b, Qt::Key_Escape);
        });
        part<QAction>("actionRecord")->trigger();
        EXPECT_TRUE(question.seen());
    }
    EXPECT_TRUE(asked);
    EXPECT_EQ(window->recorder()->state(), 0);
    EXPECT_EQ(fileBytes(file), recovered);
    window.reset();
    // Repaired once: the next start says nothing.
    build();
    EXPECT_FALSE(statusText().contains("Recovered")) << statusText().toStdString();
}

// Record onto a path that already holds a recording asks first, naming the
// file and its length; Cancel (the default, also on Escape) leaves the file
// byte for byte and the window not recording; Replace records a new take.
TEST_F(TransportTest, RecordAsksBeforeReplacingARecording)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    ASSERT_TRUE(writeToneWav(file, 8000, 1.5));
    const QByteArray earlier = fileBytes(file);
    enum class Answer { Cancel, Escape, Return, Replace };
    const std::pair<Answer, const char *> answers[] = {
        {Answer::Cancel, "Cancel"}, {Answer::Escape, "Escape"}, {Answer::Return, "Return on the default"},
        {Answer::Replace, "Replace"}};
    for (const auto &[answer, what] : answers) {
        SCOPED_TRACE(what);
        build();
        QString title, text;
        QStringList buttons;
        bool cancelDefault = false, cancelOnEscape = false, focused = false;
        std::unique_ptr<Tone> tone;
        if (answer == Answer::Replace)
            tone = std::make_unique<Tone>();
        {
            WhenActive<QMessageBox> question([&](QMessageBox *b) {
                title = b->windowTitle();
                text = b->text();
                for (QAbstractButton *button : b->buttons())
                    buttons << button->text();
                cancelDefault = b->defaultButton() && b->defaultButton()->text() == "Cancel";
                cancelOnEscape = b->escapeButton() && b->escapeButton()->text() == "Cancel";
                waitFor([&] { return b->isActiveWindow() && b->focusWidget() == b->defaultButton(); }, 5000);
                focused = b->isActiveWindow() && b->focusWidget() == b->defaultButton();
                switch (answer) {
                case Answer::Cancel:
                    b->defaultButton()->click();
                    break;
                case Answer::Escape:
                    QTest::keyClick(b, Qt::Key_Escape);
                    break;
                case Answer::Return:
                    QTest::keyClick(b->focusWidget() ? b->focusWidget() : b, Qt::Key_Return);
                    break;
                case Answer::Replace:
                    for (QAbstractButton *button : b->buttons())
                        if (button->text() == "Replace")
                            button->click();
                    break;
                }
            });
            part<QAction>("actionRecord")->trigger();
            ASSERT_TRUE(question.seen());
        }
        EXPECT_EQ(title, "Replace Recording");
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
        EXPECT_TRUE(text.contains("1.5 s")) << text.toStdString();
        EXPECT_EQ(buttons.size(), 2);
        EXPECT_TRUE(buttons.contains("Replace") && buttons.contains("Cancel")) << buttons.join(", ").toStdString();
        EXPECT_TRUE(cancelDefault);
        EXPECT_TRUE(cancelOnEscape);
        EXPECT_TRUE(focused) << "the question does not have the keyboard focus";
        if (answer != Answer::Replace) {
            EXPECT_EQ(window->recorder()->state(), 0);
            EXPECT_TRUE(showsIcon(part<QAction>("actionRecord")->icon(), kIcons + "record.png"));
            EXPECT_EQ(fileBytes(file), earlier) << "the recording was touched";
        } else {
            EXPECT_EQ(window->recorder()->state(), 1);
            ASSERT_TRUE(waitFor([&] { return buffers->count() >= 20; }, kFirstUseTimeoutMs));
            part<QAction>("actionRecord")->trigger();
            qint64 data = 0;
            EXPECT_TRUE(waitFor([&] { return wavHeaderComplete(file, &data); }, 10000));
            EXPECT_NE(fileBytes(file), earlier);
        }
        window.reset();
    }
}

// A box that comes up as the studio starts (Record pressed at start onto a
// path that cannot take a recording) has the keyboard focus: Return
// answers it.
TEST_F(TransportTest, AStartUpErrorBoxTakesTheKeyboardFocus)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const QString folder = QDir::current().filePath("a-folder.wav");
    ASSERT_TRUE(QDir().mkpath(folder));
    audiotest::storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, folder);
    window = std::make_unique<MainWindow>();
    QTimer::singleShot(0, part<QAction>("actionRecord"), &QAction::trigger);
    bool focused = false;
    {
        WhenActive<QMessageBox> box([&](QMessageBox *b) {
            waitFor([&] { return b->isActiveWindow() && b->focusWidget() == b->defaultButton(); }, 5000);
            focused = b->isActiveWindow() && b->focusWidget() == b->defaultButton();
            QTest::keyClick(b->focusWidget() ? b->focusWidget() : b, Qt::Key_Return);
        });
        window->show();
        waitFor([&] { return box.seen() && !QApplication::activeModalWidget(); }, 30000);
        EXPECT_TRUE(box.seen());
    }
    EXPECT_TRUE(focused) << "the box does not have the keyboard focus";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Return did not answer the box";
}

// The window helper run as a studio of its own: its lines are read as they
// come until `until` is printed (or it ends) within `untilMs`; then it gets
// SIGTERM and has `quitMs` to end.
struct StudioRun {
    QString out;
    bool reached = false;
    bool ended = false;
    int exitCode = -1;
};

StudioRun runStudioHelper(const QStringList &args, const QProcessEnvironment &env, const QString &until, int untilMs,
                          int quitMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(QUELVO_WINDOW_HELPER), args);
    StudioRun run;
    if (!p.waitForStarted())
        return run;
    run.reached = waitFor([&] {
        run.out += QString::fromLocal8Bit(p.readAll());
        return run.out.contains(until) || p.state() == QProcess::NotRunning;
    }, untilMs) && run.out.contains(until);
    if (p.state() != QProcess::NotRunning)
        ::kill(pid_t(p.processId()), SIGTERM);
    run.ended = p.waitForFinished(quitMs);
    if (!run.ended) {
        p.kill();
        p.waitForFinished(10000);
    }
    run.out += QString::fromLocal8Bit(p.readAll());
    run.exitCode = run.ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
}

// The input stalls; Stop, then Record at once, and the question about the
// take's file is answered Replace: while the stopped take still holds that
// file (the start waits for it), or only once the take was given up, with
// the question still open. Either way nothing is written that was not asked
// about: the file beside it keeps every byte. When the stalled input wakes
// up the studio goes on answering, and it quits on a signal.
TEST(StallTest, AStalledTakeStoppedAndRecordedAgainWritesNothingUnasked)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const QString fifo = QDir::current().filePath("window-stall.fifo");
    const testsupport::PipeSource source("quelvo_window_stall", fifo);
    if (!source.loaded())
        QUELVO_AUDIO_UNAVAILABLE("cannot load a pipe source");
    QProcessEnvironment env = source.inputOf(QProcessEnvironment::systemEnvironment());
    env.insert("QUELVO_RECORDER_FIFO", fifo);
    const QString take = QDir::current().filePath("test.wav");
    const QString beside = QDir::current().filePath("test-1.wav");
    // The input wakes for good, or for a moment and stalls again.
    const std::pair<const char *, const char *> cases[] = {{"pending", "2000"}, {"question", "300"},
                                                           {"pending", "300"}};
    for (const auto &[timing, wakeMs] : cases) {
        SCOPED_TRACE(std::string(timing) + ", awake for " + wakeMs + " ms");
        QFile::remove(take);
        QFile::remove(QDir::current().filePath("test-2.wav"));
        ASSERT_TRUE(writeToneWav(beside, 8000, 1.5));
        const QByteArray kept = fileBytes(beside);
        const StudioRun run = runStudioHelper({"stall-stop-record", timing, wakeMs}, env, "answered=", 90000, 10000);
        const std::string out = run.out.toStdString();
        ASSERT_TRUE(run.reached) << "the studio stopped answering\n" << out;
        EXPECT_TRUE(run.out.contains("answered=true")) << out;
        ASSERT_TRUE(run.ended) << "the studio did not quit within 10 s of a signal\n" << out;
        EXPECT_TRUE(run.out.contains("asked=" + take + " already holds")) << out;
        if (timing == std::string("pending")) {
            // The start waited for the stopped take; given up on, it keeps
            // the file, and the start is refused rather than moved.
            EXPECT_TRUE(run.out.contains("box=The recording did not start: " + take + " is still held")) << out;
        } else {
            // Given up on while the question was open: the next take goes to
            // the file beside it, and that is asked about in turn.
            EXPECT_TRUE(run.out.contains("asked=" + beside + " already holds")) << out;
        }
        EXPECT_TRUE(run.out.contains("final.state=0")) << "the window shows a recording that does not run\n" << out;
        EXPECT_EQ(fileBytes(beside), kept) << "a file nobody was asked about was written\n" << out;
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("test-2.wav"))) << out;
        EXPECT_EQ(run.exitCode, 0) << out;
    }
}

// Ctrl+Q while recording, and SIGTERM 10 ms later, as a logout sends it:
// the signal is absorbed, the take is finished with its real sizes and off
// the list, and the studio ends with status 0, every time.
TEST(StallTest, ASignalWhileTheStudioLeavesIsAbsorbed)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    Tone tone;
    const QString file = QDir::current().filePath("quit-signal.wav");
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        QFile::remove(file);
        const testsupport::ProgramRun helper =
            testsupport::runProgram(QStringLiteral(QUELVO_WINDOW_HELPER), {"quit-then-signal"},
                                    QProcessEnvironment::systemEnvironment(), 60000);
        const std::string out = (helper.out + helper.err).toStdString();
        ASSERT_TRUE(helper.finished) << out;
        EXPECT_EQ(helper.exitCode, 0) << out;
        EXPECT_TRUE(helper.out.contains("exit=0")) << out;
        const WavSizes w = readWavSizes(file);
        EXPECT_TRUE(w.complete()) << "the take was not finished\n" << out;
        EXPECT_GT(w.dataLength(), 0) << out;
        EXPECT_FALSE(testsupport::listedTakes().contains(file)) << "the finished take is still listed\n" << out;
    }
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
    EXPECT_TRUE(out.contains("record.text=Recording into /nonexistent-folder/rec.wav failed: the folder "
                             "/nonexistent-folder does not exist."));
    EXPECT_TRUE(out.contains("record.buttons=Accept\n"));
    EXPECT_TRUE(out.contains("record.state=0\n"));
    EXPECT_TRUE(out.contains("record.iconIdle=true\n"));
}

// What the window helper prints in `mode` with no sound server to reach.
QString helperWithoutServer(const char *mode)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", "unix:/nonexistent/quelvo-no-server");
    return runWindowHelper(QString::fromLatin1(mode), env);
}

// With no sound server the default input records digital silence and
// reports nothing by itself: the window shows one box and goes back to idle.
TEST(FailureTest, ARecordingOfSilenceWithoutAServerShowsOneBox)
{
    const QString out = helperWithoutServer("record-silent");
    SCOPED_TRACE(out.toStdString());
    EXPECT_TRUE(out.contains("record.title=Error\n"));
    EXPECT_TRUE(out.contains("the sound server cannot be reached, so the audio input delivers only silence"));
    EXPECT_TRUE(out.contains("record.state=0\n"));
    EXPECT_TRUE(out.contains("record.iconIdle=true\n"));
    EXPECT_TRUE(out.contains("record.secondBox=false\n"));
    // What it recorded was digital silence, in a file it made itself.
    EXPECT_TRUE(out.contains("record.file=none\n")) << "the failed take left its file of silence";
}

TEST(FailureTest, APlaybackThatCannotStartSaysWhy)
{
    const QString out = helperWithoutServer("play-fails");
    SCOPED_TRACE(out.toStdString());
    EXPECT_TRUE(out.contains("load=1\n"));
    EXPECT_TRUE(out.contains("play.iconReady=true\n"));
    EXPECT_TRUE(out.contains("play.status=Error: Playback of ")) << "Play does not say why it failed";
}

} // namespace
