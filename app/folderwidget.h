#pragma once

#include "app/waveformenvelope.h"

#include <QAudio>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

class ControlWidget;
class QAction;
class QCPGraph;
class QCPLayer;
class QCustomPlot;
class QDateTime;
class QFileInfo;
class QFileSystemModel;
class QTimer;
class WavReader;

namespace Ui {
class MainWindow;
class FolderWidget;
}

// True when `path` has a parent to go back to, that is when it holds a "/".
bool hasParentDirectory(const QString &path);

// When a file was made: its birth time, or where the file system keeps none
// (invalid), the time its metadata last changed, as QFileInfo::created() did.
QDateTime creationTime(const QDateTime &birthTime, const QDateTime &metadataChangeTime);

// The browser panel: control panel, details of the selected entry, Back and
// Open-folder buttons and the list of folders and WAV files. It owns the WAV
// player, loads the file a user double-clicks and draws the whole file and
// the play cursor into the waveform chart.
class FolderWidget : public QWidget
{
    Q_OBJECT
public:
    // Shows the title and text of a load error; the default is a modal
    // critical box with the browser as parent.
    using ErrorBox = std::function<void(QWidget *parent, const QString &title, const QString &text)>;
    // Asks for a folder; an empty answer means cancelled.
    using FolderDialog =
        std::function<QString(QWidget *parent, const QString &caption, const QString &start)>;
    // A file's birth time, invalid where the file system keeps none; the
    // default asks the file system.
    using BirthTime = std::function<QDateTime(const QFileInfo &file)>;

    explicit FolderWidget(QWidget *parent = nullptr);
    ~FolderWidget() override;

    // Defined with the main window: takes the Play action from its form.
    void setMainWindowUi(Ui::MainWindow *ui);
    void setPlayAction(QAction *action);
    ControlWidget *controlWidget() const;
    WavReader *wavReader() const;
    void setWavChart(QCustomPlot *plot);
    void saveDefaultPath();
    // What a double click on a file does; 1 loaded, 3 unsupported, 0 unreadable.
    int loadFile(const QString &path);
    QString currentPath() const;
    // The file the player holds, empty when none.
    QString loadedFile() const;

    void setErrorBox(ErrorBox box);
    void setFolderDialog(FolderDialog dialog);
    void setBirthTime(BirthTime birthTime);

signals:
    void showStatusMesasge(QString folder);
    void restartPlot();
    void enablePlayButton(bool state);
    void idleState();

public slots:
    void positionChanged(qint64 position);
    void restartWavReader();
    void openFolder();

private slots:
    void goBack();
    void directoryChanged(QModelIndex index);
    void directoryChanged(QString directory);
    void fileSelected(QModelIndex index);
    void readAllData(QVector<double> data);
    void stateChanged(QAudio::State state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restoreDefaultPath();
    void setFileInfo(const QString &path);
    // Loads `path` into the player and draws it; the caller has checked it.
    int loadIntoPlayer(const QString &path);
    // Draws the loaded file's picture at the chart's width, unless the picture
    // shown is already of that very file, unchanged, at that width.
    void drawWaveform();
    void clearWaveform();
    int waveformColumns() const;

    Ui::FolderWidget *ui;
    QString m_currentPath;
    QFileSystemModel *m_model = nullptr;
    QFileInfo *m_fileInfo = nullptr;
    QPointer<WavReader> m_wavReader;
    // The chart belongs to the main window and may go first.
    QPointer<QCustomPlot> m_plot;
    QCPGraph *m_waveGraph = nullptr;
    QCPGraph *m_cursorGraph = nullptr;
    QCPLayer *m_cursorLayer = nullptr;
    Ui::MainWindow *m_mainUi = nullptr;
    QPointer<QAction> m_playAction;
    QString m_loadedPath;
    // What the picture shown was read from. Reading a long file for its
    // picture takes a tenth of a second and more; a stop, a rewind or a
    // reload of the same unchanged file must not pay for it again.
    struct DrawnFile {
        QString path;
        qint64 size = -1;
        qint64 modifiedMs = 0;
        qint64 changedMs = 0;
        int columns = 0;
        bool operator==(const DrawnFile &o) const
        {
            return path == o.path && size == o.size && modifiedMs == o.modifiedMs && changedMs == o.changedMs
                && columns == o.columns;
        }
    };
    static DrawnFile fileNow(const QString &path, int columns);
    DrawnFile m_drawn;
    int m_drawnColumns = 0;
    QTimer *m_redrawTimer = nullptr;
    ErrorBox m_errorBox;
    FolderDialog m_folderDialog;
    BirthTime m_birthTime;
};
