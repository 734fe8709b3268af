#pragma once

#include "app/chartreport.h"
#include "app/liveanalysis.h"

#include <QAudioBuffer>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QVector>

class AboutApp;
class ChartSettingsDialog;
class FolderWidget;
class ProcessSettingsDialog;
class QCPColorMap;
class QCPColorScale;
class QCPGraph;
class QElapsedTimer;
class QLabel;
class QMessageBox;
class QPrinter;
class QProgressBar;
class QTranslator;
class Recorder;
class RecorderSettingsDialog;
class SettingsManager;
class SpectrogramMap;
class WavReader;

namespace Ui {
class MainWindow;
}

// The studio's one window. It owns the analysis and both audio sources'
// control: construction and connections live in mainwindow.cpp, record and
// play in mainwindow_transport.cpp, the analysis configuration in
// mainwindow_analysis.cpp, the charts in mainwindow_charts.cpp, report, print
// and export in mainwindow_report.cpp and Estimate Levels in
// mainwindow_levels.cpp.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Read-only views for the tests and the status of the analysis.
    bool fileMode() const { return m_fileMode; }
    int analysisRate() const { return m_analysis.sampleRate(); }
    int inputBlockSize() const { return m_analysis.blockSize(); }
    VoicingThresholds voicingThresholds() const { return m_analysis.thresholds(); }
    Recorder *recorder() const { return m_recorder; }

    // --- Live analysis: the walk of one buffer, reachable without an audio
    // source for tests and benchmarks, and what it has left. ---
    // What process() does with a buffer.
    void analyseBuffer(const QAudioBuffer &buffer);
    // The chain the charts show.
    const LiveAnalysis &analysis() const { return m_analysis; }
    const AnalysisStore &analysisStore() const { return m_analysis.store(); }
    // Blocks analysed since the last rebuild, and dropped since the last
    // rebuild or restart.
    qint64 analysedBlocks() const { return m_analysis.analysedBlocks(); }
    qint64 droppedBlocks() const { return m_droppedBlocks; }
    // The methods the last rebuild took: short-time, pitch, spectral.
    int shortTimeMethod() const { return m_analysis.shortTimeMethod(); }
    int pitchMethod() const { return m_analysis.pitchMethod(); }
    int spectralMethod() const { return m_analysis.spectralMethod(); }
    const SpectrogramMap *spectrogramMap() const { return m_spectrogramMap; }

    // Report: the values it lists now, and the report printed on `printer`
    // without a dialog (false, after a message, when it could not be).
    ReportValues reportValues() const;
    bool printReport(QPrinter *printer);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void save();
    void open();
    void print();
    void exit();
    void record();
    void processTools();
    void recordTools();
    void chartTools();
    void aboutApp();
    void toggleFullScreen();
    void changeView();
    void process(QAudioBuffer buffer);
    void showStatusMessage(QString mess);
    void restartPlot();
    void sourceEnded();
    void play();
    void fileLoaded(bool state);
    void showChartContexMenu(QPoint pos);
    void overView();
    void preview(QPrinter *printer);
    void setLevelThreShold(int value);
    void setTolerance(int value);
    void estimateLevels();
    void updateSpectrogramChart();
    void changeLanguage();

    // A recorder failure reported after record() returned.
    void recorderFailed(const QString &message);
    // A playback that could not start or broke off.
    void playbackFailed(const QString &message);

private:
    void readSettings();
    void writeSettings();
    void createConnections();
    void loadTranslation(const QString &fileName);
    void initCharts();
    void applyChartSettings();
    void configureProcessing();
    void reloadRecorderSettings();
    // The loaded file is the source no longer (it could not be reloaded):
    // the recorder's rate is what the next rebuild takes. The chain as
    // built stays until then.
    void leaveFileMode();
    // The one way to end a recording: waits, bounded, until the file is
    // finalised. Does nothing when none runs.
    void stopRecording();
    void updateRecordIcon();
    void checkRecorderAvailable();
    void recoverUnfinishedRecording();
    // Asks before a take replaces the recording at `path`; true: go on.
    bool confirmReplacing(const QString &path);
    // Asks about the file the next take writes, again when it changed
    // meanwhile; `file` receives the file asked about.
    bool confirmOutputFile(QString *file);
    void setPlayIcon(const QString &path);
    int criticalBox(const QString &title, const QString &text);
    // exec() of a box that takes the keyboard focus when it shows.
    int execActivated(QMessageBox &box);
    WavReader *wavReader() const;

    // --- Live analysis pipeline (mainwindow_analysis.cpp, mainwindow_charts.cpp) ---
    // Rebuilds the chain at `rate` from the processing dialog's values and
    // the dials; a rate of 0 or less keeps the chain and the charts as they are.
    void buildAnalysis(int rate);
    // The processing dialog's values and the dials, as the chain takes them.
    ProcessingSettings processingSettings() const;
    // The analyses the shown charts need.
    LiveAnalysis::Views shownViews() const;
    // Redraws the shown charts from the store, once per buffer.
    void drawCharts();
    // Empties the energy or pitch curve and gives its axis the scale of
    // the chain's measure.
    void clearCurves(bool energy, bool pitch);
    void drawSpectrogram();
    void showBlockTime(qint64 nsecs, int blocks);
    void showSkippedAudio();
    void noteMissedAudio(qint64 usecs);

    Ui::MainWindow *ui;
    QLabel *m_statusLabel = nullptr;
    QElapsedTimer *m_timer = nullptr;
    qint64 m_elapsedMs = 0;
    QProgressBar *m_progressBar = nullptr;
    Recorder *m_recorder = nullptr;
    SettingsManager *m_settings = nullptr;
    RecorderSettingsDialog *m_recorderSettingsDialog = nullptr;
    ProcessSettingsDialog *m_processSettingsDialog = nullptr;
    ChartSettingsDialog *m_chartSettingsDialog = nullptr;
    AboutApp *m_aboutApp = nullptr;
    QCPGraph *m_energyGraph = nullptr;
    QCPGraph *m_pitchGraph = nullptr;
    QCPColorScale *m_colorScale = nullptr;
    QCPColorMap *m_colorMap = nullptr;
    LiveAnalysis m_analysis;     // source -> process -> chain -> series -> chart
    bool m_fileMode = false;
    QTranslator *m_translator = nullptr;
    ChartReport m_report{this};  // print, preview and the chart menu

    bool m_closing = false;      // no boxes once the window is closing
    bool m_startFailureShown = false;

    // --- Live charts' state ---
    SpectrogramMap *m_spectrogramMap = nullptr; // m_colorMap, by its own type
    QLabel *m_skippedLabel = nullptr;           // blocks dropped, audio missed
    qint64 m_droppedBlocks = 0;
    qint64 m_missedUsecs = 0;
    bool m_energyChanged = false;
    bool m_pitchChanged = false;
    qint64 m_rowsAtDraw = -1;                   // the chain's spectral rows at the last draw, -1 none
};
