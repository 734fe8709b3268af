#pragma once

#include <QString>
#include <QtGlobal>

// Why a file could not be written, judged by the folder (and the file, if
// it exists) as they are now: a failed write says only that it failed, and
// a small free space alone does not make a disk full (an empty read-only
// folder has little free space too).
enum class WriteFailure {
    Unknown,  // writable with room: something else failed
    NoFolder, // the file's folder does not exist (or is not a folder)
    ReadOnly, // the file system is mounted read-only
    Denied,   // this process may not write there
    Full,     // writable, but with less than kFullBelowBytes free
};

// Below this much free space a write that failed on a writable folder means
// a full disk.
constexpr qint64 kFullBelowBytes = 256 * 1024;

// Bytes free for this process on the file system that holds `file`'s
// folder; -1 when it cannot be told.
qint64 freeBytesFor(const QString &file);

// The cause, given the free space the caller measured (freeBytesFor(),
// or a test's figure).
WriteFailure writeFailureOf(const QString &file, qint64 freeBytes);
