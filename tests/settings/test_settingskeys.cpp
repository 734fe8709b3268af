// Every other test names keys through the code's constants, so a misspelt
// constant would pass them all: here each constant, the first-run values and
// what each dialog writes are held against the table of the keys as the
// store holds them (key_table.h).
#include <QDir>
#include <QPoint>
#include <QPushButton>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "settings/chartsettingsdialog.h"
#include "settings/processsettingsdialog.h"
#include "settings/recorderdefaults.h"
#include "settings/recordersettingsdialog.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"
#include "key_table.h"
#include "store_support.h"
#include "tests/support/dialog_driver.h"

namespace {

// The store's keys but the first-run marker.
QStringList keysInStore()
{
    QStringList keys = rawStore().allKeys();
    keys.removeAll(QLatin1String(SettingsKeys::AppFirstRun));
    keys.sort();
    return keys;
}

// The stored value against the table's: type and value.
void expectStored(const StoredKey &k, const QVariant &expected)
{
    SCOPED_TRACE(k.stored);
    QVariant want = expected;
    if (want.userType() == QMetaType::QString && want.toString() == kCurrentPath.toString())
        want = QDir::currentPath();
    const QVariant got = rawStore().value(QLatin1String(k.stored));
    EXPECT_EQ(QString::fromLatin1(got.typeName()), QString::fromLatin1(want.typeName()));
    if (want.userType() == QMetaType::Double)
        EXPECT_NEAR(got.toDouble(), want.toDouble(), 1e-9);
    else
        EXPECT_EQ(got.toString(), want.toString());
}

TEST(SettingsKeysTest, EveryConstantSpellsTheKeyTheStoreHolds)
{
    EXPECT_STREQ(SettingsKeys::Organization, "lunabrek");
    EXPECT_STREQ(SettingsKeys::Application, "qlv");
    QSet<QString> seen;
    for (const StoredKey &k : kStoredKeys) {
        EXPECT_STREQ(k.constant, k.stored);
        EXPECT_FALSE(seen.contains(QLatin1String(k.stored))) << k.stored << " twice";
        seen.insert(QLatin1String(k.stored));
    }
}

class SettingsKeysStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { clearInitialisedStore(); }
};

TEST_F(SettingsKeysStoreTest, FirstRunWritesTheTablesFirstRunKeysAndValues)
{
    clearStore();
    { SettingsManager store; }
    EXPECT_TRUE(rawStore().contains(QLatin1String("app/firstrun")));
    QStringList firstRun = keysWrittenBy(Writer::FirstRun);
    firstRun.removeAll(QStringLiteral("app/firstrun"));
    EXPECT_EQ(keysInStore(), firstRun);
    for (const StoredKey &k : kStoredKeys)
        if (k.writer == Writer::FirstRun)
            expectStored(k, k.saved);
}

// Each dialog's Save and Restore over an empty store write exactly its keys
// of the table, spelt so, in the type and with the value of the table.
TEST_F(SettingsKeysStoreTest, EachDialogWritesItsKeysOfTheTable)
{
    RecorderBackendLists lists;
    lists.devices = QStringList{"default:"};
    lists.codecs = QStringList{"audio/x-raw"};
    lists.containers = QStringList{"audio/x-wav"};
    struct Dialog {
        const char *name;
        Writer writer;
        std::function<std::unique_ptr<QDialog>()> make;
    } dialogs[] = {
        {"processing", Writer::Processing, [] { return std::make_unique<ProcessSettingsDialog>(8000); }},
        {"chart", Writer::Chart, [] { return std::make_unique<ChartSettingsDialog>(); }},
        {"recorder", Writer::Recorder, [lists] { return std::make_unique<RecorderSettingsDialog>(lists); }},
    };
    for (const Dialog &d : dialogs) {
        for (const char *button : {"saveButton", "restoreButton"}) {
            SCOPED_TRACE(std::string(d.name) + " " + button);
            const bool save = qstrcmp(button, "saveButton") == 0;
            clearInitialisedStore();
            std::unique_ptr<QDialog> dialog = d.make();
            execDriven(*dialog, [&] {
                part<QPushButton>(*dialog, button)->click();
                if (dialog->isVisible())
                    part<QPushButton>(*dialog, "closeButton")->click();
            });
            QStringList expected;
            for (const StoredKey &k : kStoredKeys) {
                if (k.writer != d.writer)
                    continue;
                const QVariant value = save ? k.saved : k.restored;
                // The recorder's values are the back end's: every key is written.
                if (value.isValid() || d.writer == Writer::Recorder)
                    expected << QLatin1String(k.stored);
                if (value.isValid())
                    expectStored(k, value);
            }
            expected.sort();
            EXPECT_EQ(keysInStore(), expected);
        }
    }
}

} // namespace
