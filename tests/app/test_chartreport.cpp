/*
 * Tests the chart report: the settings text in HTML, printing to PDF, the print preview, copying
 * charts to the clipboard, exporting them as image files, and the chart menu. The fixture builds a
 * fixed-size window with three QCustomPlot charts of distinct, known sizes. It hands them to a
 * ChartReport whose message handler collects failure texts in `messages`, and gives each test a
 * temporary folder for output. PDFs are checked by reading back their text lines and the sizes of
 * their embedded images, so the fixture's chart sizes are the expected image sizes. Each dialog or
 * menu is answered by a WhenActive handler, which must exist before the call that opens it.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/chartreport.h"

#include "tests/support/dialog_driver.h"
#include "tests/support/pdf.h"
#include "tests/support/printers.h"
#include "tests/support/wavbuilder.h"

namespace {

using testsupport::pdfImageSizes;
using testsupport::pdfLines;

// ---- the fixture -----------------------------------------------------------

const QSize kEnergySize(820, 240);
// The three sizes differ, so the list of image sizes in a PDF shows both which charts were printed
// and in what order.
const QSize kPitchSize(800, 230);
const QSize kSpectrumSize(780, 250);

// The report's values with no processing key in the store.
ReportValues defaultValues()
{
    // Fields in the order the page prints them: device, codec, container, sample rate 8000, window
    // 0.04 s, hop 0.02 s, buffer 5 s, LPC order 13, cepstrum order 15, filter banks 30.
    return ReportValues{QStringLiteral("default:"), QStringLiteral("audio/x-raw"), QStringLiteral("audio/x-wav"),
                        8000, 0.04, 0.02, 5, 13, 15, 30};
}

// A window of fixed size with three real charts holding some data.
class ChartReportTest : public ::testing::Test
{
protected:
    // Runs before every test, so each one gets a fresh window, fresh charts, an empty message list
    // and its own temporary output folder.
    void SetUp() override
    {
        // Every test starts from an empty working folder.
        QDir here = QDir::current();
        // Only plain files are removed, not folders. Tests that compare the folder listing before
        // and after then start from a known state, and the stale pictures one test writes here
        // cannot reach the next.
        for (const QString &name : here.entryList(QDir::Files))
            here.remove(name);

        // Fixed sizes let the layout give each chart exactly its own fixed size: 240 + 230 + 250
        // pixels of height fit within 800.
        window.setFixedSize(900, 800);
        auto *layout = new QVBoxLayout(&window);
        energy = addChart(layout, kEnergySize);
        pitch = addChart(layout, kPitchSize);
        spectrum = addChart(layout, kSpectrumSize);

        // 200 points at 25 ms steps cover 0 to 4.975 s. Energy swings between -70 and -10, and
        // pitch between 80 and 160, so both graphs hold visible curves.
        QVector<double> t, e, f;
        for (int i = 0; i < 200; ++i) {
            t << i * 0.025;
            e << -40 + 30 * std::sin(i * 0.1);
            f << 120 + 40 * std::sin(i * 0.05);
        }
        energy->addGraph()->setData(t, e);
        energy->rescaleAxes();
        pitch->addGraph()->setData(t, f);
        pitch->rescaleAxes();
        // A 50 by 40 cell colour map over 0–5 s and 0–4000 Hz stands in for a spectrogram.
        // rescaleDataRange spreads the gradient over the cell values, which lie in [-1, 1].
        auto *map = new QCPColorMap(spectrum->xAxis, spectrum->yAxis);
        map->data()->setSize(50, 40);
        map->data()->setRange(QCPRange(0, 5), QCPRange(0, 4000));
        for (int x = 0; x < 50; ++x)
            for (int y = 0; y < 40; ++y)
                map->data()->setCell(x, y, std::sin(x * 0.3) * std::cos(y * 0.2));
        map->setGradient(QCPColorGradient::gpJet);
        map->rescaleDataRange();
        spectrum->rescaleAxes();

        window.show();
        // Widgets take their layout sizes only once the window is shown and exposed; the size
        // asserts below depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Each chart is replotted so it holds a current picture before any test grabs or compares
        // it.
        for (QCustomPlot *c : {energy, pitch, spectrum})
            c->replot();
        ASSERT_EQ(energy->size(), kEnergySize);
        ASSERT_EQ(pitch->size(), kPitchSize);
        ASSERT_EQ(spectrum->size(), kSpectrumSize);

        // The handler records each failure text instead of letting the report show a warning box;
        // WithoutAHandlerFailuresShowAWarningOnTheWindow covers the other path.
        report.setCharts(energy, pitch, spectrum);
        report.setMessageHandler([this](const QString &text) { messages << text; });
        // Every file a test writes goes into this folder, which is deleted with the fixture.
        ASSERT_TRUE(out.isValid());
    }

    // The layout takes ownership of the chart, and the window in turn owns the layout, so the
    // charts are freed with the window.
    static QCustomPlot *addChart(QVBoxLayout *layout, QSize size)
    {
        auto *chart = new QCustomPlot;
        chart->setFixedSize(size);
        layout->addWidget(chart);
        return chart;
    }

    // The three charts in the order the free functions printReport and printPreviewPages take
    // them.
    ReportCharts charts() const { return ReportCharts{energy, pitch, spectrum}; }
    QString outPath(const QString &name) const { return out.filePath(name); }

    // Sets up a PDF printer writing into the output folder and returns it, so a test can pass the
    // call's result straight to a print function.
    QPrinter *pdfPrinter(QPrinter &printer, const QString &name)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(outPath(name));
        return &printer;
    }

    QWidget window;
    QCustomPlot *energy = nullptr;
    QCustomPlot *pitch = nullptr;
    QCustomPlot *spectrum = nullptr;
    // The report takes the window as parent; the tests expect every dialog, box and menu it opens
    // to have that parent.
    ChartReport report{&window};
    QStringList messages;
    QTemporaryDir out;
};

// Energy, pitch, spectrum: the order in which the pictures appear on a full page.
const QList<QSize> kChartSizes = {kEnergySize, kPitchSize, kSpectrumSize};

// The settings lines as the printed page reads them, in order.
QStringList settingsLines(const QString &device, const QString &rate, const QString &window,
                          const QString &hop)
{
    // Fifteen lines. "Samplerate:" is followed by the rate with no space, and "Hope Time" is
    // spelled the way the page reads.
    return {QStringLiteral("Audio Settings"),
            QStringLiteral("Device: ") + device,
            QStringLiteral("Codec: audio/x-raw"),
            QStringLiteral("Samplerate:") + rate + QStringLiteral(" Hz"),
            QStringLiteral("Container: audio/x-wav"),
            QStringLiteral("Processing Settings"),
            QStringLiteral("Short Time Analysis"),
            QStringLiteral("Window Time: ") + window + QStringLiteral(" s"),
            QStringLiteral("Hope Time: ") + hop + QStringLiteral(" s"),
            QStringLiteral("Buffer Time: 5 s"),
            QStringLiteral("Frequency Analysis"),
            QStringLiteral("LPC order: 13"),
            QStringLiteral("Cepstrum order: 15"),
            QStringLiteral("Filter Banks: 30"),
            QStringLiteral("Results")};
}

// ---- rich text ---------------------------------------------------------------

const char kImages[] =
    "<p><img height=\"200\" width=\"700\" src=\"energy.png\" alt=\"Smiley face\" ></p>"
    "<p><img height=\"200\" width=\"700\" src=\"pitch.png\" alt=\"Smiley face\" ></p>"
    "<p><img  height=\"200\" width=\"700\" src=\"spectrum.png\" alt=\"Smiley face\" ></p>";

TEST(ReportHtml, ReadDefaultsGiveTheWholeText)
{
    // The exact markup includes the two spaces before "Hz" and the spaces around the container
    // value, so any change in spacing fails this test.
    const QString expected = QStringLiteral(
        "<p><font size=+2>Audio Settings</font></p>"
        "<p><b>Device: </b>default:</p>"
        "<p><b>Codec: </b>audio/x-raw</p>"
        "<p><b>Samplerate:</b>8000  Hz</p>"
        "<p><b>Container: </b> audio/x-wav </p>"
        "<p><font size=+2>Processing Settings</font></p>"
        "<p><font size=+1>Short Time Analysis</font></p>"
        "<p><b>Window Time: </b>0.04 s</p>"
        "<p><b>Hope Time: </b>0.02 s</p>"
        "<p><b>Buffer Time: </b>5 s</p>"
        "<p><font size=+1>Frequency Analysis</font></p>"
        "<p><b>LPC order: </b>13</p>"
        "<p><b>Cepstrum order: </b>15</p>"
        "<p><b>Filter Banks: </b>30</p>"
        "<p><font size=+3>Results</font></p>") + QLatin1String(kImages);
    // With default values the whole report is the settings markup followed by chartImagesHtml.
    EXPECT_EQ(reportHtml(defaultValues()), expected);
    EXPECT_EQ(chartImagesHtml(), QLatin1String(kImages));
}

TEST(ReportHtml, ValuesAreEscapedAndTimesKeepTheirDigits)
{
    // Each text value carries characters that are special in HTML; the checks expect them as
    // entities, so a device name cannot inject tags.
    ReportValues v = defaultValues();
    v.device = QStringLiteral("<b>&mic\"1\"");
    v.codec = QStringLiteral("a<i>b");
    v.container = QStringLiteral("x&y");
    v.sampleRate = 44100;
    v.windowTime = 0.03;
    // 0.0125 must print with all four digits, not rounded to two.
    v.hopTime = 0.0125;
    const QString html = reportHtml(v);
    EXPECT_TRUE(html.contains(QStringLiteral("<p><b>Device: </b>&lt;b&gt;&amp;mic&quot;1&quot;</p>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<p><b>Codec: </b>a&lt;i&gt;b</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<p><b>Container: </b> x&amp;y </p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<p><b>Samplerate:</b>44100  Hz</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<p><b>Window Time: </b>0.03 s</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<p><b>Hope Time: </b>0.0125 s</p>")));
}

// Marks every text looked up in the "MainWindow" context.
class MarkingTranslator : public QTranslator
{
public:
    // An empty result means no translation, so texts from other contexts keep their source text.
    QString translate(const char *context, const char *source, const char * = nullptr,
                      int = -1) const override
    {
        if (qstrcmp(context, "MainWindow") == 0)
            return QStringLiteral("[") + QLatin1String(source) + QStringLiteral("]");
        return QString();
    }
    // A translator reporting itself empty is skipped, so translate would never be called.
    bool isEmpty() const override { return false; }
};

TEST(ReportHtml, LabelsAndMenuTextsShareTheMainWindowContext)
{
    MarkingTranslator translator;
    // The translator is installed only around the two calls and removed before any check, so a
    // failed expectation cannot leave it active for later tests.
    QCoreApplication::installTranslator(&translator);
    const QString html = reportHtml(defaultValues());
    const QString filter = exportFilter();
    QCoreApplication::removeTranslator(&translator);

    for (const char *label : {"Audio Settings", "Device: ", "Codec: ", "Samplerate:", "Container: ",
                              "Processing Settings", "Short Time Analysis", "Window Time: ",
                              "Hope Time: ", "Buffer Time: ", "Frequency Analysis", "LPC order: ",
                              "Cepstrum order: ", "Filter Banks: ", "Results"})
        EXPECT_TRUE(html.contains(QStringLiteral("[") + QLatin1String(label) + QStringLiteral("]")))
            << label;
    EXPECT_TRUE(html.endsWith(QLatin1String(kImages)));
    // The whole filter is one translatable text, its entries separated by newlines, so one pair of
    // brackets encloses all three.
    EXPECT_EQ(filter, QStringLiteral("[JPEG (*.jpg)\nBMP (*.bmp)\nPNG (*.png)]"));
}

// ---- print -----------------------------------------------------------------

TEST_F(ChartReportTest, ReportPrintsTheSettingsInOrderThenTheThreeCharts)
{
    ReportValues v = defaultValues();
    v.sampleRate = 44100;
    v.windowTime = 0.03;
    v.hopTime = 0.01;
    // A screen-resolution printer is what print() itself uses, as
    // PrintAsksOnAScreenResolutionPrinter checks.
    QPrinter printer(QPrinter::ScreenResolution);
    ASSERT_TRUE(report.printReport(pdfPrinter(printer, "report.pdf"), v));
    EXPECT_TRUE(messages.isEmpty());

    const QStringList lines = pdfLines(outPath("report.pdf"));
    EXPECT_EQ(lines, settingsLines("default:", "44100", "0.03", "0.01"));
    // Exactly three pictures, at the charts' on-screen sizes, follow the settings lines.
    EXPECT_EQ(pdfImageSizes(outPath("report.pdf")), kChartSizes);
}

TEST_F(ChartReportTest, MarkupInTheDeviceNameIsPrintedAsText)
{
    ReportValues v = defaultValues();
    v.device = QStringLiteral("<b>&mic");
    QPrinter printer(QPrinter::ScreenResolution);
    // The free function takes the charts explicitly instead of those given to setCharts.
    ASSERT_TRUE(printReport(pdfPrinter(printer, "device.pdf"), charts(), v));
    const QStringList lines = pdfLines(outPath("device.pdf"));
    EXPECT_EQ(lines, settingsLines("<b>&mic", "8000", "0.04", "0.02"));
}

TEST_F(ChartReportTest, PreviewPagesHoldTheThreeChartsAlone)
{
    QPrinter printer(QPrinter::HighResolution);
    ASSERT_TRUE(report.printPreviewPages(pdfPrinter(printer, "preview.pdf")));
    EXPECT_TRUE(messages.isEmpty());
    // Preview pages carry pictures only, with no text at all.
    EXPECT_TRUE(pdfLines(outPath("preview.pdf")).isEmpty());
    EXPECT_EQ(pdfImageSizes(outPath("preview.pdf")), kChartSizes);
}

// Files that an older build left in the working folder must neither be read
// into the report nor overwritten.
TEST_F(ChartReportTest, WorkingFolderIsNeitherReadNorWritten)
{
    QDir here = QDir::current();
    QImage stale(30, 20, QImage::Format_RGB32);
    stale.fill(Qt::red);
    // Stale red 30 by 20 pictures under the names the report could use for temporary chart files.
    for (const char *name : {"energy.png", "pitch.png", "spectrum.png", "temp.png"})
        ASSERT_TRUE(stale.save(QString::fromLatin1(name)));
    const QByteArray before = readFile(QStringLiteral("energy.png"));
    const QStringList listing = here.entryList(QDir::Files);

    QPrinter printer(QPrinter::ScreenResolution);
    ASSERT_TRUE(report.printReport(pdfPrinter(printer, "report.pdf"), defaultValues()));
    QPrinter previewPrinter(QPrinter::HighResolution);
    ASSERT_TRUE(report.printPreviewPages(pdfPrinter(previewPrinter, "preview.pdf")));
    // Printing, previewing and copying together cover every path that might write pictures.
    ASSERT_TRUE(report.copy(pitch));

    for (const char *name : {"energy.png", "pitch.png", "spectrum.png", "temp.png"})
        EXPECT_EQ(readFile(QString::fromLatin1(name)), before) << name;
    EXPECT_EQ(here.entryList(QDir::Files), listing);
    EXPECT_EQ(pdfImageSizes(outPath("report.pdf")), kChartSizes);
    EXPECT_EQ(pdfImageSizes(outPath("preview.pdf")), kChartSizes);
}

TEST_F(ChartReportTest, ChartWithoutPictureIsReportedNotReplacedByAFile)
{
    QImage stale(30, 20, QImage::Format_RGB32);
    stale.fill(Qt::red);
    ASSERT_TRUE(stale.save(QStringLiteral("pitch.png")));
    QCustomPlot flat;
    // A 0 by 0 chart has no picture to take; the spectrum slot is null.
    flat.resize(0, 0);
    const ReportCharts some{energy, &flat, nullptr};

    QPrinter printer(QPrinter::ScreenResolution);
    ASSERT_TRUE(printReport(pdfPrinter(printer, "partial.pdf"), some, defaultValues()));
    const QStringList lines = pdfLines(outPath("partial.pdf"));
    // 15 settings lines plus one note for each unavailable chart, naming the picture it would have
    // been.
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines.mid(15), QStringList({"Chart not available: pitch.png",
                                          "Chart not available: spectrum.png"}));
    // Only the energy picture is embedded, and the stale pitch.png on disk is never used in place
    // of the missing chart.
    EXPECT_EQ(pdfImageSizes(outPath("partial.pdf")), QList<QSize>{kEnergySize});

    QPrinter previewPrinter(QPrinter::HighResolution);
    ASSERT_TRUE(printPreviewPages(pdfPrinter(previewPrinter, "partial-preview.pdf"), some));
    EXPECT_EQ(pdfLines(outPath("partial-preview.pdf")),
              QStringList({"Chart not available: pitch.png", "Chart not available: spectrum.png"}));
    EXPECT_EQ(pdfImageSizes(outPath("partial-preview.pdf")), QList<QSize>{kEnergySize});
}

TEST_F(ChartReportTest, PrinterThatCannotBeWrittenGivesAMessage)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the printer cannot open its file; the failure is reported,
    // naming the path.
    printer.setOutputFileName(outPath("missing/report.pdf"));
    EXPECT_FALSE(report.printReport(&printer, defaultValues()));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(outPath("missing/report.pdf"))) << messages[0].toStdString();

    QPrinter unnamed(QPrinter::ScreenResolution);
    unnamed.setOutputFormat(QPrinter::PdfFormat);
    // An empty output name also fails, adding one more message.
    unnamed.setOutputFileName(QString());
    EXPECT_FALSE(report.printPreviewPages(&unnamed));
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(ChartReportTest, PrintDialogCancelledPrintsNothing)
{
    QPrinter printer(QPrinter::ScreenResolution);
    pdfPrinter(printer, "cancelled.pdf");
    int asked = 0;
    WhenActive<QPrintDialog> cancel([&](QPrintDialog *d) {
        EXPECT_EQ(d->parentWidget(), &window);
        d->reject();
    });
    // The values callback runs only after the dialog is accepted, so on cancel it is never called
    // and no file is made.
    EXPECT_FALSE(report.print(&printer, [&] { ++asked; return defaultValues(); }));
    EXPECT_TRUE(cancel.seen());
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(QFile::exists(outPath("cancelled.pdf")));
    // The dialog must be deleted after use, not left as a child of the window.
    EXPECT_TRUE(window.findChildren<QPrintDialog *>().isEmpty()) << "the dialog is freed";
}

TEST_F(ChartReportTest, PrintAsksOnAScreenResolutionPrinter)
{
    int resolution = 0;
    WhenActive<QPrintDialog> cancel([&](QPrintDialog *d) {
        resolution = d->printer()->resolution();
        d->reject();
    });
    // With no printer given, print makes its own; the handler reads that printer's resolution
    // before cancelling.
    EXPECT_FALSE(report.print([] { return defaultValues(); }));
    EXPECT_TRUE(cancel.seen());
    EXPECT_EQ(resolution, QPrinter(QPrinter::ScreenResolution).resolution());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ChartReportTest, PrintDialogAcceptedPrintsTheReport)
{
    QPrinter printer(QPrinter::ScreenResolution);
    pdfPrinter(printer, "accepted.pdf");
    WhenActive<QPrintDialog> accept([](QPrintDialog *d) { d->accept(); });
    // Accepting the dialog prints to the printer given, using the values from the callback.
    EXPECT_TRUE(report.print(&printer, [] { return defaultValues(); }));
    EXPECT_TRUE(accept.seen());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(pdfLines(outPath("accepted.pdf")),
              settingsLines("default:", "8000", "0.04", "0.02"));
    EXPECT_EQ(pdfImageSizes(outPath("accepted.pdf")), kChartSizes);
    EXPECT_TRUE(window.findChildren<QPrintDialog *>().isEmpty()) << "the dialog is freed";
}

TEST_F(ChartReportTest, OverviewIsATopLevelPreviewOfTheCharts)
{
    QPointer<QPrintPreviewDialog> shown;
    int painted = 0;
    int pages = 0;
    // The handler runs when the preview dialog becomes active; by then the preview widget has laid
    // out its pages.
    WhenActive<QPrintPreviewDialog> look([&](QPrintPreviewDialog *d) {
        shown = d;
        EXPECT_TRUE(d->isWindow());
        EXPECT_TRUE(d->windowFlags().testFlag(Qt::Window));
        EXPECT_EQ(d->parentWidget(), &window);
        if (auto *w = d->findChild<QPrintPreviewWidget *>())
            pages = w->pageCount();
        d->reject();
    });
    // The paint callback may run more than once, for example when the preview redraws, hence the
    // at-least-once check.
    report.overview([&](QPrinter *printer) {
        ++painted;
        // Preview pages are painted on a high-resolution printer, unlike print's screen-resolution
        // one.
        EXPECT_EQ(printer->resolution(), QPrinter(QPrinter::HighResolution).resolution());
        EXPECT_TRUE(report.printPreviewPages(printer));
    });
    EXPECT_TRUE(look.seen());
    EXPECT_GE(painted, 1);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(messages.isEmpty());
    // The QPointer clears when the dialog is deleted, proving that it was freed and not left under
    // the window.
    EXPECT_TRUE(shown.isNull()) << "the dialog is freed";
}

TEST_F(ChartReportTest, OverviewPaintsThePreviewPagesByDefault)
{
    int pages = 0;
    WhenActive<QPrintPreviewDialog> look([&](QPrintPreviewDialog *d) {
        if (auto *w = d->findChild<QPrintPreviewWidget *>())
            pages = w->pageCount();
        d->reject();
    });
    // With no callback, overview paints the preview pages itself: one page holding the three
    // charts.
    report.overview();
    EXPECT_TRUE(look.seen());
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(messages.isEmpty());
}

// ---- copy ------------------------------------------------------------------

TEST_F(ChartReportTest, CopyPutsTheChartOnTheClipboard)
{
    // The clipboard is cleared so a stale image cannot satisfy the checks.
    QGuiApplication::clipboard()->clear();
    const QStringList listing = QDir::current().entryList(QDir::Files);
    for (QCustomPlot *chart : {energy, pitch, spectrum}) {
        ASSERT_TRUE(report.copy(chart));
        const QImage image = QGuiApplication::clipboard()->image();
        EXPECT_EQ(image.size(), chart->size());
        // The clipboard image must match the chart's own pixmap pixel for pixel.
        EXPECT_EQ(image, chart->toPixmap().toImage());
    }
    EXPECT_TRUE(messages.isEmpty());
    // Copying goes through memory only; no file appears in the working folder.
    EXPECT_EQ(QDir::current().entryList(QDir::Files), listing);
}

TEST_F(ChartReportTest, CopyOfAChartWithoutPictureSaysSoAndKeepsTheClipboard)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QCustomPlot flat;
    flat.resize(0, 0);
    // A chart without a picture and a null chart each fail with one message and leave the
    // clipboard text untouched.
    EXPECT_FALSE(report.copy(&flat));
    EXPECT_FALSE(report.copy(nullptr));
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// ---- export ----------------------------------------------------------------

const QString kJpegFilter = QStringLiteral("JPEG (*.jpg)");
const QString kBmpFilter = QStringLiteral("BMP (*.bmp)");
const QString kPngFilter = QStringLiteral("PNG (*.png)");

// Kind::None covers both a missing file and bytes of any other type.
enum class Kind { Png, Jpeg, Bmp, None };

Kind kindOf(const QByteArray &bytes)
{
    // Standard file signatures: PNG's eight-byte header, JPEG's start-of-image marker, and BMP's
    // "BM".
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return Kind::Png;
    if (bytes.startsWith("\xff\xd8\xff"))
        return Kind::Jpeg;
    if (bytes.startsWith("BM"))
        return Kind::Bmp;
    return Kind::None;
}

TEST_F(ChartReportTest, ExportWritesTheTypeTheNameOrFilterAsksFor)
{
    // The cases show the rule: a known extension in any letter case wins over the filter; no
    // extension, or a trailing dot, takes the filter's extension; an unknown extension, or no
    // extension with an empty filter, writes nothing.
    struct Case {
        const char *name;
        QString filter;
        const char *written;  // nullptr: nothing written
        Kind kind;
    };
    const Case cases[] = {
        {"a.png", kJpegFilter, "a.png", Kind::Png},
        {"b.PNG", kJpegFilter, "b.PNG", Kind::Png},
        {"c.jpg", kPngFilter, "c.jpg", Kind::Jpeg},
        {"d.jpeg", kPngFilter, "d.jpeg", Kind::Jpeg},
        {"e.JPEG", kBmpFilter, "e.JPEG", Kind::Jpeg},
        {"f.bmp", kPngFilter, "f.bmp", Kind::Bmp},
        {"g.Bmp", kPngFilter, "g.Bmp", Kind::Bmp},
        {"h", kJpegFilter, "h.jpg", Kind::Jpeg},
        {"i", kBmpFilter, "i.bmp", Kind::Bmp},
        {"j", kPngFilter, "j.png", Kind::Png},
        {"k.", kPngFilter, "k.png", Kind::Png},
        {"l.gif", kPngFilter, nullptr, Kind::None},
        {"m", QString(), nullptr, Kind::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Every case exports the spectrum chart, so each written picture must measure 780 by 250.
        const bool ok = report.exportTo(spectrum, outPath(c.name), c.filter);
        if (!c.written) {
            EXPECT_FALSE(ok);
            ASSERT_EQ(messages.size(), 1);
            // Each failure gives exactly one message, naming the path that was asked for.
            EXPECT_TRUE(messages[0].contains(outPath(c.name))) << messages[0].toStdString();
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        // The file's first bytes must give the expected type, whatever the extension says.
        EXPECT_EQ(kindOf(readFile(outPath(c.written))), c.kind);
        EXPECT_EQ(QImage(outPath(c.written)).size(), kSpectrumSize);
    }
    // Only the listed files, nothing beside them.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files, QDir::Name),
              QStringList({"a.png", "b.PNG", "c.jpg", "d.jpeg", "e.JPEG", "f.bmp", "g.Bmp", "h.jpg",
                           "i.bmp", "j.png", "k.png"}));
}

TEST_F(ChartReportTest, ExportIntoAMissingFolderNamesTheFile)
{
    const QString target = outPath("no-such-folder/chart.png");
    EXPECT_FALSE(report.exportTo(energy, target, kPngFilter));
    ASSERT_EQ(messages.size(), 1);
    // The message names the target in native separators.
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(target))) << messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(target));

    QString error;
    // The free function with a null chart fails and fills the error text with the path.
    EXPECT_FALSE(exportChart(nullptr, outPath("x.png"), kPngFilter, &error));
    EXPECT_TRUE(error.contains(outPath("x.png")));
}

TEST_F(ChartReportTest, WithoutAHandlerFailuresShowAWarningOnTheWindow)
{
    // A report without a message handler shows failures as a warning box on its parent window.
    ChartReport plain(&window);
    plain.setCharts(energy, pitch, spectrum);
    const QString target = outPath("no-such-folder/chart.bmp");
    QString text;
    QString title;
    WhenActive<QMessageBox> box([&](QMessageBox *b) {
        text = b->text();
        title = b->windowTitle();
        EXPECT_EQ(b->parentWidget(), &window);
        EXPECT_EQ(b->icon(), QMessageBox::Warning);
        b->accept();
    });
    EXPECT_FALSE(plain.exportTo(spectrum, target, kBmpFilter));
    EXPECT_TRUE(box.seen());
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(target))) << text.toStdString();
}

TEST_F(ChartReportTest, ExportDialogAsksAndWritesTheChosenFilter)
{
    WhenActive<QFileDialog> answer([&](QFileDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Export Chart As File"));
        EXPECT_EQ(d->parentWidget(), &window);
        EXPECT_EQ(d->nameFilters(), QStringList({kJpegFilter, kBmpFilter, kPngFilter}));
        // The dialog opens in the current working folder, with the filters in the order JPEG, BMP,
        // PNG.
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir::current().canonicalPath());
        d->selectNameFilter(kBmpFilter);
        // "picked" has no extension, so the chosen BMP filter decides the file is picked.bmp.
        answerFileDialog(d, outPath("picked"));
    });
    EXPECT_TRUE(report.exportWithDialog(pitch));
    EXPECT_TRUE(answer.seen());
    EXPECT_EQ(kindOf(readFile(outPath("picked.bmp"))), Kind::Bmp);
    EXPECT_EQ(QImage(outPath("picked.bmp")).size(), kPitchSize);

    // Cancelling returns false and gives no message.
    WhenActive<QFileDialog> cancel([](QFileDialog *d) { d->reject(); });
    EXPECT_FALSE(report.exportWithDialog(pitch));
    EXPECT_TRUE(cancel.seen());
    EXPECT_TRUE(messages.isEmpty());
}

// ---- chart menu --------------------------------------------------------------

TEST_F(ChartReportTest, ChartMenuOffersCopyAndExport)
{
    QStringList texts;
    int icons = 0;
    WhenActive<QMenu> look([&](QMenu *menu) {
        EXPECT_EQ(menu->parentWidget(), &window);
        for (QAction *a : menu->actions()) {
            texts << a->text();
            icons += a->icon().isNull() ? 0 : 1;
        }
        // An empty choice dismisses the menu without triggering any entry.
        chooseInMenu(menu, QString());
    });
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    report.showChartMenu(energy, QPoint(10, 10));
    EXPECT_TRUE(look.seen());
    EXPECT_EQ(texts, QStringList({"Copy", "Export"}));
    // Both entries carry icons.
    EXPECT_EQ(icons, 2) << "both icons come from the resource tree";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept")) << "dismissed";
    // The menu must be deleted after it closes.
    EXPECT_TRUE(window.findChildren<QMenu *>().isEmpty()) << "the menu is freed";
}

TEST_F(ChartReportTest, ChartMenuCopyAndExportActOnThatChart)
{
    WhenActive<QMenu> copy([](QMenu *menu) { chooseInMenu(menu, QStringLiteral("Copy")); });
    report.showChartMenu(spectrum, QPoint(5, 5));
    EXPECT_TRUE(copy.seen());
    // Copy acts on the chart the menu was opened for, so the clipboard image has the spectrum's
    // size.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), kSpectrumSize);

    WhenActive<QMenu> exportEntry([](QMenu *menu) { chooseInMenu(menu, QStringLiteral("Export")); });
    // Both handlers exist before the menu opens, because choosing Export opens the file dialog
    // from within the menu's action.
    WhenActive<QFileDialog> name([&](QFileDialog *d) { answerFileDialog(d, outPath("menu.jpg")); });
    report.showChartMenu(pitch, QPoint(5, 5));
    EXPECT_TRUE(exportEntry.seen());
    EXPECT_TRUE(name.seen());
    // The explicit .jpg name gives a JPEG file of the pitch chart's size.
    EXPECT_EQ(kindOf(readFile(outPath("menu.jpg"))), Kind::Jpeg);
    EXPECT_EQ(QImage(outPath("menu.jpg")).size(), kPitchSize);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(window.findChildren<QMenu *>().isEmpty());
}

} // namespace
