#pragma once

#include <QString>

// The file one capture records into, and whether that capture made it. A
// failed or abandoned recording removes its file only when the capture
// created it (nothing was at the path before record()), it is still that
// same file (device and inode) and it holds no audio: whatever else sits at
// the path, a device node or a take the user kept, is never touched.
class RecordingFile
{
public:
    RecordingFile() = default;
    // Looks at the path now, before the capture starts.
    explicit RecordingFile(const QString &path);

    QString path() const { return m_path; }
    bool existedBefore() const { return m_existedBefore; }
    // Takes the identity of the file once the capture has made it; later
    // calls do nothing.
    void notice();
    // The file holds samples (a WAV file: bytes after its header).
    bool holdsAudio() const;
    // Removes the file when this capture created it and it holds no audio.
    bool removeIfEmpty();

private:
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
