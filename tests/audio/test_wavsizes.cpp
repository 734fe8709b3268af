// The one reader of a WAV file's RIFF and data sizes, and its patcher, on
// files built byte by byte: finished files, the placeholders a killed or
// failed recorder leaves, and hostile sizes.
#include "audio/wavfile.h"
#include "tests/support/wavbuilder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ten samples are 20 bytes, a whole number of mono 2-byte frames and of stereo 4-byte frames, so
// each torn case patches back to exactly 20.
const QByteArray kData = le16({1, -1, 2, -2, 3, -3, 4, -4, 5, -5}); // 20 bytes
// Body of a LIST chunk with one 2-byte entry, placed after the data to show that trailing chunks
// never count toward the data size.
const QByteArray kList = WavBuilder().id("INFO").id("ISFT").u32(2).raw("ab").bytes();

// placeholder and complete describe the sizes as read. patchedData can be smaller than dataLength,
// because a patch counts only whole frames.
struct Case {
    const char *name;
    QByteArray bytes;
    bool placeholder;
    bool complete;
    qint64 dataStart;
    qint64 dataLength;  // what a reader takes as samples
    qint64 patchedData; // the data size after a patch: whole frames on disk
};

// A finished file has RIFF size 36 + n and data size n. The other cases break those sizes the way
// an interrupted recorder can, or leave a partial last frame.
QVector<Case> cases()
{
    const int n = kData.size();
    return {
        {"finished", monoWav({1, -1, 2, -2, 3, -3, 4, -4, 5, -5}, 8000), false, true, 44, n, n},
        {"finished, LIST after the data",
         WavBuilder().riff(quint32(36 + n + 8 + kList.size())).fmt().chunk("data", kData).chunk("LIST", kList).bytes(),
         false, true, 44, n, n},
        {"killed before any header: both sizes 0", WavBuilder().riff(0).fmt().id("data").u32(0).raw(kData).bytes(), true,
         false, 44, n, n},
        {"streaming placeholders", WavBuilder().riff(0xffffffff).fmt().id("data").u32(0xffffffff).raw(kData).bytes(),
         true, false, 44, n, n},
        {"data size larger than the file", WavBuilder().riff(36 + 1000).fmt().id("data").u32(1000).raw(kData).bytes(),
         true, false, 44, n, n},
        {"RIFF size only too large", WavBuilder().riff(5000).fmt().id("data").u32(quint32(n)).raw(kData).bytes(), true,
         false, 44, n, n},
        {"a torn last frame is not audio",
         WavBuilder().riff(0).fmt().id("data").u32(0).raw(kData).zeros(1).bytes(), true, false, 44, n + 1, n},
        {"stereo: whole frames of four bytes",
         WavBuilder().riff(0).fmt(1, 2, 8000, 16).id("data").u32(0).raw(kData).zeros(3).bytes(), true, false, 44, n + 3,
         n},
        {"empty data chunk, finished", WavBuilder().riff(36).fmt().id("data").u32(0).bytes(), false, true, 44, 0, 0},
        {"big-endian RIFX", WavBuilder(true).riff(0).fmt().id("data").u32(0).raw(kData).bytes(), true, false, 44, n, n},
    };
}

TEST(WavSizesTest, SizesReadAndPatchedToTheWholeFramesOnDisk)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
        const WavSizes w = readWavSizes(&buffer);
        ASSERT_TRUE(w.hasData());
        EXPECT_EQ(w.fileSize, c.bytes.size());
        EXPECT_EQ(w.dataStart, c.dataStart);
        EXPECT_EQ(w.dataLength(), c.dataLength);
        EXPECT_EQ(w.placeholder(), c.placeholder);
        EXPECT_EQ(w.complete(), c.complete);

        ASSERT_TRUE(patchWavSizes(&buffer, w));
        const QByteArray patched = buffer.data();
        ASSERT_EQ(patched.size(), c.bytes.size()) << "a patch never changes the length";
        // Only the two size fields change.
        for (int i = 0; i < patched.size(); ++i) {
            // Bytes 4 to 7 hold the RIFF size, and the four bytes at dataSizeOffset hold the data
            // size; every other byte must pass through untouched.
            const bool sizeField = (i >= 4 && i < 8) || (i >= w.dataSizeOffset && i < w.dataSizeOffset + 4);
            if (!sizeField) {
                ASSERT_EQ(patched[i], c.bytes[i]) << "byte " << i;
            }
        }
        const WavSizes after = readWavSizes(&buffer);
        EXPECT_FALSE(after.placeholder());
        // The RIFF size comes from the file length, torn bytes included, while the data size
        // counts only whole frames. The mono torn case is a 65-byte file, so RIFF is 57 and data
        // is 20.
        EXPECT_EQ(qint64(after.riffSize), c.bytes.size() - 8);
        EXPECT_EQ(qint64(after.dataSize), c.patchedData);
    }
}

TEST(WavSizesTest, NotAWaveFileHasNoSizesAndIsNeverPatched)
{
    // An empty buffer, a bare "RIFF", a non-WAVE form, a WAVE without a data chunk and an RF64
    // header: none of these has data, and patchWavSizes refuses each one without touching its
    // bytes.
    const QByteArray notWave[] = {
        QByteArray(),
        QByteArray("RIFF"),
        WavBuilder().id("RIFF").u32(0).id("AVI ").bytes(),
        WavBuilder().riff(0).fmt().bytes(), // no data chunk
        WavBuilder().id("RF64").u32(0xffffffff).id("WAVE").bytes(),
    };
    for (const QByteArray &bytes : notWave) {
        QBuffer buffer;
        buffer.setData(bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
        const WavSizes w = readWavSizes(&buffer);
        EXPECT_FALSE(w.hasData());
        EXPECT_FALSE(w.placeholder());
        EXPECT_FALSE(patchWavSizes(&buffer, w));
        EXPECT_EQ(buffer.data(), bytes);
    }
}

// Checks of a recording's file open nothing but regular files, and never
// wait on one.
TEST(WavSizesTest, OnlyRegularFilesAreReadOrPatched)
{
    const QString fifo = QDir::current().filePath("sizes.fifo");
    // The FIFO has no writer, so a plain open for reading would block. Here both calls return
    // false, and the directory is rejected the same way.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(readWavSizes(fifo).wave);
    EXPECT_FALSE(patchWavSizes(fifo));
    EXPECT_FALSE(readWavSizes(QDir::currentPath()).wave);

    const QString path = QDir::current().filePath("unfinished.wav");
    const QByteArray bytes = WavBuilder().riff(0).fmt().id("data").u32(0).raw(kData).bytes();
    ASSERT_TRUE(writeFile(path, bytes));
    WavSizes after;
    // The path overload patches the file in place and fills the out parameter with the sizes read
    // afterwards, so the unfinished file comes back complete with its 20 data bytes.
    ASSERT_TRUE(patchWavSizes(path, &after));
    EXPECT_TRUE(after.complete());
    EXPECT_EQ(after.dataLength(), kData.size());
    ::unlink(QFile::encodeName(fifo).constData());
}

} // namespace
