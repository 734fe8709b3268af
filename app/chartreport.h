#pragma once

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QCustomPlot;
class QPrinter;
class QTextDocument;
class QWidget;

// The settings a printed report lists, as plain values taken from the
// recorder, the analysis chain and the analysis store.
struct ReportValues {
    QString device;
    QString codec;
    QString container;
    int sampleRate = 0;      // Hz, the rate of the current analysis
    double windowTime = 0;   // s
    double hopTime = 0;      // s
    int bufferTime = 0;      // s, the analysis store's span
    int lpcOrder = 0;
    int cepstrumOrder = 0;
    int filterCount = 0;
};

// The three analysis charts, in report order. A missing chart is rendered as
// "not available".
struct ReportCharts {
    QCustomPlot *energy = nullptr;
    QCustomPlot *pitch = nullptr;
    QCustomPlot *spectrum = nullptr;
};

// The names the report's rich text gives its images, in report order.
extern const char *const kReportImageNames[3];

// The report's rich text: audio settings, processing settings, then the three
// image paragraphs. Texts are escaped, labels translated in the "MainWindow"
// context.
QString reportHtml(const ReportValues &values);

// The three image paragraphs alone, energy, pitch, spectrum.
QString chartImagesHtml();

// A chart's picture at its size on screen, rendered in memory. Null for a
// missing chart or one without area.
QPixmap renderChart(QCustomPlot *chart);

// Documents whose images are the charts rendered now, held as resources
// under the report's image names; nothing is read from or written to disk.
// A chart that gives no picture has its paragraph replaced by a line saying
// so, so no stale file can stand in for it.
std::unique_ptr<QTextDocument> reportDocument(const ReportCharts &charts, const ReportValues &values);
std::unique_ptr<QTextDocument> previewDocument(const ReportCharts &charts);

// Print the report, or the three images alone, on the printer. False when
// the printer could not be written (no job was made or it ended in error).
bool printReport(QPrinter *printer, const ReportCharts &charts, const ReportValues &values);
bool printPreviewPages(QPrinter *printer, const ReportCharts &charts);

// The image format and suffix an export writes: from the name's suffix
// (any case, "jpeg" for JPEG), or, for a name without one, from the
// selected "Name (*.ext)" filter. Empty when neither names jpg, bmp or png.
struct ExportTarget {
    QString fileName;  // the name written, the filter's suffix added if it had none
    QString format;    // "jpg", "bmp" or "png"; empty when not supported
};
ExportTarget exportTarget(const QString &fileName, const QString &selectedFilter);

// The export file dialog's filter, one choice per line.
QString exportFilter();

// Writes the chart to fileName as exportTarget chooses. On failure returns
// false and sets *error to a message naming the file.
bool exportChart(QCustomPlot *chart, const QString &fileName, const QString &selectedFilter,
                 QString *error = nullptr);

// Puts the chart's picture, rendered in memory, on the clipboard. False, and
// the clipboard untouched, when the chart gives no picture.
bool copyChart(QCustomPlot *chart);

// The main window's report, print and chart-menu behaviour, with the window
// as parent of every dialog, menu and message. Dialogs and menus are made for
// one use and freed after it.
class ChartReport
{
public:
    using MessageHandler = std::function<void(const QString &text)>;
    using PaintHandler = std::function<void(QPrinter *printer)>;

    explicit ChartReport(QWidget *window);

    void setCharts(QCustomPlot *energy, QCustomPlot *pitch, QCustomPlot *spectrum);
    ReportCharts charts() const;

    // Where failure messages go; by default a warning box on the window.
    void setMessageHandler(MessageHandler handler);

    // Print dialog on a screen-resolution printer, then the report. values
    // is asked for after the dialog is accepted. Returns true when printed.
    bool print(const std::function<ReportValues()> &values);
    // The same on a given printer (its dialog still shown).
    bool print(QPrinter *printer, const std::function<ReportValues()> &values);

    // Print preview of the three images as a top-level window on a
    // high-resolution printer. paint draws the pages; by default
    // printPreviewPages.
    void overview(const PaintHandler &paint = {});
    // Paints the preview pages; a printer that fails gets a message.
    bool printPreviewPages(QPrinter *printer);

    // Prints the report without a dialog; a printer that fails gets a message.
    bool printReport(QPrinter *printer, const ReportValues &values);

    // The chart's Copy/Export menu at pos (chart coordinates).
    void showChartMenu(QCustomPlot *chart, const QPoint &pos);
    bool copy(QCustomPlot *chart);
    // Asks for a file name, then exports. False when cancelled or failed.
    bool exportWithDialog(QCustomPlot *chart);
    bool exportTo(QCustomPlot *chart, const QString &fileName, const QString &selectedFilter);

private:
    void message(const QString &text) const;

    QPointer<QWidget> m_window;
    QPointer<QCustomPlot> m_energy;
    QPointer<QCustomPlot> m_pitch;
    QPointer<QCustomPlot> m_spectrum;
    MessageHandler m_message;
};
