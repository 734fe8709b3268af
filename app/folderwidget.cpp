#include "app/folderwidget.h"

#include "app/controlwidget.h"
#include "audio/wavfile.h"
#include "audio/wavreader.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"
#include "ui_folderwidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <qcustomplot.h>

namespace {

const char kCursorLayer[] = "cursor";
// Widths below this (a chart not laid out yet) still get a useful picture.
constexpr int kMinColumns = 256;

bool playableFormat(const QAudioFormat &format)
{
    return isMonoPCMS16LE(format) && format.sampleRate() >= WavReader::kMinSampleRate
        && format.sampleRate() <= WavReader::kMaxSampleRate;
}

// What the player would answer, found without touching the player. RIFX
// and RF64 files are WAVE files of a kind the player does not take, not
// unreadable ones. `rate` gets a rate that alone keeps the file from playing.
int checkFile(const QString &path, int *rate)
{
    WavFile file;
    if (!file.open(path))
        return file.isOtherWaveVariant() ? WavReader::Unsupported : WavReader::ReadError;
    const QAudioFormat format = file.fileFormat();
    if (isMonoPCMS16LE(format) && !playableFormat(format))
        *rate = format.sampleRate();
    return playableFormat(format) ? WavReader::Loaded : WavReader::Unsupported;
}

QString baseNameOf(const QString &path)
{
    return QFileInfo(path).baseName();
}

} // namespace

bool hasParentDirectory(const QString &path)
{
    return path.contains(QLatin1Char('/'));
}

QDateTime creationTime(const QDateTime &birthTime, const QDateTime &metadataChangeTime)
{
    return birthTime.isValid() ? birthTime : metadataChangeTime;
}

FolderWidget::FolderWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::FolderWidget)
{
    // The model and the player live as long as the panel's parent; a panel
    // without one keeps them itself.
    QObject *owner = parent ? static_cast<QObject *>(parent) : this;
    m_model = new QFileSystemModel(owner);
    m_wavReader = new WavReader(owner);
    ui->setupUi(this);

    m_model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    m_model->setNameFilters({QStringLiteral("*.wav"), QStringLiteral("*.WAV")});
    m_model->setNameFilterDisables(false);
    ui->folderListView->setModel(m_model);
    ui->detailWidget->setEnabled(false);

    m_errorBox = [](QWidget *box, const QString &title, const QString &text) {
        QMessageBox::critical(box, title, text, QMessageBox::Ok, QMessageBox::NoButton);
    };
    m_folderDialog = [](QWidget *dialog, const QString &caption, const QString &start) {
        return QFileDialog::getExistingDirectory(dialog, caption, start,
                                                 QFileDialog::DontResolveSymlinks);
    };
    m_birthTime = [](const QFileInfo &file) { return file.birthTime(); };

    m_redrawTimer = new QTimer(this);
    m_redrawTimer->setSingleShot(true);
    m_redrawTimer->setInterval(150);
    connect(m_redrawTimer, &QTimer::timeout, this, [this] {
        if (!m_loadedPath.isEmpty() && waveformColumns() != m_drawnColumns)
            drawWaveform();
    });

    connect(ui->folderListView, &QAbstractItemView::doubleClicked, this,
            qOverload<QModelIndex>(&FolderWidget::directoryChanged));
    connect(ui->folderListView, &QAbstractItemView::clicked, this, &FolderWidget::fileSelected);
    connect(ui->folderListView, &QAbstractItemView::entered, this, &FolderWidget::fileSelected);
    connect(ui->goLeftButton, &QToolButton::clicked, this, &FolderWidget::goBack);
    connect(ui->openButton, &QToolButton::clicked, this, &FolderWidget::openFolder);
    connect(m_wavReader, &WavReader::processedUSecs, this, &FolderWidget::positionChanged);
    connect(m_wavReader, &WavReader::readAllData, this, &FolderWidget::readAllData);
    connect(m_wavReader, &WavReader::stateChangeg, this, &FolderWidget::stateChanged);

    restoreDefaultPath();
}

FolderWidget::~FolderWidget()
{
    // Dropping an audio output spins the audio back end's event loop. When
    // the panel goes with its parent, the parent is half destroyed by now,
    // and a polish, layout or paint request still queued for it would be
    // delivered into that half: let the output go with none pending.
    if (m_wavReader && m_wavReader->audioOutput()) {
        for (QObject *o = parent(); o; o = o->parent())
            for (QEvent::Type type : {QEvent::PolishRequest, QEvent::LayoutRequest, QEvent::UpdateRequest})
                QCoreApplication::removePostedEvents(o, type);
        m_wavReader->stop();
        m_wavReader->resetOutput();
    }
    if (m_plot)
        m_plot->removeEventFilter(this);
    delete ui;
    delete m_fileInfo;
}

void FolderWidget::setPlayAction(QAction *action)
{
    m_playAction = action;
}

ControlWidget *FolderWidget::controlWidget() const
{
    return ui->controlWidget;
}

WavReader *FolderWidget::wavReader() const
{
    return m_wavReader;
}

QString FolderWidget::currentPath() const
{
    return m_currentPath;
}

QString FolderWidget::loadedFile() const
{
    return m_loadedPath;
}

void FolderWidget::setErrorBox(ErrorBox box)
{
    m_errorBox = std::move(box);
}

void FolderWidget::setFolderDialog(FolderDialog dialog)
{
    m_folderDialog = std::move(dialog);
}

void FolderWidget::setBirthTime(BirthTime birthTime)
{
    m_birthTime = std::move(birthTime);
}

void FolderWidget::directoryChanged(QString directory)
{
    m_currentPath = directory;
    m_model->setRootPath(m_currentPath);
    ui->folderListView->setRootIndex(m_model->index(m_currentPath, 0));
    emit showStatusMesasge(m_currentPath);
}

void FolderWidget::restoreDefaultPath()
{
    QString path;
    {
        SettingsManager store;
        path = store.settings()->value(SettingsKeys::ViewDefaultPath, QDir::currentPath()).toString();
    }
    // A folder that has gone since (an unplugged disk, a deleted project)
    // would leave the list empty with no way back.
    if (!path.isEmpty() && !QFileInfo(path).isDir())
        path = QDir::currentPath();
    directoryChanged(path);
    ui->goLeftButton->setEnabled(hasParentDirectory(m_currentPath));
}

void FolderWidget::saveDefaultPath()
{
    SettingsManager store;
    store.settings()->setValue(SettingsKeys::ViewDefaultPath, m_currentPath);
    store.sync();
}

void FolderWidget::openFolder()
{
    const QString folder = m_folderDialog(this, tr("Open Directory"), m_currentPath);
    if (folder.isEmpty())
        return;
    directoryChanged(QDir::fromNativeSeparators(folder));
    ui->goLeftButton->setEnabled(hasParentDirectory(m_currentPath));
}

void FolderWidget::goBack()
{
    ui->detailWidget->setEnabled(false);
    ui->goLeftButton->setEnabled(hasParentDirectory(m_currentPath));
    m_currentPath.truncate(qMax(0, m_currentPath.lastIndexOf(QLatin1Char('/'))));
    directoryChanged(m_currentPath);
}

void FolderWidget::setFileInfo(const QString &path)
{
    delete m_fileInfo;
    m_fileInfo = new QFileInfo(path);
}

void FolderWidget::fileSelected(QModelIndex index)
{
    ui->detailWidget->setEnabled(true);
    const QString path = m_model->data(index, QFileSystemModel::FilePathRole).toString();
    const QIcon icon = m_model->data(index, Qt::DecorationRole).value<QIcon>();
    setFileInfo(path);

    ui->iconItem->setIcon(icon);
    ui->nameItem->setText(m_fileInfo->baseName());
    ui->labelDateCreated->setText(creationTime(m_birthTime(*m_fileInfo), m_fileInfo->metadataChangeTime())
                                      .toString(QStringLiteral("dd/MM/yyyy")));
    ui->labelDateModified->setText(m_fileInfo->lastModified().toString(QStringLiteral("dd/MM/yyyy")));
    ui->labelSize->setText(QString::number(m_fileInfo->size()) + QStringLiteral(" B"));
    if (m_fileInfo->isFile()) {
        ui->labelFormat->setText(m_fileInfo->completeSuffix());
    } else {
        ui->labelFormat->setText(QStringLiteral(" "));
        if (m_wavReader->audioOutput() && m_wavReader->state() != QAudio::ActiveState)
            emit enablePlayButton(false);
    }
}

void FolderWidget::directoryChanged(QModelIndex index)
{
    const QString path = m_model->data(index, QFileSystemModel::FilePathRole).toString();
    setFileInfo(path);
    if (!m_fileInfo->isFile()) {
        m_currentPath = path;
        ui->goLeftButton->setEnabled(hasParentDirectory(m_currentPath));
        m_model->setRootPath(m_currentPath);
        ui->folderListView->setRootIndex(index);
        emit showStatusMesasge(m_currentPath);
        return;
    }
    loadFile(path);
}

int FolderWidget::loadFile(const QString &path)
{
    if (!m_fileInfo || m_fileInfo->filePath() != path)
        setFileInfo(path);
    const QString name = baseNameOf(path);

    // The new file is checked before the old one is let go: a file that
    // cannot be played leaves the loaded one loaded, playing or not.
    int unplayableRate = 0;
    int result = checkFile(path, &unplayableRate);
    if (result == WavReader::Loaded) {
        if (m_wavReader->state() != QAudio::IdleState) {
            emit restartPlot();
            if (m_wavReader->state() == QAudio::ActiveState)
                m_wavReader->stop();
        }
        m_wavReader->resetOutput();
        result = loadIntoPlayer(path);
    }
    if (result == WavReader::Loaded) {
        if (m_playAction)
            m_playAction->setIcon(QIcon(QStringLiteral(":/resources/icons/play.png")));
        emit showStatusMesasge(tr("File %1 loaded").arg(name));
        emit enablePlayButton(true);
        return result;
    }

    QString text = result == WavReader::Unsupported
        ? tr("File format not supported. Only mnocanal")
        : tr("Error reading file");
    if (result == WavReader::Unsupported && unplayableRate > 0)
        text = tr("The sample rate of %1 Hz cannot be played: the audio output plays %2 Hz to %3 Hz.")
                   .arg(unplayableRate)
                   .arg(WavReader::kMinSampleRate)
                   .arg(WavReader::kMaxSampleRate);
    const QString title = tr("Error while loading file %1").arg(name);
    m_errorBox(this, title, text);
    emit showStatusMesasge(title);
    if (m_loadedPath.isEmpty())
        emit enablePlayButton(false);
    return result;
}

int FolderWidget::loadIntoPlayer(const QString &path)
{
    const int result = m_wavReader->load(path);
    if (result != WavReader::Loaded) {
        // The player has let the old file go as well.
        m_loadedPath.clear();
        clearWaveform();
        return result;
    }
    m_loadedPath = path;
    m_wavReader->setNotifyInterval(40);
    drawWaveform();
    emit m_wavReader->processedUSecs(0);
    return result;
}

void FolderWidget::restartWavReader()
{
    // Only a file that really loaded is reloaded; the player's "Error"
    // placeholder is not a path.
    if (m_loadedPath.isEmpty()) {
        emit enablePlayButton(false);
        return;
    }
    const QString path = m_loadedPath;
    if (m_wavReader->state() == QAudio::ActiveState)
        m_wavReader->stop();
    m_wavReader->resetOutput();
    if (loadIntoPlayer(path) == WavReader::Loaded) {
        emit showStatusMesasge(tr("Refresh %1").arg(baseNameOf(path)));
        emit restartPlot();
        emit enablePlayButton(true);
    } else {
        emit showStatusMesasge(tr("Error refreshing file %1").arg(baseNameOf(path)));
        emit enablePlayButton(false);
    }
}

void FolderWidget::stateChanged(QAudio::State state)
{
    if (state != QAudio::IdleState)
        return;
    if (m_playAction)
        m_playAction->setIcon(QIcon(QStringLiteral(":/resources/icons/refresh.png")));
    emit idleState();
}

// ---- waveform view ----

void FolderWidget::setWavChart(QCustomPlot *plot)
{
    if (m_plot)
        m_plot->removeEventFilter(this);
    m_plot = plot;
    m_drawnColumns = 0;
    m_waveGraph = m_cursorGraph = nullptr;
    m_cursorLayer = nullptr;
    if (!m_plot)
        return;

    const QColor colour = palette().brush(QPalette::Current, QPalette::Window).color();
    m_plot->setBackground(QBrush(colour));
    m_plot->axisRect(0)->setBackground(QBrush(colour));
    m_plot->axisRect(0)->setAutoMargins(QCP::msNone);
    m_plot->axisRect(0)->setMargins(QMargins(0, 0, 0, 0));
    m_plot->xAxis->setTicks(false);
    m_plot->yAxis->setTicks(false);
    m_plot->xAxis->grid()->setVisible(false);
    m_plot->yAxis->grid()->setVisible(false);

    // The cursor moves 25 times a second: on a buffered layer of its own
    // only that layer is redrawn, never the waveform under it.
    m_cursorLayer = m_plot->layer(QString::fromLatin1(kCursorLayer));
    if (!m_cursorLayer) {
        m_plot->addLayer(QString::fromLatin1(kCursorLayer), m_plot->layer(QStringLiteral("main")),
                         QCustomPlot::limAbove);
        m_cursorLayer = m_plot->layer(QString::fromLatin1(kCursorLayer));
    }
    m_cursorLayer->setMode(QCPLayer::lmBuffered);

    m_cursorGraph = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
    m_cursorGraph->setLayer(m_cursorLayer);
    // In the waveform's own blue the cursor vanishes inside loud passages.
    m_cursorGraph->setPen(QPen(QColor(200, 30, 30), 1));
    m_waveGraph = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
    m_plot->installEventFilter(this);
}

int FolderWidget::waveformColumns() const
{
    if (!m_plot)
        return kMinColumns;
    // The axis rectangle has no margins: one column per pixel of the chart.
    return qMax(kMinColumns, m_plot->width());
}

FolderWidget::DrawnFile FolderWidget::fileNow(const QString &path, int columns)
{
    QFileInfo info(path);
    info.setCaching(false);
    DrawnFile f;
    f.path = path;
    f.size = info.size();
    f.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    f.changedMs = info.metadataChangeTime().toMSecsSinceEpoch();
    f.columns = columns;
    return f;
}

void FolderWidget::drawWaveform()
{
    if (!m_plot || !m_waveGraph || m_loadedPath.isEmpty())
        return;
    const int columns = waveformColumns();
    // Taken before the read: a file that changes while it is read is read
    // again next time.
    const DrawnFile now = fileNow(m_loadedPath, columns);
    if (m_drawnColumns > 0 && now == m_drawn)
        return;
    WaveformEnvelope envelope;
    if (!envelopeFromFile(m_loadedPath, columns, &envelope)) {
        clearWaveform();
        return;
    }
    m_drawn = now;
    m_drawnColumns = columns;
    m_waveGraph->setData(envelope.keys(), envelope.values(), true);
    m_plot->yAxis->setRange(envelope.valueLower(), envelope.valueUpper());
    m_plot->xAxis->setRange(envelope.keyLower(), envelope.keyUpper());
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

void FolderWidget::clearWaveform()
{
    if (!m_plot || !m_waveGraph)
        return;
    m_waveGraph->data()->clear();
    m_cursorGraph->data()->clear();
    m_drawn = DrawnFile();
    m_drawnColumns = 0;
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

void FolderWidget::readAllData(QVector<double> data)
{
    // The picture comes from the file itself: the vector may stop short of
    // a long file's end.
    Q_UNUSED(data);
    drawWaveform();
}

void FolderWidget::positionChanged(qint64 position)
{
    if (!m_plot || !m_cursorGraph)
        return;
    const double t = double(position) / 1000000.0;
    m_cursorGraph->setData(QVector<double>{t, t}, QVector<double>{-32768.0, 32768.0}, true);
    m_cursorLayer->replot();
}

bool FolderWidget::eventFilter(QObject *watched, QEvent *event)
{
    // A wider chart needs finer columns; a drag of the window edge is
    // waited out before the file is read again.
    // (The type first: a chart being destroyed still sends events.)
    if (event->type() == QEvent::Resize && !m_loadedPath.isEmpty() && watched == m_plot)
        m_redrawTimer->start();
    return QWidget::eventFilter(watched, event);
}
