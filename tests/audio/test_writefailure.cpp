// Why a recording could not be written: read-only, no permission, or a full
// disk, judged by the folder's real state and the free space given.
#include "audio/writefailure.h"
#include "unwritablefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr qint64 kPlenty = qint64(1) << 30;

TEST(WriteFailureTest, FullOnlyWhereTheFolderCouldBeWritten)
{
    QTemporaryDir writable;
    ASSERT_TRUE(writable.isValid());
    const QString inWritable = writable.filePath("take.wav");
    struct Case {
        const char *name;
        QString file;
        qint64 freeBytes;
        WriteFailure expected;
    } cases[] = {
        {"no room left", inWritable, 0, WriteFailure::Full},
        {"just under the threshold", inWritable, kFullBelowBytes - 1, WriteFailure::Full},
        {"at the threshold", inWritable, kFullBelowBytes, WriteFailure::Unknown},
        {"plenty of room", inWritable, kPlenty, WriteFailure::Unknown},
        {"free space unknown", inWritable, -1, WriteFailure::Unknown},
        {"a folder that is not there", writable.filePath("gone/take.wav"), 0, WriteFailure::NoFolder},
        {"a folder under a file", writable.filePath("file/take.wav"), kPlenty, WriteFailure::NoFolder},
    };
    QFile file(writable.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeFailureOf(c.file, c.freeBytes), c.expected);
    }
    EXPECT_GT(freeBytesFor(inWritable), 0);
    EXPECT_EQ(freeBytesFor(writable.filePath("gone/take.wav")), -1);
}

// The case that was once called a full disk: an empty folder that cannot
// be written, with little or no free space.
TEST(WriteFailureTest, AnUnwritableFolderIsNeverFull)
{
    UnwritableFolder folder;
    if (!folder.ready())
        GTEST_SKIP() << "cannot make an unwritable folder here";
    const WriteFailure expected = folder.readOnlyMount() ? WriteFailure::ReadOnly : WriteFailure::Denied;
    const QString file = folder.filePath("take.wav");
    for (const qint64 freeBytes : {qint64(0), qint64(64 * 1024), kPlenty, freeBytesFor(file)}) {
        SCOPED_TRACE(freeBytes);
        EXPECT_EQ(writeFailureOf(file, freeBytes), expected);
    }
}

// A file this user may not write, in a folder it may: root may write it.
TEST(WriteFailureTest, AFileWithoutWritePermission)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("take.wav");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner));
    EXPECT_EQ(writeFailureOf(file, kPlenty), ::geteuid() == 0 ? WriteFailure::Unknown : WriteFailure::Denied);
}

} // namespace
