#pragma once

#include <QString>

// The file one capture records into, and whether that capture made it. A
// failed or abandoned recording removes its file only when the capture
// created it (nothing was at the path before record()), it is still that
// same file (device and inode) and it holds no audio, or nothing but
// digital silence after a failed start: whatever else sits at the path, a
// device node or a take the user kept, is never touched.
class RecordingFile
{
public:
    RecordingFile() = default;
    // Looks at the path now, before the capture starts.
    explicit RecordingFile(const QString &path);

    QString path() const { return m_path; }
    bool existedBefore() const { return m_existedBefore; }
    // Takes the identity (device and inode) of the file once the capture
    // has made it; later calls do nothing.
    void learnIdentity();
    // The file holds samples (a WAV file: bytes after its header).
    bool holdsAudio() const;
    // Removes the file when this capture created it and it holds no audio.
    bool removeIfEmpty();
    // Removes the file when this capture created it and it is a WAV file
    // whose samples are all exactly 0 (or holds no audio at all).
    bool removeIfSilent();

private:
    bool isOurs();

    QString m_path;
    bool m_existedBefore = true; // unknown counts as someone else's
    bool m_known = false;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
};

// Why nothing can be recorded at `path`: it exists and is not a regular file
// (a FIFO, a device, a folder, or a link to one). Empty when it is a regular
// file or nothing is there yet. Never opens the path.
QString unusableRecordingPath(const QString &path);

// What the file at `path` holds, for the question before a take replaces
// it: a recording is a WAV file with samples after its header, or any other
// non-empty regular file.
struct ExistingRecording {
    bool recording = false;
    bool wav = false;
    double seconds = 0;
    qint64 bytes = 0;
};
ExistingRecording existingRecording(const QString &path);

// Seconds of audio in the WAV file at `path`, from its header and its
// length; 0 when it is not one.
double recordedSeconds(const QString &path);
