#pragma once

#include <QString>
#include <QWidget>

class ControlWidget;
class QAction;
class QCustomPlot;
class QCPGraph;
class WavReader;

namespace Ui {
class MainWindow;
}

// Temporary stand-in until the folder browser lands: the interface the main
// window uses, with a real player behind it.
class FolderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FolderWidget(QWidget *parent = nullptr);
    ~FolderWidget() override;

    void setMainWindowUi(Ui::MainWindow *ui);
    void setPlayAction(QAction *action);
    ControlWidget *controlWidget() const { return m_controlWidget; }
    WavReader *wavReader() const { return m_wavReader; }
    void setWavChart(QCustomPlot *plot);
    void saveDefaultPath();
    int loadFile(const QString &path);
    QString currentPath() const { return m_currentPath; }

signals:
    void showStatusMesasge(QString folder);
    void restartPlot();
    void enablePlayButton(bool state);
    void idleState();

public slots:
    void positionChanged(qint64 position);
    void restartWavReader();
    void openFolder();

private:
    ControlWidget *m_controlWidget;
    WavReader *m_wavReader;
    QAction *m_playAction = nullptr;
    QCustomPlot *m_plot = nullptr;
    QCPGraph *m_cursor = nullptr;
    QString m_currentPath;
};
