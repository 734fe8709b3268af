// Record and play: switching between the recorder and the loaded file,
// starting and stopping them, and their icons.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/folderwidget.h"
#include "audio/livetakes.h"
#include "audio/recorder.h"
#include "audio/recordingfile.h"
#include "audio/take.h"
#include "audio/takefilelock.h"
#include "audio/wavreader.h"

#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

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
    if (m_recorder->recorderState() == RecorderState::Recording) {
        stopRecording();
        return;
    }

    // A playing file stops first. Its reload announces the file again, which
    // turns file mode on: only then is file mode left, so the recording runs
    // with the analysis built at the recorder's rate. A file that has gone
    // fails its reload and leaves file mode there: the recorder's settings
    // are applied all the same.
    const bool leaving = m_fileMode;
    if (wavReader()->state() == QAudio::ActiveState) {
        setPlayIcon(QString::fromLatin1(kPlayIcon));
        ui->folderWidget->restartWavReader();
    }
    const bool rebuilt = leaving || m_fileMode;
    if (rebuilt) {
        m_fileMode = false;
        reloadRecorderSettings();
    }

    const RecorderState before = m_recorder->recorderState();
    QString file;
    if (before == RecorderState::Stopped && !confirmOutputFile(&file))
        return;
    restartPlot();
    // A new take starts the analysis afresh, as a newly loaded file does
    // (leaving file mode has just rebuilt it).
    if (!rebuilt)
        configureProcessing();
    m_startFailureShown = false;
    if (before == RecorderState::Stopped)
        m_recorder->recordInto(file);
    else
        m_recorder->record();
    if (before == RecorderState::Stopped)
        checkRecorderAvailable();
    updateRecordIcon();
}

bool MainWindow::confirmOutputFile(QString *file)
{
    // The question runs the event loop: meanwhile a stopped take may be
    // given up on, and the next take then goes to another file. That one is
    // asked about in turn; the recorder refuses any other.
    QString path = m_recorder->nextOutputFile();
    for (int round = 1;; ++round) {
        if (!confirmReplacing(path))
            return false;
        const QString next = m_recorder->nextOutputFile();
        if (next == path || round == 3) {
            *file = path;
            return true;
        }
        path = next;
    }
}

void MainWindow::stopRecording()
{
    if (m_recorder->recorderState() == RecorderState::Stopped)
        return;
    m_recorder->stop();
    updateRecordIcon();
    sourceEnded();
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
    if (state == QAudio::IdleState) {
        ui->folderWidget->restartWavReader();
        // The file has gone: the refresh said so and left file mode.
        if (!m_fileMode)
            return;
    }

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
    // Play is also disabled while a folder is selected; only a player left
    // without a file (a refresh of a file that has gone) ends file mode.
    if (!state) {
        if (ui->folderWidget->loadedFile().isEmpty())
            leaveFileMode();
        return;
    }
    stopRecording();
    m_fileMode = true;
    setPlayIcon(QString::fromLatin1(kPlayIcon));
    restartPlot();
    configureProcessing();
}

void MainWindow::updateRecordIcon()
{
    const bool recording = m_recorder->recorderState() == RecorderState::Recording;
    ui->actionRecord->setIcon(QIcon(QString::fromLatin1(recording ? kStopRecordIcon : kRecordIcon)));
}

void MainWindow::checkRecorderAvailable()
{
    if (m_recorder->recorderState() != RecorderState::Stopped)
        return;
    m_startFailureShown = true;
    // A start the recorder refused says all there is: the advice about
    // devices belongs only with a capture that did not start.
    const QString refusal = m_recorder->refusal();
    if (!refusal.isEmpty()) {
        criticalBox(tr("Error"), refusal);
        return;
    }
    QString text = tr("The recorder is not available or not supported. Maybe your device settings may be "
                      "blocking the microphone. It may be necessary to adjust Firewall settings to allow "
                      "access.");
    // When the recorder knows why (the back end failed at once), the one
    // box says so too.
    const QString why = m_recorder->errorString();
    if (!why.isEmpty())
        text += QStringLiteral("\n\n") + why;
    criticalBox(tr("Error"), text);
}

bool MainWindow::confirmReplacing(const QString &path)
{
    // A file another recording holds (another studio, another recorder) is
    // refused by the recorder itself. A stopped take of this studio that
    // still finishes the file is no other recording: the new take replaces
    // what it holds.
    const ExistingRecording existing = existingRecording(path);
    if (!existing.recording || (fileLockedElsewhere(path) && !LiveTakes::isHeld(path)))
        return true;
    const QString text = existing.wav
        ? tr("%1 already holds a recording of %2 s. Replace it with a new one?")
              .arg(path)
              .arg(existing.seconds, 0, 'f', 1)
        : tr("%1 already holds a recording of %2 KiB. Replace it with a new one?")
              .arg(path)
              .arg((existing.bytes + 1023) / 1024);
    QMessageBox box(QMessageBox::Question, tr("Replace Recording"), text, QMessageBox::NoButton, this);
    QPushButton *replace = box.addButton(tr("Replace"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    execActivated(box);
    return box.clickedButton() == replace;
}

void MainWindow::recoverUnfinishedRecording()
{
    // A take the studio could not finish (it was killed, or the power went)
    // keeps placeholder sizes: its owner gives it the sizes of what is on
    // disk, once its studio is gone.
    for (const Take::Repaired &r : Take::repairUnfinished())
        showStatusMessage(tr("Recovered unfinished recording %1 (%2 s)").arg(r.path).arg(r.seconds, 0, 'f', 1));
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
