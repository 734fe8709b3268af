#pragma once

#include <QAudioBuffer>
#include <QObject>
#include <QString>

class QTemporaryDir;
class Recorder;

// Where the level detector's audio comes from: started once, stopped once,
// buffers in between. The detector owns its source.
class CalibrationSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    // No buffer is delivered after this returns.
    virtual void stop() = 0;
    // The rate the buffers are expected at; 0 when the source cannot say.
    virtual int sampleRate() const { return 0; }

signals:
    void bufferReady(QAudioBuffer buffer);
    // The audio cannot come (no input, the file cannot be written...).
    void failed(QString message);
};

// A recorder of its own, set up from the recorder settings as they are now,
// that records into a temporary file: the user's recording is never touched
// and no stored key is rewritten. The file goes with the source, or once its
// capture has completed it when the source goes first.
class RecorderCalibrationSource : public CalibrationSource
{
    Q_OBJECT
public:
    explicit RecorderCalibrationSource(QObject *parent = nullptr);
    ~RecorderCalibrationSource() override;

    void start() override;
    void stop() override;

    // The file the calibration records into; empty when no temporary
    // folder could be made.
    QString outputPath() const;
    // The rate the recorder was set up with.
    int sampleRate() const override;

private:
    void release();

    QTemporaryDir *m_folder;
    Recorder *m_recorder = nullptr;
    QString m_path;
    bool m_started = false;
    bool m_finished = false;
};
