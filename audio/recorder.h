#pragma once

#include <QAudioBuffer>
#include <QMediaRecorder>
#include <QObject>
#include <QString>

#include <functional>

class QAudioProbe;
class QAudioRecorder;
class SettingsManager;

// Records the configured input into the configured file and hands every
// captured buffer on as bufferReady. Stopping, re-initialising and destroying
// wait (bounded) until the file is finalised, so a WAV header is complete;
// a capture pipeline that delivers no audio is never waited on for good.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // Longest wait for the back end to finalise a file, and for a silent
    // pipeline to show that it still runs.
    static constexpr int kFinaliseTimeoutMs = 3000;
    // Stored sample rates outside this range give way to the default rate.
    static constexpr int kMinSampleRate = 1;
    static constexpr int kMaxSampleRate = 384000;

    explicit Recorder(QObject *parent = nullptr);
    ~Recorder() override;

    // Reads the recorder settings and builds a new capture chain, after
    // finishing and releasing the previous one.
    void initialize();

    QString device() const;
    QString codec() const;
    QString container() const;
    int sampleRate() const;
    QString folder() const;
    QMediaRecorder::Status status() const;
    // The last error reported, readable; empty when none since record().
    QString errorString() const;

public slots:
    void record();
    // Returns once the file is finalised, the back end failed, or the bound
    // ran out (reported through errorOccurred).
    void stop();
    void pause();
    // 0 stopped, 1 recording, 2 paused: the back end's own state.
    int state() const;

signals:
    void bufferReady(QAudioBuffer buffer);
    // A failure the back end reported, possibly long after the call that
    // caused it (server gone, unwritable path, incompatible format).
    void errorOccurred(const QString &message);
    // Every change of state(), including those the back end makes itself.
    void stateChanged(int state);

private slots:
    void audioBufferProbed(QAudioBuffer buffer);

private:
    void build();
    // Stops a running recording and waits for its file; false when it could
    // not be finalised.
    bool finish();
    void release();
    bool flowing() const;
    // Leaves a pipeline that stopped delivering audio to itself: stopping it
    // would block. It is stopped and freed if it ever delivers again.
    void abandon();
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);
    void report(const QString &message);
    void backendError(QMediaRecorder::Error error);

    QString m_device;
    QString m_codec;
    QString m_container;
    int m_sampleRate = 0;
    QString m_folder;
    QAudioRecorder *m_audioRecorder = nullptr;
    QAudioProbe *m_probe = nullptr;
    SettingsManager *m_settings;

    QString m_lastError;
    // Arrival times (ms) of the last two buffers of this recording, or -1.
    qint64 m_lastBufferMs = -1;
    qint64 m_previousBufferMs = -1;
    bool m_finishing = false;
};
