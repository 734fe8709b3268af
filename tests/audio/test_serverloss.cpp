// The sound server taken away by its pid and started again, during a
// playback and during a recording, or left without an output device. Each
// case runs in a child process talking to a server of its own
// (privateserver.h): Qt's audio back ends keep their connection per
// process, and the run's shared server is never touched.
//
// These cases keep the real-time nature of the back end: Qt's PulseAudio
// output gives up reconnecting after a few seconds of its own clock, so the
// server stays away for real seconds. Every wait for the child is bounded.
#include "audio/recorder.h"
#include "audio/wavfile.h"
#include "audio/wavreader.h"
#include "privateserver.h"
#include "tests/support/childcase.h"
#include "tests/support/wavbuilder.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <tests/support/audioserver.h>
#include <tests/support/audiotest.h>

#include <poll.h>
#include <unistd.h>

#include <iostream>

namespace {

using audiotest::waitFor;

// Qt's output tries to reconnect once, 3 s after a loss: a short absence
// (its second plus the time the server takes to start again) is back by
// then; one of 2.3 s plus the start is back around that attempt; a long one
// long after it, when Qt by itself never connects again.
constexpr int kLongAbsenceMs = 7000;
constexpr int kMiddleAbsenceMs = 2300;
constexpr int kAfterQtsAttemptMs = 4000;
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

// How the child ended: "(exit N)", or the signal that killed it.
QString exitLine(const QProcess &child)
{
    return child.exitStatus() == QProcess::CrashExit ? QStringLiteral("(killed by signal %1)").arg(child.exitCode())
                                                     : QStringLiteral("(exit %1)").arg(child.exitCode());
}

// Runs one child case against `server`, taking it away once the child says
// `takeAwayAfter`, for `absentMs`, and tells the child when it is back.
QStringList converse(const char *childCase, PrivateServer &server, const QString &takeAwayAfter, int absentMs)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", server.address());
    env.remove("PULSE_SOURCE");
    // What the child prints on its error stream (a sanitizer's report, an
    // assertion of the sound library) comes among its lines, so a child that
    // dies after its case passed says why.
    child.setProcessChannelMode(QProcess::MergedChannels);
    testsupport::startChildCase(child, "ServerLossChild", childCase, env);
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
    lines << QString::fromLocal8Bit(child.readAll()) << exitLine(child);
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

// Each case takes the server of its own away for GetParam() milliseconds.
class ServerLoss : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!m_server.start())
            QUELVO_AUDIO_UNAVAILABLE("cannot start a private sound server");
    }
    // The child case's lines, and what the parent did between them.
    QStringList converseAcrossLoss(const char *childCase, const QString &takeAwayAfter)
    {
        return converse(childCase, m_server, takeAwayAfter, GetParam());
    }

private:
    PrivateServer m_server;
};

// A playback whose server goes away stops and says so, once; once the
// server is back, Play plays again, however long it was away: no message
// in between says to restart, and none says to try again in vain.
TEST_P(ServerLoss, PlaybackStopsWithOneMessageAndPlaysAgainOnceTheServerIsBack)
{
    const QStringList lines = converseAcrossLoss("Playback", "playing");
    const std::string all = lines.join('\n').toStdString();
    ASSERT_TRUE(lines.contains("playing")) << all;
    EXPECT_EQ(countStarting(lines, "error "), 1) << all;
    EXPECT_TRUE(lineStarting(lines, "error ").contains("the connection to the sound server was lost")) << all;
    EXPECT_TRUE(lines.contains("state stopped")) << all;
    EXPECT_TRUE(lines.contains("replayed")) << all;
    EXPECT_EQ(all.find("Restart the studio"), std::string::npos) << all;
    // One connection again, whoever made it (Qt's own attempt or the
    // studio's), and no thread of a lost one left running.
    EXPECT_TRUE(lines.contains("connections 1")) << all;
    const QString threadsPlaying = lineStarting(lines, "threads playing ").section(' ', 2, 2);
    ASSERT_FALSE(threadsPlaying.isEmpty()) << all;
    EXPECT_EQ(lineStarting(lines, "threads replayed ").section(' ', 2, 2), threadsPlaying) << all;
    EXPECT_TRUE(lines.contains("(exit 0)")) << all;
}

// A recording whose server goes away ends with one message; once the
// server is back, recording works again in the same process.
TEST_P(ServerLoss, RecordingEndsWithOneMessageAndRecordsAgain)
{
    const QStringList lines = converseAcrossLoss("Recording", "recording");
    const std::string all = lines.join('\n').toStdString();
    ASSERT_TRUE(lines.contains("recording")) << all;
    EXPECT_TRUE(lines.contains("stopped")) << all;
    EXPECT_EQ(countStarting(lines, "error "), 1) << all;
    EXPECT_TRUE(lines.contains("recorded again")) << all;
    EXPECT_TRUE(lines.contains("finished")) << all;
    EXPECT_TRUE(lines.contains("(exit 0)")) << all;
}

INSTANTIATE_TEST_SUITE_P(Absence, ServerLoss,
                         ::testing::Values(kShortAbsenceMs, kMiddleAbsenceMs, kAfterQtsAttemptMs, kLongAbsenceMs));

// Qt's own attempt after a loss is a timer due 3 s later; an event loop that
// stalls past it (a slow slot) runs it late, after a Play pressed meanwhile.
// Whoever connects, the server is left with one connection of the studio:
// the press does not connect while the attempt is still to come.
TEST(ServerLossStall, PlayBeforeQtsOverdueAttemptLeavesOneConnection)
{
    PrivateServer server;
    if (!server.start())
        QUELVO_AUDIO_UNAVAILABLE("cannot start a private sound server");
    const QStringList lines = converse("PlaybackAcrossAStall", server, "playing", kShortAbsenceMs);
    const std::string all = lines.join('\n').toStdString();
    ASSERT_TRUE(lines.contains("playing")) << all;
    EXPECT_TRUE(lines.contains("replayed")) << all;
    EXPECT_TRUE(lines.contains("connections 1")) << all;
    EXPECT_EQ(all.find("Restart the studio"), std::string::npos) << all;
    EXPECT_TRUE(lines.contains("(exit 0)")) << all;
}

// A studio started while the server is away: Qt's output never connects
// by itself then. Play says what is wrong without telling to restart, and
// plays once the server runs.
TEST(ServerLate, PlaybackStartedWithoutAServerPlaysOnceItRuns)
{
    PrivateServer server;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", server.address());
    child.setProcessChannelMode(QProcess::MergedChannels);
    testsupport::startChildCase(child, "ServerLossChild", "PlaybackBeforeTheServer", env);
    ASSERT_TRUE(child.waitForStarted());
    QStringList lines;
    auto readLines = [&] {
        while (child.canReadLine())
            lines << QString::fromLocal8Bit(child.readLine()).trimmed();
    };
    const bool refused = waitFor(
        [&] {
            readLines();
            return countStarting(lines, "refused") > 0 || child.state() == QProcess::NotRunning;
        },
        kAnswerMs);
    if (refused && child.state() != QProcess::NotRunning) {
        if (!server.start())
            QUELVO_AUDIO_UNAVAILABLE("cannot start a private sound server");
        child.write("again\n");
        child.waitForBytesWritten(1000);
    }
    if (!child.waitForFinished(kAnswerMs * 2)) {
        child.kill();
        child.waitForFinished();
        lines << "(child hung)";
    }
    readLines();
    lines << QString::fromLocal8Bit(child.readAll()) << exitLine(child);
    const std::string all = lines.join('\n').toStdString();
    const QString first = lineStarting(lines, "refused ");
    EXPECT_TRUE(first.contains("cannot be reached")) << all;
    EXPECT_TRUE(lines.contains("replayed")) << all;
    EXPECT_TRUE(lines.contains("connections 1")) << all;
    EXPECT_EQ(all.find("Restart the studio"), std::string::npos) << all;
    EXPECT_TRUE(lines.contains("(exit 0)")) << all;
}

// A server that answers but has no output device: its only sink gone
// before the studio's first connection, or while a file is loaded on it.
// Twenty presses of Play (the window's and the browser's reload, in turn)
// each say there is no output device, and leave the server's clients and
// the studio's threads as they were; once a sink is there, Play plays.
class ServerWithoutASink : public ::testing::TestWithParam<const char *>
{
};

TEST_P(ServerWithoutASink, PlaySaysSoAndLeavesNothingBehind)
{
    PrivateServer server;
    if (!server.start())
        QUELVO_AUDIO_UNAVAILABLE("cannot start a private sound server");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", server.address());
    child.setProcessChannelMode(QProcess::MergedChannels);
    testsupport::startChildCase(child, "ServerLossChild", GetParam(), env);
    ASSERT_TRUE(child.waitForStarted());
    // Twenty presses and the first use of a server: bounded all together.
    if (!child.waitForFinished(kAnswerMs * 3)) {
        child.kill();
        child.waitForFinished();
    }
    QStringList lines;
    while (child.canReadLine())
        lines << QString::fromLocal8Bit(child.readLine()).trimmed();
    lines << QString::fromLocal8Bit(child.readAll()) << exitLine(child);
    const std::string all = lines.join('\n').toStdString();
    const QStringList threads = lineStarting(lines, "threads ").split(' ');
    const QStringList clients = lineStarting(lines, "clients ").split(' ');
    ASSERT_EQ(threads.size(), 3) << all;
    ASSERT_EQ(clients.size(), 3) << all;
    EXPECT_EQ(threads[2], threads[1]) << "threads before and after the presses\n" << all;
    EXPECT_EQ(clients[2], clients[1]) << "the server's clients before and after the presses\n" << all;
    // Every press said the same, and said what is missing.
    EXPECT_EQ(countStarting(lines, "refused "), 1) << all;
    EXPECT_TRUE(lineStarting(lines, "refused ").contains("the sound server has no output device")) << all;
    EXPECT_TRUE(lines.contains("replayed")) << all;
    EXPECT_TRUE(lines.contains("connections 1")) << all;
    EXPECT_TRUE(lines.contains("(exit 0)")) << all;
}

INSTANTIATE_TEST_SUITE_P(SinkGone, ServerWithoutASink,
                         ::testing::Values("PlaybackWithoutASinkFromTheStart", "PlaybackAfterTheSinkWent"));

// The studio's threads, and the clients of the server it talks to.
int threadCount()
{
    return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Their names, to tell which one came or went.
QString threadNames()
{
    QStringList names;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        names << (comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : task);
    }
    return names.join(',');
}

bool pactl(const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    p.start("pactl", args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

int serverClients()
{
    QString list;
    return pactl({"list", "clients", "short"}, &list) ? list.split('\n', Qt::SkipEmptyParts).size() : -1;
}

// The clients of the server this process holds.
int ownConnections()
{
    QString list;
    if (!pactl({"list", "clients"}, &list))
        return -1;
    return list.count(QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid()));
}

// The user presses Play once a second until it plays or says to restart:
// the window plays on from the same player, the browser reloads the file
// first; both are tried in turn. Fifteen presses at the user's pace outlast
// the seconds Qt's output waits before it reconnects, however late the
// machine runs them. Says "replayed" once sound comes, with the clients of
// the server the studio then holds, and each failure.
void pressPlayUntilItPlays(WavReader &reader, const QString &path, qint64 &position, QStringList &errors)
{
    constexpr int kPressPaceMs = 1000;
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
            say(QStringLiteral("connections %1").arg(ownConnections()));
            return;
        }
        say("error2 " + errors.value(0));
        if (errors.value(0).contains("Restart"))
            return;
        waitFor([] { return false; }, kPressPaceMs);
    }
}

class ServerLossChild : public testsupport::ChildCase
{
};

// A player of a minute-long file, with what it has said and where it is.
struct WatchedPlayer {
    const QString path = QDir::current().filePath("long.wav");
    WavReader reader{nullptr};
    QStringList errors;
    qint64 position = 0;

    bool load()
    {
        if (!writeFile(path, monoWav(rampSamples(8000 * 60), 8000)))
            return false;
        QObject::connect(&reader, &WavReader::playbackError, [this](const QString &m) { errors << m; });
        QObject::connect(&reader, &WavReader::processedUSecs, [this](qint64 us) { position = us; });
        if (reader.load(path) != WavReader::Loaded)
            return false;
        reader.setNotifyInterval(40);
        return true;
    }
};

TEST_F(ServerLossChild, Playback)
{
    WatchedPlayer player;
    ASSERT_TRUE(player.load());
    WavReader &reader = player.reader;
    QStringList &errors = player.errors;
    qint64 &position = player.position;
    const QString &path = player.path;
    ASSERT_TRUE(reader.play());
    ASSERT_TRUE(waitFor([&] { return position >= 500000; }, kAnswerMs)) << "nothing played";
    say("playing");
    say(QStringLiteral("threads playing %1 %2").arg(threadCount()).arg(threadNames()));
    // The server goes now; the playback must notice by itself.
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }, kAnswerMs)) << "the loss went unnoticed";
    say("error " + errors.first());
    say(reader.state() == QAudio::StoppedState ? "state stopped" : "state not stopped");
    ASSERT_TRUE(waitFor(parentSpoke, kAnswerMs + kLongAbsenceMs));
    // Whatever came meanwhile is counted too.
    for (int i = 1; i < errors.size(); ++i)
        say("error " + errors[i]);
    errors.clear();
    pressPlayUntilItPlays(reader, path, position, errors);
    say(QStringLiteral("threads replayed %1 %2").arg(threadCount()).arg(threadNames()));
    reader.stop();
}

TEST_F(ServerLossChild, PlaybackAcrossAStall)
{
    // Twice Qt's 3 s, past any margin for a late attempt.
    constexpr qint64 kStallMs = 6000;
    WatchedPlayer player;
    ASSERT_TRUE(player.load());
    ASSERT_TRUE(player.reader.play());
    ASSERT_TRUE(waitFor([&] { return player.position >= 500000; }, kAnswerMs)) << "nothing played";
    say("playing");
    ASSERT_TRUE(waitFor([&] { return !player.errors.isEmpty(); }, kAnswerMs)) << "the loss went unnoticed";
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    ASSERT_TRUE(waitFor(parentSpoke, kAnswerMs));
    // The loop stands still until long after the attempt was due, and the
    // press comes before it runs. A server that came back later than that
    // leaves nothing to show.
    if (sinceLoss.elapsed() < kStallMs)
        QThread::msleep(kStallMs - sinceLoss.elapsed());
    else
        say("(no stall: the server came back late)");
    player.errors.clear();
    player.reader.play();
    pressPlayUntilItPlays(player.reader, player.path, player.position, player.errors);
    player.reader.stop();
}

TEST_F(ServerLossChild, PlaybackBeforeTheServer)
{
    WatchedPlayer player;
    ASSERT_TRUE(player.load());
    ASSERT_FALSE(player.reader.play()) << "played without a server";
    say("refused " + player.errors.value(0));
    ASSERT_TRUE(waitFor(parentSpoke, kAnswerMs * 2));
    pressPlayUntilItPlays(player.reader, player.path, player.position, player.errors);
    player.reader.stop();
}

// Twenty presses without an output device, the player's and the browser's
// reload in turn; then a sink appears and Play plays.
void pressPlayWithoutASink(WatchedPlayer &player)
{
    const int threads = threadCount();
    const int clients = serverClients();
    QStringList said;
    for (int press = 0; press < 20; ++press) {
        player.errors.clear();
        if (press % 2 == 1) {
            player.reader.resetOutput();
            ASSERT_EQ(player.reader.load(player.path), WavReader::Loaded);
            player.reader.setNotifyInterval(40);
        }
        ASSERT_FALSE(player.reader.play()) << "played without an output device";
        said << player.errors.value(0);
        // What the press left for the event loop (outputs deleted later).
        waitFor([] { return false; }, 20);
    }
    say(QStringLiteral("threads %1 %2").arg(threads).arg(threadCount()));
    say(QStringLiteral("clients %1 %2").arg(clients).arg(serverClients()));
    said.removeDuplicates();
    for (const QString &message : said)
        say("refused " + message);
    ASSERT_TRUE(pactl({"load-module", "module-null-sink", "sink_name=out"}));
    pressPlayUntilItPlays(player.reader, player.path, player.position, player.errors);
    player.reader.stop();
}

TEST_F(ServerLossChild, PlaybackWithoutASinkFromTheStart)
{
    ASSERT_TRUE(pactl({"unload-module", "module-null-sink"}));
    WatchedPlayer player;
    ASSERT_TRUE(player.load());
    pressPlayWithoutASink(player);
}

TEST_F(ServerLossChild, PlaybackAfterTheSinkWent)
{
    WatchedPlayer player;
    ASSERT_TRUE(player.load());
    ASSERT_TRUE(player.reader.play());
    ASSERT_TRUE(waitFor([&] { return player.position >= 300000; }, kAnswerMs)) << "nothing played";
    player.reader.stop();
    ASSERT_TRUE(pactl({"unload-module", "module-null-sink"}));
    // Once the studio's connection has heard of it.
    ASSERT_TRUE(waitFor([] { return QAudioDeviceInfo::defaultOutputDevice().isNull(); }, kAnswerMs));
    pressPlayWithoutASink(player);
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
