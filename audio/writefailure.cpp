/*
 * Tells why writing a file failed by looking at its folder as it is now. The checks run in order:
 * existence, then a read-only mount, then write permission on the folder and on the file if it
 * exists, and last the caller's free-space figure. So a small free space counts as a full disk
 * only when nothing earlier explains the failure.
 */
#include "audio/writefailure.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QByteArray folderOf(const QString &file)
{
    return QFile::encodeName(QFileInfo(file).absolutePath());
}

} // namespace

qint64 freeBytesFor(const QString &file)
{
    struct statvfs fs;
    if (::statvfs(folderOf(file).constData(), &fs) != 0)
        return -1;
    // f_bavail counts the blocks free to unprivileged users, and multiplying by the fragment size
    // gives bytes; for example, 1000 blocks of 4096 bytes give 4096000.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

WriteFailure writeFailureOf(const QString &file, qint64 freeBytes)
{
    const QByteArray folder = folderOf(file);
    struct stat st;
    if (::stat(folder.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? WriteFailure::NoFolder : WriteFailure::Unknown;
    if (!S_ISDIR(st.st_mode))
        return WriteFailure::NoFolder;
    struct statvfs fs;
    // If statvfs itself fails, the mount is not judged here; the permission checks below still
    // run.
    if (::statvfs(folder.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return WriteFailure::ReadOnly;
    // access() answers for the real user, which is who records; root passes
    // every permission check, and only a read-only mount stops it.
    const QByteArray native = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    auto denied = [](const QByteArray &path) {
        if (::access(path.constData(), W_OK) == 0)
            return WriteFailure::Unknown;
        return errno == EROFS ? WriteFailure::ReadOnly
            : errno == EACCES || errno == EPERM ? WriteFailure::Denied
                                                : WriteFailure::Unknown;
    };
    WriteFailure why = denied(folder);
    // The file is checked only when the folder passed and the file exists, because a file not yet
    // there would be created in the folder.
    if (why == WriteFailure::Unknown && ::access(native.constData(), F_OK) == 0)
        why = denied(native);
    if (why != WriteFailure::Unknown)
        return why;
    // A negative freeBytes means the space was not measured, and it never yields Full.
    if (freeBytes >= 0 && freeBytes < kFullBelowBytes)
        return WriteFailure::Full;
    return WriteFailure::Unknown;
}
