// The store's keys as the stores in the field hold them, written out letter
// by letter, misspellings included. Every other test names keys through the
// code's constants, so a misspelt constant would pass them all: here each
// constant, the first-run values and what each dialog writes are held
// against the literal table.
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
#include "store_support.h"
#include "tests/support/dialog_driver.h"

namespace {

// Who writes the key.
enum class Writer { FirstRun, WindowAtClose, BrowserAtClose, Nobody, Processing, Chart, Recorder };

struct Key {
    const char *stored;   // the key, exactly as the store holds it
    const char *constant; // the code's name for it
    Writer writer;
    // As a dialog's Save writes it from an untouched dialog over an empty
    // store, which is the read default in the stored type; the first-run
    // value for the first-run keys; invalid where it depends on the machine.
    QVariant saved;
    // What Restore writes; invalid: Restore leaves the key alone.
    QVariant restored;
};

const QVariant kNone;

// The current folder's path, when the value is needed.
const QVariant kCurrentPath = QStringLiteral("<current path>");

const Key kKeys[] = {
    {"app/firstrun", SettingsKeys::AppFirstRun, Writer::FirstRun, true, kNone},
    {"view/showEnergyChart", SettingsKeys::ViewShowEnergyChart, Writer::FirstRun, true, kNone},
    {"view/showPitchChart", SettingsKeys::ViewShowPitchChart, Writer::FirstRun, true, kNone},
    {"view/showSpectrogram", SettingsKeys::ViewShowSpectrogram, Writer::FirstRun, true, kNone},
    {"view/showTerminal", SettingsKeys::ViewShowTerminal, Writer::FirstRun, true, kNone},
    {"view/defaultpath", SettingsKeys::ViewDefaultPath, Writer::FirstRun, kCurrentPath, kNone},

    {"mainwindow/size", SettingsKeys::MainWindowSize, Writer::WindowAtClose, kNone, kNone},
    {"mainwindow/pos", SettingsKeys::MainWindowPos, Writer::WindowAtClose, kNone, kNone},
    {"mainwindow/language", SettingsKeys::MainWindowLanguage, Writer::Nobody, kNone, kNone},
    {"processingsettings/tolerance", SettingsKeys::ProcessingTolerance, Writer::WindowAtClose, kNone, kNone},
    {"processingsettings/level", SettingsKeys::ProcessingLevel, Writer::WindowAtClose, kNone, kNone},

    {"processingsettings/currentTab", SettingsKeys::ProcessingCurrentTab, Writer::Processing, 0, kNone},
    {"processingsettings/activedcfilter", SettingsKeys::ProcessingDcFilter, Writer::Processing, true, true},
    {"processingsettings/activepreemphasisfilter", SettingsKeys::ProcessingPreEmphasisFilter, Writer::Processing,
     true, true},
    {"processingsettings/currentwindow", SettingsKeys::ProcessingWindow, Writer::Processing, 0, 0},
    {"processingsettings/windowtime", SettingsKeys::ProcessingWindowTime, Writer::Processing, 0.04, 0.04},
    {"processingsettings/windowshifttime", SettingsKeys::ProcessingWindowShiftTime, Writer::Processing, 0.02,
     0.02},
    {"processingsettings/buffertime", SettingsKeys::ProcessingBufferTime, Writer::Processing, 5, 5},
    {"processingsettings/method", SettingsKeys::ProcessingShortTimeMethod, Writer::Processing, 0, 0},
    {"processingsettings/pitchmehod", SettingsKeys::ProcessingPitchMethod, Writer::Processing, 0, 0},
    {"processingsettings/pitchmin", SettingsKeys::ProcessingPitchMin, Writer::Processing, 100, 100},
    {"processingsettings/pitchmax", SettingsKeys::ProcessingPitchMax, Writer::Processing, 500, 500},
    {"processingsettings/fftmethod", SettingsKeys::ProcessingFftMethod, Writer::Processing, 0, 0},
    {"processingsettings/fftsamples", SettingsKeys::ProcessingFftSamples, Writer::Processing, 512, 512},
    {"processingsettings/orderlpc", SettingsKeys::ProcessingOrderLpc, Writer::Processing, 13, 13},
    // Read as 15 when absent, restored as 10.
    {"processingsettings/ordercepstrum", SettingsKeys::ProcessingOrderCepstrum, Writer::Processing, 15, 10},
    {"processingsettings/orderfilterbanks", SettingsKeys::ProcessingOrderFilterBanks, Writer::Processing, 30, 30},

    // Save writes the flags as bools, Restore as the ints 0 and 1.
    {"chartSettings/currentTab", SettingsKeys::ChartCurrentTab, Writer::Chart, 0, kNone},
    {"chartSettings/energyLineColor", SettingsKeys::ChartEnergyLineColor, Writer::Chart, QStringLiteral("#000000"),
     QStringLiteral("#000000")},
    {"chartSettings/energyLineWidth", SettingsKeys::ChartEnergyLineWidth, Writer::Chart, 1, 1},
    {"chartSettings/energyXAxis", SettingsKeys::ChartEnergyXAxis, Writer::Chart, false, 0},
    {"chartSettings/energyYAxis", SettingsKeys::ChartEnergyYAxis, Writer::Chart, false, 0},
    {"chartSettings/energyXGrid", SettingsKeys::ChartEnergyXGrid, Writer::Chart, true, 1},
    {"chartSettings/energyYGrid", SettingsKeys::ChartEnergyYGrid, Writer::Chart, true, 1},
    {"chartSettings/pitchLineColor", SettingsKeys::ChartPitchLineColor, Writer::Chart, QStringLiteral("#000000"),
     QStringLiteral("#000000")},
    {"chartSettings/pitchLineWidth", SettingsKeys::ChartPitchLineWidth, Writer::Chart, 1, 1},
    {"chartSettings/pitchXAxis", SettingsKeys::ChartPitchXAxis, Writer::Chart, false, 0},
    {"chartSettings/pitchYAxis", SettingsKeys::ChartPitchYAxis, Writer::Chart, false, 0},
    {"chartSettings/pitchXGrid", SettingsKeys::ChartPitchXGrid, Writer::Chart, true, 1},
    {"chartSettings/pitchYGrid", SettingsKeys::ChartPitchYGrid, Writer::Chart, true, 1},
    {"chartSettings/spectrogramColorMap", SettingsKeys::ChartSpectrogramColorMap, Writer::Chart,
     QStringLiteral("Spectral"), QStringLiteral("Spectral")},
    {"chartSettings/spectrogramXAxis", SettingsKeys::ChartSpectrogramXAxis, Writer::Chart, true, 1},
    {"chartSettings/spectrogramYAxis", SettingsKeys::ChartSpectrogramYAxis, Writer::Chart, true, 1},
    {"chartSettings/muLaw", SettingsKeys::ChartMuLaw, Writer::Chart, 0, 0},

    // Their values are the back end's.
    {"recordersettings/device", SettingsKeys::RecorderDevice, Writer::Recorder, kNone, kNone},
    {"recordersettings/codec", SettingsKeys::RecorderCodec, Writer::Recorder, kNone, kNone},
    {"recordersettings/container", SettingsKeys::RecorderContainer, Writer::Recorder, kNone, kNone},
    {"recordersettings/samplerate", SettingsKeys::RecorderSampleRate, Writer::Recorder, kNone, kNone},
    {"recordersettings/folder", SettingsKeys::RecorderFolder, Writer::Recorder, kNone, kNone},
};

QStringList storedKeys(Writer writer)
{
    QStringList keys;
    for (const Key &k : kKeys)
        if (k.writer == writer)
            keys << QLatin1String(k.stored);
    keys.sort();
    return keys;
}

// The store's keys but the first-run marker.
QStringList keysInStore()
{
    QStringList keys = rawStore().allKeys();
    keys.removeAll(QLatin1String(SettingsKeys::AppFirstRun));
    keys.sort();
    return keys;
}

// The stored value against the table's: type and value.
void expectStored(const Key &k, const QVariant &expected)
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
    for (const Key &k : kKeys) {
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
    QStringList firstRun = storedKeys(Writer::FirstRun);
    firstRun.removeAll(QStringLiteral("app/firstrun"));
    EXPECT_EQ(keysInStore(), firstRun);
    for (const Key &k : kKeys)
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
            for (const Key &k : kKeys) {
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
