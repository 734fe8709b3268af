#include <QDir>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSize>

#include <gtest/gtest.h>

#include <memory>

#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"
#include "store_support.h"

QString storeHelperPath()
{
    return QStringLiteral(QUELVO_STORE_HELPER);
}

namespace {

struct HelperResult {
    int exitCode = -1;
    QString output;
};

HelperResult runHelper(const QStringList &args,
                       const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess helper;
    helper.setProcessEnvironment(env);
    helper.start(storeHelperPath(), args);
    HelperResult result;
    if (!helper.waitForFinished(120000)) {
        helper.kill();
        helper.waitForFinished();
        return result;
    }
    if (helper.exitStatus() == QProcess::NormalExit)
        result.exitCode = helper.exitCode();
    result.output = QString::fromLocal8Bit(helper.readAllStandardOutput()).trimmed();
    return result;
}

class SettingsManagerTest : public ::testing::Test
{
protected:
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
    EXPECT_EQ(keys, (QStringList{"app/firstrun", "view/defaultpath", "view/showEnergyChart",
                                 "view/showPitchChart", "view/showSpectrogram", "view/showTerminal"}));
}

TEST_F(SettingsManagerTest, PresenceOfTheMarkerCountsNotItsValue)
{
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
        const HelperResult written = runHelper({c.mode, c.key, c.value});
        ASSERT_EQ(written.exitCode, 0) << written.output.toStdString();
        const HelperResult read = runHelper({"read", c.key});
        ASSERT_EQ(read.exitCode, 0);
        EXPECT_EQ(read.output, QString::fromLatin1(c.value));
        // The first-run values went to disk along with it.
        EXPECT_EQ(runHelper({"read", "app/firstrun"}).output, QStringLiteral("true"));
    }
}

TEST_F(SettingsManagerTest, FirstRunValuesReachTheDiskFromAHandleNeverFreed)
{
    ASSERT_EQ(runHelper({"open"}).exitCode, 0);
    EXPECT_EQ(runHelper({"read", "app/firstrun"}).output, QStringLiteral("true"));
    EXPECT_EQ(runHelper({"read", "view/showTerminal"}).output, QStringLiteral("true"));
}

TEST(SettingsManagerPaths, DefaultRecordingPathIsTestWavInTheCurrentDirectory)
{
    EXPECT_EQ(defaultRecordingPath(), QDir::currentPath() + QStringLiteral("/test.wav"));
}

} // namespace
