#include "app/calibrationsource.h"

#include "audio/recorder.h"

#include <QDir>
#include <QTemporaryDir>

RecorderCalibrationSource::RecorderCalibrationSource(QObject *parent)
    : CalibrationSource(parent)
    , m_folder(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quelvo-levels-XXXXXX")))
{
    if (m_folder->isValid())
        m_path = m_folder->filePath(QStringLiteral("calibration.wav"));
    m_recorder = new Recorder;
    m_recorder->initialize();
    connect(m_recorder, &Recorder::bufferReady, this, &CalibrationSource::bufferReady);
    connect(m_recorder, &Recorder::errorOccurred, this, &CalibrationSource::failed);
}

RecorderCalibrationSource::~RecorderCalibrationSource()
{
    release();
    delete m_folder;
}

void RecorderCalibrationSource::release()
{
    if (!m_recorder)
        return;
    disconnect(m_recorder, nullptr, this, nullptr);
    delete m_recorder;
    m_recorder = nullptr;
}

void RecorderCalibrationSource::start()
{
    if (m_path.isEmpty()) {
        emit failed(tr("No temporary file can be made for the calibration recording."));
        return;
    }
    // Interim: this recorder cannot be pointed away from the user's file.
    emit failed(tr("The calibration recording is not available yet."));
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
