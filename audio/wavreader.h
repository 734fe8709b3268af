#pragma once

#include "settings/samplerates.h"

#include <QAudio>
#include <QAudioBuffer>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>

class QAudioOutput;
class WavFile;
class WavPlaybackDevice;

bool isPCM(const QAudioFormat &format);
// Codec "audio/pcm", one channel, signed 16-bit little-endian; any rate.
bool isMonoPCMS16LE(const QAudioFormat &format);
// Byte length of a play time, cut to whole frames; 0 for a frame size of 0.
// Saturates instead of overflowing on any format.
qint64 audioLength(const QAudioFormat &format, qint64 microSeconds);

// Plays one mono 16-bit PCM WAV file through an audio output and hands every
// played sample, exactly once and in order, to the analysis as audio buffers.
// Buffers and the position follow what has been heard, and are emitted from
// the event loop, never from inside the audio back end: any slot may load,
// reset or delete the player.
class WavReader : public QObject
{
    Q_OBJECT
public:
    enum LoadResult { ReadError = 0, Loaded = 1, Unsupported = 3 };

    // The largest whole-file vector readAllSamples() hands out (512 MiB of
    // doubles): longer files deliver their first samples only.
    static constexpr qint64 kMaxWholeFileSamples = qint64(1) << 26;
    // Sample rates the player takes: those the recorder records.
    static constexpr int kMinSampleRate = kLowestSampleRate;
    static constexpr int kMaxSampleRate = kHighestSampleRate;

    // Milliseconds on a steady clock: what has been heard since the server's
    // first take, and how long a delivery has waited for a refill, are
    // judged by it. Tests give their own.
    using Clock = std::function<qint64()>;

    explicit WavReader(QObject *parent = nullptr);
    WavReader(QObject *parent, const QAudioDeviceInfo &device);
    ~WavReader() override;

    // An empty clock restores the steady one.
    void setClock(Clock clock);

    // 1 loaded, 3 a WAV file in a format, variant (RIFX, RF64) or sample
    // rate (outside kMinSampleRate..kMaxSampleRate) the player does not take, 0 a file that cannot be read as WAV (anything but a
    // regular file included). Any failure leaves the reader fully reset
    // (nothing loaded, fileName() "Error").
    int load(const QString &fileName);
    void readAllSamples();
    void setNotifyInterval(const int &ms);
    // The output's state, except that a stream run dry reads as ActiveState
    // until the last sample has been heard: IdleState means played to the
    // end (or nothing loaded).
    QAudio::State state() const;
    void resetOutput();

    QAudioFormat format() const;
    QAudioOutput *audioOutput() const;
    // The device the output pulls from; null when there is no output.
    QIODevice *playbackDevice() const;
    QString fileName() const;

public slots:
    // True when the output really started (or there was nothing left to
    // play, which ends at once with IdleState); a failure is reported
    // through playbackError and the state stays stopped. After stop(), play()
    // goes on from the last sample heard.
    bool play();
    void stop();

signals:
    // Consecutive runs of samples: each sample of the data once, in order.
    void bufferReady(QAudioBuffer buffer);
    // Play position in the file, in microseconds, after each buffer: the end
    // of the samples delivered so far, which is what has been heard.
    void processedUSecs(qint64 us);
    void readAllData(QVector<double> data);
    // IdleState only when playback reached the end of the data.
    void stateChangeg(QAudio::State state);
    // Playback could not start, or broke off because the output failed (the
    // sound server went away); the state is then StoppedState.
    void playbackError(const QString &message);

private slots:
    void audioNotify();

private:
    void releaseAll();
    // Makes the output, pulling from `file` (opened, at its first sample).
    void makeOutput(WavFile *file);
    bool replaceOutput();
    // Starts the output on the playback device; true when it runs.
    bool startOutput();
    void retireOutput();
    void outputStateChanged(quint64 generation, QAudio::State state);
    void deliverPending();
    void finishPlayback();
    void scheduleDelivery(int ms);
    // Emits the samples from the end of the previous block up to byte
    // offset `end` of the sample data.
    void deliverUpTo(qint64 end);
    // Sample-data bytes the sound server has taken from the output.
    qint64 takenDataBytes() const;
    // What has been heard: the clock since the server's first take, never
    // past what it has taken.
    qint64 smoothHeardBytes();
    void resetHeard();
    bool outputStarved() const;
    void forwardState(QAudio::State state);
    void outputFailed();
    void watchTheEnd();

    QAudioFormat m_format;
    QAudioDeviceInfo m_device;
    bool m_followsDefault = false; // m_device is the default output, looked up again for each output
    QAudioOutput *m_audioOutput = nullptr;
    WavPlaybackDevice *m_playback = nullptr; // child of m_audioOutput
    WavFile *m_file = nullptr;               // child of m_playback
    WavFile *m_analysisFile = nullptr;
    QString m_fileName;
    QByteArray m_buffer;
    qint64 m_fileSize = 0;
    qint64 m_headerLength = 0;
    qint64 m_dataLength = 0;
    qint64 m_delivered = 0; // sample-data bytes already emitted as blocks
    qint64 m_playBase = 0;  // sample-data offset at which the output last started
    quint64 m_generation = 0; // changes whenever the output is replaced
    QTimer m_deliveryTimer;
    QTimer m_endWatch;
    Clock m_clock;
    qint64 m_deferredSinceMs = -1; // on m_clock; -1 while no delivery waits
    QAudio::State m_reportedState = QAudio::StoppedState;
    bool m_delivering = false;
    bool m_endPending = false;
    bool m_finished = false;
    bool m_outputRunning = false; // play() started the current output
    qint64 m_heardTaken = 0;      // takenDataBytes() when it last changed
    qint64 m_heardBase = 0;       // the smoothed position then
    qint64 m_heardSinceMs = 0;    // m_clock() then
    bool m_heardClockRunning = false; // from the server's first take on
};
