#pragma once

#include <QList>
#include <QString>

#include <functional>

// The studio's take list: a small file in the studio's data folder naming
// every take some studio of this user is recording (its path, device, inode,
// process and birth time). It outlives a crash, so the next start can repair
// a take whose studio is gone (Take::repairUnfinished). One studio at a time
// reads and rewrites it, under a QLockFile beside it; a holder that does not
// let go within kLockWaitMs is passed over and the change is not made, so
// the GUI thread never waits on another studio for longer.
namespace TakeList {

struct Entry {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 pid = 0;
    // The file's birth time in nanoseconds where the file system keeps one,
    // else 0: an inode number freed with a deleted take and given to a new
    // file does not pass for the take.
    qint64 born = 0;
    bool operator==(const Entry &o) const
    {
        return path == o.path && device == o.device && inode == o.inode && pid == o.pid;
    }
};

constexpr int kLockWaitMs = 300;

// The list's file.
QString path();

// The birth time (see Entry::born) of the open file `fd`, 0 when unknown.
qint64 birthTime(int fd);
// The entry of this process's take whose file `path` is open as `fd`.
Entry entryOf(const QString &path, int fd);

// Reads the entries, lets `edit` change them and writes them back, all under
// the list's lock. A missing list is empty, a damaged one too (with a debug
// line). False, with `why` readable, when the list could not be locked,
// read or written; then nothing was changed.
bool change(const std::function<void(QList<Entry> &)> &edit, QString *why = nullptr);
bool add(const Entry &entry, QString *why = nullptr);
bool remove(const Entry &entry);

} // namespace TakeList
