// The window's report, print, chart menu and Estimate Levels, driven as the
// user drives them: through its actions, shortcuts and chart signals, with
// the real dialogs and menus.
#include "app/controlwidget.h"
#include "app/folderwidget.h"
#include "app/levelthresholddetector.h"
#include "app/mainwindow.h"
#include "audio/recorder.h"
#include "settings/settingsmanager.h"
#include "tests/support/window_fixture.h"
#include "window_support.h"

#include <QAction>
#include <QAudioOutput>
#include <QClipboard>
#include <QDial>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include "tests/support/dialog_driver.h"
#include "tests/support/pdf.h"
#include "tests/support/printers.h"
#include <tests/support/audioserver.h>

#include <tests/support/audiotest.h>

#include <memory>

using namespace windowtest;

namespace {

constexpr int kRate = 8000;
// Bounds, not expectations: what one step may take before it counts as
// stuck, set for a run with every core busy under the sanitizers.
// A dialog or menu step: the dialog shows, is answered and goes.
constexpr int kStepWithinMs = testsupport::kDialogShowsWithinMs + testsupport::kDialogGoesWithinMs;
// Audio that has to start flowing: the server, the back end's pipeline and
// the first periods, each of which may wait for a busy core.
constexpr int kAudioFlowsWithinMs = 30000;
// A measurement of four seconds of real time once its capture flows.
constexpr int kMeasuredWithinMs = kAudioFlowsWithinMs + 4000 + 30000;
const char *const kCharts[] = {"chartEnergy", "chartPitch", "chartSpectrogram"};
const QByteArray kUserRecording = QByteArrayLiteral("RIFF the user's own recording, not to be touched");

using testsupport::pdfImageSizes;
using testsupport::pdfLines;

class WiringTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        clearStore();
        QDir here = QDir::current();
        for (const QString &name : here.entryList(QDir::Files))
            here.remove(name);
        // A picture of an older build under the report's first image name.
        QImage stale(30, 20, QImage::Format_RGB32);
        stale.fill(Qt::red);
        ASSERT_TRUE(stale.save(QStringLiteral("energy.png")));
        staleEnergy = readFile(QStringLiteral("energy.png"));
        userFile = here.filePath(QStringLiteral("user.wav"));
        ASSERT_TRUE(writeFile(userFile, kUserRecording));

        audiotest::storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", kRate, userFile);
        SettingsManager store;
        QSettings *s = store.settings();
        s->setValue(SettingsKeys::ProcessingWindowTime, 0.03);
        s->setValue(SettingsKeys::ProcessingWindowShiftTime, 0.01);
        s->setValue(SettingsKeys::ProcessingBufferTime, 7);
        s->setValue(SettingsKeys::ProcessingOrderLpc, 12);
        s->setValue(SettingsKeys::ProcessingOrderCepstrum, 14);
        s->setValue(SettingsKeys::ProcessingOrderFilterBanks, 24);
        store.sync();
        ASSERT_TRUE(out.isValid());
    }

    void build()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        for (const char *name : kCharts)
            part<QCustomPlot>(name)->replot();
    }

    ControlWidget *controls() { return part<FolderWidget>("folderWidget")->controlWidget(); }

    QList<QSize> chartSizes()
    {
        QList<QSize> sizes;
        for (const char *name : kCharts)
            sizes << part<QCustomPlot>(name)->size();
        return sizes;
    }

    QPrinter *pdfPrinter(QPrinter &printer, const QString &name)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.filePath(name));
        return &printer;
    }

    // The working folder holds what SetUp left there, unchanged.
    void expectWorkingFolderUntouched()
    {
        EXPECT_EQ(QDir::current().entryList(QDir::Files), QStringList({"energy.png", "user.wav"}));
        EXPECT_EQ(readFile(QStringLiteral("energy.png")), staleEnergy);
        EXPECT_EQ(readFile(userFile), kUserRecording) << "the user's recording was touched";
    }

    template <typename T>
    int childrenOfType()
    {
        return window->findChildren<T *>(QString(), Qt::FindDirectChildrenOnly).size();
    }

    QByteArray staleEnergy;
    QString userFile;
    QTemporaryDir out;
};

// ---- print and overview --------------------------------------------------------

TEST_F(WiringTest, PrintOpensThePrintDialogAndCancelPrintsNothing)
{
    build();
    struct Way {
        const char *name;
        std::function<void()> ask;
    } ways[] = {
        {"Ctrl+P", [this] { QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier); }},
        {"actionPrint", [this] { part<QAction>("actionPrint")->trigger(); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        DialogWatchdog watchdog(kStepWithinMs);
        QWidget *parent = nullptr;
        WhenShown<QPrintDialog> cancel([&](QPrintDialog *d) {
            parent = d->parentWidget();
            d->reject();
        });
        way.ask();
        EXPECT_TRUE(cancel.seen()) << "no print dialog";
        EXPECT_EQ(parent, window.get());
        EXPECT_EQ(childrenOfType<QPrintDialog>(), 0) << "the dialog is freed";
        expectWorkingFolderUntouched();
    }
}

TEST_F(WiringTest, ReportListsTheWindowsSettingsInOrderThenTheThreeCharts)
{
    build();
    QPrinter printer(QPrinter::ScreenResolution);
    ASSERT_TRUE(window->printReport(pdfPrinter(printer, "report.pdf")));
    EXPECT_EQ(pdfLines(out.filePath("report.pdf")),
              QStringList({"Audio Settings", "Device: pulseaudio:", "Codec: audio/x-raw", "Samplerate:8000 Hz",
                           "Container: audio/x-wav", "Processing Settings", "Short Time Analysis",
                           "Window Time: 0.03 s", "Hope Time: 0.01 s", "Buffer Time: 7 s", "Frequency Analysis",
                           "LPC order: 12", "Cepstrum order: 14", "Filter Banks: 24", "Results"}));
    EXPECT_EQ(pdfImageSizes(out.filePath("report.pdf")), chartSizes());
    expectWorkingFolderUntouched();
}

TEST_F(WiringTest, OverviewOpensATopLevelPreviewOfTheThreeCharts)
{
    build();
    DialogWatchdog watchdog(kStepWithinMs);
    bool topLevel = false;
    QWidget *parent = nullptr;
    int pages = 0;
    WhenShown<QPrintPreviewDialog> look([&](QPrintPreviewDialog *d) {
        topLevel = d->isWindow() && (d->windowFlags() & Qt::WindowType_Mask) == Qt::Window;
        parent = d->parentWidget();
        auto *view = d->findChild<QPrintPreviewWidget *>();
        if (view)
            waitFor([&] { return view->pageCount() > 0; }, testsupport::kDialogGoesWithinMs);
        pages = view ? view->pageCount() : -1;
        d->reject();
    });
    part<QAction>("actionPreview")->trigger();
    EXPECT_TRUE(look.seen()) << "no preview";
    EXPECT_TRUE(topLevel);
    EXPECT_EQ(parent, window.get());
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(childrenOfType<QPrintPreviewDialog>(), 0) << "the preview is freed";

    // What the preview paints: the three charts and no text.
    QPrinter printer(QPrinter::HighResolution);
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "preview", Q_ARG(QPrinter *, pdfPrinter(printer, "preview.pdf"))));
    EXPECT_TRUE(pdfLines(out.filePath("preview.pdf")).isEmpty());
    EXPECT_EQ(pdfImageSizes(out.filePath("preview.pdf")), chartSizes());
    expectWorkingFolderUntouched();
}

// ---- the chart menu ---------------------------------------------------------

TEST_F(WiringTest, EachChartsMenuOffersCopyAndExportAndCopiesThatChart)
{
    build();
    const int menusBefore = childrenOfType<QMenu>();
    for (const char *name : kCharts) {
        SCOPED_TRACE(name);
        auto *chart = part<QCustomPlot>(name);
        QGuiApplication::clipboard()->clear();
        DialogWatchdog watchdog(kStepWithinMs);
        QStringList texts;
        bool iconsShown = true;
        QWidget *parent = nullptr;
        WhenShown<QMenu> pick([&](QMenu *menu) {
            parent = menu->parentWidget();
            for (QAction *a : menu->actions()) {
                texts << a->text();
                iconsShown = iconsShown && !a->icon().isNull();
            }
            chooseInMenu(menu, "Copy");
        });
        emit chart->customContextMenuRequested(QPoint(20, 20));
        EXPECT_TRUE(pick.seen()) << "no menu";
        EXPECT_EQ(texts, QStringList({"Copy", "Export"}));
        EXPECT_TRUE(iconsShown);
        EXPECT_EQ(parent, window.get());
        EXPECT_EQ(childrenOfType<QMenu>(), menusBefore) << "the menu is freed";
        const QImage copied = QGuiApplication::clipboard()->image();
        EXPECT_EQ(copied.size(), chart->size());
        expectWorkingFolderUntouched();
    }
}

TEST_F(WiringTest, ExportAsksForAFileAndCancelWritesNothing)
{
    build();
    DialogWatchdog watchdog(kStepWithinMs);
    QString caption;
    WhenShown<QFileDialog> cancel([&](QFileDialog *d) {
        caption = d->windowTitle();
        d->reject();
    });
    WhenShown<QMenu> pick([&](QMenu *menu) { chooseInMenu(menu, "Export"); });
    emit part<QCustomPlot>("chartPitch")->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(pick.seen());
    EXPECT_TRUE(cancel.seen()) << "no file dialog";
    EXPECT_EQ(caption, "Export Chart As File");
    expectWorkingFolderUntouched();
}

// ---- Estimate Levels ----------------------------------------------------------

bool haveServer()
{
    return !QAudioDeviceInfo::defaultOutputDevice().isNull();
}

// A 500 Hz sine of peak 0.1 at 8 kHz: zero-crossing rate 0.125, below a
// voiced frame's 2 x 2500 / 8000 = 0.625, which the tolerance dial gets; and
// in the Hamming-windowed frames the level gate compares, energy
// 10 log10(0.1^2 / 2 x 0.397) = -27.0 dB.
TEST_F(WiringTest, EstimateLevelsSetsTheDialsFromWhatTheRoomGives)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    audiotest::PrivateSink sink("quelvo_wiring_tests");
    const QAudioDeviceInfo device = sink.output();
    if (device.isNull())
        QUELVO_AUDIO_UNAVAILABLE("cannot make a private null sink");
    audiotest::ToneDevice tone(500, 0.1, kRate);
    QAudioOutput player(device, audiotest::monoS16(kRate));
    player.start(&tone);
    ASSERT_EQ(player.error(), QAudio::NoError);
    ASSERT_TRUE(waitFor([&] { return player.processedUSecs() > 500000; }, kAudioFlowsWithinMs)) << "the tone does not play";

    build();
    controls()->pitchTolerance()->setValue(50);
    controls()->pitchLevel()->setValue(-60);

    DialogWatchdog watchdog(kStepWithinMs + kMeasuredWithinMs);
    QWidget *parent = nullptr;
    QString message;
    QTimer closer;
    WhenShown<LevelThreSholdDetector> start([&](LevelThreSholdDetector *d) {
        parent = d->parentWidget();
        QObject::connect(&closer, &QTimer::timeout, d, [&message, d] {
            // A failed measurement waits for the user to close it.
            if (!d->message().isEmpty()) {
                message = d->message();
                d->reject();
            }
        });
        closer.start(20);
        d->findChild<QToolButton *>("toolButton")->click();
    }, testsupport::kDialogShowsWithinMs, kMeasuredWithinMs);
    QAction *estimate = part<QAction>("actionEstimate_Levels");
    ASSERT_TRUE(part<QMenu>("menuEdit")->actions().contains(estimate));
    estimate->trigger();
    closer.stop();
    player.stop();
    ASSERT_TRUE(start.seen()) << "no level detector";
    EXPECT_EQ(parent, window.get());
    ASSERT_TRUE(message.isEmpty()) << message.toStdString();
    // Real time, from the monitor: the level's margin is a dial step either
    // way. The dials hold whole numbers, and a period that the tone's output
    // misses on a busy machine reaches the monitor as silence: a buffer
    // silent throughout is left out of the means, and each partly silent
    // one of the hundred in four seconds moves them by a small part of a
    // step. The tolerance is the voice's rate, far above the tone's.
    EXPECT_EQ(controls()->pitchTolerance()->value(), 62);
    EXPECT_NEAR(controls()->pitchLevel()->value(), -27, 1);
    // The dials carry the values on to the pitch analysis.
    EXPECT_DOUBLE_EQ(window->voicingThresholds().tolerance, controls()->pitchTolerance()->value() / 100.0);
    EXPECT_DOUBLE_EQ(window->voicingThresholds().level, controls()->pitchLevel()->value());
    EXPECT_EQ(childrenOfType<LevelThreSholdDetector>(), 0) << "the detector is released after use";
    EXPECT_EQ(window->recorder()->state(), 0);
    expectWorkingFolderUntouched();
}

TEST_F(WiringTest, EstimateLevelsDuringARecordingStopsItFirst)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    QFile::remove(userFile);
    build();
    QSignalSpy buffers(window->recorder(), &Recorder::bufferReady);
    int starts = 0;
    QObject::connect(window->recorder(), &Recorder::stateChanged, window.get(), [&starts](int s) {
        if (s == 1)
            ++starts;
    });
    part<QAction>("actionRecord")->trigger();
    ASSERT_TRUE(waitFor([&] { return buffers.count() >= 5; }, kAudioFlowsWithinMs)) << "the window's recording does not run";
    controls()->pitchTolerance()->setValue(40);
    controls()->pitchLevel()->setValue(-50);

    DialogWatchdog watchdog(kStepWithinMs);
    int stateWhileOpen = -1;
    bool idleIcon = false;
    int buffersAtOpen = 0;
    WhenShown<LevelThreSholdDetector> look([&](LevelThreSholdDetector *d) {
        stateWhileOpen = window->recorder()->state();
        idleIcon = showsIcon(part<QAction>("actionRecord")->icon(), ":/resources/icons/record.png");
        buffersAtOpen = buffers.count();
        d->reject();
    });
    part<QAction>("actionEstimate_Levels")->trigger();
    ASSERT_TRUE(look.seen());
    EXPECT_EQ(stateWhileOpen, 0) << "two captures at once";
    EXPECT_TRUE(idleIcon);
    EXPECT_EQ(buffers.count(), buffersAtOpen) << "the window's recorder still delivers";
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(window->recorder()->state(), 0);
    EXPECT_EQ(controls()->pitchTolerance()->value(), 40) << "a closed detector changes nothing";
    EXPECT_EQ(controls()->pitchLevel()->value(), -50);
    // The recording that was stopped is a finished file.
    EXPECT_TRUE(waitFor([&] { return readFile(userFile).startsWith("RIFF") && readFile(userFile).size() > 44; }, kAudioFlowsWithinMs));
}

} // namespace
