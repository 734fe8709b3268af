/*
 * A capture's output file is checked before and after recording, so that a file is deleted only
 * when the capture itself created it. The constructor notes whether any entry was already at the
 * path. learnIdentity then records the device and inode of the regular file that appears. isOurs
 * checks that identity again before either remove function unlinks anything. The free functions
 * classify a path before recording, summarise an existing take and compute its length from the WAV
 * header.
 */
#include "audio/recordingfile.h"

#include "audio/wavfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool statPath(const QString &path, struct stat *st)
{
    const QByteArray native = QFile::encodeName(path);
    return !native.isEmpty() && ::stat(native.constData(), st) == 0;
}

// lstat does not follow links, so a symlink counts as an existing entry even when its target is
// missing.
bool lstatPath(const QString &path, struct stat *st)
{
    const QByteArray native = QFile::encodeName(path);
    return !native.isEmpty() && ::lstat(native.constData(), st) == 0;
}

} // namespace

RecordingFile::RecordingFile(const QString &path) : m_path(path)
{
    struct stat st;
    // Any entry at the path, a dangling link included, blocks every later removal.
    m_existedBefore = lstatPath(path, &st);
}

void RecordingFile::learnIdentity()
{
    // The identity is taken only once; a path that was occupied before never gets one, so isOurs
    // stays false.
    if (m_known || m_existedBefore)
        return;
    struct stat st;
    // A link is never ours: the back end makes a plain file.
    if (!lstatPath(m_path, &st) || !S_ISREG(st.st_mode))
        return;
    m_known = true;
    m_device = st.st_dev;
    m_inode = st.st_ino;
}

bool RecordingFile::holdsAudio() const
{
    const WavSizes w = readWavSizes(m_path);
    // A WAV needs bytes past its header; any other format needs only a nonzero size.
    return w.wave ? w.bytesAfterHeader() > 0 : w.fileSize > 0;
}

bool RecordingFile::isOurs()
{
    learnIdentity();
    if (m_existedBefore || !m_known)
        return false;
    struct stat st;
    // This is checked again on each call: a file swapped for another inode, or turned into a link,
    // is no longer ours.
    return lstatPath(m_path, &st) && S_ISREG(st.st_mode) && st.st_dev == m_device && st.st_ino == m_inode;
}

bool RecordingFile::removeIfEmpty()
{
    if (!isOurs() || holdsAudio())
        return false;
    return ::unlink(QFile::encodeName(m_path).constData()) == 0;
}

bool RecordingFile::removeIfSilent()
{
    if (!isOurs())
        return false;
    if (holdsAudio()) {
        // The data chunk alone: chunks after it (the back end writes an
        // empty LIST) are not samples.
        const WavSizes w = readWavSizes(m_path);
        QFile file(m_path);
        if (!w.hasData() || !file.open(QIODevice::ReadOnly) || !file.seek(w.dataStart))
            return false;
        // The file is read in blocks of at most 64 KiB until the data chunk is used up; 150000
        // bytes are read as 65536, 65536 and 18928.
        for (qint64 left = w.dataLength(); left > 0;) {
            const QByteArray block = file.read(qMin<qint64>(left, 64 * 1024));
            // A short read or any nonzero byte keeps the file.
            if (block.isEmpty() || block.count('\0') != block.size())
                return false;
            left -= block.size();
        }
    }
    return ::unlink(QFile::encodeName(m_path).constData()) == 0;
}

QString unusableRecordingPath(const QString &path)
{
    struct stat st;
    // stat follows links, so a link to a folder is reported as a folder.
    if (!statPath(path, &st)) {
        // Nothing there, or a link to nothing: the back end makes the file.
        return QString();
    }
    if (S_ISREG(st.st_mode))
        return QString();
    const char *what = S_ISDIR(st.st_mode) ? QT_TRANSLATE_NOOP("Recorder", "it is a folder")
        : S_ISFIFO(st.st_mode)             ? QT_TRANSLATE_NOOP("Recorder", "it is a named pipe")
        : (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) ? QT_TRANSLATE_NOOP("Recorder", "it is a device")
                                                       : QT_TRANSLATE_NOOP("Recorder", "it is not a regular file");
    return QCoreApplication::translate("Recorder", "Cannot record into %1: %2.")
        .arg(path, QCoreApplication::translate("Recorder", what));
}

ExistingRecording existingRecording(const QString &path)
{
    ExistingRecording e;
    const WavSizes w = readWavSizes(path);
    e.bytes = w.fileSize;
    e.wav = w.hasData();
    e.recording = w.wave ? w.bytesAfterHeader() > 0 : w.fileSize > 0;
    if (e.wav && e.recording)
        e.seconds = recordedSeconds(path);
    return e;
}

double recordedSeconds(const QString &path)
{
    WavFile wav;
    if (!wav.open(path))
        return 0;
    // The duration is one second in microseconds, so this gives bytes per second: 176400 for 44.1
    // kHz 16-bit stereo, which makes 352800 data bytes 2.0 s.
    const int bytesPerSecond = wav.fileFormat().bytesForDuration(1000000);
    return bytesPerSecond > 0 ? double(wav.dataLength()) / bytesPerSecond : 0;
}
