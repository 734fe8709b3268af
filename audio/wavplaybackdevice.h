#pragma once

#include <QIODevice>

class WavFile;

// What an audio output pulls from: the data chunk of one file, sequential,
// in whole frames only. size() is what is left to play, so an output never
// waits for bytes past the samples (header and trailing chunks do not count).
class WavPlaybackDevice : public QIODevice
{
public:
    // Takes `file` (opened, on its first sample byte) as a child.
    WavPlaybackDevice(WavFile *file, int frameBytes, QObject *parent = nullptr);

    bool isSequential() const override;
    qint64 size() const override;
    qint64 bytesAvailable() const override;

    // Offset in the sample data of the next byte handed out.
    qint64 position() const;
    // Whole-frame data bytes it hands out in all (the file may be shorter
    // than its header says).
    qint64 dataEnd() const;
    // Moves back or forth within the data, to a whole frame.
    bool setPosition(qint64 offset);
    // Silence handed out after the last sample, counted apart from the data.
    void setTrailingSilence(qint64 bytes);
    qint64 silenceHandedOut() const;
    void resetSilence();
    // Data and silence all handed out.
    bool exhausted() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    WavFile *m_file;
    qint64 m_frame;
    qint64 m_pos = 0;
    qint64 m_end = 0;
    qint64 m_silenceLeft = 0;
    qint64 m_silenceOut = 0;
};
