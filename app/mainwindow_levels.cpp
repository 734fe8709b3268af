// Estimate Levels: a four-second calibration recording sets the control
// panel's two voicing dials.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/controlwidget.h"
#include "app/folderwidget.h"
#include "app/levelthresholddetector.h"

#include <QPointer>

void MainWindow::estimateLevels()
{
    // One capture at a time: the calibration records on its own.
    stopRecording();

    // Measured through frames like those the gates see now; guarded, as the
    // window may go while the dialog's own loop runs.
    const ProcessingSettings processing = m_analysis.isBuilt() ? m_analysis.settings() : processingSettings();
    QPointer<LevelThreSholdDetector> detector = new LevelThreSholdDetector(processing, this);
    const int result = detector->exec();
    if (!detector)
        return;
    // The dials pass the values on to the pitch estimator themselves.
    if (result == QDialog::Accepted)
        applyLevelEstimate(*detector, *ui->folderWidget->controlWidget());
    // Its recorder is disconnected and released with it.
    delete detector.data();
}
