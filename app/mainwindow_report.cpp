// Report, print and chart export: the window's slots hand its charts and
// current settings to its ChartReport.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "audio/recorder.h"
#include "settings/processsettingsdialog.h"

#include <QPrinter>

#include <qcustomplot.h>

ReportValues MainWindow::reportValues() const
{
    ReportValues v;
    v.device = m_recorder->device();
    v.codec = m_recorder->codec();
    v.container = m_recorder->container();

    // The values the analysis runs with. Until a part of the chain has been
    // built, the settings it is built from stand in for it.
    const AnalysisFrameBuffer &frameBuffer = m_analysis.frameBuffer();
    const SpectralAnalyzer &analyzer = m_analysis.analyzer();
    const AnalysisStore &store = m_analysis.store();
    v.sampleRate = analyzer.sampleRate > 0 ? analyzer.sampleRate : m_analysis.sampleRate();
    const bool framed = frameBuffer.sampleRate > 0;
    v.windowTime = framed ? frameBuffer.windowTime : m_processSettingsDialog->windowTime();
    v.hopTime = framed ? frameBuffer.hopTime : m_processSettingsDialog->windowShiftTime();
    v.bufferTime = store.span > 0 ? store.span : m_processSettingsDialog->bufferTime();
    const bool analysed = analyzer.sampleRate > 0;
    v.lpcOrder = analysed ? analyzer.lpcOrder : m_processSettingsDialog->orderLPC();
    v.cepstrumOrder = analysed ? analyzer.cepstrumOrder : m_processSettingsDialog->orderCepstrum();
    v.filterCount = analysed ? analyzer.filterCount : m_processSettingsDialog->orderFilterBanks();
    return v;
}

bool MainWindow::printReport(QPrinter *printer)
{
    return m_report.printReport(printer, reportValues());
}

void MainWindow::print()
{
    // The values are read once the dialog is accepted: the analysis goes on
    // while it is open.
    m_report.print([this] { return reportValues(); });
}

void MainWindow::overView()
{
    m_report.overview([this](QPrinter *printer) { preview(printer); });
}

void MainWindow::preview(QPrinter *printer)
{
    m_report.printPreviewPages(printer);
}

void MainWindow::showChartContexMenu(QPoint pos)
{
    m_report.showChartMenu(qobject_cast<QCustomPlot *>(sender()), pos);
}
