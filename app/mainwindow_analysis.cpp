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
#include "engine/chartseries.h"
#include "engine/counts.h"
#include "engine/shorttime.h"
#include "engine/vectors.h"
#include "settings/indexmaps.h"
#include "settings/processsettingsdialog.h"
#include "settings/recordersettingsdialog.h"

#include <QDial>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

void MainWindow::configureProcessing()
{
    // The file's rate in file mode, the recorder's otherwise; the recorder's
    // path has told the processing dialog already.
    int rate = 0;
    if (m_fileMode) {
        rate = wavReader()->format().sampleRate();
        m_processSettingsDialog->setSampleRate(rate);
    } else {
        rate = m_recorder->sampleRate();
    }
    buildAnalysis(rate);
}

void MainWindow::buildAnalysis(int rate)
{
    const ProcessSettingsDialog *p = m_processSettingsDialog;
    m_sampleRate = rate;

    m_inputBlock = createVector(exactProductCount(rate, 0.04), 0);

    m_frameBuffer = createAnalysisFrameBuffer(0.04, p->windowShiftTime(), p->windowTime(), rate,
                                              windowTypeFromIndex(p->currentWindow()), 2);
    setDcFilter(m_frameBuffer, -0.9998);
    setPreEmphasis(m_frameBuffer, -0.97);

    // A transform shorter than the frame would refuse every frame.
    const int fftSize = std::max(p->fftSamples(), m_frameBuffer.windowSamples);
    m_spectralAnalyzer = createSpectralAnalyzer(rate, fftSize, p->orderLPC(), p->orderCepstrum(),
                                                p->orderFilterBanks());

    m_pitchEstimator = createPitchEstimator(pitchMethodFromIndex(p->pitchMethod()), m_frameBuffer.windowSamples,
                                            rate, p->pitchMin(), p->pitchMax());
    // A pitch maximum above the rate gives lag 0, which no period has.
    m_pitchEstimator.minLag = std::max(m_pitchEstimator.minLag, 1);
    ControlWidget *control = ui->folderWidget->controlWidget();
    setVoicingTolerance(m_pitchEstimator.thresholds, control->pitchTolerance()->value() / 100.0);
    setVoicingLevel(m_pitchEstimator.thresholds, double(control->pitchLevel()->value()));

    // The methods are taken now: the dialog's getters change on Restore and
    // Close without a rebuild, and the store's tables are shaped for these.
    m_shortTimeMethod = p->shortTimeMethod() == 1 ? 1 : 0;
    m_pitchMethod = m_pitchEstimator.method;
    m_spectralMethod = p->fftMethod() >= 0 && p->fftMethod() <= 3 ? p->fftMethod() : 0;

    m_analysisStore = createAnalysisStore(p->bufferTime(), m_frameBuffer, m_spectralAnalyzer);
    m_blockQueue.reset(rate);
    m_analysedBlocks = 0;
    m_droppedBlocks = 0;
    m_missedUsecs = 0;
    m_energyChanged = m_pitchChanged = false;
    m_energyHeard = m_pitchHeard = 0;
    // Rows no frame has reached yet hold no value: they draw in the lowest
    // colour and stay out of the picture's range, which their fill (-100 dB,
    // 0) would otherwise stretch until the whole span has been heard.
    for (QVector<QVector<double>> *history : {&m_analysisStore.spectrogram, &m_analysisStore.filterBankHistory})
        for (QVector<double> &row : *history)
            row.fill(std::numeric_limits<double>::quiet_NaN());
    m_rowsSinceDraw = -1;
    showSkippedAudio();

    printFrameBuffer(m_frameBuffer);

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
    const AnalysisStore &store = m_analysisStore;
    m_colorMap->data()->setSize(store.framesInSpan, m_spectralMethod == 3 ? store.filterCount : store.bins);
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
    setVoicingTolerance(m_pitchEstimator.thresholds, value / 100.0);
}

void MainWindow::setLevelThreShold(int value)
{
    setVoicingLevel(m_pitchEstimator.thresholds, double(value));
}

void MainWindow::process(QAudioBuffer buffer)
{
    analyseBuffer(buffer);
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
    if (rate != m_sampleRate && rate >= Recorder::kMinSampleRate && rate <= Recorder::kMaxSampleRate) {
        m_processSettingsDialog->setSampleRate(rate);
        buildAnalysis(rate);
    }

    const qint64 droppedBefore = m_blockQueue.droppedBlocks();
    m_blockQueue.append(buffer);
    const qint64 dropped = m_blockQueue.droppedBlocks() - droppedBefore;

    int blocks = 0;
    while (m_blockQueue.takeBlock(m_inputBlock)) {
        analyseBlock();
        ++blocks;
    }
    if (blocks > 0)
        drawCharts();
    if (dropped > 0) {
        m_droppedBlocks += dropped;
        showSkippedAudio();
    }
    if (blocks > 0)
        showBlockTime(m_timer->nsecsElapsed(), blocks);
}

void MainWindow::analyseBlock()
{
    processBuffer(m_frameBuffer, m_inputBlock, m_analysisStore.frames);
    updateShortTimeCharts();
    computeSpectrogram();
    ++m_analysedBlocks;
}

void MainWindow::updateShortTimeCharts()
{
    AnalysisStore &s = m_analysisStore;
    if (ui->actionShowEnergy->isChecked()) {
        if (m_shortTimeMethod == 1)
            zeroCrossingRates(s.frames, s.frameValues);
        else
            energiesDb(s.frames, s.frameValues);
        pushChartSeries(s.energy, s.frameValues);
        if (s.frameValues.size() <= s.energy.y.size())
            m_energyHeard = std::min(m_energyHeard + s.frameValues.size(), s.energy.y.size());
        m_energyChanged = true;
    }
    if (ui->actionShowPitch->isChecked()) {
        switch (m_pitchMethod) {
        case Acf:
            pitchesAcf(m_pitchEstimator, s.frames, s.frameValues);
            break;
        case Cepstrum:
            pitchesCepstrum(m_spectralAnalyzer.fft, m_pitchEstimator, s.frames, s.frameValues);
            break;
        default:
            pitchesAmdf(m_pitchEstimator, s.frames, s.frameValues);
            break;
        }
        pushChartSeries(s.pitch, s.frameValues);
        if (s.frameValues.size() <= s.pitch.y.size())
            m_pitchHeard = std::min(m_pitchHeard + s.frameValues.size(), s.pitch.y.size());
        m_pitchChanged = true;
    }
}

void MainWindow::computeSpectrogram()
{
    if (!ui->actionShowSpectrogram->isChecked())
        return;
    AnalysisStore &s = m_analysisStore;
    const bool db = true;
    QVector<QVector<double>> *history = &s.spectrogram;
    const QVector<QVector<double>> *rows = &s.spectra;
    switch (m_spectralMethod) {
    case 1:
        lpcEnvelopes(m_spectralAnalyzer, s.frames, s.spectra, db);
        break;
    case 2:
        cepstralEnvelopes(m_spectralAnalyzer, s.frames, s.spectra, db);
        break;
    case 3:
        filterBankFrames(m_spectralAnalyzer, s.frames, s.filterBankFrames, db);
        history = &s.filterBankHistory;
        rows = &s.filterBankFrames;
        break;
    default:
        spectra(m_spectralAnalyzer, s.frames, s.spectra, db);
        break;
    }
    // pushRows refuses rows that do not fit; the painter then reads the
    // whole history anyway, so an exact count matters only for speed.
    const bool fits = !rows->isEmpty() && !history->isEmpty() && rows->size() <= history->size();
    pushRows(*history, *rows);
    if (m_rowsSinceDraw >= 0 && fits)
        m_rowsSinceDraw += rows->size();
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
