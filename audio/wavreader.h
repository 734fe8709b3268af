#pragma once

#include <QAudio>
#include <QAudioBuffer>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

class QAudioOutput;
class WavFile;

bool isPCM(const QAudioFormat &format);
// Codec "audio/pcm", one channel, signed 16-bit little-endian; any rate.
bool isMonoPCMS16LE(const QAudioFormat &format);
// Byte length of a play time, cut to whole frames; 0 for a frame size of 0.
qint64 audioLength(const QAudioFormat &format, qint64 microSeconds);

// Plays one mono 16-bit PCM WAV file through an audio output and hands every
// played sample, exactly once and in order, to the analysis as audio buffers.
class WavReader : public QObject
{
    Q_OBJECT
public:
    enum LoadResult { ReadError = 0, Loaded = 1, Unsupported = 3 };

    // The largest whole-file vector readAllSamples() hands out (512 MiB of
    // doubles): longer files deliver their first samples only.
    static constexpr qint64 kMaxWholeFileSamples = qint64(1) << 26;
    // Sample rates the player takes.
    static constexpr int kMinSampleRate = 1;
    static constexpr int kMaxSampleRate = 384000;

    explicit WavReader(QObject *parent = nullptr);
    WavReader(QObject *parent, const QAudioDeviceInfo &device);
    ~WavReader() override;

    // 1 loaded, 3 a WAV file in a format the player does not take, 0 a file
    // that cannot be read as WAV. Any failure leaves the reader fully reset
    // (nothing loaded, fileName() "Error").
    int load(const QString &fileName);
    void readAllSamples();
    void setNotifyInterval(const int &ms);
    QAudio::State state() const;
    void resetOutput();

    QAudioFormat format() const;
    QAudioOutput *audioOutput() const;
    QString fileName() const;

public slots:
    // True when the output really started; a failure is reported through
    // playbackError and the state stays stopped.
    bool play();
    void stop();

signals:
    void bufferReady(QAudioBuffer buffer);
    void processedUSecs(qint64 us);
    void readAllData(QVector<double> data);
    void stateChangeg(QAudio::State state);
    void playbackError(const QString &message);

private slots:
    void audioNotify();
    void outputStateChanged(QAudio::State state);

private:
    void releaseAll();
    // Emits the samples from the end of the previous block up to byte
    // offset `end` of the sample data.
    void deliverUpTo(qint64 end);
    qint64 playedDataBytes() const;

    QAudioFormat m_format;
    QAudioDeviceInfo m_device;
    QAudioOutput *m_audioOutput = nullptr;
    WavFile *m_file = nullptr;
    WavFile *m_analysisFile = nullptr;
    QString m_fileName;
    QByteArray m_buffer;
    qint64 m_fileSize = 0;
    qint64 m_headerLength = 0;
    qint64 m_dataLength = 0;
    qint64 m_delivered = 0; // sample-data bytes already emitted as blocks
    qint64 m_playBase = 0;  // sample-data offset at which the output last started
};
