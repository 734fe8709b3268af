// The window's shell: construction, connections, window settings, the two
// event handlers and the small slots.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/aboutapp.h"
#include "app/controlwidget.h"
#include "app/folderwidget.h"
#include "audio/recorder.h"
#include "audio/wavreader.h"
#include "settings/chartsettingsdialog.h"
#include "settings/processsettingsdialog.h"
#include "settings/recordersettingsdialog.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDial>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QTranslator>

namespace {

// A stored window side outside this range is not a size the user left.
constexpr int kMinWindowSide = 100;
constexpr int kMaxWindowSide = 8192;

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , m_timer(new QElapsedTimer)
    , m_elapsedMs(0)
    , m_progressBar(new QProgressBar(this))
{
    // The recorder opens the program's first store, which writes the
    // first-run values when the store is new.
    m_recorder = new Recorder;
    m_settings = new SettingsManager;

    m_recorderSettingsDialog = new RecorderSettingsDialog;
    m_processSettingsDialog = new ProcessSettingsDialog(8000);
    m_chartSettingsDialog = new ChartSettingsDialog;
    m_aboutApp = new AboutApp;

    m_fileMode = false;
    ui->setupUi(this);
    m_report.setCharts(ui->chartEnergy, ui->chartPitch, ui->chartSpectrogram);

    m_progressBar->setMaximum(40);
    m_progressBar->setMinimum(0);
    m_progressBar->setMaximumWidth(200);
    // The label beside it gives the figure; a percentage of 40 ms says nothing.
    m_progressBar->setTextVisible(false);
    statusBar()->addPermanentWidget(m_progressBar);
    m_statusLabel = new QLabel(this);
    // A long message is cut at the window's edge (its whole text in the
    // tip), never widens the window.
    m_statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(m_statusLabel, 1);
    // Beside the block time: the audio the charts skipped, when there is any.
    m_skippedLabel = new QLabel(this);
    m_skippedLabel->setVisible(false);
    statusBar()->addWidget(m_skippedLabel);

    ui->folderWidget->setMainWindowUi(ui);
    ui->folderWidget->setWavChart(ui->chartWAVFile);
    ui->folderWidget->controlWidget()->compressionFactor()->setValue(m_chartSettingsDialog->muLaw());

    // Restored values and the first configuration run before any connection
    // exists, so none of them reaches a slot.
    readSettings();
    initCharts();
    reloadRecorderSettings();
    createConnections();
    recoverUnfinishedRecording();
}

MainWindow::~MainWindow()
{
    // Nothing may reach a slot of a window that is going: the recorder's
    // bounded wait and the children's destruction would deliver into it.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    disconnect(m_recorder, nullptr, this, nullptr);
    // Releasing an audio output runs the events waiting for it: do it while
    // the window is whole, not amid the destruction of its children.
    wavReader()->resetOutput();
    delete m_recorder;
    delete m_aboutApp;
    delete m_chartSettingsDialog;
    delete m_processSettingsDialog;
    delete m_recorderSettingsDialog;
    delete m_settings;
    delete m_timer;
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
    }
    delete ui;
}

WavReader *MainWindow::wavReader() const
{
    return ui->folderWidget->wavReader();
}

void MainWindow::createConnections()
{
    FolderWidget *folder = ui->folderWidget;
    ControlWidget *control = folder->controlWidget();
    WavReader *reader = folder->wavReader();

    connect(folder, &FolderWidget::showStatusMesasge, this, &MainWindow::showStatusMessage);
    connect(folder, &FolderWidget::restartPlot, this, &MainWindow::restartPlot);
    connect(folder, &FolderWidget::idleState, this, &MainWindow::sourceEnded);
    connect(reader, &WavReader::bufferReady, this, &MainWindow::process);
    connect(folder, &FolderWidget::enablePlayButton, ui->actionPlay, &QAction::setEnabled);
    connect(folder, &FolderWidget::enablePlayButton, this, &MainWindow::fileLoaded);
    connect(ui->actionOpen, &QAction::triggered, folder, &FolderWidget::openFolder);
    connect(ui->actionPlay, &QAction::triggered, this, &MainWindow::play);
    connect(ui->actionRecord, &QAction::triggered, this, &MainWindow::record);
    connect(ui->actionOpen, &QAction::triggered, this, &MainWindow::open);
    connect(ui->actionSave, &QAction::triggered, this, &MainWindow::save);
    connect(ui->actionPrint, &QAction::triggered, this, &MainWindow::print);
    connect(ui->actionExit, &QAction::triggered, this, &MainWindow::exit);
    connect(ui->actionProcessSettings, &QAction::triggered, this, &MainWindow::processTools);
    connect(ui->actionRecordSettings, &QAction::triggered, this, &MainWindow::recordTools);
    connect(ui->actionChartSettings, &QAction::triggered, this, &MainWindow::chartTools);
    connect(ui->actionFull_Screen, &QAction::triggered, this, &MainWindow::toggleFullScreen);
    connect(ui->actionAbout_QLV, &QAction::triggered, this, &MainWindow::aboutApp);
    connect(ui->actionAbout_Qt, &QAction::triggered, qApp, &QApplication::aboutQt);
    connect(ui->actionShowEnergy, &QAction::changed, this, &MainWindow::changeView);
    connect(ui->actionShowEnergy, &QAction::triggered, ui->chartEnergy, &QWidget::setVisible);
    connect(ui->actionShowPitch, &QAction::changed, this, &MainWindow::changeView);
    connect(ui->actionShowPitch, &QAction::triggered, ui->chartPitch, &QWidget::setVisible);
    connect(ui->actionShowSpectrogram, &QAction::changed, this, &MainWindow::changeView);
    connect(ui->actionShowSpectrogram, &QAction::triggered, ui->chartSpectrogram, &QWidget::setVisible);
    connect(ui->actionShowTerminal, &QAction::changed, this, &MainWindow::changeView);
    connect(ui->actionPreview, &QAction::triggered, this, &MainWindow::overView);
    connect(m_recorder, &Recorder::bufferReady, this, &MainWindow::process);
    connect(m_recorder, &Recorder::audioMissed, this, &MainWindow::noteMissedAudio);
    connect(ui->chartEnergy, &QWidget::customContextMenuRequested, this, &MainWindow::showChartContexMenu);
    connect(ui->chartPitch, &QWidget::customContextMenuRequested, this, &MainWindow::showChartContexMenu);
    connect(ui->chartSpectrogram, &QWidget::customContextMenuRequested, this,
            &MainWindow::showChartContexMenu);
    connect(ui->actionEstimate_Levels, &QAction::triggered, this, &MainWindow::estimateLevels);
    // The two compression sliders follow each other; setValue with the value
    // a slider already holds emits nothing, so the pair does not loop.
    connect(m_chartSettingsDialog->muLawSlider(), &QSlider::valueChanged, control->compressionFactor(),
            &QSlider::setValue);
    connect(control->compressionFactor(), &QSlider::valueChanged, m_chartSettingsDialog->muLawSlider(),
            &QSlider::setValue);
    connect(control->pitchTolerance(), &QDial::valueChanged, this, &MainWindow::setTolerance);
    connect(control->pitchLevel(), &QDial::valueChanged, this, &MainWindow::setLevelThreShold);
    connect(control->compressionFactor(), &QSlider::valueChanged, this, &MainWindow::updateSpectrogramChart);
    connect(ui->actionSpanish, &QAction::triggered, this, &MainWindow::changeLanguage);
    connect(ui->actionEnglish, &QAction::triggered, this, &MainWindow::changeLanguage);

    // Failures that come after the call that caused them. A recorder error
    // can be emitted inside the recorder's own bounded wait: the box opens
    // from the event loop, never inside that wait.
    connect(m_recorder, &Recorder::errorOccurred, this, &MainWindow::recorderFailed, Qt::QueuedConnection);
    connect(m_recorder, &Recorder::stateChanged, this, &MainWindow::updateRecordIcon);
    connect(reader, &WavReader::playbackError, this, &MainWindow::playbackFailed);
}

void MainWindow::readSettings()
{
    const QSettings *s = m_settings->settings();

    // Only a stored size or point of the right type and a sane extent is
    // taken; anything else keeps the form's size and the system's placement.
    const QVariant storedSize = s->value(SettingsKeys::MainWindowSize, size());
    const QSize sz = storedSize.userType() == QMetaType::QSize ? storedSize.toSize() : QSize();
    if (sz.width() >= kMinWindowSide && sz.width() <= kMaxWindowSide && sz.height() >= kMinWindowSide
        && sz.height() <= kMaxWindowSide)
        resize(sz);

    const QVariant storedPos = s->value(SettingsKeys::MainWindowPos, pos());
    if (storedPos.userType() == QMetaType::QPoint) {
        const QPoint p = storedPos.toPoint();
        if (geometry().contains(p))
            move(p);
    }

    loadTranslation(s->value(SettingsKeys::MainWindowLanguage, QStringLiteral("qlv_es.qm")).toString());

    ControlWidget *control = ui->folderWidget->controlWidget();
    control->pitchTolerance()->setValue(s->value(SettingsKeys::ProcessingTolerance, 30).toInt());
    control->pitchLevel()->setValue(s->value(SettingsKeys::ProcessingLevel, -80).toInt());

    ui->actionShowEnergy->setChecked(s->value(SettingsKeys::ViewShowEnergyChart, true).toBool());
    ui->actionShowPitch->setChecked(s->value(SettingsKeys::ViewShowPitchChart, true).toBool());
    ui->actionShowSpectrogram->setChecked(s->value(SettingsKeys::ViewShowSpectrogram, true).toBool());
    ui->actionShowTerminal->setChecked(s->value(SettingsKeys::ViewShowTerminal, true).toBool());
    changeView();
}

void MainWindow::writeSettings()
{
    QSettings *s = m_settings->settings();
    s->setValue(SettingsKeys::MainWindowSize, size());
    s->setValue(SettingsKeys::MainWindowPos, pos());
    s->setValue(SettingsKeys::ViewShowEnergyChart, ui->actionShowEnergy->isChecked());
    s->setValue(SettingsKeys::ViewShowPitchChart, ui->actionShowPitch->isChecked());
    s->setValue(SettingsKeys::ViewShowSpectrogram, ui->actionShowSpectrogram->isChecked());
    s->setValue(SettingsKeys::ViewShowTerminal, ui->actionShowTerminal->isChecked());
    ControlWidget *control = ui->folderWidget->controlWidget();
    s->setValue(SettingsKeys::ProcessingTolerance, control->pitchTolerance()->value());
    s->setValue(SettingsKeys::ProcessingLevel, control->pitchLevel()->value());
    // The handle lives as long as the window: without a sync the values
    // could still be in memory when the process ends.
    m_settings->sync();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    m_closing = true;
    stopRecording();
    writeSettings();
    ui->folderWidget->saveDefaultPath();
    event->accept();
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QMainWindow::changeEvent(event);
}

void MainWindow::loadTranslation(const QString &fileName)
{
    auto *translator = new QTranslator;
    // A name that is not in the tree leaves the translator empty and the
    // interface in English, without a message.
    translator->load(QStringLiteral(":/") + fileName);
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
    }
    m_translator = translator;
    QCoreApplication::removeTranslator(m_translator);
    QCoreApplication::installTranslator(m_translator);
}

void MainWindow::changeLanguage()
{
    criticalBox(tr("Sorry"), tr("Not implemented yet. Work in progress."));
}

int MainWindow::criticalBox(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::NoButton, this);
    QPushButton *accept = box.addButton(tr("Accept"), QMessageBox::AcceptRole);
    box.setDefaultButton(accept);
    return execActivated(box);
}

int MainWindow::execActivated(QMessageBox &box)
{
    // The box takes the keyboard focus even when it comes up before the
    // window was ever activated (a failure at start-up): Return and Escape
    // answer it at once.
    QTimer::singleShot(0, &box, [&box] {
        box.activateWindow();
        box.raise();
        if (QPushButton *b = box.defaultButton())
            b->setFocus(Qt::ActiveWindowFocusReason);
    });
    return box.exec();
}

void MainWindow::save()
{
}

void MainWindow::open()
{
}

void MainWindow::exit()
{
    close();
}

void MainWindow::aboutApp()
{
    m_aboutApp->exec();
}

void MainWindow::toggleFullScreen()
{
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void MainWindow::showStatusMessage(QString mess)
{
    m_statusLabel->setText(mess);
    m_statusLabel->setToolTip(mess);
}

void MainWindow::changeView()
{
    // Every chart follows its entry's check mark, whatever made the action
    // change (a click, a retranslation, a new tool tip).
    ui->chartEnergy->setVisible(ui->actionShowEnergy->isChecked());
    ui->chartPitch->setVisible(ui->actionShowPitch->isChecked());
    ui->chartSpectrogram->setVisible(ui->actionShowSpectrogram->isChecked());
    ui->infoPanel->setVisible(ui->actionShowTerminal->isChecked());
}
