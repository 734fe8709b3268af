#pragma once

#include <QDialog>
#include "settings/recorderdefaults.h"

class QAudioRecorder;

namespace Ui {
class RecorderSettingsDialog;
}

// The audio input, codec, container, sample rate and output file of
// recordings. It hands nothing out but through the store: the recorder reads
// the same keys when it is set up again after Save.
class RecorderSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RecorderSettingsDialog(QWidget *parent = nullptr);
    // Offers the given lists instead of asking the back end.
    RecorderSettingsDialog(const RecorderBackendLists &lists, QWidget *parent = nullptr);
    ~RecorderSettingsDialog() override;

private slots:
    void changeFolder();
    void save();
    void restore();

private:
    void setUpForm();
    void fillSupportedValues();
    void readSettings();

    Ui::RecorderSettingsDialog *ui;
    // Only used to list what the back end supports; null when the lists were
    // given.
    QAudioRecorder *m_audioRecorder = nullptr;
    // The back end's lists are read once: devices that appear later are
    // offered at the next start.
    RecorderBackendLists m_lists;
};
