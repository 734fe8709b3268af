// The analysis charts: their looks, their settings and their clearing.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/folderwidget.h"
#include "audio/recorder.h"
#include "audio/wavreader.h"
#include "settings/chartsettingsdialog.h"
#include "settings/processsettingsdialog.h"

#include <QMediaRecorder>
#include <qcustomplot.h>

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
    energy->yAxis->setLabel(m_processSettingsDialog->shortTimeMethod() != 0 ? tr("Normalized AZCR")
                                                                            : tr("Energy (dB)"));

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
    ui->chartSpectrogram->replot();
}
