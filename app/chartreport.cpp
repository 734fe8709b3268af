/*
 * Turns the three analysis charts and the current settings into rich text, print jobs, clipboard
 * pictures and image files. Free functions do the work without widget state: settingsHtml and
 * addChartImages build the document text, renderChart makes each picture in memory, printDocument
 * judges a job by the printer's state, and exportTarget picks a format before exportChart writes.
 * ChartReport wraps them for the main window. It holds guarded pointers to the window and the
 * charts, makes each dialog or menu for one use and deletes it after, and routes failures to
 * message.
 */
#include "app/chartreport.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <qcustomplot.h>

// Used both as resource URLs in addChartImages and in its "not available" lines, index 0 energy, 1
// pitch, 2 spectrum; the src of each entry in kImageParagraphs matches the name at the same index,
// so the document finds the resource.
const char *const kReportImageNames[3] = {"energy.png", "pitch.png", "spectrum.png"};

namespace {

// The report shares its texts with the main window's menus and messages.
class Texts
{
    // Lets tr() look texts up in the MainWindow translation context, though this class is no
    // window.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
};

// The image paragraphs exactly as the report has always written them (the
// third with two blanks after "img").
const char *const kImageParagraphs[3] = {
    "<p><img height=\"200\" width=\"700\" src=\"energy.png\" alt=\"Smiley face\" ></p>",
    "<p><img height=\"200\" width=\"700\" src=\"pitch.png\" alt=\"Smiley face\" ></p>",
    "<p><img  height=\"200\" width=\"700\" src=\"spectrum.png\" alt=\"Smiley face\" ></p>",
};

// One bold label, then value and unit, in a paragraph; nothing is escaped here, so callers escape
// free text. Example: "Samplerate:", "44100", "  Hz" gives <p><b>Samplerate:</b>44100  Hz</p>.
QString line(const QString &label, const QString &value, const char *unit = "")
{
    return QStringLiteral("<p><b>") + label + QStringLiteral("</b>") + value + QLatin1String(unit)
        + QStringLiteral("</p>");
}

// size is a relative font increase: heading(2, "Audio Settings") gives <p><font size=+2>Audio
// Settings</font></p>.
QString heading(int size, const QString &text)
{
    return QStringLiteral("<p><font size=+%1>").arg(size) + text + QStringLiteral("</font></p>");
}

// Renders the charts, adds the pictures as resources and gives the image
// paragraphs to use: a chart without a picture gets a line saying so, since
// an image the document cannot find would be looked up on disk.
QString addChartImages(QTextDocument &document, const ReportCharts &charts)
{
    // The same index i ties each chart to its name and its image paragraph.
    QCustomPlot *const plots[3] = {charts.energy, charts.pitch, charts.spectrum};
    QString html;
    for (int i = 0; i < 3; ++i) {
        const QPixmap picture = renderChart(plots[i]);
        if (picture.isNull()) {
            html += QStringLiteral("<p>") + Texts::tr("Chart not available: ")
                + QLatin1String(kReportImageNames[i]) + QStringLiteral("</p>");
            continue;
        }
        // The resource is stored under the same name as the img src, so setHtml run afterwards
        // resolves the image from memory rather than from a file.
        document.addResource(QTextDocument::ImageResource, QUrl(QLatin1String(kReportImageNames[i])),
                             QVariant(picture));
        html += QLatin1String(kImageParagraphs[i]);
    }
    return html;
}

bool printDocument(QTextDocument &document, QPrinter *printer)
{
    if (!printer)
        return false;
    document.print(printer);
    // print() says nothing itself. A job that could not start leaves the
    // printer in Error, or, for a PDF printer without a file, still Active.
    return printer->printerState() == QPrinter::Idle;
}

QString printFailedText(QPrinter *printer)
{
    // Names the output file when printing to one, else the printer's name; with no printer, or
    // neither name set, the message names no target.
    const QString where = printer && !printer->outputFileName().isEmpty()
        ? QDir::toNativeSeparators(printer->outputFileName())
        : (printer ? printer->printerName() : QString());
    if (where.isEmpty())
        return Texts::tr("The report could not be printed.");
    return Texts::tr("The report could not be printed to %1.").arg(where);
}

// The fifteen paragraphs of settings that come before the images.
QString settingsHtml(const ReportValues &v)
{
    QString html;
    html += heading(2, Texts::tr("Audio Settings"));
    html += line(Texts::tr("Device: "), v.device.toHtmlEscaped());
    html += line(Texts::tr("Codec: "), v.codec.toHtmlEscaped());
    html += line(Texts::tr("Samplerate:"), QString::number(v.sampleRate), "  Hz");
    // Written by hand, not with line(): a blank follows the bold label and precedes the closing
    // tag.
    html += QStringLiteral("<p><b>") + Texts::tr("Container: ") + QStringLiteral("</b> ")
        + v.container.toHtmlEscaped() + QStringLiteral(" </p>");
    html += heading(2, Texts::tr("Processing Settings"));
    html += heading(1, Texts::tr("Short Time Analysis"));
    // 'g' with 6 significant digits: 0.025 stays 0.025, 0.0123456789 prints as 0.0123457.
    html += line(Texts::tr("Window Time: "), QString::number(v.windowTime, 'g', 6), " s");
    html += line(Texts::tr("Hope Time: "), QString::number(v.hopTime, 'g', 6), " s");
    html += line(Texts::tr("Buffer Time: "), QString::number(v.bufferTime), " s");
    html += heading(1, Texts::tr("Frequency Analysis"));
    html += line(Texts::tr("LPC order: "), QString::number(v.lpcOrder));
    html += line(Texts::tr("Cepstrum order: "), QString::number(v.cepstrumOrder));
    html += line(Texts::tr("Filter Banks: "), QString::number(v.filterCount));
    html += heading(3, Texts::tr("Results"));
    return html;
}

} // namespace

QString reportHtml(const ReportValues &values)
{
    // No chart is rendered here, so all three image paragraphs always appear, whatever state the
    // charts are in.
    return settingsHtml(values) + chartImagesHtml();
}

QString chartImagesHtml()
{
    return QLatin1String(kImageParagraphs[0]) + QLatin1String(kImageParagraphs[1])
        + QLatin1String(kImageParagraphs[2]);
}

QPixmap renderChart(QCustomPlot *chart)
{
    // A chart not laid out yet (zero width or height) gives a null pixmap, which callers treat as
    // "no picture".
    if (!chart || chart->width() <= 0 || chart->height() <= 0)
        return QPixmap();
    // Width and height 0 keep the chart's size on screen; scale 1.0.
    return chart->toPixmap(0, 0, 1.0);
}

std::unique_ptr<QTextDocument> reportDocument(const ReportCharts &charts, const ReportValues &values)
{
    auto document = std::make_unique<QTextDocument>();
    // addChartImages runs before setHtml, since it is the argument, so the resources exist when
    // the HTML names them; the document is new, so no earlier picture is reused.
    document->setHtml(settingsHtml(values) + addChartImages(*document, charts));
    return document;
}

std::unique_ptr<QTextDocument> previewDocument(const ReportCharts &charts)
{
    auto document = std::make_unique<QTextDocument>();
    // Only the image paragraphs, or their "not available" lines, without the settings.
    document->setHtml(addChartImages(*document, charts));
    return document;
}

bool printReport(QPrinter *printer, const ReportCharts &charts, const ReportValues &values)
{
    // Checked before the document is built, so a null printer costs no chart rendering.
    if (!printer)
        return false;
    // The temporary document lives to the end of this statement, long enough for print() to
    // finish.
    return printDocument(*reportDocument(charts, values), printer);
}

bool printPreviewPages(QPrinter *printer, const ReportCharts &charts)
{
    if (!printer)
        return false;
    return printDocument(*previewDocument(charts), printer);
}

QString exportFilter()
{
    // One filter per line; exportTarget reads the "*.ext" back out of the one chosen.
    return Texts::tr("JPEG (*.jpg)\nBMP (*.bmp)\nPNG (*.png)");
}

ExportTarget exportTarget(const QString &fileName, const QString &selectedFilter)
{
    // jpg or jpeg in any case gives "jpg", png and bmp give themselves, anything else gives an
    // empty format.
    auto formatOf = [](const QString &suffix) -> QString {
        const QString s = suffix.toLower();
        if (s == QLatin1String("jpg") || s == QLatin1String("jpeg"))
            return QStringLiteral("jpg");
        if (s == QLatin1String("png") || s == QLatin1String("bmp"))
            return s;
        return QString();
    };

    ExportTarget target{fileName, QString()};
    const QString suffix = QFileInfo(fileName).suffix();
    // A name with a suffix is judged by it alone and the filter is ignored: "a.PNG" gives png even
    // with the JPEG filter chosen, and "a.txt" gives an empty format with nothing appended.
    if (!suffix.isEmpty()) {
        target.format = formatOf(suffix);
        return target;
    }
    // The first "*.ext" in the filter: "BMP (*.bmp)" captures "bmp".
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch match = pattern.match(selectedFilter);
    if (!match.hasMatch())
        return target;
    target.format = formatOf(match.captured(1));
    // A filter naming an unknown extension leaves the name as given and the format empty.
    if (target.format.isEmpty())
        return target;
    // "name." has an empty suffix too; do not double the dot.
    if (!target.fileName.endsWith(QLatin1Char('.')))
        target.fileName += QLatin1Char('.');
    // Example: "chart" with "BMP (*.bmp)" becomes "chart.bmp", and so does "chart.".
    target.fileName += match.captured(1);
    return target;
}

bool exportChart(QCustomPlot *chart, const QString &fileName, const QString &selectedFilter,
                 QString *error)
{
    const ExportTarget target = exportTarget(fileName, selectedFilter);
    // Messages show the name actually written, suffix added, with native separators.
    const QString shown = QDir::toNativeSeparators(target.fileName);
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // The format is checked first, so a bad name is reported even for a chart that has no picture.
    if (target.format.isEmpty())
        return fail(Texts::tr("The chart was not saved to %1: the name must end in .jpg, .jpeg, .bmp or .png.")
                        .arg(shown));
    if (!chart || chart->width() <= 0 || chart->height() <= 0)
        return fail(Texts::tr("The chart was not saved to %1: the chart has no picture.").arg(shown));

    bool saved = false;
    // Width and height 0 keep the size on screen; a quality of -1 leaves the JPEG and PNG quality
    // to the image writer's default.
    if (target.format == QLatin1String("jpg"))
        saved = chart->saveJpg(target.fileName, 0, 0, 1.0, -1);
    else if (target.format == QLatin1String("png"))
        saved = chart->savePng(target.fileName, 0, 0, 1.0, -1);
    else
        saved = chart->saveBmp(target.fileName, 0, 0, 1.0);
    if (!saved)
        return fail(Texts::tr("The chart could not be saved to %1.").arg(shown));
    return true;
}

bool copyChart(QCustomPlot *chart)
{
    const QPixmap picture = renderChart(chart);
    if (picture.isNull())
        return false;
    // Only the clipboard mode, not the selection.
    QGuiApplication::clipboard()->setPixmap(picture, QClipboard::Clipboard);
    return true;
}

ChartReport::ChartReport(QWidget *window)
    : m_window(window)
{
}

void ChartReport::setCharts(QCustomPlot *energy, QCustomPlot *pitch, QCustomPlot *spectrum)
{
    // Held as QPointer: a chart destroyed later reads as null in charts(), and the report then
    // says it is not available.
    m_energy = energy;
    m_pitch = pitch;
    m_spectrum = spectrum;
}

ReportCharts ChartReport::charts() const
{
    return ReportCharts{m_energy.data(), m_pitch.data(), m_spectrum.data()};
}

void ChartReport::setMessageHandler(MessageHandler handler)
{
    m_message = std::move(handler);
}

void ChartReport::message(const QString &text) const
{
    // Without a handler, a warning box on the window, or without a parent once the window has
    // gone.
    if (m_message)
        m_message(text);
    else
        QMessageBox::warning(m_window.data(), Texts::tr("Error"), text);
}

bool ChartReport::print(const std::function<ReportValues()> &values)
{
    QPrinter printer(QPrinter::ScreenResolution);
    return print(&printer, values);
}

bool ChartReport::print(QPrinter *printer, const std::function<ReportValues()> &values)
{
    // Guarded: the window may go while the dialog's own loop runs.
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer, m_window.data());
    // exec() runs its own event loop; if the window, the dialog's parent, is destroyed meanwhile,
    // the QPointer is null and deleting null does nothing.
    const int result = dialog->exec();
    delete dialog.data();
    if (result != QDialog::Accepted)
        return false;
    // values is called only after acceptance; with no function the report lists zeros and empty
    // texts.
    return printReport(printer, values ? values() : ReportValues());
}

bool ChartReport::printReport(QPrinter *printer, const ReportValues &values)
{
    // The leading :: calls the free function of that name, not this member.
    if (::printReport(printer, charts(), values))
        return true;
    message(printFailedText(printer));
    return false;
}

bool ChartReport::printPreviewPages(QPrinter *printer)
{
    if (::printPreviewPages(printer, charts()))
        return true;
    message(printFailedText(printer));
    return false;
}

void ChartReport::overview(const PaintHandler &paint)
{
    QPrinter printer(QPrinter::HighResolution);
    QPointer<QPrintPreviewDialog> dialog = new QPrintPreviewDialog(&printer, m_window.data());
    // Makes the preview a window of its own even though it has a parent.
    dialog->setWindowFlags(Qt::Window);
    // Every paintRequested paints the pages anew; the default renders the charts as they are at
    // that moment.
    const PaintHandler painter = paint ? paint : [this](QPrinter *p) { printPreviewPages(p); };
    // The dialog is the connection's context, so the connection ends when the dialog is deleted.
    QObject::connect(dialog.data(), &QPrintPreviewDialog::paintRequested, dialog.data(), painter);
    dialog->exec();
    delete dialog.data();
}

void ChartReport::showChartMenu(QCustomPlot *chart, const QPoint &pos)
{
    if (!chart)
        return;
    // Guarded because the chart may be destroyed while the menu's event loop runs.
    QPointer<QCustomPlot> plot = chart;
    const QPoint global = chart->mapToGlobal(pos);

    QPointer<QMenu> menu = new QMenu(m_window.data());
    QAction *copyAction = menu->addAction(QIcon(QStringLiteral(":resources/icons/copy.png")), Texts::tr("Copy"));
    QAction *exportAction =
        menu->addAction(QIcon(QStringLiteral(":resources/icons/save.png")), Texts::tr("Export"));
    QAction *chosen = menu->exec(global);
    // Read before the delete; if the menu went with the window during exec, no choice counts.
    const bool copyChosen = menu && chosen == copyAction;
    const bool exportChosen = menu && chosen == exportAction;
    delete menu.data();

    if (!plot)
        return;
    if (copyChosen)
        copy(plot);
    else if (exportChosen)
        exportWithDialog(plot);
}

bool ChartReport::copy(QCustomPlot *chart)
{
    if (copyChart(chart))
        return true;
    message(Texts::tr("The chart could not be copied: it has no picture."));
    return false;
}

bool ChartReport::exportWithDialog(QCustomPlot *chart)
{
    QPointer<QCustomPlot> plot = chart;
    QString selectedFilter;
    const QString name = QFileDialog::getSaveFileName(m_window.data(), Texts::tr("Export Chart As File"),
                                                      QStringLiteral("."), exportFilter(),
                                                      &selectedFilter);
    // A chart destroyed while the file dialog was open counts as cancelled, like an empty name.
    if (name.isEmpty() || !plot)
        return false;
    return exportTo(plot, name, selectedFilter);
}

bool ChartReport::exportTo(QCustomPlot *chart, const QString &fileName, const QString &selectedFilter)
{
    QString error;
    // Each failure path of exportChart fills error, so message is never handed an empty text.
    if (exportChart(chart, fileName, selectedFilter, &error))
        return true;
    message(error);
    return false;
}
