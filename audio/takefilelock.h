#pragma once

#include <QString>

// The advisory lock that keeps a take's file to one owner while it records:
// an open-file-description lock (fcntl F_OFD_SETLK) on the take's own
// descriptor. Unlike a classic POSIX lock it is not dropped when the back
// end closes its own descriptor of the same file, and it conflicts between
// two owners in one process as between two processes; unlike flock it is a
// byte-range lock that network file systems carry to the server. It goes
// with the descriptor, so a killed studio leaves none behind.

enum class FileLock {
    Taken,       // this descriptor holds it now
    Held,        // another owner holds it
    Unsupported, // the file system takes no such locks
};

// Locks the whole of the open file `fd`, however long it grows, without
// waiting.
FileLock lockWholeFile(int fd);

// Another owner, in this program or another, holds the lock of the file at
// `path`. Never blocks, never creates the file.
bool fileLockedElsewhere(const QString &path);
