// The analysis charts: their looks, their settings, their clearing and
// their redraw from the store.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/curvesmoothing.h"
#include "app/folderwidget.h"
#include "app/spectrogrampainter.h"
#include "audio/recorder.h"
#include "audio/wavreader.h"
#include "settings/chartsettingsdialog.h"
#include "settings/indexmaps.h"
#include "settings/processsettingsdialog.h"

#include <QMediaRecorder>
#include <qcustomplot.h>

#include <cmath>

namespace {

// Shows or hides an axis's tick marks and keeps its numbers: this chart
// library draws no numbers on an axis without ticks, so hidden marks are
// marks of no length.
void showTickMarks(QCPAxis *axis, bool show)
{
    axis->setTicks(true);
    axis->setTickLength(show ? 5 : 0, 0);
    axis->setSubTickLength(show ? 2 : 0, 0);
}

// A range the axis takes: QCustomPlot ignores equal bounds, so a flat
// curve gets a unit of room on each side.
QCPRange curveRange(double lo, double hi)
{
    if (!(lo < hi))
        return QCPRange(lo - 1, hi + 1);
    return QCPRange(lo, hi);
}

// Copies y into shown with every non-finite value (the -inf dB of a silent
// frame) at the series' lowest finite value, so no chart is handed one.
void finiteCurve(const QVector<double> &y, double floor, QVector<double> &shown)
{
    shown.resize(y.size());
    for (int i = 0; i < y.size(); ++i)
        shown[i] = std::isfinite(y[i]) ? y[i] : floor;
}

} // namespace

void MainWindow::initCharts()
{
    const QBrush background(palette().brush(QPalette::Current, QPalette::Window).color(), Qt::SolidPattern);
    // The charts share the height of a small window: a smaller type keeps
    // the value-axis titles within their charts.
    QFont type = font();
    type.setPointSizeF(type.pointSizeF() * 0.85);
    for (QCustomPlot *chart : {ui->chartEnergy, ui->chartPitch, ui->chartSpectrogram}) {
        chart->setBackground(background);
        chart->axisRect(0)->setBackground(background);
        for (QCPAxis *axis : {chart->xAxis, chart->yAxis}) {
            axis->setLabelFont(type);
            axis->setTickLabelFont(type);
            axis->setLabelPadding(2);
        }
    }
    ui->chartEnergy->clearGraphs();
    ui->chartPitch->clearGraphs();
    m_energyGraph = ui->chartEnergy->addGraph();
    m_pitchGraph = ui->chartPitch->addGraph();
}

void MainWindow::applyChartSettings()
{
    const ChartSettingsDialog *c = m_chartSettingsDialog;
    const double span = m_processSettingsDialog->bufferTime();
    const double nyquist = m_sampleRate / 2;

    QCustomPlot *energy = ui->chartEnergy;
    showTickMarks(energy->xAxis, c->energyXAxis());
    showTickMarks(energy->yAxis, c->energyYAxis());
    energy->xAxis->grid()->setVisible(c->energyXGrid());
    energy->yAxis->grid()->setVisible(c->energyYGrid());
    energy->xAxis->setRange(0, span);
    energy->xAxis->setLabel(tr("Time (s)"));
    // The method the chain was built with, which the curve shows.
    energy->yAxis->setLabel(m_shortTimeMethod != 0 ? tr("Normalized AZCR") : tr("Energy (dB)"));

    QCustomPlot *pitch = ui->chartPitch;
    showTickMarks(pitch->xAxis, c->pitchXAxis());
    showTickMarks(pitch->yAxis, c->pitchYAxis());
    pitch->xAxis->grid()->setVisible(c->pitchXGrid());
    pitch->yAxis->grid()->setVisible(c->pitchYGrid());
    pitch->xAxis->setRange(0, span);
    pitch->xAxis->setLabel(tr("Time (s)"));
    pitch->yAxis->setLabel(tr("Frequency (Hz)"));

    QCustomPlot *spectrogram = ui->chartSpectrogram;
    showTickMarks(spectrogram->xAxis, c->spectrogramXAxis());
    showTickMarks(spectrogram->yAxis, c->spectrogramYAxis());
    spectrogram->xAxis->setRange(0, span);
    spectrogram->yAxis->setRange(0, nyquist);
    spectrogram->xAxis->setLabel(tr("Time (s)"));
    spectrogram->yAxis->setLabel(tr("Frequency (Hz)"));

    if (m_colorMap)
        m_colorMap->setGradient(spectrogramGradient(colorGradientFromIndex(c->spectrogramColorMap())));

    energy->replot();
    pitch->replot();
    spectrogram->replot();
}

void MainWindow::chartTools()
{
    if (m_chartSettingsDialog->exec() == QDialog::Accepted)
        applyChartSettings();
}

void MainWindow::restartPlot()
{
    // A new source: nothing of the last one waits, nothing is owed to it.
    m_blockQueue.clear();
    m_droppedBlocks = 0;
    m_missedUsecs = 0;
    showSkippedAudio();
    m_energyGraph->data()->clear();
    m_pitchGraph->data()->clear();
    ui->chartEnergy->replot();
    ui->chartPitch->replot();
    ui->chartSpectrogram->replot();
}

void MainWindow::updateSpectrogramChart()
{
    if (m_recorder->state() == QMediaRecorder::RecordingState)
        return;
    if (wavReader()->state() == QAudio::ActiveState)
        return;
    drawSpectrogram();
    ui->chartSpectrogram->replot();
}

void MainWindow::drawCharts()
{
    const AnalysisStore &s = m_analysisStore;
    if (m_energyChanged && ui->actionShowEnergy->isChecked()) {
        m_energyChanged = false;
        finiteCurve(s.energy.y, s.energy.minimum, m_curve);
        m_energyGraph->setData(s.energy.x, m_curve, true);
        ui->chartEnergy->yAxis->setRange(curveRange(s.energy.minimum, s.energy.maximum));
        ui->chartEnergy->replot();
    }
    if (m_pitchChanged && ui->actionShowPitch->isChecked()) {
        m_pitchChanged = false;
        // Only the shown curve is smoothed; its range is the raw history's.
        finiteCurve(smoothCurve(s.pitch.y), s.pitch.minimum, m_curve);
        m_pitchGraph->setData(s.pitch.x, m_curve, true);
        ui->chartPitch->yAxis->setRange(curveRange(s.pitch.minimum, s.pitch.maximum));
        ui->chartPitch->replot();
    }
    if (m_rowsSinceDraw != 0 && ui->actionShowSpectrogram->isChecked()) {
        drawSpectrogram();
        ui->chartSpectrogram->replot();
    }
}

void MainWindow::drawSpectrogram()
{
    if (!m_spectrogramMap)
        return;
    // The history of the method the chain was built with; the filter bank's
    // rows hold the highest filter first and are turned round when drawn.
    const bool bank = m_spectralMethod == 3;
    m_spectrogramMap->showHistory(bank ? m_analysisStore.filterBankHistory : m_analysisStore.spectrogram,
                                  m_rowsSinceDraw,
                                  bank ? SpectrogramPainter::HighestFirst : SpectrogramPainter::LowestFirst,
                                  m_chartSettingsDialog->muLaw());
    m_rowsSinceDraw = 0;
}

void MainWindow::showChartContexMenu(QPoint pos)
{
    Q_UNUSED(pos);
}
