/*
 * Takes and tests an exclusive whole-file open-file-description lock through fcntl, never waiting.
 */
#include "audio/takefilelock.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

FileLock lockWholeFile(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file, however long it grows
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return FileLock::Taken;
    // EAGAIN or EACCES mean a conflicting lock; any other failure counts as Unsupported.
    return errno == EAGAIN || errno == EACCES ? FileLock::Held : FileLock::Unsupported;
}

bool fileLockedElsewhere(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // l_type stays F_UNLCK only when nothing conflicts; this fresh description conflicts with this
    // process's own locks too.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}
