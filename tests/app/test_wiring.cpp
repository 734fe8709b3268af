// The window's report, print, chart menu and Estimate Levels, driven as the
// user drives them: through its actions, shortcuts and chart signals, with
// the real dialogs and menus.
#include "app/controlwidget.h"
#include "app/folderwidget.h"
#include "app/levelthresholddetector.h"
#include "app/mainwindow.h"
#include "audio/recorder.h"
#include "settings/settingsmanager.h"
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
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include "tests/support/dialog_driver.h"
#include <tests/support/audioserver.h>

#include <tests/support/audiotest.h>

#include <memory>

using namespace windowtest;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

constexpr int kRate = 8000;
const char *const kCharts[] = {"chartEnergy", "chartPitch", "chartSpectrogram"};
const QByteArray kUserRecording = QByteArrayLiteral("RIFF the user's own recording, not to be touched");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString runTool(const QString &tool, const QStringList &args)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) {
        ADD_FAILURE() << tool.toStdString() << " not found (poppler-utils)";
        return QString();
    }
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The printed text's non-empty lines, without the page numbers at the foot.
QStringList pdfLines(const QString &pdf)
{
    static const QRegularExpression pageNumber(QStringLiteral("^\\d+$"));
    QStringList out;
    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const QString &l : text.normalized(QString::NormalizationForm_KC).split(QLatin1Char('\n'))) {
        const QString t = l.trimmed();
        if (!t.isEmpty() && !pageNumber.match(t).hasMatch())
            out << t;
    }
    return out;
}

QList<QSize> pdfImageSizes(const QString &pdf)
{
    QList<QSize> sizes;
    const QStringList lines = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() > 4 && f[2] == QLatin1String("image"))
            sizes << QSize(f[3].toInt(), f[4].toInt());
    }
    return sizes;
}

// Chooses the entry with the given text as the user would.
void choose(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text) {
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    }
    ADD_FAILURE() << "no menu entry " << text.toStdString();
    menu->close();
}

// Closes every dialog and pop-up still open after `ms`, so a test that fails
// to close one fails instead of hanging.
class Watchdog
{
public:
    explicit Watchdog(int ms)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_fired = true;
            if (QWidget *p = QApplication::activePopupWidget())
                p->close();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                    d->reject();
        });
        m_timer.start(ms);
    }
    ~Watchdog() { EXPECT_FALSE(m_fired) << "a dialog or menu had to be closed by the watchdog"; }

private:
    QTimer m_timer;
    bool m_fired = false;
};

class WiringTest : public ::testing::Test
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
        staleEnergy = readAll(QStringLiteral("energy.png"));
        userFile = here.filePath(QStringLiteral("user.wav"));
        QFile f(userFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kUserRecording);
        f.close();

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

    template <typename T>
    T *part(const char *name)
    {
        T *t = window->findChild<T *>(QLatin1String(name));
        EXPECT_NE(t, nullptr) << name;
        return t;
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
        EXPECT_EQ(readAll(QStringLiteral("energy.png")), staleEnergy);
        EXPECT_EQ(readAll(userFile), kUserRecording) << "the user's recording was touched";
    }

    template <typename T>
    int childrenOfType()
    {
        return window->findChildren<T *>(QString(), Qt::FindDirectChildrenOnly).size();
    }

    std::unique_ptr<MainWindow> window;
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
        Watchdog watchdog(20000);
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
    Watchdog watchdog(30000);
    bool topLevel = false;
    QWidget *parent = nullptr;
    int pages = 0;
    WhenShown<QPrintPreviewDialog> look([&](QPrintPreviewDialog *d) {
        topLevel = d->isWindow() && (d->windowFlags() & Qt::WindowType_Mask) == Qt::Window;
        parent = d->parentWidget();
        auto *view = d->findChild<QPrintPreviewWidget *>();
        if (view)
            waitFor([&] { return view->pageCount() > 0; }, 10000);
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
        Watchdog watchdog(20000);
        QStringList texts;
        bool iconsShown = true;
        QWidget *parent = nullptr;
        WhenShown<QMenu> pick([&](QMenu *menu) {
            parent = menu->parentWidget();
            for (QAction *a : menu->actions()) {
                texts << a->text();
                iconsShown = iconsShown && !a->icon().isNull();
            }
            choose(menu, "Copy");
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
    Watchdog watchdog(20000);
    QString caption;
    WhenShown<QFileDialog> cancel([&](QFileDialog *d) {
        caption = d->windowTitle();
        d->reject();
    });
    WhenShown<QMenu> pick([&](QMenu *menu) { choose(menu, "Export"); });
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

// A 500 Hz sine of peak 0.1 at 8 kHz: zero-crossing rate 0.125 and energy
// 10 log10(0.1^2 / 2) = -23.0 dB.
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
    ASSERT_TRUE(waitFor([&] { return player.processedUSecs() > 500000; }, 10000)) << "the tone does not play";

    build();
    controls()->pitchTolerance()->setValue(50);
    controls()->pitchLevel()->setValue(-60);

    Watchdog watchdog(40000);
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
    });
    QAction *estimate = part<QAction>("actionEstimate_Levels");
    ASSERT_TRUE(part<QMenu>("menuEdit")->actions().contains(estimate));
    estimate->trigger();
    closer.stop();
    player.stop();
    ASSERT_TRUE(start.seen()) << "no level detector";
    EXPECT_EQ(parent, window.get());
    ASSERT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_NEAR(controls()->pitchTolerance()->value(), 12, 1);
    EXPECT_NEAR(controls()->pitchLevel()->value(), -23, 1);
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
    ASSERT_TRUE(waitFor([&] { return buffers.count() >= 5; }, 20000)) << "the window's recording does not run";
    controls()->pitchTolerance()->setValue(40);
    controls()->pitchLevel()->setValue(-50);

    Watchdog watchdog(20000);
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
    EXPECT_TRUE(waitFor([&] { return readAll(userFile).startsWith("RIFF") && readAll(userFile).size() > 44; }, 10000));
}

} // namespace
