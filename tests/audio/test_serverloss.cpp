// The sound server taken away by its pid and started again, during a
// playback and during a recording. Each case runs in a child process talking
// to a server of its own (privateserver.h): Qt's audio back ends keep their
// connection per process, and the run's shared server is never touched.
//
// These cases keep the real-time nature of the back end: Qt's PulseAudio
// output gives up reconnecting after a few seconds of its own clock, so the
// server stays away for real seconds. Every wait for the child is bounded.
#include "audio/recorder.h"
#include "audio/wavfile.h"
#include "audio/wavreader.h"
#include "privateserver.h"
#include "tests/support/wavbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <tests/support/audioserver.h>
#include <tests/support/audiotest.h>

#include <poll.h>
#include <unistd.h>

#include <iostream>

namespace {

using audiotest::waitFor;

const char kChildCase[] = "QUELVO_SERVERLOSS_CHILD";
// A server away this long is one Qt's output never reconnects to (it gives
// up after about 6 s); a short absence is one it rides out.
constexpr int kLongAbsenceMs = 7000;
constexpr int kShortAbsenceMs = 1000;
// Bounds for the child's answers. The first use of a fresh server (and of
// GStreamer in a child) can take seconds on a loaded machine.
constexpr int kAnswerMs = 30000;

// The child's side of the conversation: one line to the parent on stdout.
void say(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

// True once the parent has written a line on stdin (and from then on).
bool parentSpoke()
{
    static bool spoke = false;
    pollfd p{0, POLLIN, 0};
    char c[64];
    if (!spoke && ::poll(&p, 1, 0) == 1 && ::read(0, c, sizeof c) > 0)
        spoke = true;
    return spoke;
}

// Runs one child case against `server`, taking it away once the child says
// `takeAwayAfter`, for `absentMs`, and tells the child when it is back.
QStringList converse(const char *childCase, PrivateServer &server, const QString &takeAwayAfter, int absentMs)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildCase, childCase);
    env.insert("PULSE_SERVER", server.address());
    env.remove("PULSE_SOURCE");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ServerLossChild.%1").arg(childCase)});
    if (!child.waitForStarted())
        return {"child did not start"};
    QStringList lines;
    auto readLines = [&] {
        while (child.canReadLine())
            lines << QString::fromLocal8Bit(child.readLine()).trimmed();
    };
    auto heard = [&](const QString &what) {
        return waitFor(
            [&] {
                readLines();
                return lines.contains(what) || child.state() == QProcess::NotRunning;
            },
            kAnswerMs)
            && lines.contains(what);
    };
    if (heard(takeAwayAfter)) {
        server.stop();
        lines << "(server stopped)";
        waitFor([&] { readLines(); return false; }, absentMs);
        const bool back = server.start();
        lines << (back ? "(server back)" : "(server did not come back)");
        child.write("again\n");
        child.waitForBytesWritten(1000);
    }
    if (!child.waitForFinished(kAnswerMs)) {
        child.kill();
        child.waitForFinished();
        lines << "(child hung)";
    }
    readLines();
    lines << QString::fromLocal8Bit(child.readAll());
    lines << QStringLiteral("(exit %1)").arg(child.exitCode());
    return lines;
}

int countStarting(const QStringList &lines, const QString &prefix)
{
    int n = 0;
    for (const QString &l : lines)
        n += l.startsWith(prefix) ? 1 : 0;
    return n;
}

QString lineStarting(const QStringList &lines, const QString &prefix)
{
    for (const QString &l : lines)
        if (l.startsWith(prefix))
            return l;
    return QString();
}

class ServerLoss : public ::testing::TestWithParam<int>
{
};

// A playback whose server goes away stops and says so, once; once the
// server is back, the next Play plays, or (after a long absence, which Qt's
// output never recovers from in the same process) says the studio must be
// restarted.
TEST_P(ServerLoss, PlaybackStopsWithOneMessageAndTheNextPlayIsTruthful)
{
    PrivateServer server;
    if (!server.start())
        QUELVO_AUDIO_UNAVAILABLE("cannot start a private sound server");
    const QStringList lines = converse("Playback", server, "playing", GetParam());
    const std::string all = lines.join('\n').toStdString();
    ASSERT_TRUE(lines.contains("playing")) << all;
    EXPECT_EQ(countStarting(lines, "error "), 1) << all;
    EXPECT_TRUE(lineStarting(lines, "error ").contains("the connection to the sound server was lost")) << all;
    EXPECT_TRUE(lines.contains("state stopped")) << all;
    // Until Qt has reconnected, a press says to try again, never to restart.
    if (GetParam() == kShortAbsenceMs) {
        EXPECT_TRUE(lines.contains("replayed")) << all;
        EXPECT_FALSE(all.find("Restart the studio") != std::string::npos) << all;
    } else {
        EXPECT_TRUE(lines.contains("replayed") || all.find("Restart the studio") != std::string::npos) << all;
    }
    EXPECT_TRUE(lines.contains("(exit 0)")) << all;
}

// A recording whose server goes away ends with one message; once the
// server is back, recording works again in the same process.
TEST_P(ServerLoss, RecordingEndsWithOneMessageAndRecordsAgain)
{
    PrivateServer server;
    if (!server.start())
        QUELVO_AUDIO_UNAVAILABLE("cannot start a private sound server");
    const QStringList lines = converse("Recording", server, "recording", GetParam());
    const std::string all = lines.join('\n').toStdString();
    ASSERT_TRUE(lines.contains("recording")) << all;
    EXPECT_TRUE(lines.contains("stopped")) << all;
    EXPECT_EQ(countStarting(lines, "error "), 1) << all;
    EXPECT_TRUE(lines.contains("recorded again")) << all;
    EXPECT_TRUE(lines.contains("finished")) << all;
    EXPECT_TRUE(lines.contains("(exit 0)")) << all;
}

INSTANTIATE_TEST_SUITE_P(Absence, ServerLoss, ::testing::Values(kShortAbsenceMs, kLongAbsenceMs));

class ServerLossChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kChildCase))
            GTEST_SKIP() << "runs only as a child of another test";
    }
};

TEST_F(ServerLossChild, Playback)
{
    const QString path = QDir::current().filePath("long.wav");
    ASSERT_TRUE(writeFile(path, monoWav(rampSamples(8000 * 60), 8000)));
    WavReader reader(nullptr);
    QStringList errors;
    QObject::connect(&reader, &WavReader::playbackError, [&](const QString &m) { errors << m; });
    qint64 position = 0;
    QObject::connect(&reader, &WavReader::processedUSecs, [&](qint64 us) { position = us; });
    ASSERT_EQ(reader.load(path), WavReader::Loaded);
    reader.setNotifyInterval(40);
    ASSERT_TRUE(reader.play());
    ASSERT_TRUE(waitFor([&] { return position >= 500000; }, kAnswerMs)) << "nothing played";
    say("playing");
    // The server goes now; the playback must notice by itself.
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }, kAnswerMs)) << "the loss went unnoticed";
    say("error " + errors.first());
    say(reader.state() == QAudio::StoppedState ? "state stopped" : "state not stopped");
    ASSERT_TRUE(waitFor(parentSpoke, kAnswerMs + kLongAbsenceMs));
    // Whatever came meanwhile is counted too.
    for (int i = 1; i < errors.size(); ++i)
        say("error " + errors[i]);
    errors.clear();
    // The user presses Play once a second until it plays or says to
    // restart: the window plays on from the same player, the browser reloads
    // the file first; both are tried in turn.
    for (int press = 0; press < 15; ++press) {
        errors.clear();
        if (press % 2 == 1) {
            reader.resetOutput();
            ASSERT_EQ(reader.load(path), WavReader::Loaded);
            reader.setNotifyInterval(40);
        }
        // A reload starts at the beginning; playing on starts where the
        // sound broke off.
        const qint64 from = press % 2 == 1 ? 0 : position;
        position = from;
        reader.play();
        if (waitFor([&] { return position >= from + 300000 || !errors.isEmpty(); }, kAnswerMs) && errors.isEmpty()) {
            say("replayed");
            break;
        }
        say("error2 " + errors.value(0));
        if (errors.value(0).contains("Restart"))
            break;
        waitFor([] { return false; }, 1000);
    }
    reader.stop();
}

TEST_F(ServerLossChild, Recording)
{
    const QString path = QDir::current().filePath("take.wav");
    audiotest::storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, path);
    Recorder recorder;
    recorder.initialize();
    int buffers = 0;
    QObject::connect(&recorder, &Recorder::bufferReady, [&] { ++buffers; });
    QStringList errors;
    QObject::connect(&recorder, &Recorder::errorOccurred, [&](const QString &m) { errors << m; });
    QSignalSpy finished(&recorder, &Recorder::finished);
    recorder.record();
    ASSERT_TRUE(waitFor([&] { return buffers >= 20; }, kAnswerMs)) << "no audio";
    say("recording");
    ASSERT_TRUE(waitFor([&] { return recorder.state() == 0; }, kAnswerMs)) << "still recording";
    say("stopped");
    ASSERT_TRUE(waitFor(parentSpoke, kAnswerMs + kLongAbsenceMs));
    // Every message the loss caused, the late ones included.
    ASSERT_TRUE(waitFor([] { return Recorder::unfinishedFiles() == 0; }, kAnswerMs));
    for (const QString &e : errors)
        say("error " + e);
    buffers = 0;
    finished.clear();
    recorder.record();
    if (waitFor([&] { return buffers >= 20; }, kAnswerMs))
        say("recorded again");
    recorder.stop();
    if (waitFor([&] { return !finished.isEmpty(); }, kAnswerMs) && readWavSizes(path).complete())
        say("finished");
}

} // namespace
