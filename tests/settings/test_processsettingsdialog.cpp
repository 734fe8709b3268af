/*
 * Tests ProcessSettingsDialog against a settings store that is emptied before each test. Each test
 * seeds keys directly, builds the dialog for a sample rate and then reads its getters, its named
 * child widgets through part<>, and the store. execDriven runs a lambda while the dialog is modal
 * and returns the exec result, so Save, Close, Restore and keystrokes act as a user's would. The
 * tests pin down several rules. The getters report what was read or saved, not what is being
 * edited. The window length is ceil(rate × shown window time), and it appears in labelInfo. The
 * FFT size is raised to that length whenever it is smaller. Stored values are clamped into the
 * editors' ranges.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/dialog_driver.h"
#include "settings/processsettingsdialog.h"
#include "settings/settingskeys.h"
#include "key_table.h"
#include "store_support.h"

namespace {

// Expected labelInfo text when no raise happened; plainInfo(8000, 320) is the text for 0.04 s at
// 8000 Hz.
QString plainInfo(int rate, int w)
{
    return QStringLiteral("<b>Current SampleRate = %1 Hz</b><br/><b>Current WindowSamples = %2</b>")
        .arg(rate)
        .arg(w);
}

// Expected labelInfo text after the FFT size was raised: plainInfo's text followed by the two red
// error lines.
QString errorInfo(int rate, int w)
{
    return plainInfo(rate, w)
        + QStringLiteral("<br/><b><font color='red'>ERROR: FFT samples must be bigger than "
                         "WindowSamples.</font></b><br/><b><font color='red'>Using WindowSamples as "
                         "current value.</font></b>");
}

class ProcessSettingsDialogTest : public ::testing::Test
{
protected:
    // Each test starts with no processing keys stored, so seeded values never leak between tests.
    void SetUp() override { clearInitialisedStore(); }

    // The info label is where the dialog reports the rate, the window length and any raise.
    static QString info(ProcessSettingsDialog &dialog) { return part<QLabel>(dialog, "labelInfo")->text(); }
    // This is the spin box's value, which can differ from fftSamples(): the box stops at 4096,
    // while the getter may hold a larger raised size.
    static int fftBox(ProcessSettingsDialog &dialog) { return part<QSpinBox>(dialog, "samplesFFT")->value(); }

    // Syncing after each write puts the value in the store before a dialog is built to read it.
    static void store(const char *key, const QVariant &value)
    {
        rawStore().setValue(key, value);
        rawStore().sync();
    }
};

TEST_F(ProcessSettingsDialogTest, EmptyStoreGivesTheReadDefaults)
{
    ProcessSettingsDialog dialog(8000);
    EXPECT_TRUE(dialog.activeDCFilter());
    EXPECT_TRUE(dialog.activePreEmphasisFilter());
    EXPECT_EQ(dialog.currentWindow(), 0);
    EXPECT_DOUBLE_EQ(dialog.windowTime(), 0.04);
    EXPECT_DOUBLE_EQ(dialog.windowShiftTime(), 0.02);
    EXPECT_EQ(dialog.bufferTime(), 5);
    EXPECT_EQ(dialog.shortTimeMethod(), 0);
    EXPECT_EQ(dialog.pitchMethod(), 0);
    EXPECT_EQ(dialog.pitchMin(), 100);
    EXPECT_EQ(dialog.pitchMax(), 500);
    EXPECT_EQ(dialog.fftMethod(), 0);
    EXPECT_EQ(dialog.fftSamples(), 512);
    EXPECT_EQ(dialog.orderLPC(), 13);
    // The read default for the cepstrum order is 15, while Restore writes 10, as the Restore test
    // checks.
    EXPECT_EQ(dialog.orderCepstrum(), 15) << "read default, not the Restore value";
    EXPECT_EQ(dialog.orderFilterBanks(), 30);

    EXPECT_EQ(part<QTabWidget>(dialog, "tabWidget")->currentIndex(), 0);
    // 8000 Hz × 0.04 s gives 320 window samples, which is below the default 512, so no error text
    // appears.
    EXPECT_EQ(info(dialog), plainInfo(8000, 320));
    EXPECT_EQ(fftBox(dialog), 512);
    EXPECT_EQ(part<QSpinBox>(dialog, "orderCepstrum")->value(), 15);
    EXPECT_TRUE(part<QCheckBox>(dialog, "usePreEnphasis")->isChecked());

    auto *shortTime = part<QComboBox>(dialog, "shortTimeMethodCombobox");
    ASSERT_EQ(shortTime->count(), 2);
    EXPECT_EQ(shortTime->itemText(0), QStringLiteral("Short Time Energy"));
    EXPECT_EQ(shortTime->itemText(1), QStringLiteral("Short Time AZCR"));
    EXPECT_EQ(part<QComboBox>(dialog, "windowComboBox")->itemText(2), QStringLiteral("Bartlet"));
    EXPECT_EQ(part<QComboBox>(dialog, "spectrogramMethod")->itemText(3), QStringLiteral("Filter Bank"));
    EXPECT_EQ(part<QComboBox>(dialog, "pitchMethodCombobox")->itemText(2), QStringLiteral("CEPSTRUM"));
    // Building the dialog and reading the defaults must write no processing key to the store.
    for (const QString &key : rawStore().allKeys())
        EXPECT_FALSE(key.startsWith(QLatin1String("processingsettings/"))) << key.toStdString();
}

// The window length rounds the product to double, then up; the FFT size is
// raised to it when smaller, the spin box stopping at 4096.
TEST_F(ProcessSettingsDialogTest, WindowLengthAndTheFftRaise)
{
    // w is the expected window length, fft the getter's value, box the spin box's value, and
    // raised whether the error lines are expected.
    struct Case {
        int rate;
        double windowTime;
        int storedFft;
        int w;
        int fft;
        int box;
        bool raised;
    };
    // Worked rows: 44100 × 0.025 = 1102.5, which ceil makes 1103, above 512, so it is raised. In
    // double, 48000 × 0.035 comes out just above 1680, so ceil gives 1681. 48000 × 0.1 = 4800: the
    // getter holds 4800, but the box shows its maximum of 4096.
    const Case cases[] = {
        {8000, 0.04, 512, 320, 512, 512, false},
        {8000, 0.03, 256, 240, 256, 256, false},
        {8000, 0.04, 320, 320, 320, 320, false},   // equal is accepted
        {8000, 0.04, 256, 320, 320, 320, true},    // off the spin box's step
        {44100, 0.025, 512, 1103, 1103, 1103, true},
        {48000, 0.035, 2048, 1681, 2048, 2048, false},
        {48000, 0.035, 512, 1681, 1681, 1681, true},
        {48000, 0.1, 512, 4800, 4800, 4096, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.windowTime) + " s");
        // The store persists across loop passes, so each row clears it before seeding its own
        // keys.
        clearInitialisedStore();
        store(SettingsKeys::ProcessingWindowTime, c.windowTime);
        store(SettingsKeys::ProcessingFftSamples, c.storedFft);
        ProcessSettingsDialog built(c.rate);
        EXPECT_EQ(built.fftSamples(), c.fft);
        EXPECT_EQ(fftBox(built), c.box);
        EXPECT_EQ(info(built), c.raised ? errorInfo(c.rate, c.w) : plainInfo(c.rate, c.w));

        // The same through setSampleRate on a dialog built at 8000 Hz.
        ProcessSettingsDialog later(8000);
        // Changing the rate later must recompute the window and apply the same raise as building
        // at that rate.
        later.setSampleRate(c.rate);
        EXPECT_EQ(later.fftSamples(), c.fft);
        EXPECT_EQ(fftBox(later), c.box);
        // Only the prefix is compared, so the test does not depend on whether the error lines
        // follow on this path.
        EXPECT_TRUE(info(later).startsWith(plainInfo(c.rate, c.w)));
    }
}

TEST_F(ProcessSettingsDialogTest, SaveAboveTheSpinBoxStoresItsValueAndRaisesAgain)
{
    store(SettingsKeys::ProcessingWindowTime, 0.1);
    ProcessSettingsDialog dialog(48000);
    // 48000 × 0.1 = 4800, above the box's 4096 cap.
    ASSERT_EQ(dialog.fftSamples(), 4800);
    EXPECT_EQ(execDriven(dialog, [&] { part<QPushButton>(dialog, "saveButton")->click(); }),
              QDialog::Accepted);
    // Save stores the box's capped 4096, not the getter's 4800.
    EXPECT_EQ(rawStore().value(SettingsKeys::ProcessingFftSamples).toInt(), 4096);
    // After saving, the check runs again, and the 4096 just saved is raised back to 4800 with the
    // error shown.
    EXPECT_EQ(dialog.fftSamples(), 4800);
    EXPECT_EQ(info(dialog), errorInfo(48000, 4800));
}

// The checks use the window time the spin box shows, saved or not; the
// analysis raises the FFT size to its own frame when the stored window is
// longer.
TEST_F(ProcessSettingsDialogTest, WindowCheckUsesTheShownTime)
{
    {
        ProcessSettingsDialog dialog(8000); // stored 0.04 s
        // The window box is changed without saving.
        part<QDoubleSpinBox>(dialog, "windowTime")->setValue(0.02);
        dialog.setSampleRate(48000);
        // The check uses the shown 0.02 s: 48000 × 0.02 = 960, above the stored 512.
        EXPECT_EQ(dialog.fftSamples(), 960);
        EXPECT_EQ(info(dialog), errorInfo(48000, 960));
        // The getter still returns the stored 0.04 s, because nothing was saved.
        EXPECT_DOUBLE_EQ(dialog.windowTime(), 0.04);
    }
    {
        ProcessSettingsDialog dialog(8000);
        EXPECT_EQ(execDriven(dialog, [&] {
                      part<QDoubleSpinBox>(dialog, "windowTime")->setValue(0.1);
                      part<QPushButton>(dialog, "closeButton")->click();
                  }),
                  QDialog::Rejected);
        // Close saved nothing, so the getter keeps 0.04 s.
        EXPECT_DOUBLE_EQ(dialog.windowTime(), 0.04);
        dialog.setSampleRate(48000);
        // The 0.1 s left in the box after Close still drives the check: 48000 × 0.1 = 4800.
        EXPECT_EQ(dialog.fftSamples(), 4800);
    }
    {
        // A stored time finer than the spin box's three decimals: the box
        // shows 0.033 s, 264 samples at 8000 Hz.
        store(SettingsKeys::ProcessingWindowTime, 0.0333);
        // The stored 256 is below the 264 samples that the shown 0.033 s gives.
        store(SettingsKeys::ProcessingFftSamples, 256);
        ProcessSettingsDialog dialog(8000);
        // The getter returns the stored value unrounded, while the check uses the box's rounded
        // value.
        EXPECT_DOUBLE_EQ(dialog.windowTime(), 0.0333);
        EXPECT_EQ(dialog.fftSamples(), 264);
        EXPECT_EQ(info(dialog), errorInfo(8000, 264));
    }
}

// One visit that edits the window time and the FFT size, then saves: what
// is stored is checked against the window time saved with it, never against
// the one the dialog opened with.
TEST_F(ProcessSettingsDialogTest, WindowAndFftEditedInOneVisitAreCheckedTogetherAtSave)
{
    // editor is the child's object name, and the edits are applied in the listed order before
    // Save.
    struct Edit {
        const char *editor; // "windowTime" or "samplesFFT"
        double value;
    };
    struct Case {
        const char *what;
        double storedWindow;
        int storedFft;
        std::vector<Edit> edits;
        double savedWindow;
        int savedFft;
    };
    // In the first row, 0.02 s at 8000 Hz is 160 samples, so 512 stands. In the third row, 512 is
    // typed while 0.1 s (800 samples) is still shown, so it is raised to 800 at once, and the
    // later shorter window does not lower it. In the fourth row, 256 passes against 160 samples,
    // then 0.05 s needs 400, so Save stores 400.
    const Case cases[] = {
        {"shorter window, then a lower size", 0.1, 800, {{"windowTime", 0.02}, {"samplesFFT", 512}}, 0.02, 512},
        {"shorter window, then the lowest size", 0.1, 1024, {{"windowTime", 0.02}, {"samplesFFT", 256}}, 0.02, 256},
        // Lowered first, the size is raised at once to the window still shown.
        {"a lower size, then a shorter window", 0.1, 800, {{"samplesFFT", 512}, {"windowTime", 0.02}}, 0.02, 800},
        // Checked against 0.02 s when typed, the size is too small for the
        // 0.05 s saved with it (400 samples); the field alone never showed it.
        {"a size for a shorter window, then a longer one", 0.04, 512,
         {{"windowTime", 0.02}, {"samplesFFT", 256}, {"windowTime", 0.05}}, 0.05, 400},
        {"a longer window raises the size at once", 0.04, 512, {{"windowTime", 0.1}}, 0.1, 800},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearInitialisedStore();
        store(SettingsKeys::ProcessingWindowTime, c.storedWindow);
        store(SettingsKeys::ProcessingFftSamples, c.storedFft);
        ProcessSettingsDialog dialog(8000);
        // All the edits and the Save click happen inside one modal visit.
        const int result = execDriven(dialog, [&] {
            for (const Edit &e : c.edits) {
                // The two editors are different widget types, so the name picks which spin box
                // type to look up.
                if (QLatin1String(e.editor) == QLatin1String("windowTime"))
                    part<QDoubleSpinBox>(dialog, e.editor)->setValue(e.value);
                else
                    part<QSpinBox>(dialog, e.editor)->setValue(int(e.value));
            }
            part<QPushButton>(dialog, "saveButton")->click();
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_DOUBLE_EQ(rawStore().value(SettingsKeys::ProcessingWindowTime).toDouble(), c.savedWindow);
        EXPECT_EQ(rawStore().value(SettingsKeys::ProcessingFftSamples).toInt(), c.savedFft);
        EXPECT_DOUBLE_EQ(dialog.windowTime(), c.savedWindow);
        EXPECT_EQ(dialog.fftSamples(), c.savedFft);
        EXPECT_EQ(fftBox(dialog), c.savedFft);
        // After Save, no error lines remain, and the label shows the saved window's length, for
        // example ceil(8000 × 0.05) = 400.
        EXPECT_EQ(info(dialog), plainInfo(8000, int(std::ceil(8000 * c.savedWindow))));
    }
}

TEST_F(ProcessSettingsDialogTest, WindowCheckComparesWithTheFieldAndTheRaiseSticks)
{
    ProcessSettingsDialog dialog(8000);
    auto *fft = part<QSpinBox>(dialog, "samplesFFT");
    fft->setValue(1024); // typed, not saved
    // The typed 1024 is not saved, so the getter still reports 512.
    EXPECT_EQ(dialog.fftSamples(), 512);
    part<QDoubleSpinBox>(dialog, "windowTime")->setValue(0.1);
    // 0.1 s at 8000 Hz is 800 samples. The typed 1024 does not count: 800 exceeds the saved 512,
    // so both the getter and the box become 800, replacing what was typed.
    EXPECT_EQ(dialog.fftSamples(), 800);
    EXPECT_EQ(fft->value(), 800);
    EXPECT_EQ(info(dialog), errorInfo(8000, 800));
    // Shortening the window again leaves the raised size.
    part<QDoubleSpinBox>(dialog, "windowTime")->setValue(0.04);
    // The raise is never undone: 0.04 s needs only 320 samples, but 800 stays.
    EXPECT_EQ(dialog.fftSamples(), 800);
    EXPECT_EQ(execDriven(dialog, [&] { part<QPushButton>(dialog, "closeButton")->click(); }),
              QDialog::Rejected);
    EXPECT_EQ(dialog.fftSamples(), 800) << "kept after Close, though nothing was saved";
    // The raised size stayed in memory only; no FFT key was written.
    EXPECT_FALSE(rawStore().contains(SettingsKeys::ProcessingFftSamples));
}

// Keyboard tracking is on for the FFT size: the check runs per keystroke.
TEST_F(ProcessSettingsDialogTest, TypingAnFftSizeBelowTheWindowIsRaisedAtOnce)
{
    ProcessSettingsDialog dialog(8000);
    const int result = execDriven(dialog, [&] {
        // Shows the tab that holds the FFT box before giving the box focus.
        part<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(2);
        auto *fft = part<QSpinBox>(dialog, "samplesFFT");
        fft->setFocus();
        // Selecting the editor's text makes the typed digits replace the value instead of being
        // appended to it.
        fft->findChild<QLineEdit *>()->selectAll();
        QTest::keyClicks(fft, QStringLiteral("300"));
        // 300 is below the 320 samples that 0.04 s gives at 8000 Hz, so the box ends at 320 during
        // typing, before any Save.
        EXPECT_EQ(fft->value(), 320);
        EXPECT_EQ(info(dialog), errorInfo(8000, 320));
        part<QPushButton>(dialog, "closeButton")->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(ProcessSettingsDialogTest, SaveStoresEveryWidgetAndAccepts)
{
    ProcessSettingsDialog dialog(16000);
    const int result = execDriven(dialog, [&] {
        // The shown tab is saved too, as the store check below confirms.
        part<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(2);
        part<QCheckBox>(dialog, "useDC")->setChecked(false);
        part<QCheckBox>(dialog, "usePreEnphasis")->setChecked(false);
        part<QComboBox>(dialog, "windowComboBox")->setCurrentIndex(4);
        part<QDoubleSpinBox>(dialog, "windowTime")->setValue(0.025);
        part<QDoubleSpinBox>(dialog, "windowShift")->setValue(0.015);
        part<QSpinBox>(dialog, "bufferTime")->setValue(8);
        part<QComboBox>(dialog, "shortTimeMethodCombobox")->setCurrentIndex(1);
        part<QComboBox>(dialog, "pitchMethodCombobox")->setCurrentIndex(2);
        part<QSpinBox>(dialog, "minPitch")->setValue(120);
        // A maximum below the minimum is accepted as entered.
        part<QSpinBox>(dialog, "maxPitch")->setValue(90);
        part<QComboBox>(dialog, "spectrogramMethod")->setCurrentIndex(3);
        part<QSpinBox>(dialog, "samplesFFT")->setValue(1024);
        part<QSpinBox>(dialog, "orderLPC")->setValue(20);
        part<QSpinBox>(dialog, "orderCepstrum")->setValue(8);
        part<QSpinBox>(dialog, "orderFilterBanks")->setValue(12);
        part<QPushButton>(dialog, "saveButton")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);

    QSettings &s = rawStore();
    EXPECT_EQ(s.value(SettingsKeys::ProcessingCurrentTab).toInt(), 2);
    EXPECT_FALSE(s.value(SettingsKeys::ProcessingDcFilter).toBool());
    EXPECT_FALSE(s.value(SettingsKeys::ProcessingPreEmphasisFilter).toBool());
    EXPECT_EQ(s.value(SettingsKeys::ProcessingWindow).toInt(), 4);
    EXPECT_DOUBLE_EQ(s.value(SettingsKeys::ProcessingWindowTime).toDouble(), 0.025);
    EXPECT_DOUBLE_EQ(s.value(SettingsKeys::ProcessingWindowShiftTime).toDouble(), 0.015);
    EXPECT_EQ(s.value(SettingsKeys::ProcessingBufferTime).toInt(), 8);
    EXPECT_EQ(s.value(SettingsKeys::ProcessingShortTimeMethod).toInt(), 1);
    // The pitch method is read back under this exact key spelling, and the other spelling must not
    // exist.
    EXPECT_EQ(s.value("processingsettings/pitchmehod").toInt(), 2);
    EXPECT_FALSE(s.contains("processingsettings/pitchmethod"));
    EXPECT_EQ(s.value(SettingsKeys::ProcessingPitchMin).toInt(), 120);
    EXPECT_EQ(s.value(SettingsKeys::ProcessingPitchMax).toInt(), 90);
    EXPECT_EQ(s.value(SettingsKeys::ProcessingFftMethod).toInt(), 3);
    EXPECT_EQ(s.value(SettingsKeys::ProcessingFftSamples).toInt(), 1024);
    EXPECT_EQ(s.value(SettingsKeys::ProcessingOrderLpc).toInt(), 20);
    EXPECT_EQ(s.value(SettingsKeys::ProcessingOrderCepstrum).toInt(), 8);
    EXPECT_EQ(s.value(SettingsKeys::ProcessingOrderFilterBanks).toInt(), 12);

    // After Save, the getters return the saved values.
    EXPECT_FALSE(dialog.activeDCFilter());
    EXPECT_FALSE(dialog.activePreEmphasisFilter());
    EXPECT_EQ(dialog.currentWindow(), 4);
    EXPECT_DOUBLE_EQ(dialog.windowTime(), 0.025);
    EXPECT_DOUBLE_EQ(dialog.windowShiftTime(), 0.015);
    EXPECT_EQ(dialog.bufferTime(), 8);
    EXPECT_EQ(dialog.shortTimeMethod(), 1);
    EXPECT_EQ(dialog.pitchMethod(), 2);
    EXPECT_EQ(dialog.pitchMin(), 120);
    EXPECT_EQ(dialog.pitchMax(), 90) << "nothing ties the two pitch bounds";
    EXPECT_EQ(dialog.fftMethod(), 3);
    EXPECT_EQ(dialog.fftSamples(), 1024);
    EXPECT_EQ(dialog.orderLPC(), 20);
    EXPECT_EQ(dialog.orderCepstrum(), 8);
    EXPECT_EQ(dialog.orderFilterBanks(), 12);

    // Synced at once: another process reads the values from disk.
    EXPECT_EQ(storedOnDisk("processingsettings/orderfilterbanks"), QStringLiteral("12"));
}

TEST_F(ProcessSettingsDialogTest, RestoreWritesTheDefaultsAndCloseKeepsThem)
{
    store(SettingsKeys::ProcessingCurrentTab, 1);
    store(SettingsKeys::ProcessingWindowTime, 0.07);
    store(SettingsKeys::ProcessingPitchMethod, 1);
    store(SettingsKeys::ProcessingFftSamples, 2048);
    store(SettingsKeys::ProcessingOrderCepstrum, 18);
    store(SettingsKeys::ProcessingDcFilter, false);
    ProcessSettingsDialog dialog(8000);
    // The stored 18 was read, so the later 10 shows that Restore wrote it.
    ASSERT_EQ(dialog.orderCepstrum(), 18);

    // The maxPitch edit is made before Restore, which overwrites it both in the store and in the
    // box.
    restoreThenClose(dialog, [&] { part<QSpinBox>(dialog, "maxPitch")->setValue(1000); });

    QSettings &s = rawStore();
    // The stored tab index stays 1 after Restore.
    EXPECT_EQ(s.value(SettingsKeys::ProcessingCurrentTab).toInt(), 1) << "Restore leaves the tab";
    EXPECT_TRUE(s.value(SettingsKeys::ProcessingDcFilter).toBool());
    EXPECT_DOUBLE_EQ(s.value(SettingsKeys::ProcessingWindowTime).toDouble(), 0.04);
    EXPECT_EQ(s.value(SettingsKeys::ProcessingPitchMethod).toInt(), 0);
    EXPECT_EQ(s.value(SettingsKeys::ProcessingPitchMax).toInt(), 500);
    EXPECT_EQ(s.value(SettingsKeys::ProcessingFftSamples).toInt(), 512);
    // Restore writes 10 for the cepstrum order, unlike the read default of 15.
    EXPECT_EQ(s.value(SettingsKeys::ProcessingOrderCepstrum).toInt(), 10);
    EXPECT_EQ(s.value(SettingsKeys::ProcessingOrderFilterBanks).toInt(), 30);

    EXPECT_TRUE(dialog.activeDCFilter());
    EXPECT_DOUBLE_EQ(dialog.windowTime(), 0.04);
    EXPECT_EQ(dialog.pitchMethod(), 0);
    EXPECT_EQ(dialog.pitchMax(), 500);
    EXPECT_EQ(dialog.fftSamples(), 512);
    EXPECT_EQ(dialog.orderCepstrum(), 10);
    EXPECT_EQ(part<QSpinBox>(dialog, "maxPitch")->value(), 500);
}

TEST_F(ProcessSettingsDialogTest, CloseWritesNothingAndKeepsTheEdits)
{
    ProcessSettingsDialog dialog(8000);
    execDriven(dialog, [&] {
        part<QSpinBox>(dialog, "orderLPC")->setValue(9);
        part<QPushButton>(dialog, "closeButton")->click();
    });
    // The getter keeps the value read when the dialog was built.
    EXPECT_EQ(dialog.orderLPC(), 13);
    EXPECT_FALSE(rawStore().contains(SettingsKeys::ProcessingOrderLpc));
    int shown = 0;
    execDriven(dialog, [&] {
        shown = part<QSpinBox>(dialog, "orderLPC")->value();
        part<QPushButton>(dialog, "closeButton")->click();
    });
    // The second visit shows the unsaved 9, so Close keeps the widget edits for the next exec.
    EXPECT_EQ(shown, 9);
}

TEST_F(ProcessSettingsDialogTest, EnterInAnEditorClosesWithoutWriting)
{
    store(SettingsKeys::ProcessingPitchMax, 800);
    ProcessSettingsDialog dialog(8000);
    const int result = execDriven(dialog, [&] {
        part<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(1);
        auto *maxPitch = part<QSpinBox>(dialog, "maxPitch");
        maxPitch->setFocus();
        // Return in a spin box ends the dialog as Rejected, the same as Close.
        QTest::keyClick(maxPitch, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(rawStore().value(SettingsKeys::ProcessingPitchMax).toInt(), 800);
    // Neither the edited bound nor its partner was written.
    EXPECT_FALSE(rawStore().contains(SettingsKeys::ProcessingPitchMin));
}

// Stored numbers outside the editors' ranges are clamped to them; indices
// outside a list read as its first entry.
TEST_F(ProcessSettingsDialogTest, OutOfRangeValuesAreClampedWhenRead)
{
    store(SettingsKeys::ProcessingWindow, 7);
    store(SettingsKeys::ProcessingPitchMethod, -1);
    store(SettingsKeys::ProcessingFftMethod, 9);
    store(SettingsKeys::ProcessingWindowTime, 0.5);
    store(SettingsKeys::ProcessingWindowShiftTime, 0.0);
    store(SettingsKeys::ProcessingBufferTime, 0);
    store(SettingsKeys::ProcessingPitchMin, 20);
    store(SettingsKeys::ProcessingPitchMax, 90000);
    store(SettingsKeys::ProcessingOrderCepstrum, 2.7);
    store(SettingsKeys::ProcessingOrderFilterBanks, 31);
    // Expected results after clamping: window 7 becomes 0, pitch -1 becomes 1 and FFT method 9
    // becomes 0. The window time 0.5 becomes 0.1 s, the shift 0 becomes 0.005 s and the buffer 0
    // becomes 2. Pitch 20 becomes 80 and 90000 becomes 5000, cepstrum 2.7 becomes 8 and 31 filter
    // banks become 30.
    ProcessSettingsDialog dialog(8000);
    EXPECT_EQ(dialog.currentWindow(), 0);
    EXPECT_EQ(part<QComboBox>(dialog, "windowComboBox")->currentIndex(), 0);
    EXPECT_EQ(dialog.pitchMethod(), 1) << "outside the list means AMDF, as to the analysis";
    EXPECT_EQ(part<QComboBox>(dialog, "pitchMethodCombobox")->currentIndex(), 1);
    EXPECT_EQ(dialog.fftMethod(), 0);
    EXPECT_DOUBLE_EQ(dialog.windowTime(), 0.1);
    EXPECT_DOUBLE_EQ(dialog.windowShiftTime(), 0.005);
    EXPECT_EQ(dialog.bufferTime(), 2);
    EXPECT_EQ(dialog.pitchMin(), 80);
    EXPECT_EQ(dialog.pitchMax(), 5000);
    EXPECT_EQ(dialog.orderCepstrum(), 8);
    EXPECT_EQ(dialog.orderFilterBanks(), 30);
    // The clamped 0.1 s at 8000 Hz needs 800 samples, so the default 512 is raised.
    EXPECT_EQ(dialog.fftSamples(), 800);
}

// Whatever a damaged store holds, every getter stays in its editor's range,
// nothing reaches the analysis as a zero to divide by, and nothing crashes.
TEST_F(ProcessSettingsDialogTest, HostileValuesForEveryKeyGiveSaneValues)
{
    // Every key the dialog writes receives the same hostile value in each pass.
    const QStringList keys = keysWrittenBy(Writer::Processing);
    const QVariant values[] = {
        QString(), QStringLiteral("text"), -5, 0, QStringLiteral("-1e300"), QStringLiteral("1e300"),
        QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("-inf"),
        QStringLiteral("99999999999999999999"), 2147483647, 1e300, -1e300, QStringLiteral("0x10"),
    };
    // A zero rate, a negative rate and INT_MAX check the window arithmetic at its edges.
    const int rates[] = {8000, 48000, 0, -44100, 2147483647};
    for (const QVariant &value : values) {
        clearInitialisedStore();
        for (const QString &key : keys)
            rawStore().setValue(key, value);
        rawStore().sync();
        for (int rate : rates) {
            SCOPED_TRACE(value.toString().toStdString() + " at " + std::to_string(rate) + " Hz");
            ProcessSettingsDialog dialog(rate);
            EXPECT_GE(dialog.currentWindow(), 0);
            EXPECT_LT(dialog.currentWindow(), 6);
            EXPECT_GE(dialog.windowTime(), 0.02);
            EXPECT_LE(dialog.windowTime(), 0.1);
            EXPECT_GE(dialog.windowShiftTime(), 0.005);
            EXPECT_LE(dialog.windowShiftTime(), 0.04);
            EXPECT_GE(dialog.bufferTime(), 2);
            EXPECT_LE(dialog.bufferTime(), 10);
            EXPECT_GE(dialog.shortTimeMethod(), 0);
            EXPECT_LT(dialog.shortTimeMethod(), 2);
            EXPECT_GE(dialog.pitchMethod(), 0);
            EXPECT_LT(dialog.pitchMethod(), 3);
            EXPECT_GE(dialog.pitchMin(), 80);
            EXPECT_LE(dialog.pitchMin(), 5000);
            EXPECT_GE(dialog.pitchMax(), 80);
            EXPECT_LE(dialog.pitchMax(), 5000);
            EXPECT_GE(dialog.fftMethod(), 0);
            EXPECT_LT(dialog.fftMethod(), 4);
            // Recomputes the window length the way the bounds require: a negative rate counts as
            // 0, and the product is capped at INT_MAX before conversion to int.
            const double product = std::ceil(double(std::max(rate, 0)) * dialog.windowTime());
            const int w = product >= 2147483647.0 ? 2147483647 : int(product);
            // Even at rate 0, where the window length is 0, the FFT size stays at least 1.
            EXPECT_GE(dialog.fftSamples(), 1);
            EXPECT_GE(dialog.fftSamples(), w);
            // The size may exceed the box's 4096 only by being raised to a longer window.
            EXPECT_LE(dialog.fftSamples(), std::max(4096, w));
            EXPECT_GE(dialog.orderLPC(), 8);
            EXPECT_LE(dialog.orderLPC(), 20);
            EXPECT_GE(dialog.orderCepstrum(), 8);
            EXPECT_LE(dialog.orderCepstrum(), 20);
            EXPECT_GE(dialog.orderFilterBanks(), 10);
            EXPECT_LE(dialog.orderFilterBanks(), 30);
            EXPECT_GE(part<QTabWidget>(dialog, "tabWidget")->currentIndex(), 0);
        }
    }
}

// A missing or unreadable pitch index is the first method; one outside the
// list is AMDF, the method the analysis falls back to for it.
TEST_F(ProcessSettingsDialogTest, PitchMethodIndexOutsideTheListReadsAsAmdf)
{
    struct Case {
        // An invalid QVariant marks a row where the key is not written at all.
        QVariant stored; // invalid: no key
        int expected;
    };
    // Unreadable text reads as index 0, while "1e300" counts as a number outside the list and
    // reads as 1.
    const Case cases[] = {
        {QVariant(), 0}, {0, 0}, {1, 1}, {2, 2}, {3, 1}, {5, 1}, {-1, 1},
        {QStringLiteral("text"), 0}, {QStringLiteral("1e300"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        clearInitialisedStore();
        if (c.stored.isValid())
            store(SettingsKeys::ProcessingPitchMethod, c.stored);
        ProcessSettingsDialog dialog(8000);
        EXPECT_EQ(dialog.pitchMethod(), c.expected);
        EXPECT_EQ(part<QComboBox>(dialog, "pitchMethodCombobox")->currentIndex(), c.expected);
    }
}

TEST_F(ProcessSettingsDialogTest, FilterFlagsAreReadThoughNothingUsesThem)
{
    store(SettingsKeys::ProcessingDcFilter, false);
    // The text "false" is read as false, the same as the bool.
    store(SettingsKeys::ProcessingPreEmphasisFilter, QStringLiteral("false"));
    ProcessSettingsDialog dialog(8000);
    EXPECT_FALSE(dialog.activeDCFilter());
    EXPECT_FALSE(dialog.activePreEmphasisFilter());
    EXPECT_FALSE(part<QCheckBox>(dialog, "useDC")->isChecked());
    EXPECT_FALSE(part<QCheckBox>(dialog, "usePreEnphasis")->isChecked());
}

TEST_F(ProcessSettingsDialogTest, MetaObjectOnlySlotsSetTheirFields)
{
    ProcessSettingsDialog dialog(8000);
    // These slots are reached only through the meta-object here, so invokeMethod must find them by
    // name.
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, "setPitchMethod", Q_ARG(int, 2)));
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, "setFFTMethod", Q_ARG(int, 1)));
    EXPECT_EQ(dialog.pitchMethod(), 2);
    EXPECT_EQ(dialog.fftMethod(), 1);
    QMetaObject::invokeMethod(&dialog, "setPitchMethod", Q_ARG(int, 9));
    // An index outside the list leaves the previous value of 2 unchanged.
    EXPECT_EQ(dialog.pitchMethod(), 2);
}

// Each window item shows its own picture, scaled to the label.
TEST_F(ProcessSettingsDialogTest, WindowPictureFillsItsLabel)
{
    // Resource file names in window combo order.
    const char *files[] = {"hamming", "hann", "bartlet", "blackman", "kaiser", "gauss"};
    // Starting at stored index 3 makes the first setCurrentIndex(3) a no-op, so the first pass
    // checks the picture set while the dialog was built.
    store(SettingsKeys::ProcessingWindow, 3);
    ProcessSettingsDialog dialog(8000);
    EXPECT_FALSE(dialog.windowIcon().pixmap(32).isNull());
    auto *image = part<QLabel>(dialog, "windowImage");
    auto *windows = part<QComboBox>(dialog, "windowComboBox");
    ASSERT_EQ(windows->count(), 6);
    for (int i : {3, 0, 1, 2, 4, 5}) {
        SCOPED_TRACE(files[i]);
        windows->setCurrentIndex(i);
        // ReturnByValue gets the label's pixmap as a copy.
        const QPixmap shown = image->pixmap(Qt::ReturnByValue);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.size(), image->size());
        const QPixmap expected =
            QPixmap(QStringLiteral(":/resources/windows/%1.svg").arg(QLatin1String(files[i])))
                .scaled(image->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(shown.toImage(), expected.toImage());
    }
}

} // namespace
