/*
 * Checks SettingsManager: what a new store receives, that the presence of the first-run marker
 * rather than its value stops defaults being written, that handles in one process see each other's
 * writes, and that writes reach the disk before a process ends. The disk tests go through a helper
 * program that runStoreHelper runs with a mode argument. One test places XDG_CONFIG_HOME beneath a
 * plain file so the store cannot be written.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QPoint>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSize>

#include <gtest/gtest.h>

#include <memory>

#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"
#include "store_support.h"

// Returns the helper's path from the QUELVO_STORE_HELPER macro. Defined outside the anonymous
// namespace, so it has external linkage, unlike the tests below.
QString storeHelperPath()
{
    return QStringLiteral(QUELVO_STORE_HELPER);
}

namespace {

class SettingsManagerTest : public ::testing::Test
{
protected:
    // clearStore, so each manager finds a store without the first-run marker.
    void SetUp() override { clearStore(); }
};

TEST_F(SettingsManagerTest, NewStoreGetsTheFirstRunValuesOnly)
{
    SettingsManager manager;
    QSettings *s = manager.settings();
    EXPECT_TRUE(s->value(SettingsKeys::AppFirstRun).toBool());
    for (const char *key : {SettingsKeys::ViewShowEnergyChart, SettingsKeys::ViewShowPitchChart,
                            SettingsKeys::ViewShowSpectrogram, SettingsKeys::ViewShowTerminal}) {
        EXPECT_TRUE(s->contains(key)) << key;
        EXPECT_TRUE(s->value(key).toBool()) << key;
    }
    EXPECT_EQ(s->value(SettingsKeys::ViewDefaultPath).toString(), QDir::currentPath());
    QStringList keys = s->allKeys();
    keys.sort();
    // Exactly these six keys, sorted, with nothing else written.
    EXPECT_EQ(keys, (QStringList{"app/firstrun", "view/defaultpath", "view/showEnergyChart",
                                 "view/showPitchChart", "view/showSpectrogram", "view/showTerminal"}));
}

TEST_F(SettingsManagerTest, PresenceOfTheMarkerCountsNotItsValue)
{
    // The marker is present but false, which must still count as not a first run: no defaults are
    // added and the stored false stays.
    rawStore().setValue(SettingsKeys::AppFirstRun, false);
    rawStore().setValue(SettingsKeys::ViewShowPitchChart, false);
    rawStore().sync();
    SettingsManager manager;
    QSettings *s = manager.settings();
    EXPECT_FALSE(s->value(SettingsKeys::AppFirstRun).toBool());
    EXPECT_FALSE(s->value(SettingsKeys::ViewShowPitchChart).toBool());
    EXPECT_FALSE(s->contains(SettingsKeys::ViewShowEnergyChart));
    EXPECT_FALSE(s->contains(SettingsKeys::ViewDefaultPath));
}

TEST_F(SettingsManagerTest, HandlesOfOneProcessSeeEachOthersWritesAtOnce)
{
    // Created before the short-lived handle writes, yet it must read that write at once.
    auto longLived = std::make_unique<SettingsManager>();
    {
        SettingsManager shortLived;
        shortLived.settings()->setValue(SettingsKeys::RecorderCodec, QStringLiteral("audio/x-raw"));
        EXPECT_EQ(longLived->settings()->value(SettingsKeys::RecorderCodec).toString(),
                  QStringLiteral("audio/x-raw"));
    }
    longLived->settings()->setValue(SettingsKeys::MainWindowSize, QSize(640, 480));
    longLived->settings()->setValue(SettingsKeys::MainWindowPos, QPoint(12, 34));
    SettingsManager other;
    EXPECT_EQ(other.settings()->value(SettingsKeys::MainWindowSize).toSize(), QSize(640, 480));
    EXPECT_EQ(other.settings()->value(SettingsKeys::MainWindowPos).toPoint(), QPoint(12, 34));
}

// The helper ends with _Exit, so nothing is written at its end: what the
// reader finds must have reached the disk when the writer asked for it.
TEST_F(SettingsManagerTest, WritesReachTheDiskBeforeTheProcessEnds)
{
    struct Case {
        const char *mode;
        const char *key;
        const char *value;
    };
    const Case cases[] = {
        {"write-sync", "mainwindow/language", "qlv_en.qm"},
        {"write-release", "view/defaultpath", "/tmp/elsewhere"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        clearStore();
        // The writer and the reader are separate processes, so the value can only have passed
        // through the disk.
        const testsupport::ProgramRun written = runStoreHelper({c.mode, c.key, c.value});
        ASSERT_EQ(written.exitCode, 0) << written.out.toStdString();
        const testsupport::ProgramRun read = runStoreHelper({"read", c.key});
        ASSERT_EQ(read.exitCode, 0);
        EXPECT_EQ(read.out.trimmed(), QString::fromLatin1(c.value));
        // The first-run values went to disk along with it.
        EXPECT_EQ(storedOnDisk("app/firstrun"), QStringLiteral("true"));
    }
}

TEST_F(SettingsManagerTest, FirstRunValuesReachTheDiskFromAHandleNeverFreed)
{
    // The open mode leaves its handle unfreed; the first-run values must already be on disk.
    ASSERT_EQ(runStoreHelper({"open"}).exitCode, 0);
    EXPECT_EQ(storedOnDisk("app/firstrun"), QStringLiteral("true"));
    EXPECT_EQ(storedOnDisk("view/showTerminal"), QStringLiteral("true"));
}

// A store that cannot be written is reported, and the program goes on.
TEST_F(SettingsManagerTest, UnwritableStoreIsReportedWithoutACrash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_CONFIG_HOME lies beneath a plain file, so the configuration folder cannot be created.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), blocker + QStringLiteral("/config"));

    const testsupport::ProgramRun run = runStoreHelper(
        {QStringLiteral("write-sync"), QStringLiteral("view/showTerminal"), QStringLiteral("false")}, env);
    // The run must finish with exit code 0 and report the failure on its error output.
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("Settings could not be written to")) << run.err.toStdString();
}

TEST(SettingsManagerPaths, DefaultRecordingPathIsTestWavInTheCurrentDirectory)
{
    EXPECT_EQ(defaultRecordingPath(), QDir::currentPath() + QStringLiteral("/test.wav"));
}

} // namespace
