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

// Room above and below a curve: a tenth of its span and at least `least`,
// so a steady line sits inside the chart with numbers about it rather than
// on its edge, where QCustomPlot would also refuse equal bounds.
QCPRange paddedRange(double lo, double hi, double least)
{
    const double pad = std::max(0.1 * (hi - lo), least);
    return QCPRange(lo - pad, hi + pad);
}

// The least room on each side, in each curve's unit.
constexpr double kPitchRoomHz = 5;
constexpr double kEnergyRoomDb = 1;
constexpr double kRateRoom = 0.01;

// Below any level a frame of 16-bit samples can have: where digital silence
// (-inf dB) sits when no frame shown has a finite level.
constexpr double kSilenceFloorDb = -100;

// The range of the newest n values of y that `counts`; `found` is false
// when none does.
template <typename Counts>
void tailRange(const QVector<double> &y, int n, Counts counts, double &lo, double &hi, bool &found)
{
    found = false;
    lo = hi = 0;
    for (int i = y.size() - n; i < y.size(); ++i) {
        const double v = y[i];
        if (!counts(v))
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

bool isFinite(double v)
{
    return std::isfinite(v);
}

bool isPitch(double v)
{
    return std::isfinite(v) && v > 0;
}

// Puts the values y on the graph at the newest y.size() keys of x.
void showTail(QCPGraph *graph, const QVector<double> &x, const QVector<double> &y)
{
    const int n = std::min(x.size(), y.size());
    graph->setData(x.mid(x.size() - n), y.mid(y.size() - n), true);
}

// The newest `heard` values of y: older points hold the series' fill, not
// analysed frames. Infinite values (the -inf dB of a silent frame) are drawn
// at the lowest finite value shown; NaN is audio that never reached the
// analysis and stays NaN, which the chart leaves as a gap. `lo` and `hi` are
// the range of what is shown.
QVector<double> heardTail(const QVector<double> &y, int heard, double &lo, double &hi)
{
    const int n = std::max(0, std::min(heard, y.size()));
    bool found;
    tailRange(y, n, isFinite, lo, hi, found);
    if (!found)
        lo = hi = kSilenceFloorDb;
    QVector<double> tail = y.mid(y.size() - n);
    for (double &v : tail)
        if (std::isinf(v))
            v = lo;
    return tail;
}

// The pitch range the chain searches, for a chart with no voiced frame to
// show: its limits in order, within 0 .. half the rate.
QCPRange searchRange(const LiveAnalysis &analysis)
{
    const ProcessingSettings &s = analysis.settings();
    const double nyquist = std::max(1, analysis.sampleRate() / 2);
    const double lo = std::max(0.0, double(std::min(s.pitchMin, s.pitchMax)));
    const double hi = std::min(nyquist, double(std::max(s.pitchMin, s.pitchMax)));
    return lo < hi ? QCPRange(lo, hi) : QCPRange(0, nyquist);
}

// The pitch axis for pitches lo .. hi: padded, and no room below 0 Hz.
QCPRange pitchRange(double lo, double hi)
{
    const QCPRange r = paddedRange(lo, hi, kPitchRoomHz);
    return QCPRange(std::max(0.0, r.lower), r.upper);
}

// The energy chart's unit, by the chain's short-time method.
double energyRoom(const LiveAnalysis &analysis)
{
    return analysis.shortTimeMethod() != 0 ? kRateRoom : kEnergyRoomDb;
}

// Where an empty energy chart looks: the whole scale of its unit.
QCPRange emptyEnergyRange(const LiveAnalysis &analysis)
{
    return analysis.shortTimeMethod() != 0 ? QCPRange(0, 1) : QCPRange(kSilenceFloorDb, 0);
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
    // The span of the chain that was built, which the series and the colour
    // map cover: the processing dialog's getter changes on Restore without
    // a rebuild.
    const double span = m_analysis.isBuilt() ? m_analysis.store().span : m_processSettingsDialog->bufferTime();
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

    // Queued: a rebuild is often followed at once by restartPlot, and the
    // two coalesce into one redraw when the event loop next runs.
    energy->replot(QCustomPlot::rpQueuedReplot);
    pitch->replot(QCustomPlot::rpQueuedReplot);
    spectrogram->replot(QCustomPlot::rpQueuedReplot);
}

void MainWindow::chartTools()
{
    if (m_chartSettingsDialog->exec() == QDialog::Accepted)
        applyChartSettings();
}

void MainWindow::clearCurves(bool energy, bool pitch)
{
    // An empty chart shows the scale its next curve will be read on.
    if (energy) {
        m_energyGraph->data()->clear();
        ui->chartEnergy->yAxis->setRange(emptyEnergyRange(m_analysis));
    }
    if (pitch) {
        m_pitchGraph->data()->clear();
        const QCPRange search = searchRange(m_analysis);
        ui->chartPitch->yAxis->setRange(pitchRange(search.lower, search.upper));
    }
}

void MainWindow::restartPlot()
{
    // A new source: nothing of the last one waits, nothing is owed to it.
    m_analysis.clearWaiting();
    m_droppedBlocks = 0;
    m_missedUsecs = 0;
    showSkippedAudio();
    clearCurves(true, true);
    // Queued: Stop, a reload and a rebuild each ask for this, and one redraw
    // serves them all.
    ui->chartEnergy->replot(QCustomPlot::rpQueuedReplot);
    ui->chartPitch->replot(QCustomPlot::rpQueuedReplot);
    ui->chartSpectrogram->replot(QCustomPlot::rpQueuedReplot);
}

void MainWindow::updateSpectrogramChart()
{
    if (m_recorder->recorderState() == RecorderState::Recording)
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
        double lo, hi;
        const QVector<double> shown = heardTail(s.energy.y, m_analysis.energyHeard(), lo, hi);
        showTail(m_energyGraph, s.energy.x, shown);
        ui->chartEnergy->yAxis->setRange(paddedRange(lo, hi, energyRoom(m_analysis)));
        ui->chartEnergy->replot();
    }
    if (m_pitchChanged && ui->actionShowPitch->isChecked()) {
        m_pitchChanged = false;
        // Unvoiced frames are gaps and each voiced run is smoothed alone;
        // the axis takes the range of the heard, unsmoothed pitches.
        const QVector<double> &raw = s.pitch.y;
        const int heard = std::max(0, std::min(m_analysis.pitchHeard(), raw.size()));
        showTail(m_pitchGraph, s.pitch.x, smoothVoicedRuns(raw.mid(raw.size() - heard)));
        double lo, hi;
        bool found;
        tailRange(raw, heard, isPitch, lo, hi, found);
        if (!found) {
            const QCPRange search = searchRange(m_analysis);
            lo = search.lower;
            hi = search.upper;
        }
        ui->chartPitch->yAxis->setRange(pitchRange(lo, hi));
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
