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

#include <algorithm>
#include <climits>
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

// Below any level a frame of 16-bit samples can have: where digital silence
// (-inf dB) sits when no frame shown has a finite level.
constexpr double kSilenceFloorDb = -100;

// The finite range of the newest n values of y; `found` is false when
// none of them is finite.
void tailRange(const QVector<double> &y, int n, double &lo, double &hi, bool &found)
{
    found = false;
    lo = hi = 0;
    for (int i = y.size() - n; i < y.size(); ++i) {
        const double v = y[i];
        if (!std::isfinite(v))
            continue;
        if (!found) {
            lo = hi = v;
            found = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
}

// Puts the newest `heard` points of (x, y) on the graph: older points hold
// the series' fill, not analysed frames. Non-finite values (the -inf dB of a
// silent frame) are drawn at the lowest finite value shown, so no chart is
// handed one. Returns the range of what is shown.
QCPRange showCurve(QCPGraph *graph, const QVector<double> &x, const QVector<double> &y, int heard,
                   QVector<double> &shownX, QVector<double> &shownY)
{
    const int n = std::max(0, std::min({heard, x.size(), y.size()}));
    double lo, hi;
    bool found;
    tailRange(y, n, lo, hi, found);
    if (!found)
        lo = hi = kSilenceFloorDb;
    const int from = y.size() - n;
    const int xFrom = x.size() - n;
    shownX.resize(n);
    shownY.resize(n);
    for (int i = 0; i < n; ++i) {
        shownX[i] = x[xFrom + i];
        shownY[i] = std::isfinite(y[from + i]) ? y[from + i] : lo;
    }
    graph->setData(shownX, shownY, true);
    return curveRange(lo, hi);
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
    const double nyquist = m_analysis.sampleRate() / 2;

    QCustomPlot *energy = ui->chartEnergy;
    showTickMarks(energy->xAxis, c->energyXAxis());
    showTickMarks(energy->yAxis, c->energyYAxis());
    energy->xAxis->grid()->setVisible(c->energyXGrid());
    energy->yAxis->grid()->setVisible(c->energyYGrid());
    energy->xAxis->setRange(0, span);
    energy->xAxis->setLabel(tr("Time (s)"));
    // The method the chain was built with, which the curve shows.
    energy->yAxis->setLabel(m_analysis.shortTimeMethod() != 0 ? tr("Normalized AZCR") : tr("Energy (dB)"));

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
    m_analysis.clearWaiting();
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
    const AnalysisStore &s = m_analysis.store();
    if (m_energyChanged && ui->actionShowEnergy->isChecked()) {
        m_energyChanged = false;
        ui->chartEnergy->yAxis->setRange(
            showCurve(m_energyGraph, s.energy.x, s.energy.y, m_analysis.energyHeard(), m_curveX, m_curveY));
        ui->chartEnergy->replot();
    }
    if (m_pitchChanged && ui->actionShowPitch->isChecked()) {
        m_pitchChanged = false;
        // Only the shown curve is smoothed; the axis takes the raw range.
        const QVector<double> &raw = s.pitch.y;
        const int heard = std::max(0, std::min(m_analysis.pitchHeard(), raw.size()));
        QVector<double> shown = raw;
        const QVector<double> smoothed = smoothCurve(raw.mid(raw.size() - heard));
        std::copy(smoothed.constBegin(), smoothed.constEnd(), shown.end() - heard);
        double lo, hi;
        bool found;
        tailRange(raw, heard, lo, hi, found);
        showCurve(m_pitchGraph, s.pitch.x, shown, heard, m_curveX, m_curveY);
        const QCPRange range = curveRange(lo, hi);
        ui->chartPitch->yAxis->setRange(range);
        ui->chartPitch->replot();
    }
    if (m_rowsAtDraw != m_analysis.spectralRows() && ui->actionShowSpectrogram->isChecked()) {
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
    const bool bank = m_analysis.spectralMethod() == 3;
    const qint64 rows = m_analysis.spectralRows();
    const int sinceDraw = m_rowsAtDraw < 0 ? -1 : int(std::min<qint64>(rows - m_rowsAtDraw, INT_MAX));
    m_spectrogramMap->showHistory(m_analysis.spectralHistory(), sinceDraw,
                                  bank ? SpectrogramPainter::HighestFirst : SpectrogramPainter::LowestFirst,
                                  m_chartSettingsDialog->muLaw());
    m_rowsAtDraw = rows;
}
