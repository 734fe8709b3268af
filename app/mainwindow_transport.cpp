// Record and play: switching between the recorder and the loaded file,
// starting and stopping them, and their icons.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/folderwidget.h"
#include "audio/recorder.h"
#include "audio/wavreader.h"

#include <QIcon>
#include <QMediaRecorder>

namespace {

const char kPlayIcon[] = ":resources/icons/play.png";
const char kStopIcon[] = ":resources/icons/stop.png";
const char kRecordIcon[] = ":resources/icons/record.png";
const char kStopRecordIcon[] = ":resources/icons/stop_record.png";

} // namespace

void MainWindow::setPlayIcon(const QString &path)
{
    ui->actionPlay->setIcon(QIcon(path));
}

void MainWindow::record()
{
    if (m_recorder->state() == QMediaRecorder::RecordingState) {
        stopRecording();
        return;
    }

    // A playing file stops first. Its reload announces the file again, which
    // turns file mode on: only then is file mode left, so the recording runs
    // with the analysis built at the recorder's rate.
    if (wavReader()->state() == QAudio::ActiveState) {
        setPlayIcon(QString::fromLatin1(kPlayIcon));
        ui->folderWidget->restartWavReader();
    }
    if (m_fileMode) {
        m_fileMode = false;
        reloadRecorderSettings();
    }

    const int before = m_recorder->state();
    restartPlot();
    m_startFailureShown = false;
    m_recorder->record();
    if (before == QMediaRecorder::StoppedState)
        checkRecorderAvailable();
    updateRecordIcon();
}

void MainWindow::stopRecording()
{
    if (m_recorder->state() == QMediaRecorder::StoppedState)
        return;
    m_recorder->stop();
    updateRecordIcon();
}

void MainWindow::play()
{
    if (!m_fileMode)
        return;
    WavReader *reader = wavReader();
    const QAudio::State state = reader->state();
    if (state == QAudio::ActiveState) {
        setPlayIcon(QString::fromLatin1(kPlayIcon));
        ui->folderWidget->restartWavReader();
        return;
    }
    if (state == QAudio::IdleState)
        ui->folderWidget->restartWavReader();

    setPlayIcon(QString::fromLatin1(kStopIcon));
    restartPlot();
    // File mode and a recording never run together; this only makes sure.
    stopRecording();
    // A failure to start has already said why: through playbackError, or,
    // when the file could not be reloaded, through the browser's status text.
    if (!reader->play())
        setPlayIcon(QString::fromLatin1(kPlayIcon));
}

void MainWindow::fileLoaded(bool state)
{
    if (!state)
        return;
    stopRecording();
    m_fileMode = true;
    setPlayIcon(QString::fromLatin1(kPlayIcon));
    restartPlot();
    configureProcessing();
}

void MainWindow::updateRecordIcon()
{
    const bool recording = m_recorder->state() == QMediaRecorder::RecordingState;
    ui->actionRecord->setIcon(QIcon(QString::fromLatin1(recording ? kStopRecordIcon : kRecordIcon)));
}

void MainWindow::checkRecorderAvailable()
{
    if (m_recorder->state() != QMediaRecorder::StoppedState)
        return;
    m_startFailureShown = true;
    criticalBox(tr("Error"),
                tr("The recorder is not available or not supported. Maybe your device settings may be "
                   "blocking the microphone. It may be necessary to adjust Firewall settings to allow "
                   "access."));
}

void MainWindow::recorderFailed(const QString &message)
{
    updateRecordIcon();
    // A start that failed at once has had its box already.
    if (m_closing || m_startFailureShown)
        return;
    criticalBox(tr("Error"), message);
}

void MainWindow::playbackFailed(const QString &message)
{
    setPlayIcon(QString::fromLatin1(kPlayIcon));
    showStatusMessage(tr("Error") + QStringLiteral(": ") + message);
}
