// The analysis configuration and what leads to a rebuild: the settings
// dialogs, the recorder's settings, the two voicing dials, and the walk of
// one audio buffer.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/controlwidget.h"
#include "app/folderwidget.h"
#include "app/samplereader.h"
#include "app/spectrogrampainter.h"
#include "audio/recorder.h"
#include "audio/wavreader.h"
#include "settings/processsettingsdialog.h"
#include "settings/recordersettingsdialog.h"

#include <QDial>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

void MainWindow::configureProcessing()
{
    // The file's rate in file mode, the recorder's otherwise; the recorder's
    // path has told the processing dialog already. A player that holds no
    // file has no rate: the file is the source no longer, and neither the
    // dialog nor the chain is ever given a rate of 0 or less.
    if (m_fileMode && wavReader()->format().sampleRate() <= 0)
        leaveFileMode();
    int rate = 0;
    if (m_fileMode) {
        rate = wavReader()->format().sampleRate();
        m_processSettingsDialog->setSampleRate(rate);
    } else {
        rate = m_recorder->sampleRate();
    }
    buildAnalysis(rate);
}

void MainWindow::leaveFileMode()
{
    if (!m_fileMode)
        return;
    m_fileMode = false;
    // The dialog checks its window against the rate of the next rebuild.
    m_processSettingsDialog->setSampleRate(m_recorder->sampleRate());
}

ProcessingSettings MainWindow::processingSettings() const
{
    const ProcessSettingsDialog *p = m_processSettingsDialog;
    const ControlWidget *control = ui->folderWidget->controlWidget();
    ProcessingSettings s;
    s.window = p->currentWindow();
    s.windowTime = p->windowTime();
    s.shiftTime = p->windowShiftTime();
    s.fftSize = p->fftSamples();
    s.lpcOrder = p->orderLPC();
    s.cepstrumOrder = p->orderCepstrum();
    s.filterCount = p->orderFilterBanks();
    s.pitchMethod = p->pitchMethod();
    s.pitchMin = p->pitchMin();
    s.pitchMax = p->pitchMax();
    s.bufferTime = p->bufferTime();
    // The methods are taken now: the dialog's getters change on Restore and
    // Close without a rebuild.
    s.fftMethod = p->fftMethod();
    s.shortTimeMethod = p->shortTimeMethod();
    s.tolerance = control->pitchTolerance()->value() / 100.0;
    s.level = double(control->pitchLevel()->value());
    return s;
}

void MainWindow::buildAnalysis(int rate)
{
    const bool wasBuilt = m_analysis.isBuilt();
    const int shortTimeBefore = m_analysis.shortTimeMethod();
    if (!m_analysis.rebuild(processingSettings(), rate))
        return;
    // A curve of the other short-time measure would stand under the new
    // label until the next block; the first build gives both axes a scale.
    clearCurves(!wasBuilt || m_analysis.shortTimeMethod() != shortTimeBefore, !wasBuilt);
    m_droppedBlocks = 0;
    m_missedUsecs = 0;
    m_energyChanged = m_pitchChanged = false;
    m_rowsAtDraw = -1;
    showSkippedAudio();

    m_analysis.printConfiguration();

    // The previous map goes with clearPlottables; the previous scale, which
    // is in no layout, is released here so nothing piles up on the chart.
    QCustomPlot *chart = ui->chartSpectrogram;
    chart->clearPlottables();
    m_colorMap = m_spectrogramMap = nullptr;
    delete m_colorScale;
    m_colorScale = new QCPColorScale(chart);
    m_colorScale->setDataRange(QCPRange(0, 1));
    m_colorScale->setType(QCPAxis::atRight);
    m_spectrogramMap = new SpectrogramMap(chart->xAxis, chart->yAxis);
    m_colorMap = m_spectrogramMap;
    const AnalysisStore &store = m_analysis.store();
    m_colorMap->data()->setSize(store.framesInSpan,
                                m_analysis.spectralMethod() == 3 ? store.filterCount : store.bins);
    m_colorMap->data()->setRange(QCPRange(0, double(store.span)), QCPRange(0, double(store.nyquist)));
    m_colorMap->setColorScale(m_colorScale);
    m_colorMap->rescaleDataRange(false);

    applyChartSettings();
}

void MainWindow::reloadRecorderSettings()
{
    m_recorder->initialize();
    m_processSettingsDialog->setSampleRate(m_recorder->sampleRate());
    configureProcessing();
}

void MainWindow::processTools()
{
    if (m_processSettingsDialog->exec() == QDialog::Accepted)
        configureProcessing();
}

void MainWindow::recordTools()
{
    // The recorder is set up anew after Save: a running recording ends here,
    // and stays ended whatever the dialog's outcome.
    stopRecording();
    if (m_recorderSettingsDialog->exec() == QDialog::Accepted)
        reloadRecorderSettings();
}

void MainWindow::setTolerance(int value)
{
    m_analysis.setTolerance(value / 100.0);
}

void MainWindow::setLevelThreShold(int value)
{
    m_analysis.setLevel(double(value));
}

void MainWindow::process(QAudioBuffer buffer)
{
    analyseBuffer(buffer);
}

LiveAnalysis::Views MainWindow::shownViews() const
{
    LiveAnalysis::Views views;
    views.energy = ui->actionShowEnergy->isChecked();
    views.pitch = ui->actionShowPitch->isChecked();
    views.spectral = ui->actionShowSpectrogram->isChecked();
    return views;
}

void MainWindow::analyseBuffer(const QAudioBuffer &buffer)
{
    m_timer->restart();
    // A format this program cannot scale is not audio to analyse.
    const QAudioFormat format = buffer.format();
    if (peakValue(format) <= 0)
        return;
    // Analysed at another rate, every frequency would be off by the ratio.
    const int rate = format.sampleRate();
    if (rate != m_analysis.sampleRate() && rate >= Recorder::kMinSampleRate && rate <= Recorder::kMaxSampleRate) {
        m_processSettingsDialog->setSampleRate(rate);
        buildAnalysis(rate);
    }

    // Every block of the buffer, however long: a burst of the sound server
    // is analysed whole. Only a source further ahead than the analysis can
    // follow leaves its oldest audio as a gap on the charts.
    const LiveAnalysis::Views views = shownViews();
    qint64 skipped = 0;
    const int blocks = m_analysis.analyseBuffer(buffer, views, m_analysis.maxPendingSamples(), &skipped);
    if (blocks > 0) {
        m_energyChanged = m_energyChanged || views.energy;
        m_pitchChanged = m_pitchChanged || views.pitch;
        drawCharts();
    }
    if (skipped > 0 && m_analysis.blockSize() > 0) {
        m_droppedBlocks += (skipped + m_analysis.blockSize() - 1) / m_analysis.blockSize();
        showSkippedAudio();
    }
    if (blocks > 0)
        showBlockTime(m_timer->nsecsElapsed(), blocks);
}

void MainWindow::sourceEnded()
{
    // The file has played to its end: no voice follows its last frames.
    if (!m_analysis.isBuilt())
        return;
    m_analysis.endOfSource();
    m_pitchChanged = m_pitchChanged || shownViews().pitch;
    drawCharts();
}

void MainWindow::showBlockTime(qint64 nsecs, int blocks)
{
    // The time one 40 ms block took, the redraws shared among the blocks of
    // the buffer: the figure that has to stay below 40.
    const double ms = double(nsecs) / 1e6 / std::max(blocks, 1);
    m_elapsedMs = qint64(ms);
    m_progressBar->setValue(int(std::min(std::ceil(ms), 40.0)));
    m_statusLabel->setText(tr("%1 ms of 40 ms").arg(QString::number(ms, 'f', ms < 10 ? 1 : 0)));
}

void MainWindow::noteMissedAudio(qint64 usecs)
{
    if (usecs <= 0)
        return;
    m_missedUsecs += usecs;
    // The missed time stays on the charts as a gap, so what follows is
    // drawn where it was heard.
    const LiveAnalysis::Views views = shownViews();
    m_analysis.appendGap(usecs * m_analysis.sampleRate() / 1000000, views);
    m_energyChanged = m_energyChanged || views.energy;
    m_pitchChanged = m_pitchChanged || views.pitch;
    showSkippedAudio();
}

void MainWindow::showSkippedAudio()
{
    if (!m_skippedLabel)
        return;
    QStringList parts;
    if (m_droppedBlocks > 0)
        parts << tr("%1 blocks dropped").arg(m_droppedBlocks);
    if (m_missedUsecs > 0)
        parts << tr("%1 ms of audio missed").arg((m_missedUsecs + 500) / 1000);
    m_skippedLabel->setText(parts.join(QStringLiteral(", ")));
    m_skippedLabel->setVisible(!parts.isEmpty());
}
