/*
 * Drives RecorderSettingsDialog through its child widgets, found by object name, against a store
 * reset before each test, and checks what the dialog shows and what each button leaves in the
 * store. Most tests build the dialog from fixed back-end lists. One builds it from a query
 * callback whose answer changes between calls. Each test runs the dialog modally with execDriven,
 * so a lambda can click and type while it is shown, then reads the store back through rawStore.
 * Save accepts and writes the current choices, Restore writes defaults from freshly queried lists
 * and stays open, and Close writes nothing. The last two tests use the real audio back end, one in
 * this process and one in a child process whose server and plugins point at an empty folder.
 */
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "tests/support/dialog_driver.h"
#include "settings/recorderdefaults.h"
#include "settings/samplerates.h"
#include "settings/recordersettingsdialog.h"
#include "settings/settingskeys.h"
#include "key_table.h"
#include "store_support.h"

namespace {

// What this back end lists, in its order: the first container does not take
// raw audio.
RecorderBackendLists sampleLists()
{
    RecorderBackendLists lists;
    lists.devices = QStringList{"default:", "pulseaudio:out.monitor", "alsa:null"};
    lists.codecs = QStringList{"audio/x-raw", "audio/mpeg, mpegversion=(int)1", "audio/x-flac"};
    // audio/x-wav is second on purpose: the empty-store test expects it as the default container,
    // which shows the default is picked by value rather than by position.
    lists.containers = QStringList{"video/quicktime, variant=(string)3gpp", "audio/x-wav", "application/ogg"};
    return lists; // no sample rates, as here
}

// Collects the item texts in their order, so tests can compare a whole list, order included, with
// one EXPECT_EQ.
QStringList items(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

class RecorderSettingsDialogTest : public ::testing::Test
{
protected:
    // Each test starts from the store that clearInitialisedStore leaves, so a choice written by
    // one test never reaches the next.
    void SetUp() override { clearInitialisedStore(); }

    // Looks a combo up by object name through part; the names used below are the ones the dialog's
    // widgets must carry.
    static QComboBox *combo(RecorderSettingsDialog &dialog, const char *name)
    {
        return part<QComboBox>(dialog, name);
    }

    // Writes straight into the store and syncs before the dialog is built, so the dialog reads the
    // value as if an earlier run had saved it.
    static void store(const char *key, const QVariant &value)
    {
        rawStore().setValue(key, value);
        rawStore().sync();
    }
};

// With nothing stored, the lists appear as the back end gave them, the rates fall back to seven
// standard ones, and each list shows its default.
TEST_F(RecorderSettingsDialogTest, EmptyStoreShowsTheDefaultsOfTheListedValues)
{
    RecorderSettingsDialog dialog(sampleLists());
    EXPECT_EQ(items(combo(dialog, "deviceComboBox")), sampleLists().devices);
    EXPECT_EQ(items(combo(dialog, "containerComboBox")), sampleLists().containers);
    EXPECT_EQ(items(combo(dialog, "sampleRateComboBox")),
              (QStringList{"8000", "11025", "16000", "22050", "32000", "44100", "48000"}));
    // Index 5 of the seven fallback rates is 44100; its item data must be an int, not text,
    // because Save stores the data.
    EXPECT_EQ(combo(dialog, "sampleRateComboBox")->itemData(5).type(), QVariant::Int);
    EXPECT_EQ(combo(dialog, "sampleRateComboBox")->itemData(5).toInt(), 44100);

    EXPECT_EQ(combo(dialog, "deviceComboBox")->currentText(), QStringLiteral("default:"));
    EXPECT_EQ(combo(dialog, "codecComboBox")->currentText(), QStringLiteral("audio/x-raw"));
    EXPECT_EQ(combo(dialog, "containerComboBox")->currentText(), QStringLiteral("audio/x-wav"));
    EXPECT_EQ(combo(dialog, "sampleRateComboBox")->currentText(), QStringLiteral("8000"));
    EXPECT_EQ(part<QTextEdit>(dialog, "folderText")->toPlainText(), QDir::currentPath() + "/test.wav");
    // Only opening the dialog must not write anything under the recordersettings/ prefix; writes
    // belong to Save and Restore.
    for (const QString &key : rawStore().allKeys())
        EXPECT_FALSE(key.startsWith(QLatin1String("recordersettings/"))) << key.toStdString();
}

// Once the back end lists rates, they replace the fallback list entirely, and the first listed
// rate becomes current.
TEST_F(RecorderSettingsDialogTest, BackEndRatesAreOfferedWhenItListsSome)
{
    RecorderBackendLists lists = sampleLists();
    lists.sampleRates = {44100, 48000};
    RecorderSettingsDialog dialog(lists);
    EXPECT_EQ(items(combo(dialog, "sampleRateComboBox")), (QStringList{"44100", "48000"}));
    EXPECT_EQ(combo(dialog, "sampleRateComboBox")->currentText(), QStringLiteral("44100"));
}

TEST_F(RecorderSettingsDialogTest, SaveStoresTheChoicesAndAccepts)
{
    RecorderSettingsDialog dialog(sampleLists());
    const int result = execDriven(dialog, [&] {
        // Index 1 is pulseaudio:out.monitor, codec and container index 2 are audio/x-flac and
        // application/ogg, and rate index 6 is 48000, the values checked below.
        combo(dialog, "deviceComboBox")->setCurrentIndex(1);
        combo(dialog, "codecComboBox")->setCurrentIndex(2);
        combo(dialog, "containerComboBox")->setCurrentIndex(2);
        combo(dialog, "sampleRateComboBox")->setCurrentIndex(6);
        part<QPushButton>(dialog, "saveButton")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    QSettings &s = rawStore();
    EXPECT_EQ(s.value(SettingsKeys::RecorderDevice).toString(), QStringLiteral("pulseaudio:out.monitor"));
    EXPECT_EQ(s.value(SettingsKeys::RecorderCodec).toString(), QStringLiteral("audio/x-flac"));
    EXPECT_EQ(s.value(SettingsKeys::RecorderContainer).toString(), QStringLiteral("application/ogg"));
    // The rate must be stored as an int, not as its text.
    EXPECT_EQ(s.value(SettingsKeys::RecorderSampleRate).type(), QVariant::Int);
    EXPECT_EQ(s.value(SettingsKeys::RecorderSampleRate).toInt(), 48000);
    // The folder was never touched, so Save writes the default path.
    EXPECT_EQ(s.value(SettingsKeys::RecorderFolder).toString(), QDir::currentPath() + "/test.wav");

    // On disk at once, for the recorder of another run.
    EXPECT_EQ(storedOnDisk(SettingsKeys::RecorderSampleRate), QStringLiteral("48000"));
}

TEST_F(RecorderSettingsDialogTest, RestoreWritesTheDefaultsAndStaysOpen)
{
    store(SettingsKeys::RecorderDevice, QStringLiteral("alsa:null"));
    store(SettingsKeys::RecorderCodec, QStringLiteral("audio/x-flac"));
    store(SettingsKeys::RecorderContainer, QStringLiteral("application/ogg"));
    store(SettingsKeys::RecorderSampleRate, 22050);
    store(SettingsKeys::RecorderFolder, QStringLiteral("/somewhere/else.wav"));
    RecorderSettingsDialog dialog(sampleLists());
    // These asserts show the stored values were taken up before Restore replaces them.
    ASSERT_EQ(combo(dialog, "sampleRateComboBox")->currentText(), QStringLiteral("22050"));
    ASSERT_EQ(part<QTextEdit>(dialog, "folderText")->toPlainText(), QStringLiteral("/somewhere/else.wav"));

    // The device is changed before Restore and is expected back at default:, so Restore overrides
    // unsaved edits as well as stored values.
    restoreThenClose(dialog, [&] { combo(dialog, "deviceComboBox")->setCurrentIndex(1); });
    QSettings &s = rawStore();
    EXPECT_EQ(s.value(SettingsKeys::RecorderDevice).toString(), QStringLiteral("default:"));
    EXPECT_EQ(s.value(SettingsKeys::RecorderCodec).toString(), QStringLiteral("audio/x-raw"));
    EXPECT_EQ(s.value(SettingsKeys::RecorderContainer).toString(), QStringLiteral("audio/x-wav"));
    EXPECT_EQ(s.value(SettingsKeys::RecorderSampleRate).toInt(), 8000);
    EXPECT_EQ(s.value(SettingsKeys::RecorderFolder).toString(), QDir::currentPath() + "/test.wav");
    EXPECT_EQ(combo(dialog, "deviceComboBox")->currentText(), QStringLiteral("default:"));
    EXPECT_EQ(combo(dialog, "containerComboBox")->currentText(), QStringLiteral("audio/x-wav"));
    EXPECT_EQ(combo(dialog, "sampleRateComboBox")->currentText(), QStringLiteral("8000"));
    EXPECT_EQ(part<QTextEdit>(dialog, "folderText")->toPlainText(), QDir::currentPath() + "/test.wav");
}

// Restore asks the back end again: a device plugged in after the dialog was
// built is offered and restored to, and one that went is no longer offered.
TEST_F(RecorderSettingsDialogTest, RestoreAsksTheBackEndAgain)
{
    RecorderBackendLists now = sampleLists();
    int asked = 0;
    // The callback captures now by reference, so each later call returns whatever now holds at
    // that moment; asked counts the calls.
    RecorderSettingsDialog dialog(RecorderSettingsDialog::BackendQuery([&] {
        ++asked;
        return now;
    }));
    // Building the dialog queries the back end exactly once.
    ASSERT_EQ(asked, 1);
    ASSERT_EQ(combo(dialog, "deviceComboBox")->currentText(), QStringLiteral("default:"));

    // Changes after construction reach the dialog only on the next query, which Restore makes.
    now.devices = QStringList{"alsa:usb-headset", "default:"};
    now.codecs = QStringList{"audio/x-flac", "audio/x-raw"};
    now.containers = QStringList{"application/ogg"};
    now.sampleRates = {16000, 48000};
    const int result = execDriven(dialog, [&] {
        part<QPushButton>(dialog, "restoreButton")->click();
        part<QPushButton>(dialog, "closeButton")->click();
    });
    // Close still yields Rejected, yet the values below are in the store: Restore writes at once,
    // without waiting for Save.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(asked, 2);
    QSettings &s = rawStore();
    // Restore adopts alsa:usb-headset, the first device now listed, and 16000, the first listed
    // rate.
    EXPECT_EQ(s.value(SettingsKeys::RecorderDevice).toString(), QStringLiteral("alsa:usb-headset"));
    EXPECT_EQ(s.value(SettingsKeys::RecorderCodec).toString(), QStringLiteral("audio/x-flac"));
    EXPECT_EQ(s.value(SettingsKeys::RecorderContainer).toString(), QStringLiteral("application/ogg"));
    EXPECT_EQ(s.value(SettingsKeys::RecorderSampleRate).toInt(), 16000);
    // The lists are rebuilt from the new answer, so default: now follows alsa:usb-headset and
    // audio/x-wav is gone.
    EXPECT_EQ(items(combo(dialog, "deviceComboBox")), now.devices);
    EXPECT_EQ(items(combo(dialog, "codecComboBox")), now.codecs);
    EXPECT_EQ(items(combo(dialog, "containerComboBox")), now.containers);
    EXPECT_EQ(items(combo(dialog, "sampleRateComboBox")), (QStringList{"16000", "48000"}));
    EXPECT_EQ(combo(dialog, "deviceComboBox")->currentText(), QStringLiteral("alsa:usb-headset"));
    EXPECT_EQ(combo(dialog, "codecComboBox")->currentText(), QStringLiteral("audio/x-flac"));
    EXPECT_EQ(combo(dialog, "containerComboBox")->currentText(), QStringLiteral("application/ogg"));
    EXPECT_EQ(combo(dialog, "sampleRateComboBox")->currentData().toInt(), 16000);

    // Everything unplugged: the stored choices stay, the standard rates are
    // offered, and Save still writes no empty choice.
    now = RecorderBackendLists();
    // Restore against empty lists leaves the device list empty and offers the seven fallback
    // rates. The device and codec stored by the previous Restore survive, and only the rate falls
    // back to 8000.
    execDriven(dialog, [&] {
        part<QPushButton>(dialog, "restoreButton")->click();
        part<QPushButton>(dialog, "saveButton")->click();
    });
    // One query per Restore click: construction, then two Restores.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(combo(dialog, "deviceComboBox")->count(), 0);
    EXPECT_EQ(combo(dialog, "sampleRateComboBox")->count(), 7);
    EXPECT_EQ(s.value(SettingsKeys::RecorderDevice).toString(), QStringLiteral("alsa:usb-headset"));
    EXPECT_EQ(s.value(SettingsKeys::RecorderCodec).toString(), QStringLiteral("audio/x-flac"));
    EXPECT_EQ(s.value(SettingsKeys::RecorderSampleRate).toInt(), 8000);
}

// The same dialog object is shown twice. Close writes nothing, but the codec picked before it is
// still shown when the dialog opens again.
TEST_F(RecorderSettingsDialogTest, CloseWritesNothingAndKeepsTheChoicesForTheNextOpening)
{
    RecorderSettingsDialog dialog(sampleLists());
    execDriven(dialog, [&] {
        combo(dialog, "codecComboBox")->setCurrentIndex(1);
        part<QPushButton>(dialog, "closeButton")->click();
    });
    EXPECT_FALSE(rawStore().contains(SettingsKeys::RecorderCodec));
    QString shown;
    execDriven(dialog, [&] {
        shown = combo(dialog, "codecComboBox")->currentText();
        part<QPushButton>(dialog, "closeButton")->click();
    });
    // Index 1 of the codec list is the mpeg entry, the choice made before Close.
    EXPECT_EQ(shown, QStringLiteral("audio/mpeg, mpegversion=(int)1"));
}

// Enter in a list must not press Restore, which would overwrite every
// stored choice: the close button is the default one.
TEST_F(RecorderSettingsDialogTest, EnterInAListClosesWithoutWriting)
{
    store(SettingsKeys::RecorderCodec, QStringLiteral("audio/x-flac"));
    RecorderSettingsDialog dialog(sampleLists());
    const int result = execDriven(dialog, [&] {
        auto *codecs = combo(dialog, "codecComboBox");
        codecs->setFocus();
        // Return on the focused combo activates the default button. The result is Rejected, the
        // stored codec stays audio/x-flac, and the folder key stays absent, which shows that
        // neither Save nor Restore ran.
        QTest::keyClick(codecs, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(rawStore().value(SettingsKeys::RecorderCodec).toString(), QStringLiteral("audio/x-flac"));
    EXPECT_FALSE(rawStore().contains(SettingsKeys::RecorderFolder));
}

// A stored choice the back end does not list now (a device unplugged for a
// moment) leaves its list without a current item, and Save keeps it.
TEST_F(RecorderSettingsDialogTest, SaveKeepsStoredChoicesThatAreNotListed)
{
    // Three unlisted values: a device that is not offered, a codec that differs from a listed one
    // only in case, and a rate outside the seven fallback rates.
    store(SettingsKeys::RecorderDevice, QStringLiteral("alsa:usb-headset"));
    store(SettingsKeys::RecorderCodec, QStringLiteral("Audio/X-Raw"));
    store(SettingsKeys::RecorderSampleRate, 96000);
    RecorderSettingsDialog dialog(sampleLists());
    // An index of -1 means no item is current, so nothing shown overrides the stored value on
    // Save.
    EXPECT_EQ(combo(dialog, "deviceComboBox")->currentIndex(), -1);
    EXPECT_EQ(combo(dialog, "codecComboBox")->currentIndex(), -1) << "matching is case-sensitive";
    EXPECT_EQ(combo(dialog, "sampleRateComboBox")->currentIndex(), -1);
    EXPECT_EQ(execDriven(dialog, [&] { part<QPushButton>(dialog, "saveButton")->click(); }),
              QDialog::Accepted);
    QSettings &s = rawStore();
    EXPECT_EQ(s.value(SettingsKeys::RecorderDevice).toString(), QStringLiteral("alsa:usb-headset"));
    EXPECT_EQ(s.value(SettingsKeys::RecorderCodec).toString(), QStringLiteral("Audio/X-Raw"));
    EXPECT_EQ(s.value(SettingsKeys::RecorderSampleRate).toInt(), 96000);
    // The container had nothing stored, so Save writes its default, while the three unlisted
    // values are written back unchanged.
    EXPECT_EQ(s.value(SettingsKeys::RecorderContainer).toString(), QStringLiteral("audio/x-wav"));
}

// A stored rate below the lowest the studio plays is one the recorder
// refuses: the dialog offers the default in its place, and Save stores that.
TEST_F(RecorderSettingsDialogTest, ARateTheStudioCannotRecordGivesWayToTheDefault)
{
    // One below kLowestSampleRate. Unlike the unlisted 96000 above, this rate is not kept: the
    // dialog selects 8000 instead.
    store(SettingsKeys::RecorderSampleRate, kLowestSampleRate - 1);
    RecorderSettingsDialog dialog(sampleLists());
    EXPECT_EQ(combo(dialog, "sampleRateComboBox")->currentText(), QStringLiteral("8000"));
    EXPECT_EQ(execDriven(dialog, [&] { part<QPushButton>(dialog, "saveButton")->click(); }),
              QDialog::Accepted);
    EXPECT_EQ(rawStore().value(SettingsKeys::RecorderSampleRate).toInt(), 8000);
}

// Nothing listed at all: empty lists, no crash, and nothing empty or zero
// reaches the store.
TEST_F(RecorderSettingsDialogTest, EmptyBackEndListsStoreNoEmptyChoice)
{
    // Braces rather than parentheses: with parentheses this line would declare a function
    // returning a dialog instead of building one.
    RecorderSettingsDialog dialog{RecorderBackendLists()};
    EXPECT_EQ(combo(dialog, "deviceComboBox")->count(), 0);
    EXPECT_EQ(combo(dialog, "codecComboBox")->count(), 0);
    EXPECT_EQ(combo(dialog, "containerComboBox")->count(), 0);
    // With no rates from the back end, the seven fallback rates are still offered.
    EXPECT_EQ(combo(dialog, "sampleRateComboBox")->count(), 7);
    EXPECT_EQ(combo(dialog, "deviceComboBox")->currentText(), QString());
    const int result = execDriven(dialog, [&] {
        part<QPushButton>(dialog, "restoreButton")->click();
        part<QPushButton>(dialog, "saveButton")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    QSettings &s = rawStore();
    // With empty lists, neither Restore nor Save writes device, codec or container, yet the rate
    // and folder still get their defaults.
    EXPECT_FALSE(s.contains(SettingsKeys::RecorderDevice));
    EXPECT_FALSE(s.contains(SettingsKeys::RecorderCodec));
    EXPECT_FALSE(s.contains(SettingsKeys::RecorderContainer));
    EXPECT_EQ(s.value(SettingsKeys::RecorderSampleRate).toInt(), 8000);
    EXPECT_EQ(s.value(SettingsKeys::RecorderFolder).toString(), QDir::currentPath() + "/test.wav");
}

TEST_F(RecorderSettingsDialogTest, HostileValuesForEveryKeyNeverStoreARateOfZero)
{
    // Every key the key table assigns to the recorder gets the same hostile value, so each value
    // is tried on all of them at once.
    const QStringList keys = keysWrittenBy(Writer::Recorder);
    const QVariant values[] = {
        QString(), QStringLiteral("text"), -5, 0, QStringLiteral("1e300"), QStringLiteral("-1e300"),
        QStringLiteral("nan"), QStringLiteral("99999999999999999999"), 2147483647, 1e300,
        QStringLiteral("<b>x</b>\n<i>y</i>"),
    };
    for (const QVariant &value : values) {
        SCOPED_TRACE(value.toString().toStdString());
        // Cleared per value, so each round starts from the store without the previous round's
        // values.
        clearInitialisedStore();
        for (const QString &key : keys)
            rawStore().setValue(key, value);
        rawStore().sync();
        RecorderSettingsDialog dialog(sampleLists());
        execDriven(dialog, [&] { part<QPushButton>(dialog, "saveButton")->click(); });
        // Unlisted values stay as they were; Save itself writes no rate of 0.
        const QVariant rate = rawStore().value(SettingsKeys::RecorderSampleRate);
        // Either the stored rate came back untouched, being unlisted, or Save replaced it with a
        // positive rate.
        EXPECT_TRUE(rate == value || rate.toInt() > 0) << rate.toString().toStdString();
        // The device is compared as a QVariant, so an unlisted device must be written back with
        // its type as well as its text.
        EXPECT_EQ(rawStore().value(SettingsKeys::RecorderDevice), value);
        EXPECT_EQ(rawStore().value(SettingsKeys::RecorderFolder).toString(), value.toString());
    }
}

// The path is text, never markup: what is stored is shown and saved as it is.
TEST_F(RecorderSettingsDialogTest, OutputPathIsShownAsPlainText)
{
    // Tags and an entity in the path: if the widget took it as rich text, toPlainText would not
    // return it unchanged.
    const QString path = QStringLiteral("/tmp/<b>bold</b> &amp; <i>x</i>.wav");
    store(SettingsKeys::RecorderFolder, path);
    RecorderSettingsDialog dialog(sampleLists());
    auto *text = part<QTextEdit>(dialog, "folderText");
    EXPECT_EQ(text->toPlainText(), path);
    // Read-only, so the path changes only through the folder button.
    EXPECT_TRUE(text->isReadOnly());
    // Changing the store after construction must not matter: Save writes the path the dialog read
    // when it was built.
    store(SettingsKeys::RecorderFolder, QStringLiteral("/elsewhere.wav"));
    execDriven(dialog, [&] { part<QPushButton>(dialog, "saveButton")->click(); });
    EXPECT_EQ(rawStore().value(SettingsKeys::RecorderFolder).toString(), path);
}

TEST_F(RecorderSettingsDialogTest, FolderButtonTakesTheChosenFileAndCancelKeepsTheOld)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A name with a space and angle brackets, inside a fresh temporary folder.
    const QString chosen = dir.filePath(QStringLiteral("take <1>.wav"));
    RecorderSettingsDialog dialog(sampleLists());
    auto *text = part<QTextEdit>(dialog, "folderText");
    const QString before = text->toPlainText();

    // The callback runs when a file dialog appears; reject cancels it as a user would.
    WhenShown<QFileDialog> canceller([](QFileDialog *files) { files->reject(); });
    execDriven(dialog, [&] {
        part<QToolButton>(dialog, "folderButton")->click();
        part<QPushButton>(dialog, "closeButton")->click();
    });
    // seen proves the file dialog actually appeared; otherwise the unchanged text would prove
    // nothing.
    ASSERT_TRUE(canceller.seen());
    EXPECT_EQ(text->toPlainText(), before);

    QString title;
    // Records the file dialog's title and answers it with the chosen path.
    WhenShown<QFileDialog> picker([&](QFileDialog *files) {
        title = files->windowTitle();
        answerFileDialog(files, chosen);
    });
    const int result = execDriven(dialog, [&] {
        part<QToolButton>(dialog, "folderButton")->click();
        part<QPushButton>(dialog, "saveButton")->click();
    });
    ASSERT_TRUE(picker.seen());
    EXPECT_EQ(result, QDialog::Accepted);
    // The window title is expected exactly as written.
    EXPECT_EQ(title, QStringLiteral("Guardar archivo"));
    EXPECT_EQ(text->toPlainText(), chosen);
    EXPECT_EQ(rawStore().value(SettingsKeys::RecorderFolder).toString(), chosen);
}

// The real back end, through the private PulseAudio server of the test run.
TEST_F(RecorderSettingsDialogTest, ListsComeFromTheAudioBackEnd)
{
    // Runs only when PULSE_SERVER is set; otherwise the test is skipped.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no PulseAudio server for this run";
    // The default constructor queries the real back end.
    RecorderSettingsDialog dialog;
    const QStringList codecs = items(combo(dialog, "codecComboBox"));
    const QStringList containers = items(combo(dialog, "containerComboBox"));
    EXPECT_GT(combo(dialog, "deviceComboBox")->count(), 0);
    EXPECT_FALSE(codecs.isEmpty());
    EXPECT_FALSE(containers.isEmpty());
    EXPECT_GT(combo(dialog, "sampleRateComboBox")->count(), 0);
    EXPECT_EQ(combo(dialog, "deviceComboBox")->currentIndex(), 0);
    EXPECT_GT(combo(dialog, "sampleRateComboBox")->currentData().toInt(), 0);
    // The raw codec and the wav container are expected as defaults only when the back end lists
    // both.
    if (codecs.contains(QStringLiteral("audio/x-raw")) && containers.contains(QStringLiteral("audio/x-wav"))) {
        EXPECT_EQ(combo(dialog, "codecComboBox")->currentText(), QStringLiteral("audio/x-raw"));
        EXPECT_EQ(combo(dialog, "containerComboBox")->currentText(), QStringLiteral("audio/x-wav"));
    }
}

// A child run's exit code and its output, read as key=value pairs.
struct ChildRun {
    int exitCode = -1;
    QMap<QString, QString> values;
};

ChildRun runRecorderDialogChild(const QProcessEnvironment &env)
{
    // Runs the store helper in its recorder-dialog mode with the given environment.
    const testsupport::ProgramRun child = runStoreHelper({QStringLiteral("recorder-dialog")}, env);
    ChildRun run;
    run.exitCode = child.exitCode;
    for (const QString &line : child.out.split(QLatin1Char('\n'))) {
        // Requiring eq > 0 skips lines with no '=' and lines that start with one. A repeated key
        // keeps its last value, because QMap::insert replaces.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            run.values.insert(line.left(eq), line.mid(eq + 1));
    }
    return run;
}

// With no audio server, and then with no capture plugins either, the dialog
// still opens, restores and saves; empty lists store nothing empty.
TEST_F(RecorderSettingsDialogTest, WithoutAnAudioServerTheDialogStillWorks)
{
    QTemporaryDir nothing;
    ASSERT_TRUE(nothing.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points PULSE_SERVER at a socket path inside an empty temporary folder, so no server can be
    // reached.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + nothing.filePath(QStringLiteral("no-socket")));

    ChildRun noServer = runRecorderDialogChild(env);
    ASSERT_EQ(noServer.exitCode, 0);
    // The helper must report result 1, the value of QDialog::Accepted, and a sample rate other
    // than 0.
    EXPECT_EQ(noServer.values.value(QStringLiteral("result")), QStringLiteral("1"));
    EXPECT_NE(noServer.values.value(QStringLiteral("samplerate")), QStringLiteral("0"));

    // Cleared between the two runs, so values written by the first cannot hide what the second
    // writes.
    clearInitialisedStore();
    // The GStreamer plugin paths and registry point into the empty folder, so no plugins are
    // found.
    env.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), nothing.path());
    env.insert(QStringLiteral("GST_PLUGIN_PATH_1_0"), nothing.path());
    env.insert(QStringLiteral("GST_REGISTRY_1_0"), nothing.filePath(QStringLiteral("registry.bin")));
    const QString emptyAlsa = nothing.filePath(QStringLiteral("alsa.conf"));
    // Creates an empty ALSA configuration file and points ALSA_CONFIG_PATH at it.
    QFile(emptyAlsa).open(QIODevice::WriteOnly);
    env.insert(QStringLiteral("ALSA_CONFIG_PATH"), emptyAlsa);
    ChildRun bare = runRecorderDialogChild(env);
    ASSERT_EQ(bare.exitCode, 0);
    EXPECT_EQ(bare.values.value(QStringLiteral("codecs")), QStringLiteral("0"));
    EXPECT_EQ(bare.values.value(QStringLiteral("containers")), QStringLiteral("0"));
    EXPECT_EQ(bare.values.value(QStringLiteral("rates")), QString::number(7));
    EXPECT_EQ(bare.values.value(QStringLiteral("codec")), QStringLiteral("<absent>"));
    EXPECT_EQ(bare.values.value(QStringLiteral("container")), QStringLiteral("<absent>"));
    EXPECT_EQ(bare.values.value(QStringLiteral("samplerate")), QStringLiteral("8000"));
    // The device count is not pinned for this run, so the device is checked for absence only when
    // no devices were listed.
    if (bare.values.value(QStringLiteral("devices")) == QStringLiteral("0")) {
        EXPECT_EQ(bare.values.value(QStringLiteral("device")), QStringLiteral("<absent>"));
    }
}

} // namespace
