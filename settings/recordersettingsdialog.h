#pragma once

#include <QDialog>
#include "settings/recorderdefaults.h"

#include <functional>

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
    // What the audio back end lists now.
    using BackendQuery = std::function<RecorderBackendLists()>;

    // Asks the audio back end.
    explicit RecorderSettingsDialog(QWidget *parent = nullptr);
    // Asks `query` instead, when built and again at every Restore.
    explicit RecorderSettingsDialog(BackendQuery query, QWidget *parent = nullptr);
    // Offers the given lists instead of asking the back end.
    explicit RecorderSettingsDialog(const RecorderBackendLists &lists, QWidget *parent = nullptr);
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
    BackendQuery m_query;
    // The lists of the last query: read when the dialog is built and again at
    // Restore, so a device plugged in meanwhile is offered and restored to.
    RecorderBackendLists m_lists;
};
