// The analysis configuration and what leads to a rebuild: the settings
// dialogs, the recorder's settings, the two voicing dials, and the walk of
// one audio buffer.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/controlwidget.h"
#include "app/folderwidget.h"
#include "audio/recorder.h"
#include "audio/wavreader.h"
#include "engine/counts.h"
#include "engine/vectors.h"
#include "settings/processsettingsdialog.h"
#include "settings/recordersettingsdialog.h"

#include <QDial>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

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
    m_sampleRate = rate;

    m_inputBlock = createVector(exactProductCount(rate, 0.04), 0);

    m_pitchEstimator = PitchEstimator();
    ControlWidget *control = ui->folderWidget->controlWidget();
    setVoicingTolerance(m_pitchEstimator.thresholds, control->pitchTolerance()->value() / 100.0);
    setVoicingLevel(m_pitchEstimator.thresholds, double(control->pitchLevel()->value()));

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
    Q_UNUSED(buffer);
    m_timer->restart();
    m_elapsedMs = m_timer->elapsed();
    m_progressBar->setValue(int(qMin<qint64>(m_elapsedMs, 40)));
    m_statusLabel->setText(tr("%1 ms of 40 ms").arg(m_elapsedMs));
}
