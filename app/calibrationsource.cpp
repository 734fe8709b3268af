#include "app/calibrationsource.h"

#include "audio/recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Removes a calibration folder once no stopped capture of the program is
// still completing its file in it (bounded), or when the program leaves.
class FolderRemover : public QObject
{
public:
    explicit FolderRemover(QTemporaryDir *folder) : m_folder(folder)
    {
        m_clock.start();
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (Recorder::unfinishedFiles() == 0 || m_clock.hasExpired(kLongestMs))
                deleteLater();
        });
        if (QCoreApplication::instance())
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                    [this] { m_folder->remove(); });
        m_poll.start(50);
        pending().append(this);
    }
    ~FolderRemover() override
    {
        pending().removeAll(this);
        delete m_folder;
    }

private:
    // Removers still waiting; reachable from here, so kept, not leaked.
    static QList<FolderRemover *> &pending()
    {
        static auto *list = new QList<FolderRemover *>;
        return *list;
    }

    // A take gives up on its capture well within this.
    static constexpr int kLongestMs = Recorder::kStartTimeoutMs + Recorder::kFinishTimeoutMs + 2000;
    QTemporaryDir *m_folder;
    QTimer m_poll;
    QElapsedTimer m_clock;
};

} // namespace

RecorderCalibrationSource::RecorderCalibrationSource(QObject *parent)
    : CalibrationSource(parent)
    , m_folder(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quelvo-levels-XXXXXX")))
{
    if (m_folder->isValid())
        m_path = m_folder->filePath(QStringLiteral("calibration.wav"));
    m_recorder = new Recorder;
    // The stored settings as they are now, but never the user's file.
    m_recorder->setOutputLocationOverride(m_path);
    m_recorder->initialize();
    connect(m_recorder, &Recorder::bufferReady, this, &CalibrationSource::bufferReady);
    connect(m_recorder, &Recorder::errorOccurred, this, &CalibrationSource::failed);
    connect(m_recorder, &Recorder::finished, this, [this](const QString &file) {
        m_finished = true;
        QFile::remove(file);
    });
}

RecorderCalibrationSource::~RecorderCalibrationSource()
{
    release();
    if (m_started && !m_finished && m_folder->isValid())
        new FolderRemover(m_folder); // the capture may still write into it
    else
        delete m_folder;
}

void RecorderCalibrationSource::release()
{
    if (!m_recorder)
        return;
    // Nothing of the recorder may reach this source while it goes.
    disconnect(m_recorder, nullptr, this, nullptr);
    delete m_recorder;
    m_recorder = nullptr;
}

void RecorderCalibrationSource::start()
{
    if (m_path.isEmpty()) {
        emit failed(tr("No temporary file can be made for the calibration recording in %1.")
                        .arg(QDir::toNativeSeparators(QDir::tempPath())));
        return;
    }
    if (!m_recorder || m_started)
        return;
    m_started = true;
    m_recorder->record();
}

void RecorderCalibrationSource::stop()
{
    if (!m_recorder)
        return;
    disconnect(m_recorder, &Recorder::bufferReady, this, &CalibrationSource::bufferReady);
    m_recorder->stop();
}

QString RecorderCalibrationSource::outputPath() const
{
    return m_path;
}

int RecorderCalibrationSource::sampleRate() const
{
    return m_recorder ? m_recorder->sampleRate() : 0;
}
