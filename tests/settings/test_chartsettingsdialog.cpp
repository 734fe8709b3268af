/*
 * Tests ChartSettingsDialog against the settings store: each test starts from a cleared store,
 * seeds keys through rawStore() where it needs them, builds a dialog, then checks its getters, its
 * widgets and the chartSettings keys left behind. Clicks and edits run inside the dialog's own
 * exec() loop through execDriven, with part() finding widgets by object name, and WhenShown
 * answers the nested colour dialog from whatever loop is running. Together the tests fix the rules
 * that Save writes all seventeen chart keys and accepts, Restore writes defaults and stays open,
 * and Close or Enter writes nothing. They also check that stored values of any type are converted
 * and clamped into the widgets' ranges, and one test confirms through a second process that Save
 * reaches the disk.
 */
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "tests/support/dialog_driver.h"
#include "settings/chartsettingsdialog.h"
#include "settings/settingskeys.h"
#include "key_table.h"
#include "store_support.h"

namespace {

class ChartSettingsDialogTest : public ::testing::Test
{
protected:
    // Clearing before every test is what lets the chartKeys().isEmpty() checks prove that a step
    // wrote nothing.
    void SetUp() override { clearInitialisedStore(); }

    // The name comes from the button's Button palette role, as lowercase #rrggbb, so it shows what
    // the user sees; that can differ from the stored name the getters return.
    static QString buttonColor(ChartSettingsDialog &dialog, const char *name)
    {
        return part<QPushButton>(dialog, name)->palette().color(QPalette::Button).name();
    }

    // Lists the keys under the chartSettings/ group as the raw store holds them; comparing their
    // count with 17 catches any stray or missing write.
    static QStringList chartKeys()
    {
        QStringList keys;
        for (const QString &key : rawStore().allKeys()) {
            if (key.startsWith(QLatin1String("chartSettings/")))
                keys << key;
        }
        return keys;
    }
};

// Building the dialog over an empty store must give the read defaults and must not write them
// back.
TEST_F(ChartSettingsDialogTest, EmptyStoreGivesTheDefaultsAndWritesNothing)
{
    ChartSettingsDialog dialog;
    EXPECT_EQ(dialog.energyLineColor(), QStringLiteral("#000000"));
    EXPECT_EQ(dialog.pitchLineColor(), QStringLiteral("#000000"));
    EXPECT_EQ(dialog.energyLineWidth(), 1);
    EXPECT_EQ(dialog.pitchLineWidth(), 1);
    EXPECT_FALSE(dialog.energyXAxis());
    EXPECT_FALSE(dialog.energyYAxis());
    EXPECT_TRUE(dialog.energyXGrid());
    EXPECT_TRUE(dialog.energyYGrid());
    EXPECT_FALSE(dialog.pitchXAxis());
    EXPECT_FALSE(dialog.pitchYAxis());
    EXPECT_TRUE(dialog.pitchXGrid());
    EXPECT_TRUE(dialog.pitchYGrid());
    EXPECT_EQ(dialog.spectrogramColorMap(), 0);
    EXPECT_TRUE(dialog.spectrogramXAxis());
    EXPECT_TRUE(dialog.spectrogramYAxis());
    EXPECT_EQ(dialog.muLaw(), 0);

    EXPECT_EQ(part<QTabWidget>(dialog, "tabWidget")->currentIndex(), 0);
    EXPECT_EQ(part<QComboBox>(dialog, "spectrogramColorMap")->currentText(), QStringLiteral("Spectral"));
    // The label shows the mu-law value wrapped in bold markup, here the default 0.
    EXPECT_EQ(part<QLabel>(dialog, "valueLabel")->text(), QStringLiteral("<b>0</b>"));
    EXPECT_EQ(buttonColor(dialog, "energyColor"), QStringLiteral("#000000"));
    EXPECT_TRUE(part<QCheckBox>(dialog, "energyXGrid")->isChecked());
    EXPECT_FALSE(part<QCheckBox>(dialog, "pitchYAxis")->isChecked());
    EXPECT_TRUE(part<QCheckBox>(dialog, "spectrogramYAxis")->isChecked());
    // The getter must return the very slider that is found by its object name.
    EXPECT_EQ(dialog.muLawSlider(), part<QSlider>(dialog, "muLaw"));
    EXPECT_TRUE(chartKeys().isEmpty());

    // The order matters: spectrogramColorMap() is an index while Save stores the item text, so
    // index 3 is saved as "Hot".
    const QStringList items = {"Spectral", "Jet", "Grey", "Hot", "Cold", "Hues"};
    auto *maps = part<QComboBox>(dialog, "spectrogramColorMap");
    ASSERT_EQ(maps->count(), items.size());
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(maps->itemText(i), items[i]);
}

TEST_F(ChartSettingsDialogTest, SaveStoresTheWidgetsAndAccepts)
{
    ChartSettingsDialog dialog;
    // Clicking saveButton accepts the dialog, which ends exec() with Accepted.
    const int result = execDriven(dialog, [&] {
        part<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(1);
        part<QSpinBox>(dialog, "energyLineWidth")->setValue(3);
        part<QSpinBox>(dialog, "pitchLineWidth")->setValue(7);
        part<QCheckBox>(dialog, "energyXAxis")->setChecked(true);
        part<QCheckBox>(dialog, "pitchYGrid")->setChecked(false);
        part<QCheckBox>(dialog, "spectrogramXAxis")->setChecked(false);
        part<QComboBox>(dialog, "spectrogramColorMap")->setCurrentIndex(3);
        part<QSlider>(dialog, "muLaw")->setValue(-40);
        part<QPushButton>(dialog, "saveButton")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);

    QSettings &s = rawStore();
    EXPECT_EQ(s.value(SettingsKeys::ChartCurrentTab).toInt(), 1);
    EXPECT_EQ(s.value(SettingsKeys::ChartEnergyLineColor).toString(), QStringLiteral("#000000"));
    EXPECT_EQ(s.value(SettingsKeys::ChartEnergyLineWidth).toInt(), 3);
    EXPECT_EQ(s.value(SettingsKeys::ChartPitchLineWidth).toInt(), 7);
    // Save stores the flags as bools, while Restore stores them as ints; this type check tells the
    // two apart.
    EXPECT_EQ(s.value(SettingsKeys::ChartEnergyXAxis).type(), QVariant::Bool);
    EXPECT_TRUE(s.value(SettingsKeys::ChartEnergyXAxis).toBool());
    EXPECT_FALSE(s.value(SettingsKeys::ChartPitchYGrid).toBool());
    EXPECT_FALSE(s.value(SettingsKeys::ChartSpectrogramXAxis).toBool());
    EXPECT_EQ(s.value(SettingsKeys::ChartSpectrogramColorMap).toString(), QStringLiteral("Hot"));
    EXPECT_EQ(s.value(SettingsKeys::ChartMuLaw).toInt(), -40);
    // Save writes every chart key, including the untouched ones such as energyLineColor and the
    // tab index.
    EXPECT_EQ(chartKeys().size(), 17);

    EXPECT_EQ(dialog.energyLineWidth(), 3);
    EXPECT_TRUE(dialog.energyXAxis());
    EXPECT_FALSE(dialog.pitchYGrid());
    EXPECT_FALSE(dialog.spectrogramXAxis());
    EXPECT_EQ(dialog.spectrogramColorMap(), 3);
    EXPECT_EQ(dialog.muLaw(), -40);
}

TEST_F(ChartSettingsDialogTest, RestoreWritesTheDefaultsAndStaysOpenUntilClose)
{
    // Non-default values are seeded so that Restore's writes can be seen; tab 2 must survive,
    // because Restore leaves the current tab alone.
    rawStore().setValue(SettingsKeys::ChartCurrentTab, 2);
    rawStore().setValue(SettingsKeys::ChartEnergyLineColor, QStringLiteral("#ff0000"));
    rawStore().setValue(SettingsKeys::ChartPitchLineWidth, 9);
    rawStore().setValue(SettingsKeys::ChartEnergyYAxis, true);
    rawStore().setValue(SettingsKeys::ChartSpectrogramColorMap, QStringLiteral("Jet"));
    rawStore().setValue(SettingsKeys::ChartSpectrogramYAxis, false);
    rawStore().setValue(SettingsKeys::ChartMuLaw, 55);
    ChartSettingsDialog dialog;
    ASSERT_EQ(dialog.muLaw(), 55);
    // The stored text "Jet" is read back as item index 1.
    ASSERT_EQ(dialog.spectrogramColorMap(), 1);

    restoreThenClose(dialog);

    QSettings &s = rawStore();
    // Restore writes the flags as the ints 0 and 1, so these checks read them with toInt.
    EXPECT_EQ(s.value(SettingsKeys::ChartCurrentTab).toInt(), 2) << "Restore leaves the tab";
    EXPECT_EQ(s.value(SettingsKeys::ChartEnergyLineColor).toString(), QStringLiteral("#000000"));
    EXPECT_EQ(s.value(SettingsKeys::ChartPitchLineWidth).toInt(), 1);
    EXPECT_EQ(s.value(SettingsKeys::ChartEnergyYAxis).toInt(), 0);
    EXPECT_EQ(s.value(SettingsKeys::ChartEnergyXGrid).toInt(), 1);
    EXPECT_EQ(s.value(SettingsKeys::ChartSpectrogramColorMap).toString(), QStringLiteral("Spectral"));
    EXPECT_EQ(s.value(SettingsKeys::ChartSpectrogramYAxis).toInt(), 1);
    EXPECT_EQ(s.value(SettingsKeys::ChartMuLaw).toInt(), 0);
    // Seven keys were seeded, and Restore writes the other sixteen chart keys except the tab;
    // together they make 17.
    EXPECT_EQ(chartKeys().size(), 17);

    // After Restore the getters and the slider show the restored values, not the ones seeded
    // before.
    EXPECT_EQ(dialog.energyLineColor(), QStringLiteral("#000000"));
    EXPECT_EQ(dialog.pitchLineWidth(), 1);
    EXPECT_FALSE(dialog.energyYAxis());
    EXPECT_TRUE(dialog.spectrogramYAxis());
    EXPECT_EQ(dialog.spectrogramColorMap(), 0);
    EXPECT_EQ(dialog.muLaw(), 0);
    EXPECT_EQ(part<QSlider>(dialog, "muLaw")->value(), 0);
}

// Close rejects the dialog and leaves the edited widgets as they are, so a second exec() shows the
// edit again; the getter changes only when Save runs.
TEST_F(ChartSettingsDialogTest, CloseWritesNothingAndKeepsTheEditsForTheNextOpening)
{
    ChartSettingsDialog dialog;
    EXPECT_EQ(execDriven(dialog, [&] {
                  part<QCheckBox>(dialog, "pitchXAxis")->setChecked(true);
                  part<QPushButton>(dialog, "closeButton")->click();
              }),
              QDialog::Rejected);
    EXPECT_TRUE(chartKeys().isEmpty());
    // The getter still reports the value from before the edit, because Close wrote nothing.
    EXPECT_FALSE(dialog.pitchXAxis());
    bool shownAgain = false;
    execDriven(dialog, [&] {
        shownAgain = part<QCheckBox>(dialog, "pitchXAxis")->isChecked();
        part<QPushButton>(dialog, "saveButton")->click();
    });
    EXPECT_TRUE(shownAgain);
    EXPECT_TRUE(dialog.pitchXAxis());
}

// The close button is the default one: Enter in an editor closes unsaved.
TEST_F(ChartSettingsDialogTest, EnterInAnEditorClosesWithoutSaving)
{
    ChartSettingsDialog dialog;
    const int result = execDriven(dialog, [&] {
        part<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(0);
        auto *width = part<QSpinBox>(dialog, "energyLineWidth");
        width->setValue(4);
        width->setFocus();
        // Return in the spin box triggers the default button, which is Close, so the dialog is
        // rejected, nothing is stored and the width getter stays at 1.
        QTest::keyClick(width, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(chartKeys().isEmpty());
    EXPECT_EQ(dialog.energyLineWidth(), 1);
}

TEST_F(ChartSettingsDialogTest, StoredValuesConvertAsTheReadersAsk)
{
    struct Case {
        QVariant width;
        QVariant muLaw;
        QVariant flag;
        int expectedWidth;
        int expectedMuLaw;
        bool expectedFlag;
    };
    // The traced cases show the rules: 2.7 and "2.7" truncate to 2, and "-2.7" gives -2; a width
    // of -2.7 clamps to 1 and 99 clamps to 10; a mu-law of 250 gives 100 and -1000 gives -100; the
    // flags convert 1, true and "true" to true.
    const Case cases[] = {
        {2.7, 2.7, 1, 2, 2, true},
        {QStringLiteral("2.7"), QStringLiteral("-2.7"), 0, 2, -2, false},
        {4, -60, true, 4, -60, true},
        {-2.7, 250, false, 1, 100, false},       // clamped to the slider's and spin box's ranges
        {99, -1000, QStringLiteral("true"), 10, -100, true},
    };
    for (const Case &c : cases) {
        // The trace labels each failure with the stored width and mu-law.
        SCOPED_TRACE(c.width.toString().toStdString() + " " + c.muLaw.toString().toStdString());
        // Each case needs a fresh store and a fresh dialog, so that no key from an earlier case
        // leaks into the next.
        clearInitialisedStore();
        rawStore().setValue(SettingsKeys::ChartEnergyLineWidth, c.width);
        rawStore().setValue(SettingsKeys::ChartPitchLineWidth, c.width);
        rawStore().setValue(SettingsKeys::ChartMuLaw, c.muLaw);
        rawStore().setValue(SettingsKeys::ChartEnergyXAxis, c.flag);
        rawStore().setValue(SettingsKeys::ChartSpectrogramYAxis, c.flag);
        ChartSettingsDialog dialog;
        EXPECT_EQ(dialog.energyLineWidth(), c.expectedWidth);
        EXPECT_EQ(dialog.pitchLineWidth(), c.expectedWidth);
        EXPECT_EQ(dialog.muLaw(), c.expectedMuLaw);
        EXPECT_EQ(part<QSlider>(dialog, "muLaw")->value(), c.expectedMuLaw);
        EXPECT_EQ(part<QLabel>(dialog, "valueLabel")->text(), QStringLiteral("<b>%1</b>").arg(c.expectedMuLaw));
        EXPECT_EQ(dialog.energyXAxis(), c.expectedFlag);
        EXPECT_EQ(dialog.spectrogramYAxis(), c.expectedFlag);
    }
}

// A damaged store must give sane getters for every key, and never crash.
TEST_F(ChartSettingsDialogTest, HostileValuesForEveryKeyGiveSaneValues)
{
    // Each hostile value is written to every chart key at once, the text fields included.
    const QStringList keys = keysWrittenBy(Writer::Chart);
    // The values cover empty and non-numeric text, out-of-range numbers given as text, nan and
    // inf, a number too large for int, a malformed colour, and a map name with a trailing newline.
    const QVariant values[] = {
        QString(), QStringLiteral("text"), -5, QStringLiteral("-1e300"), QStringLiteral("1e300"),
        QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("99999999999999999999"), 1e300,
        QStringLiteral("#12"), QStringLiteral("Jet\n"),
    };
    for (const QVariant &value : values) {
        SCOPED_TRACE(value.toString().toStdString());
        clearInitialisedStore();
        for (const QString &key : keys)
            rawStore().setValue(key, value);
        ChartSettingsDialog dialog;
        // The ranges checked here are those of the spin boxes (1 to 10) and of the slider (-100 to
        // 100), the same limits that the conversion test clamps to.
        EXPECT_GE(dialog.energyLineWidth(), 1);
        EXPECT_LE(dialog.energyLineWidth(), 10);
        EXPECT_GE(dialog.pitchLineWidth(), 1);
        EXPECT_LE(dialog.pitchLineWidth(), 10);
        EXPECT_GE(dialog.muLaw(), -100);
        EXPECT_LE(dialog.muLaw(), 100);
        EXPECT_EQ(dialog.muLaw(), part<QSlider>(dialog, "muLaw")->value());
        EXPECT_GE(dialog.spectrogramColorMap(), 0);
        // The colour map index must fall within the six combo items.
        EXPECT_LT(dialog.spectrogramColorMap(), 6);
        EXPECT_TRUE(QColor(dialog.energyLineColor()).isValid());
        EXPECT_TRUE(QColor(dialog.pitchLineColor()).isValid());
        EXPECT_GE(part<QTabWidget>(dialog, "tabWidget")->currentIndex(), 0);
        // Saving what was shown writes only sane values back.
        execDriven(dialog, [&] { part<QPushButton>(dialog, "saveButton")->click(); });
        EXPECT_TRUE(QColor(rawStore().value(SettingsKeys::ChartEnergyLineColor).toString()).isValid());
        EXPECT_GE(rawStore().value(SettingsKeys::ChartEnergyLineWidth).toInt(), 1);
    }
}

// The getters hand out the stored colour name as it is; a name that is no
// colour reads as black.
TEST_F(ChartSettingsDialogTest, StoredColourNamesAreKeptAsTheyAre)
{
    // name is what the getters return and button is the palette's normalised name: "#FF0000" keeps
    // its case in the getter but shows as lowercase, "blue" shows as #0000ff, and an unparsable
    // name gives #000000 in both.
    struct Case {
        QString stored;
        QString name;
        QString button;
    };
    const Case cases[] = {
        {QStringLiteral("#FF0000"), QStringLiteral("#FF0000"), QStringLiteral("#ff0000")},
        {QStringLiteral("blue"), QStringLiteral("blue"), QStringLiteral("#0000ff")},
        {QStringLiteral("#00ff00"), QStringLiteral("#00ff00"), QStringLiteral("#00ff00")},
        {QStringLiteral("no colour"), QStringLiteral("#000000"), QStringLiteral("#000000")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        clearInitialisedStore();
        rawStore().setValue(SettingsKeys::ChartEnergyLineColor, c.stored);
        rawStore().setValue(SettingsKeys::ChartPitchLineColor, c.stored);
        ChartSettingsDialog dialog;
        EXPECT_EQ(dialog.energyLineColor(), c.name);
        EXPECT_EQ(dialog.pitchLineColor(), c.name);
        EXPECT_EQ(buttonColor(dialog, "energyColor"), c.button);
        EXPECT_EQ(buttonColor(dialog, "pitchColor"), c.button);
    }
}

// The colour map text must match exactly and with case: "grey" finds no item, so the combo stays
// at index 0, "Spectral".
TEST_F(ChartSettingsDialogTest, UnknownColourMapTextKeepsTheCurrentItem)
{
    rawStore().setValue(SettingsKeys::ChartSpectrogramColorMap, QStringLiteral("Grey"));
    ChartSettingsDialog dialog;
    EXPECT_EQ(dialog.spectrogramColorMap(), 2);
    rawStore().setValue(SettingsKeys::ChartSpectrogramColorMap, QStringLiteral("grey"));
    ChartSettingsDialog second;
    EXPECT_EQ(second.spectrogramColorMap(), 0);
    EXPECT_EQ(part<QComboBox>(second, "spectrogramColorMap")->currentText(), QStringLiteral("Spectral"));
}

// Five single steps up from 0 give 5; the label follows at once, while the store stays untouched
// until Save.
TEST_F(ChartSettingsDialogTest, SliderStepsShowTheValueLive)
{
    ChartSettingsDialog dialog;
    auto *slider = part<QSlider>(dialog, "muLaw");
    for (int i = 0; i < 5; ++i)
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(part<QLabel>(dialog, "valueLabel")->text(), QStringLiteral("<b>5</b>"));
    EXPECT_EQ(dialog.muLaw(), 5);
    EXPECT_FALSE(rawStore().contains(SettingsKeys::ChartMuLaw));
}

// A colour picked through the nested colour dialog reaches the button at
// once and the store only through Save.
TEST_F(ChartSettingsDialogTest, PickedColourIsStoredOnlyBySave)
{
    // The picker starts polling before exec(), so it also fires inside the colour dialog's nested
    // loop that opens during the action.
    ChartSettingsDialog dialog;
    QColor preset;
    WhenShown<QColorDialog> picker([&](QColorDialog *colors) {
        preset = colors->currentColor();
        colors->setCurrentColor(QColor(QStringLiteral("#ff0000")));
        colors->accept();
    });
    const int result = execDriven(dialog, [&] {
        // The colour dialog runs modally within this click; closeButton is clicked only after the
        // picker has accepted it.
        part<QPushButton>(dialog, "energyColor")->click();
        part<QPushButton>(dialog, "closeButton")->click();
    });
    ASSERT_TRUE(picker.seen());
    EXPECT_EQ(result, QDialog::Rejected);
    // The colour dialog starts from the button's current colour, black.
    EXPECT_EQ(preset.name(), QStringLiteral("#000000"));
    EXPECT_EQ(buttonColor(dialog, "energyColor"), QStringLiteral("#ff0000"));
    // The button already shows red, but the getter and the store change only when Save runs.
    EXPECT_EQ(dialog.energyLineColor(), QStringLiteral("#000000"));
    EXPECT_FALSE(rawStore().contains(SettingsKeys::ChartEnergyLineColor));
    // No QColorDialog may remain as a child of the dialog once the pick is over.
    EXPECT_TRUE(dialog.findChildren<QColorDialog *>().isEmpty()) << "the colour dialog is freed";

    // A cancelled pick changes nothing.
    WhenShown<QColorDialog> canceller([](QColorDialog *colors) {
        colors->setCurrentColor(Qt::green);
        colors->reject();
    });
    execDriven(dialog, [&] {
        part<QPushButton>(dialog, "pitchColor")->click();
        part<QPushButton>(dialog, "saveButton")->click();
    });
    ASSERT_TRUE(canceller.seen());
    // Save stores the button's red under the energy key and leaves pitch at the default black.
    EXPECT_EQ(rawStore().value(SettingsKeys::ChartEnergyLineColor).toString(), QStringLiteral("#ff0000"));
    EXPECT_EQ(rawStore().value(SettingsKeys::ChartPitchLineColor).toString(), QStringLiteral("#000000"));
    EXPECT_EQ(dialog.energyLineColor(), QStringLiteral("#ff0000"));
    EXPECT_EQ(buttonColor(dialog, "energyColor"), QStringLiteral("#ff0000"));
    EXPECT_TRUE(dialog.findChildren<QColorDialog *>().isEmpty());
}

// changeColor, called with no colour button as sender, must neither open a colour dialog nor
// recolour a button.
TEST_F(ChartSettingsDialogTest, ChangeColorWithoutASendingButtonDoesNothing)
{
    ChartSettingsDialog dialog;
    // Should a colour dialog open after all, it is closed again and noticed.
    WhenShown<QColorDialog> unexpected([](QColorDialog *colors) { colors->reject(); });
    // Invoked directly through the meta-object, the slot runs without any signal sender.
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, "changeColor", Qt::DirectConnection));
    // From a sender that is not one of the colour buttons, too.
    QPushButton stranger;
    // The string-based connect reaches the slot by name only, and the stranger button becomes its
    // sender.
    QObject::connect(&stranger, SIGNAL(clicked(bool)), &dialog, SLOT(changeColor()));
    stranger.click();
    EXPECT_FALSE(unexpected.seen());
    EXPECT_TRUE(dialog.findChildren<QColorDialog *>().isEmpty());
    EXPECT_EQ(buttonColor(dialog, "energyColor"), QStringLiteral("#000000"));
}

TEST_F(ChartSettingsDialogTest, ColourMapPictureFillsItsLabel)
{
    ChartSettingsDialog dialog;
    auto *image = part<QLabel>(dialog, "colormapImage");
    auto *maps = part<QComboBox>(dialog, "spectrogramColorMap");
    // The picture file names follow the combo's index order; the loop starts at 3 so that each
    // index is reached by a real change away from the current item.
    const char *files[] = {"spectral", "jet", "gray", "hot", "cool", "cooper"};
    EXPECT_FALSE(dialog.windowIcon().pixmap(32).isNull());
    for (int i : {3, 0, 1, 2, 4, 5}) {
        SCOPED_TRACE(files[i]);
        maps->setCurrentIndex(i);
        const QString path = QStringLiteral(":/resources/colormaps/%1_colormap.png").arg(QLatin1String(files[i]));
        // The label's pixmap is compared pixel by pixel with the resource scaled to the label's
        // size, ignoring aspect ratio and using fast transformation.
        const QPixmap shown = image->pixmap(Qt::ReturnByValue);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.size(), image->size());
        const QPixmap expected =
            QPixmap(path).scaled(image->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(shown.toImage(), expected.toImage());
    }
    // Moving back to index 0 after the pictures must leave the getter at 0.
    maps->setCurrentIndex(0);
    EXPECT_EQ(dialog.spectrogramColorMap(), 0) << "showing a picture changes no field";
}

// Save writes to disk at once: another process finds the values.
TEST_F(ChartSettingsDialogTest, SavedValuesReachAnotherProcess)
{
    // storedOnDisk starts the helper program in read mode, so the check passes only if Save has
    // already reached the disk.
    ChartSettingsDialog dialog;
    execDriven(dialog, [&] {
        part<QSlider>(dialog, "muLaw")->setValue(17);
        part<QPushButton>(dialog, "saveButton")->click();
    });
    EXPECT_EQ(storedOnDisk(SettingsKeys::ChartMuLaw), QStringLiteral("17"));
}

} // namespace
