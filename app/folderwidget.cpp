#include "app/folderwidget.h"

#include "app/controlwidget.h"
#include "audio/wavreader.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QSettings>
#include <QVBoxLayout>
#include <qcustomplot.h>

FolderWidget::FolderWidget(QWidget *parent)
    : QWidget(parent)
    , m_controlWidget(new ControlWidget(this))
    , m_wavReader(new WavReader(parent))
{
    m_controlWidget->setObjectName(QStringLiteral("controlWidget"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_controlWidget);
    layout->addStretch();
    SettingsManager store;
    m_currentPath = store.settings()->value(SettingsKeys::ViewDefaultPath, QDir::currentPath()).toString();
    connect(m_wavReader, &WavReader::processedUSecs, this, &FolderWidget::positionChanged);
    connect(m_wavReader, &WavReader::stateChangeg, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState && m_playAction) {
            m_playAction->setIcon(QIcon(QStringLiteral(":resources/icons/refresh.png")));
            emit idleState();
        }
    });
}

FolderWidget::~FolderWidget() = default;

void FolderWidget::setPlayAction(QAction *action)
{
    m_playAction = action;
}

void FolderWidget::setWavChart(QCustomPlot *plot)
{
    m_plot = plot;
    m_cursor = plot->addGraph();
}

void FolderWidget::saveDefaultPath()
{
    SettingsManager store;
    store.settings()->setValue(SettingsKeys::ViewDefaultPath, m_currentPath);
}

int FolderWidget::loadFile(const QString &path)
{
    if (m_wavReader->state() != QAudio::IdleState) {
        emit restartPlot();
        restartWavReader();
    }
    const int r = m_wavReader->load(path);
    if (r != WavReader::Loaded)
        return r;
    m_wavReader->setNotifyInterval(40);
    emit m_wavReader->processedUSecs(0);
    if (m_playAction)
        m_playAction->setIcon(QIcon(QStringLiteral(":/resources/icons/play.png")));
    emit showStatusMesasge(path);
    emit enablePlayButton(true);
    return r;
}

void FolderWidget::positionChanged(qint64 position)
{
    if (!m_cursor)
        return;
    const double t = double(position) / 1e6;
    m_cursor->setData({t, t}, {-32768, 32768});
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void FolderWidget::restartWavReader()
{
    if (m_wavReader->state() == QAudio::ActiveState)
        m_wavReader->stop();
    m_wavReader->resetOutput();
    if (m_wavReader->load(m_wavReader->fileName()) != WavReader::Loaded) {
        emit showStatusMesasge(m_wavReader->fileName());
        return;
    }
    m_wavReader->setNotifyInterval(40);
    emit m_wavReader->processedUSecs(0);
    emit restartPlot();
    emit enablePlayButton(true);
}

void FolderWidget::openFolder()
{
}
