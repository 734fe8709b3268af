// The main window without audio: its form, first-run state, the
// connections between its parts, its settings across two processes, its
// language and its boxes.
#include "app/aboutapp.h"
#include "app/controlwidget.h"
#include "app/folderwidget.h"
#include "app/mainwindow.h"
#include "audio/recorder.h"
#include "settings/chartsettingsdialog.h"
#include "settings/processsettingsdialog.h"
#include "tests/support/window_fixture.h"
#include "window_support.h"

#include <QAction>
#include <QDial>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <memory>

using namespace windowtest;

namespace {

// Resource prefix for every icon the tests expect; each icon file name is appended to it and
// passed to showsIcon together with the icon under test.
const QString kIcons = QStringLiteral(":/resources/icons/");

// Fixture built on WindowFixture, which supplies the window pointer, part<> lookups by object
// name, the raw settings store and the helpers these tests call.
class WindowTest : public WindowFixture
{
protected:
    // Each test starts from an empty settings store, so a window built afterwards sees first-run
    // state unless the test writes keys into rawStore before calling build().
    void SetUp() override { clearStore(); }

    // Construction is kept out of SetUp so a test can seed the store first. Assigning a new window
    // destroys any earlier one, which the size and position cases rely on when they build several
    // windows in one test.
    void build() { window = std::make_unique<MainWindow>(); }
};

// Object names of a menu's or toolbar's entries, "|" for a separator.
QStringList entries(const QList<QAction *> &actions)
{
    // Walks the actions in their display order. For an action that opens a submenu, the menu's
    // object name is used instead of the action's, which is how "menuLanguage" appears in the
    // Settings menu's list.
    QStringList names;
    for (QAction *a : actions)
        names << (a->isSeparator() ? QStringLiteral("|")
                                   : a->menu() ? a->menu()->objectName() : a->objectName());
    return names;
}

// Table-driven check of every named action the window creates directly: text, tool tip, shortcut,
// icon, checkability and enabled state.
TEST_F(WindowTest, ActionsHaveTheirTextsTipsShortcutsIconsAndStates)
{
    build();
    // One expected action. A null icon means the action must have no icon at all, and an empty tip
    // means the tool tip must read the same as the text.
    struct Row {
        const char *name, *text, *tip, *shortcut, *icon;
        bool checkable, enabled;
    } rows[] = {
        {"actionRecord", "Record", "Click to record speech signals ", "Ctrl+R", "record.png", false, true},
        {"actionOpen", "Open", "Open an existing audio file ", "Ctrl+O", "open.png", false, true},
        {"actionSave", "Save", "Save the current signal ", "Ctrl+S", "save.png", false, true},
        {"actionPrint", "Print", "Print the current signal processing ", "Ctrl+P", "print.png", false, true},
        {"actionExit", "Exit", "", "Ctrl+Q", "exit.png", false, true},
        {"actionFull_Screen", "Full Screen", "Toggle Full Screen", "F11", "full_screen.png", false, true},
        {"actionRecordSettings", "Record Settings", "", "", "record_tools.png", false, true},
        {"actionProcessSettings", "Processing Settings", "", "", "process_tools.png", false, true},
        {"actionChartSettings", "Chart Settings", "", "", "chart_tools.png", false, true},
        {"actionAbout_QLV", "About QLV", "", "", "app_icon.png", false, true},
        {"actionAbout_Qt", "About Qt", "", "", "qt.png", false, true},
        {"actionShowEnergy", "Energy  Chart", "", "", nullptr, true, true},
        {"actionShowPitch", "Pitch Chart", "", "", nullptr, true, true},
        {"actionShowSpectrogram", "Spectrogram", "", "", nullptr, true, true},
        {"actionShowTerminal", "Terminal", "", "", nullptr, true, true},
        {"actionPlay", "Play", "", "", "play.png", false, false},
        {"actionPreview", "Overview", "", "", "overview.png", false, true},
        {"actionFollow_Us", "Follow Us", "", "", "twitter.png", false, true},
        {"actionLike_This", "Like This", "", "", "facebook.png", false, true},
        {"actionSource_Code", "Source Code", "", "", "github.png", false, true},
        {"actionEstimate_Levels", "Estimate Levels", "", "", "levels.svg", false, true},
        {"actionSpanish", "Spanish", "", "", nullptr, false, true},
        {"actionEnglish", "English", "", "", nullptr, false, true},
    };
    // Only direct children whose names start with "action" are collected, so actions owned by
    // menus or other widgets stay out. The children list keeps creation order, so the result shows
    // the order in which the window made them.
    QStringList created;
    for (QAction *a : window->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
        if (a->objectName().startsWith(QLatin1String("action")))
            created << a->objectName();
    QStringList expectedOrder;
    for (const Row &r : rows)
        expectedOrder << QLatin1String(r.name);
    // Comparing whole lists catches missing, extra and reordered actions in a single check.
    EXPECT_EQ(created, expectedOrder) << "actions in the order of creation";

    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QAction *a = part<QAction>(r.name);
        // A missing action ends the test here, before the checks below dereference the null
        // pointer.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(r.text));
        // A tool tip that was never set reads as the text.
        EXPECT_EQ(a->toolTip(), QString::fromUtf8(*r.tip ? r.tip : r.text));
        // An empty shortcut string gives an empty QKeySequence, so each action listed without a
        // shortcut must have none.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.shortcut)));
        // Actions listed with an icon must show that resource file. The rest, the check marks and
        // the language entries, must carry no icon.
        if (r.icon)
            EXPECT_TRUE(showsIcon(a->icon(), kIcons + QLatin1String(r.icon)));
        else
            EXPECT_TRUE(a->icon().isNull());
        EXPECT_EQ(a->isCheckable(), r.checkable);
        // Play is the only action that starts disabled; a loaded file turns it on, as a later test
        // shows.
        EXPECT_EQ(a->isEnabled(), r.enabled);
    }
}

// Compares the window's titles, menus, toolbars and central grid with the form, by object names
// and positions.
TEST_F(WindowTest, MenusToolbarsAndLayoutAreThoseOfTheForm)
{
    build();
    EXPECT_EQ(window->objectName(), "MainWindow");
    EXPECT_EQ(window->windowTitle(), "Quelvo Studio");
    EXPECT_TRUE(showsIcon(window->windowIcon(), kIcons + "app_icon.png"));

    auto *bar = part<QMenuBar>("menuBar");
    ASSERT_NE(bar, nullptr);
    // The named bar must be the one the window reports as its menu bar, not a second bar.
    EXPECT_EQ(window->menuBar(), bar);
    EXPECT_EQ(entries(bar->actions()), (QStringList{"menuFile", "menuEdit", "menuView", "menuHelp"}));
    // Object names and titles differ: menuEdit is titled "Settings".
    EXPECT_EQ(menuTitles(bar), (QStringList{"File", "Settings", "View", "Help"}));
    EXPECT_EQ(entries(part<QMenu>("menuFile")->actions()),
              (QStringList{"actionRecord", "actionOpen", "actionSave", "|", "actionPreview", "actionPrint", "|",
                           "actionExit"}));
    EXPECT_EQ(entries(part<QMenu>("menuEdit")->actions()),
              (QStringList{"actionRecordSettings", "actionProcessSettings", "actionChartSettings", "|",
                           "actionEstimate_Levels", "|", "menuLanguage"}));
    EXPECT_EQ(part<QMenu>("menuLanguage")->title(), "Language");
    EXPECT_EQ(entries(part<QMenu>("menuLanguage")->actions()), (QStringList{"actionSpanish", "actionEnglish"}));
    EXPECT_EQ(entries(part<QMenu>("menuView")->actions()),
              (QStringList{"actionShowTerminal", "|", "actionShowEnergy", "actionShowPitch",
                           "actionShowSpectrogram", "|", "actionFull_Screen"}));
    // The Help menu ends with a separator, and the list records it as the last "|".
    EXPECT_EQ(entries(part<QMenu>("menuHelp")->actions()),
              (QStringList{"actionFollow_Us", "actionLike_This", "actionSource_Code", "|", "actionAbout_QLV",
                           "actionAbout_Qt", "|"}));

    auto *top = part<QToolBar>("mainToolBar");
    auto *bottom = part<QToolBar>("toolBar");
    // Both toolbars must exist before the checks below use them; one combined assertion stops the
    // test if either is null.
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(top->windowTitle(), "Settings Toolbar");
    EXPECT_EQ(window->toolBarArea(top), Qt::TopToolBarArea);
    EXPECT_FALSE(top->isMovable());
    EXPECT_EQ(top->iconSize(), QSize(30, 30));
    EXPECT_EQ(top->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(entries(top->actions()), (QStringList{"actionOpen", "actionSave", "actionPreview", "actionPrint"}));
    EXPECT_EQ(bottom->windowTitle(), "Record Toolbar");
    EXPECT_EQ(window->toolBarArea(bottom), Qt::BottomToolBarArea);
    EXPECT_EQ(entries(bottom->actions()), (QStringList{"actionRecord", "|", "actionPlay"}));
    EXPECT_EQ(window->statusBar(), part<QStatusBar>("statusBar"));

    auto *grid = part<QGridLayout>("gridLayout");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->spacing(), 0);
    EXPECT_EQ(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    // Expected grid cells. The splitter, the line and the info panel share the top row. line_4 and
    // the waveform chart span all three columns below them.
    struct Cell { const char *name; int row, column, rowSpan, columnSpan; } cells[] = {
        {"splitter", 0, 0, 1, 1}, {"line", 0, 1, 1, 1}, {"infoPanel", 0, 2, 1, 1},
        {"line_4", 1, 0, 1, 3}, {"chartWAVFile", 2, 0, 1, 3},
    };
    for (const Cell &c : cells) {
        SCOPED_TRACE(c.name);
        // indexOf returns -1 for a widget that is not an item of this grid, and the assertion
        // catches that before getItemPosition would read a bad index.
        const int index = grid->indexOf(part<QWidget>(c.name));
        ASSERT_GE(index, 0);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // Packing the four numbers into vectors makes a failure print the whole position at once.
        EXPECT_EQ(QVector<int>({row, column, rowSpan, columnSpan}),
                  QVector<int>({c.row, c.column, c.rowSpan, c.columnSpan}));
    }
    auto *splitter = part<QSplitter>("splitter");
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_EQ(splitter->handleWidth(), 1);
    // The loop below reads widgets 0 to 2, so the count must be exactly three.
    ASSERT_EQ(splitter->count(), 3);
    const char *charts[] = {"chartEnergy", "chartPitch", "chartSpectrogram"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(charts[i]);
        // qobject_cast gives null when the splitter holds some other widget type, so this one
        // check covers both the order and the type of each chart.
        auto *chart = qobject_cast<QCustomPlot *>(splitter->widget(i));
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->objectName(), charts[i]);
        EXPECT_EQ(chart->contextMenuPolicy(), Qt::CustomContextMenu);
        EXPECT_EQ(chart->minimumSize(), QSize(0, 50));
        EXPECT_EQ(chart->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    }
    auto *wave = part<QCustomPlot>("chartWAVFile");
    // Equal minimum and maximum heights of 40 fix the waveform strip's height.
    EXPECT_EQ(wave->minimumHeight(), 40);
    EXPECT_EQ(wave->maximumHeight(), 40);
    EXPECT_EQ(part<QWidget>("infoPanel")->maximumWidth(), 200);
    auto *folder = part<FolderWidget>("folderWidget");
    EXPECT_EQ(folder->maximumWidth(), 200);
    // The folder widget sits directly inside the info panel, so the panel's 200 limit and its own
    // both bound its width.
    EXPECT_EQ(folder->parentWidget(), part<QWidget>("infoPanel"));
}

// The waveform strip keeps its height and the panel its width whatever
// the window's size.
TEST_F(WindowTest, WaveformStripAndPanelKeepTheirSizeWhenTheWindowGrows)
{
    build();
    window->show();
    // The window is resized while shown, so the layout has to follow a real size change rather
    // than the form's size.
    window->resize(1200, 900);
    // The layout follows the new size through posted events.
    ASSERT_TRUE(waitFor([&] { return window->height() == 900; }, 30000));
    // Layout requests arrive as posted events. Delivering them before measuring makes the
    // children's sizes match the new window height.
    testsupport::deliverPostedEvents();
    EXPECT_EQ(part<QWidget>("chartWAVFile")->height(), 40);
    EXPECT_LE(part<QWidget>("infoPanel")->width(), 200);
    // Taller than its minimum of 50, the spectrogram shows that the extra height went into the
    // splitter's charts while the strip stayed at 40.
    EXPECT_GT(part<QWidget>("chartSpectrogram")->height(), 50);
}

// A message longer than the status line is cut there, whole in its tip:
// the window keeps its size and its smallest size.
TEST_F(WindowTest, ALongStatusMessageNeverWidensTheWindow)
{
    build();
    window->show();
    window->resize(700, 600);
    ASSERT_TRUE(waitFor([&] { return window->width() == 700; }, 30000));
    testsupport::deliverPostedEvents();
    // The smallest width is taken before the message arrives, so any growth caused by the status
    // label would show in the comparison below.
    const int smallest = window->minimumSizeHint().width();
    // A 407-character message, far wider than the 700-pixel window.
    const QString message = QStringLiteral("Error: ") + QString(400, QLatin1Char('x'));
    // The folder widget's signal is emitted directly, and the window's connection puts the text on
    // the status line.
    emit part<FolderWidget>("folderWidget")->showStatusMesasge(message);
    testsupport::deliverPostedEvents();
    EXPECT_EQ(window->width(), 700);
    EXPECT_EQ(window->minimumSizeHint().width(), smallest);
    bool tipped = false;
    // Passes if any status bar label carries the message both as its text and as its tool tip.
    for (QLabel *l : window->statusBar()->findChildren<QLabel *>())
        tipped = tipped || (l->text() == message && l->toolTip() == message);
    EXPECT_TRUE(tipped) << "the whole message is not in the label's tip";
}

TEST_F(WindowTest, FirstRunShowsEverythingWithTheDefaultDials)
{
    build();
    // 840 by 553 is the form's size, and an empty store holds nothing to override it.
    EXPECT_EQ(window->size(), QSize(840, 553));
    for (const char *name : {"chartEnergy", "chartPitch", "chartSpectrogram", "infoPanel"})
        EXPECT_FALSE(part<QWidget>(name)->isHidden()) << name;
    for (const char *name : {"actionShowEnergy", "actionShowPitch", "actionShowSpectrogram", "actionShowTerminal"})
        EXPECT_TRUE(part<QAction>(name)->isChecked()) << name;
    ControlWidget *control = part<FolderWidget>("folderWidget")->controlWidget();
    // Dial values are hundredths for tolerance, so 30 becomes 0.30, while the level dial's -80 is
    // taken unchanged.
    EXPECT_EQ(control->pitchTolerance()->value(), 30);
    EXPECT_EQ(control->pitchLevel()->value(), -80);
    EXPECT_DOUBLE_EQ(window->voicingThresholds().tolerance, 0.30);
    EXPECT_DOUBLE_EQ(window->voicingThresholds().level, -80.0);
    EXPECT_FALSE(part<QAction>("actionPlay")->isEnabled());
    EXPECT_FALSE(window->fileMode());
    // The analysis runs at the recorder's rate until a file is loaded.
    EXPECT_EQ(window->analysisRate(), window->recorder()->sampleRate());
    // The input block is a 25th of the rate: 44100 Hz gives 1764 samples and 22050 Hz gives 882,
    // as the file tests below check.
    EXPECT_EQ(window->inputBlockSize(), window->recorder()->sampleRate() / 25);
    EXPECT_TRUE(showsIcon(part<QAction>("actionRecord")->icon(), kIcons + "record.png"));

    // Status bar: the progress bar 0 .. 40, at most 200 wide.
    auto *bar = window->statusBar()->findChild<QProgressBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 40);
    EXPECT_EQ(bar->maximumWidth(), 200);

    // The charts blend into the window and the curve charts hold one graph.
    EXPECT_EQ(part<QCustomPlot>("chartEnergy")->graphCount(), 1);
    EXPECT_EQ(part<QCustomPlot>("chartPitch")->graphCount(), 1);
    EXPECT_EQ(part<QCustomPlot>("chartEnergy")->xAxis->label(), "Time (s)");
    // The spectrogram's frequency axis reaches half the analysis rate; for 44100 Hz that is 22050.
    EXPECT_EQ(part<QCustomPlot>("chartSpectrogram")->yAxis->range().upper, window->recorder()->sampleRate() / 2);
}

// A chart whose axis flag is off shows no tick marks but keeps its numbers.
TEST_F(WindowTest, AxisFlagsHideTickMarksAndKeepTheNumbers)
{
    // Chart flags are written before the window exists, so the window must apply them while it is
    // being constructed.
    rawStore().setValue(SettingsKeys::ChartEnergyXAxis, false);
    rawStore().setValue(SettingsKeys::ChartEnergyYAxis, true);
    rawStore().setValue(SettingsKeys::ChartSpectrogramXAxis, true);
    rawStore().setValue(SettingsKeys::ChartPitchXGrid, false);
    // sync flushes these values to storage so the window finds them when it reads the store.
    rawStore().sync();
    build();
    QCPAxis *energyX = part<QCustomPlot>("chartEnergy")->xAxis;
    // Turning an axis flag off must leave both the ticks and their labels enabled.
    EXPECT_TRUE(energyX->ticks() && energyX->tickLabels()) << "the numbers went with the marks";
    // Marks are hidden by setting both the main and sub tick inner lengths to zero.
    EXPECT_EQ(energyX->tickLengthIn(), 0);
    EXPECT_EQ(energyX->subTickLengthIn(), 0);
    // 5, QCustomPlot's default inner tick length, marks an axis whose flag is on.
    EXPECT_EQ(part<QCustomPlot>("chartEnergy")->yAxis->tickLengthIn(), 5);
    EXPECT_EQ(part<QCustomPlot>("chartSpectrogram")->xAxis->tickLengthIn(), 5);
    EXPECT_FALSE(part<QCustomPlot>("chartPitch")->xAxis->grid()->visible());
    // Turning the grid flag off hides only the grid; the pitch chart's time range is still set.
    EXPECT_EQ(part<QCustomPlot>("chartPitch")->xAxis->range(), QCPRange(0, 5));
}

TEST_F(WindowTest, DialsFeedTheVoicingThresholdsAtOnce)
{
    build();
    ControlWidget *control = part<FolderWidget>("folderWidget")->controlWidget();
    // setValue emits valueChanged synchronously, so the thresholds can be read at once without
    // running the event loop.
    control->pitchTolerance()->setValue(45);
    EXPECT_DOUBLE_EQ(window->voicingThresholds().tolerance, 0.45);
    control->pitchLevel()->setValue(-63);
    EXPECT_DOUBLE_EQ(window->voicingThresholds().level, -63.0);
    control->pitchLevel()->setValue(-100); // clamped by the dial
    // -100 lies below the level dial's minimum, so the dial holds -90 and the threshold follows
    // that value.
    EXPECT_DOUBLE_EQ(window->voicingThresholds().level, -90.0);
}

TEST_F(WindowTest, StoredDialsAndCompressionAreRestoredBeforeTheFirstConfiguration)
{
    // Stored dial values are in dial units: 12 must come back as a tolerance of 0.12, and -40 as a
    // level of -40.
    rawStore().setValue(SettingsKeys::ProcessingTolerance, 12);
    rawStore().setValue(SettingsKeys::ProcessingLevel, -40);
    rawStore().setValue(SettingsKeys::ChartMuLaw, 37);
    rawStore().sync();
    build();
    EXPECT_DOUBLE_EQ(window->voicingThresholds().tolerance, 0.12);
    EXPECT_DOUBLE_EQ(window->voicingThresholds().level, -40.0);
    QSlider *compression = part<FolderWidget>("folderWidget")->controlWidget()->compressionFactor();
    // The mu-law key restores the compression slider on the control widget.
    EXPECT_EQ(compression->value(), 37);
}

TEST_F(WindowTest, TheTwoCompressionSlidersFollowEachOther)
{
    build();
    // The chart settings dialog is searched for among top-level widgets, so it must already exist
    // after build() without being opened. If there were several, the last one found would be used.
    ChartSettingsDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<ChartSettingsDialog *>(w))
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    QSlider *compression = part<FolderWidget>("folderWidget")->controlWidget()->compressionFactor();
    // A change on the control widget's slider must reach both the dialog's slider and its muLaw()
    // value.
    compression->setValue(55);
    EXPECT_EQ(dialog->muLawSlider()->value(), 55);
    EXPECT_EQ(dialog->muLaw(), 55);
    // The link works in the other direction too, and -20 shows that negative values pass through
    // unchanged.
    dialog->muLawSlider()->setValue(-20);
    EXPECT_EQ(compression->value(), -20);
}

TEST_F(WindowTest, ViewEntriesShowAndHideTheirCharts)
{
    build();
    struct Row { const char *action, *widget; } rows[] = {
        {"actionShowEnergy", "chartEnergy"},
        {"actionShowPitch", "chartPitch"},
        {"actionShowSpectrogram", "chartSpectrogram"},
        {"actionShowTerminal", "infoPanel"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.action);
        QAction *a = part<QAction>(r.action);
        // trigger toggles a checkable action, so the first call unchecks it and hides its widget,
        // and the second call restores both.
        a->trigger();
        EXPECT_FALSE(a->isChecked());
        EXPECT_TRUE(part<QWidget>(r.widget)->isHidden());
        a->trigger();
        EXPECT_TRUE(a->isChecked());
        EXPECT_FALSE(part<QWidget>(r.widget)->isHidden());
    }
}

// A retranslation renames the View entries; every chart must still follow
// its check mark afterwards.
TEST_F(WindowTest, ARetranslationLeavesEveryChartAsItsEntrySays)
{
    build();
    // Unchecking Pitch hides its chart before the language change, so the retranslation must not
    // bring it back.
    part<QAction>("actionShowPitch")->trigger(); // hidden
    // A LanguageChange event sent synchronously runs the window's retranslation before the next
    // line.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(window.get(), &change);
    // setToolTip makes the action emit its changed signal, so any handler on that signal runs
    // again after the retranslation and must leave the chart as it is.
    part<QAction>("actionShowEnergy")->setToolTip("another tip");
    EXPECT_FALSE(part<QWidget>("chartEnergy")->isHidden());
    EXPECT_TRUE(part<QWidget>("chartPitch")->isHidden());
    EXPECT_FALSE(part<QWidget>("chartSpectrogram")->isHidden());
    EXPECT_FALSE(part<QWidget>("infoPanel")->isHidden());
}

TEST_F(WindowTest, BrowserSignalsReachTheStatusLineAndThePlayAction)
{
    build();
    auto *folder = part<FolderWidget>("folderWidget");
    // Emitting the signal directly has the same effect as the folder widget sending it itself.
    emit folder->showStatusMesasge("a message");
    bool shown = false;
    for (QLabel *l : window->statusBar()->findChildren<QLabel *>())
        shown = shown || l->text() == "a message";
    EXPECT_TRUE(shown);

    // A loaded file turns file mode on at the file's rate.
    const QString file = QDir::current().filePath("rate44100.wav");
    // Half a second of tone at 44100 Hz, written into the current directory.
    ASSERT_TRUE(writeToneWav(file, 44100, 0.5));
    // loadFile must return 1 here; the checks below depend on the file being loaded.
    ASSERT_EQ(folder->loadFile(file), 1);
    EXPECT_TRUE(part<QAction>("actionPlay")->isEnabled());
    EXPECT_TRUE(window->fileMode());
    EXPECT_EQ(window->analysisRate(), 44100);
    // 44100 divided by 25 gives 1764 samples per input block.
    EXPECT_EQ(window->inputBlockSize(), 1764);
    EXPECT_EQ(part<QCustomPlot>("chartSpectrogram")->yAxis->range().upper, 22050);
    // enablePlayButton(false) only disables the action; it does not leave file mode.
    emit folder->enablePlayButton(false);
    EXPECT_FALSE(part<QAction>("actionPlay")->isEnabled());
    EXPECT_TRUE(window->fileMode()) << "a disabled Play does not leave file mode";
}

// The processing dialog's window check works at the rate of the analysis:
// the recorder's at start, the file's once one is loaded, also after Save.
TEST_F(WindowTest, TheProcessingDialogIsToldTheAnalysisRate)
{
    build();
    window->show();
    ProcessSettingsDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<ProcessSettingsDialog *>(w))
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    // The label is read again on each call, so every check sees the dialog's current text.
    auto info = [dialog] { return dialog->findChild<QLabel *>("labelInfo")->text(); };
    const int recorderRate = window->recorder()->sampleRate();
    // The info label states the rate as "= <rate> Hz", so a substring match is enough.
    EXPECT_TRUE(info().contains(QStringLiteral("= %1 Hz").arg(recorderRate))) << info().toStdString();

    const QString file = QDir::current().filePath("rate22050.wav");
    ASSERT_TRUE(writeToneWav(file, 22050, 0.5));
    ASSERT_EQ(part<FolderWidget>("folderWidget")->loadFile(file), 1);
    // Loading the file alone, without opening the dialog, must update its rate.
    EXPECT_TRUE(info().contains("= 22050 Hz")) << info().toStdString();

    // Processing Settings, driven for real: Save rebuilds at the file's rate.
    bool shown = false;
    // The callback runs on the dialog once it becomes active. It clicks Save to end the dialog, so
    // trigger() below can return.
    WhenActive<ProcessSettingsDialog> answer([&](ProcessSettingsDialog *d) {
        // Records whether the dialog that opened is the same instance found earlier.
        shown = d == dialog;
        d->findChild<QPushButton *>("saveButton")->click();
    });
    part<QAction>("actionProcessSettings")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(window->analysisRate(), 22050);
    // After Save the block size is still derived from the file's rate: 22050 divided by 25 gives
    // 882.
    EXPECT_EQ(window->inputBlockSize(), 882);
    EXPECT_TRUE(window->fileMode());
}

TEST_F(WindowTest, FullScreenTogglesAndKeepsTheOtherStates)
{
    build();
    window->show();
    QAction *full = part<QAction>("actionFull_Screen");
    full->trigger();
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
    full->trigger();
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
    // The window is maximized first, so two toggles have a non-default state to restore.
    window->setWindowState(Qt::WindowMaximized);
    full->trigger();
    full->trigger();
    // Two toggles must return exactly to the maximized state, not to a normal window.
    EXPECT_EQ(window->windowState(), Qt::WindowMaximized);
}

TEST_F(WindowTest, ExitClosesTheWindowAndStoresItsSettings)
{
    build();
    window->show();
    // Hiding the spectrogram makes the stored flag differ from its default, so the check below
    // proves the value was written at exit.
    part<QAction>("actionShowSpectrogram")->trigger();
    part<QAction>("actionExit")->trigger();
    EXPECT_FALSE(window->isVisible());
    // sync makes the values the window wrote at close visible through this store.
    rawStore().sync();
    EXPECT_EQ(rawStore().value(SettingsKeys::ViewShowSpectrogram).toBool(), false);
    EXPECT_EQ(rawStore().value(SettingsKeys::ViewDefaultPath).toString(),
              part<FolderWidget>("folderWidget")->currentPath());
}

TEST_F(WindowTest, GeometryViewFlagsAndDialsSurviveTheProcess)
{
    // Flushing first means the helper process starts from what this process has stored.
    rawStore().sync();
    // The first helper run changes the window's state and closes it, and its output must report
    // the close. The second run reports what a fresh window restored, as "key=value" lines matched
    // by substring.
    const QString changed = runWindowHelper("change");
    EXPECT_TRUE(changed.contains("closed=true")) << changed.toStdString();
    const QString restored = runWindowHelper("report");
    for (const char *line : {"size=900x600", "pos=100,80", "energyChecked=false", "energyShown=false",
                             "pitchChecked=true", "tolerance=45", "level=-60"})
        EXPECT_TRUE(restored.contains(QLatin1String(line))) << line << "\n" << restored.toStdString();
}

TEST_F(WindowTest, HostileStoredSizeAndPositionFallBack)
{
    // A sane size and position pair is kept as stored. A position outside the window alone resets
    // the position but keeps the size. Negative, zero, huge, text and plain-number values reset
    // both to 840 by 553 at 0,0.
    struct Case { const char *why; QVariant size, pos; QSize expectedSize; QPoint expectedPos; } cases[] = {
        {"sane", QSize(840, 553), QPoint(100, 80), QSize(840, 553), QPoint(100, 80)},
        {"other size", QSize(700, 500), QPoint(10, 10), QSize(700, 500), QPoint(10, 10)},
        {"outside the window", QSize(840, 553), QPoint(900, 80), QSize(840, 553), QPoint(0, 0)},
        {"negative", QSize(-5, -5), QPoint(-10, -10), QSize(840, 553), QPoint(0, 0)},
        {"huge", QSize(100000, 100000), QPoint(50000, 50000), QSize(840, 553), QPoint(0, 0)},
        {"zero", QSize(0, 0), QPoint(0, 0), QSize(840, 553), QPoint(0, 0)},
        {"text", QStringLiteral("wide"), QStringLiteral("(100, 80)"), QSize(840, 553), QPoint(0, 0)},
        {"numbers", 900, 100, QSize(840, 553), QPoint(0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Clearing the store for each case keeps keys from the previous case out.
        clearStore();
        rawStore().setValue(SettingsKeys::MainWindowSize, c.size);
        rawStore().setValue(SettingsKeys::MainWindowPos, c.pos);
        rawStore().sync();
        build();
        EXPECT_EQ(window->size(), c.expectedSize);
        EXPECT_EQ(window->pos(), c.expectedPos);
        // The window is destroyed before the next case builds a new one.
        window.reset();
    }
}

TEST_F(WindowTest, LanguageEntriesSaySorryAndChangeNothing)
{
    build();
    window->show();
    // Spanish is tried again after English, so a second click after a switch must also leave
    // everything as it was.
    for (const char *name : {"actionSpanish", "actionEnglish", "actionSpanish"}) {
        SCOPED_TRACE(name);
        QString title, text;
        QStringList buttons;
        // The callback records the box's title, text and buttons, checks its Critical icon, then
        // clicks its only button so trigger() can return.
        WhenActive<QMessageBox> answer([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            box->buttons().first()->click();
        });
        part<QAction>(name)->trigger();
        EXPECT_EQ(title, "Sorry");
        EXPECT_EQ(text, "Not implemented yet. Work in progress.");
        EXPECT_EQ(buttons, QStringList{"Accept"});
        // The menu titles are unchanged, so no language switch took place.
        EXPECT_EQ(menuTitles(window->menuBar()), (QStringList{"File", "Settings", "View", "Help"}));
    }
}

TEST_F(WindowTest, TheAboutDialogShowsItsTextsAndIsTheSameEachTime)
{
    build();
    window->show();
    QDialog *seen[2] = {nullptr, nullptr};
    // The slot is taken by reference, so each callback writes into its own element of the array.
    for (QDialog *&slot : seen) {
        WhenActive<AboutApp> answer([&slot](AboutApp *about) {
            slot = about;
            // reject closes the dialog so the trigger call returns.
            about->reject();
        });
        part<QAction>("actionAbout_QLV")->trigger();
        ASSERT_NE(slot, nullptr);
    }
    // Both triggers show the same instance, so the window keeps one About dialog and does not
    // create a new one each time.
    EXPECT_EQ(seen[0], seen[1]);

    QDialog &about = *seen[0];
    EXPECT_EQ(about.objectName(), "AboutApp");
    EXPECT_EQ(about.windowTitle(), "About");
    // The form's size; the layout may widen it for the fonts in use.
    EXPECT_EQ(AboutApp().size(), QSize(383, 311));
    EXPECT_TRUE(showsIcon(about.windowIcon(), kIcons + "app_icon.png"));
    auto *title = about.findChild<QLabel *>("label");
    auto *tagline = about.findChild<QLabel *>("label_2");
    auto *contact = about.findChild<QLabel *>("label_4");
    auto *text = about.findChild<QTextBrowser *>("textBrowser");
    ASSERT_TRUE(title && tagline && contact && text && about.findChild<QLabel *>("label_3"));
    // The labels hold rich text; QTextDocument reduces it to the plain words compared below.
    QTextDocument doc;
    doc.setHtml(title->text());
    EXPECT_EQ(doc.toPlainText(), "Quelvo Studio");
    doc.setHtml(tagline->text());
    EXPECT_EQ(doc.toPlainText(), "An easy way to improve Linguistic Research");
    EXPECT_EQ(text->toPlainText(),
              "Quelvo Studio is a multiplatform free software tool for linguistic research. It's designed to "
              "support the process of vocalization and speech recognition in speech therapy teaching by an "
              "easy variety of measurements and tasks like measuring duration, formants or pitch.");
    EXPECT_TRUE(contact->openExternalLinks());
    // The contact label must let links open outside the application, and its link must be a
    // mailto.
    EXPECT_TRUE(contact->text().contains("mailto:"));
    struct Button { const char *name, *text, *icon; } buttons[] = {
        {"toolButton_5", "Windows", "windows.png"}, {"toolButton_6", "Mac", "mac.png"},
        {"toolButton_7", "Linux", "linux.png"}, {"toolButton_8", "Android", "android.png"},
    };
    for (const Button &b : buttons) {
        SCOPED_TRACE(b.name);
        auto *button = about.findChild<QToolButton *>(b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), b.text);
        EXPECT_TRUE(showsIcon(button->icon(), kIcons + b.icon));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(button->iconSize(), QSize(35, 35));
    }
    // toolButton_5 also carries Backspace as its shortcut.
    EXPECT_EQ(about.findChild<QToolButton *>("toolButton_5")->shortcut(), QKeySequence(Qt::Key_Backspace));
    auto *icon = about.findChild<QToolButton *>("toolButton");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->iconSize(), QSize(60, 60));
    // The large icon button shows only its 60 by 60 icon and no text.
    EXPECT_TRUE(icon->text().isEmpty());
}

} // namespace
