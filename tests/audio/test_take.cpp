// A take's ownership of its file: the lock and the take list that keep a
// second owner (another studio, another recorder) off a live file, and the
// start-up repair that touches only listed takes whose studio is gone.
#include "audio/take.h"
#include "audio/takefilelock.h"
#include "audio/takelist.h"
#include "audio/wavfile.h"
#include "tests/support/childcase.h"
#include "tests/support/listedtakes.h"
#include "tests/support/wavbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QVector>

#include <gtest/gtest.h>

#include <tests/support/audiotest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <iostream>
#include <memory>

namespace {

using audiotest::waitFor;

// 1.5 s at 8 kHz.
const QVector<qint16> kSamples(12000, 1000);

QString inCurrentDir(const QString &name)
{
    return QDir::current().filePath(name);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A WAV file as a killed capture leaves it: both sizes still 0.
QByteArray unfinishedWav()
{
    return WavBuilder().riff(0).fmt().id("data").u32(0).samples(kSamples).bytes();
}

// Writes in place, as the back end does: the file keeps its inode.
bool writeInPlace(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct Identity {
    quint64 inode = 0;
    qint64 born = 0; // 0: not kept by the file system
};

Identity identityOf(const QString &path)
{
    struct statx sx;
    Identity id;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_INO | STATX_BTIME, &sx) == 0) {
        id.inode = sx.stx_ino;
        if (sx.stx_mask & STATX_BTIME)
            id.born = qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
    }
    return id;
}

// Another program holding a take of `path`, with the audio of a killed
// capture in it, until it is killed; it shares this program's data folder.
class Holder
{
public:
    explicit Holder(const QString &path)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUELVO_TAKE_FILE", path);
        env.insert("QUELVO_SHARED_DATA_HOME", qEnvironmentVariable("XDG_DATA_HOME"));
        m_child.setProcessChannelMode(QProcess::MergedChannels);
        testsupport::startChildCase(m_child, "TakeChild", "HoldUntilKilled", env);
        m_ready = m_child.waitForStarted() && waitFor([&] {
            m_out += m_child.readAll();
            return m_out.contains("holding\n") || m_child.state() == QProcess::NotRunning;
        }, 60000) && m_child.state() == QProcess::Running;
    }
    ~Holder() { kill(); }
    bool ready() const { return m_ready; }
    void kill()
    {
        if (m_child.state() == QProcess::NotRunning)
            return;
        m_child.kill(); // SIGKILL: nothing of the holder's clean-up runs
        m_child.waitForFinished(10000);
    }

private:
    QProcess m_child;
    QByteArray m_out;
    bool m_ready = false;
};

// Two studios on one path: the second neither starts a take there nor
// repairs the first's live file; once the first is killed, the next start
// repairs the file to all its audio and delists it. A file that has taken
// the listed name since (another inode) is left as it is.
TEST(TakeTest, ALiveTakeIsLeftAloneAndAKilledOneRepairedOnce)
{
    enum class After { Nothing, MovedAway, Recreated };
    const std::pair<After, const char *> cases[] = {
        {After::Nothing, "as the kill left it"},
        {After::MovedAway, "moved away, another file at its name"},
        {After::Recreated, "deleted, another file at its name"}};
    for (const auto &[after, what] : cases) {
        SCOPED_TRACE(what);
        const QString path = inCurrentDir(QStringLiteral("shared-%1.wav").arg(int(after)));
        Holder holder(path);
        ASSERT_TRUE(holder.ready()) << "the holding program did not start its take";
        const QByteArray live = contents(path);
        ASSERT_EQ(live, unfinishedWav());
        EXPECT_TRUE(testsupport::listedTakes().contains(path));
        EXPECT_TRUE(fileLockedElsewhere(path));

        EXPECT_TRUE(Take::repairUnfinished().isEmpty()) << "a live take was repaired";
        QString refusal;
        Take *second = Take::start(nullptr, path, &refusal);
        EXPECT_EQ(second, nullptr) << "a second take started on a live file";
        delete second;
        EXPECT_TRUE(refusal.contains(path)) << refusal.toStdString();
        EXPECT_EQ(contents(path), live) << "the live file was touched";
        EXPECT_TRUE(testsupport::listedTakes().contains(path));

        holder.kill();
        EXPECT_FALSE(fileLockedElsewhere(path));
        if (after != After::Nothing) {
            const Identity before = identityOf(path);
            // Moved away, the old file keeps its inode and the new one gets
            // another; deleted, the new one may get the freed inode number,
            // and only the birth time tells them apart.
            if (after == After::MovedAway)
                ASSERT_TRUE(QFile::rename(path, path + ".moved"));
            else
                ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(writeInPlace(path, unfinishedWav()));
            const Identity now = identityOf(path);
            if (now.inode == before.inode && (now.born == 0 || now.born == before.born)) {
                std::cout << "the new file took the old one's inode on a file system without birth times: "
                             "nothing tells them apart" << std::endl;
                Take::repairUnfinished();
                continue;
            }
            EXPECT_TRUE(Take::repairUnfinished().isEmpty()) << "a file the take never wrote was repaired";
            EXPECT_EQ(contents(path), unfinishedWav());
        } else {
            const QList<Take::Repaired> repaired = Take::repairUnfinished();
            ASSERT_EQ(repaired.size(), 1);
            EXPECT_EQ(repaired[0].path, path);
            EXPECT_DOUBLE_EQ(repaired[0].seconds, 1.5);
            const WavSizes w = readWavSizes(path);
            EXPECT_TRUE(w.complete());
            EXPECT_EQ(w.dataLength(), kSamples.size() * 2) << "not all of the take's audio";
            EXPECT_TRUE(Take::repairUnfinished().isEmpty()) << "repaired twice";
        }
        EXPECT_FALSE(testsupport::listedTakes().contains(path));
    }
}

// Two owners in one program: the lock keeps them apart as it keeps two
// programs apart. The list names the take's file, device, inode and process;
// a finished take leaves it.
TEST(TakeTest, OneOwnerAtATimeAndTheListNamesIt)
{
    const QString path = inCurrentDir("one-owner.wav");
    QString refusal;
    Take *first = Take::start(nullptr, path, &refusal);
    ASSERT_NE(first, nullptr) << refusal.toStdString();
    EXPECT_TRUE(QFileInfo(path).isFile()) << "the take did not make its file before the back end";
    EXPECT_EQ(Take::start(nullptr, path, &refusal), nullptr);
    EXPECT_TRUE(fileLockedElsewhere(path));

    QFile f(TakeList::path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray takes = QJsonDocument::fromJson(f.readAll()).object().value("takes").toArray();
    f.close();
    ASSERT_EQ(takes.size(), 1);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    const QJsonObject entry = takes[0].toObject();
    EXPECT_EQ(entry.value("path").toString(), path);
    EXPECT_EQ(entry.value("device").toString(), QString::number(st.st_dev));
    EXPECT_EQ(entry.value("inode").toString(), QString::number(st.st_ino));
    EXPECT_EQ(qint64(entry.value("pid").toDouble()), QCoreApplication::applicationPid());

    delete first;
    EXPECT_FALSE(fileLockedElsewhere(path));
    EXPECT_FALSE(testsupport::listedTakes().contains(path));
    Take *next = Take::start(nullptr, path, &refusal);
    EXPECT_NE(next, nullptr) << refusal.toStdString();
    delete next;
}

// A WAV the studio never wrote keeps its placeholders, and a damaged list is
// read as empty and written afresh by the next take.
TEST(TakeTest, OnlyListedTakesAreRepairedAndADamagedListIsReadAsEmpty)
{
    const QString stranger = inCurrentDir("stranger.wav");
    ASSERT_TRUE(writeInPlace(stranger, unfinishedWav()));
    EXPECT_TRUE(Take::repairUnfinished().isEmpty());
    EXPECT_EQ(contents(stranger), unfinishedWav()) << "a WAV the studio did not write was patched";

    QDir().mkpath(QFileInfo(TakeList::path()).absolutePath());
    for (const QByteArray &damaged : {QByteArray("{\"takes\": [{\"path\": 3"), QByteArray("\x00\xff garbage", 10),
                                      QByteArray("{\"takes\": {}}")}) {
        ASSERT_TRUE(writeInPlace(TakeList::path(), damaged));
        EXPECT_TRUE(Take::repairUnfinished().isEmpty());
        ASSERT_TRUE(writeInPlace(TakeList::path(), damaged));
        QString refusal;
        Take *take = Take::start(nullptr, inCurrentDir("after-damage.wav"), &refusal);
        ASSERT_NE(take, nullptr) << refusal.toStdString();
        EXPECT_EQ(testsupport::listedTakes(), QStringList{inCurrentDir("after-damage.wav")});
        delete take;
    }
    EXPECT_EQ(contents(stranger), unfinishedWav());
}

// A take that cannot be listed records all the same and says why, since a
// crash could then not be repaired: the list's folder cannot be made, or
// another studio keeps the list locked (passed over within a bound, never
// waited for). A lock left by a studio that is gone is taken over.
TEST(TakeTest, ATakeThatCannotBeListedSaysSo)
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QString lockPath = TakeList::path() + ".lock";
    QDir().mkpath(QFileInfo(TakeList::path()).absolutePath());
    // A process that has ended: its pid names nobody now.
    QProcess gone;
    gone.start("true", QStringList());
    ASSERT_TRUE(gone.waitForFinished(10000));
    const qint64 gonePid = gone.processId() > 0 ? gone.processId() : 999999;
    struct Case {
        const char *what;
        std::function<void()> arrange;
        std::function<void()> undo;
        const char *why; // empty: listed
    };
    std::unique_ptr<QLockFile> held;
    const Case cases[] = {
        {"the list's folder cannot be made",
         [&] {
             ASSERT_TRUE(writeInPlace(inCurrentDir("a-file"), "x"));
             qputenv("XDG_DATA_HOME", QFile::encodeName(inCurrentDir("a-file/data")));
         },
         [&] { qputenv("XDG_DATA_HOME", dataHome); }, "cannot be made"},
        {"another studio keeps the list locked",
         [&] {
             held = std::make_unique<QLockFile>(lockPath);
             ASSERT_TRUE(held->tryLock(0));
         },
         [&] { held.reset(); }, "kept it locked"},
        {"the studio that locked the list is gone",
         [&] {
             // A lock file as QLockFile writes it, of a process that ended.
             QLockFile mine(lockPath);
             ASSERT_TRUE(mine.tryLock(0));
             QByteArray contents;
             {
                 QFile f(lockPath);
                 ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                 contents = f.readAll();
             }
             mine.unlock();
             contents = QByteArray::number(gonePid) + contents.mid(contents.indexOf('\n'));
             ASSERT_TRUE(writeInPlace(lockPath, contents));
         },
         [] {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = inCurrentDir("unlisted.wav");
        c.arrange();
        QString refusal, warning;
        Take *take = Take::start(nullptr, path, &refusal, &warning);
        ASSERT_NE(take, nullptr) << refusal.toStdString();
        EXPECT_TRUE(fileLockedElsewhere(path)) << "the take does not hold its file";
        c.undo();
        if (*c.why) {
            EXPECT_TRUE(warning.contains(path)) << warning.toStdString();
            EXPECT_TRUE(warning.contains(c.why)) << warning.toStdString();
            EXPECT_TRUE(warning.contains("cannot repair")) << warning.toStdString();
            EXPECT_FALSE(testsupport::listedTakes().contains(path));
        } else {
            EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
            EXPECT_TRUE(testsupport::listedTakes().contains(path));
        }
        delete take;
        EXPECT_FALSE(testsupport::listedTakes().contains(path));
        QFile::remove(path);
    }
}

class TakeChild : public testsupport::ChildCase
{
};

TEST_F(TakeChild, HoldUntilKilled)
{
    const QString path = qEnvironmentVariable("QUELVO_TAKE_FILE");
    QString refusal;
    Take *take = Take::start(nullptr, path, &refusal);
    ASSERT_NE(take, nullptr) << refusal.toStdString();
    ASSERT_TRUE(writeInPlace(path, unfinishedWav()));
    std::printf("holding\n");
    std::fflush(stdout);
    // Ends by SIGKILL; the bound only keeps an orphan from living on.
    waitFor([] { return false; }, 60000);
}

} // namespace
