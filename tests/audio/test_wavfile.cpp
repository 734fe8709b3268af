// The WAV header reader and the player's load against files built byte by
// byte: the layouts found in the wild, truncations, unsupported formats and
// hostile sizes.
#include "audio/wavfile.h"
#include "audio/wavreader.h"
#include "tests/support/wavbuilder.h"

#include <QAudioDeviceInfo>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Eight samples that include both 16-bit extremes; as kData they give the 16 data bytes that most
// of the opening fixtures below expect as their data length.
const QVector<qint16> kSamples = {0, 1000, -1000, 32767, -32768, 5, -5, 2};
const QByteArray kData = le16(kSamples);

// One layout and what each reader must make of it: headerLength is the offset of the first data
// byte, dataLength the bytes handed out as data, and loadResult 1 for a playable file, 3 for a
// WAVE the player does not take and 0 for anything else.
struct Fixture {
    const char *name;
    QByteArray bytes;
    bool opens;          // WavFile::open
    qint64 headerLength; // when it opens
    qint64 dataLength;   // when it opens
    int loadResult;      // WavReader::load
};

// The plain 44-byte layout is 12 bytes of RIFF header, a 24-byte fmt chunk and the 8-byte data
// header, then 16 data bytes; 36 + 16 = 52 is the RIFF size, the 60-byte file less its first 8
// bytes.
QByteArray canonical()
{
    return WavBuilder().riff(36 + 16).fmt().chunk("data", kData).bytes();
}

// The 12 bytes that follow the format tag in the standard sub-format GUIDs
// (tag-0000-0010-8000-00aa00389b71).
const QByteArray kGuidTail = QByteArray::fromHex("00001000800000aa00389b71");

// A file with the extensible header: fmt chunk of 40 bytes, format tag
// 0xFFFE, 22-byte extension with the valid bits, a channel mask and the
// sub-format GUID (its first four bytes the tag, then `tail`).
QByteArray extensibleWav(quint16 channels, quint32 rate, quint16 bits, quint32 subFormat,
                         const QByteArray &tail = kGuidTail)
{
    // The 16 basic bytes, the 2-byte extension size, 2-byte valid bits, 4-byte mask, 4-byte
    // sub-format and 12-byte tail fill the declared 40, so data starts at 12 + 8 + 40 + 8 = 68.
    return WavBuilder().riff().id("fmt ").u32(40).fmtBody(0xfffe, channels, rate, bits).u16(22).u16(bits)
        .u32(4).u32(subFormat).raw(tail).chunk("data", kData).bytes();
}

QVector<Fixture> fixtures()
{
    // A 16-byte LIST body: INFO, then an ISFT sub-chunk that declares 3 bytes and carries "ab", a
    // zero and its pad byte, so each LIST chunk below takes 24 bytes.
    const QByteArray list = WavBuilder().id("INFO").id("ISFT").u32(3).raw("ab").zeros(2).bytes();
    QVector<Fixture> f;
    f.append({"canonical", canonical(), true, 44, 16, 1});
    // An 18-byte fmt chunk moves the data header two bytes on: 12 + 8 + 18 + 8 = 46.
    f.append({"fmt 18 with empty extension",
              WavBuilder().riff().id("fmt ").u32(18).fmtBody(1, 1, 8000, 16).u16(0).chunk("data", kData).bytes(),
              true, 46, 16, 1});
    // The declared 40 bytes are skipped whole, 22 zero extension bytes included: 12 + 8 + 40 + 8 =
    // 68.
    f.append({"fmt 40 with 22-byte extension",
              WavBuilder().riff().id("fmt ").u32(40).fmtBody(1, 1, 8000, 16).u16(22).zeros(22).chunk("data", kData).bytes(),
              true, 68, 16, 1});
    // The declared 17 covers the 16 basic bytes and one more; the second zero is the pad that
    // evens the chunk, so 18 bytes are skipped: 12 + 8 + 18 + 8 = 46.
    f.append({"odd fmt size with pad byte",
              WavBuilder().riff().id("fmt ").u32(17).fmtBody(1, 1, 8000, 16).zeros(1).zeros(1).chunk("data", kData).bytes(),
              true, 46, 16, 1});
    f.append({"LIST before data", WavBuilder().riff().fmt().chunk("LIST", list).chunk("data", kData).bytes(),
              true, 44 + 8 + list.size(), 16, 1});
    // What recorders and editors put before "fmt ": the reserved JUNK of
    // many recorders, the broadcast-WAV bext of field recorders, PEAK, LIST.
    const QByteArray junk(28, '\0');
    const QByteArray bext(602, 'b');
    // Four 32-bit words, 16 bytes, so each PEAK chunk takes 24 bytes with its header.
    const QByteArray peak = WavBuilder().u32(1).u32(0x5f3759df).u32(0x3f000000).u32(1234).bytes();
    // Chunks before fmt add up one by one: 12 for RIFF, 36 for JUNK (8 + 28), 24 for fmt and 8 for
    // the data header, 80 in all.
    f.append({"JUNK before fmt", WavBuilder().riff().chunk("JUNK", junk).fmt().chunk("data", kData).bytes(),
              true, 12 + 36 + 24 + 8, 16, 1});
    f.append({"bext before fmt", WavBuilder().riff().chunk("bext", bext).fmt().chunk("data", kData).bytes(),
              true, 12 + 610 + 24 + 8, 16, 1});
    f.append({"PEAK before fmt", WavBuilder().riff().chunk("PEAK", peak).fmt().chunk("data", kData).bytes(),
              true, 12 + 24 + 24 + 8, 16, 1});
    f.append({"LIST before fmt", WavBuilder().riff().chunk("LIST", list).fmt().chunk("data", kData).bytes(),
              true, 12 + 8 + list.size() + 24 + 8, 16, 1});
    // Chunks before data count whichever side of fmt they sit: 12 + 36 + 610 + 24 + 24 + 24 + 8 =
    // 738.
    f.append({"JUNK, bext and LIST before fmt, PEAK after",
              WavBuilder().riff().chunk("JUNK", junk).chunk("bext", bext).chunk("LIST", list).fmt()
                  .chunk("PEAK", peak).chunk("data", kData).bytes(),
              true, 12 + 36 + 610 + 8 + list.size() + 24 + 24 + 8, 16, 1});
    f.append({"JUNK after fmt", WavBuilder().riff().fmt().chunk("JUNK", junk).chunk("data", kData).bytes(),
              true, 36 + 36 + 8, 16, 1});
    f.append({"bext after fmt", WavBuilder().riff().fmt().chunk("bext", bext).chunk("data", kData).bytes(),
              true, 36 + 610 + 8, 16, 1});
    f.append({"PEAK after fmt", WavBuilder().riff().fmt().chunk("PEAK", peak).chunk("data", kData).bytes(),
              true, 36 + 24 + 8, 16, 1});
    // "abc" is 3 bytes but occupies 12 with header and pad; skipping just the declared 3 would
    // read the next chunk id one byte early.
    f.append({"odd-sized chunk before fmt is padded",
              WavBuilder().riff().chunk("JUNK", "abc").fmt().chunk("data", kData).bytes(), true, 12 + 12 + 24 + 8, 16, 1});
    // This layout opens, since fmt is found after bext, yet loads as 3 because the player refuses
    // its two channels.
    f.append({"stereo after a bext chunk",
              WavBuilder().riff().chunk("bext", bext).fmt(1, 2).chunk("data", kData).bytes(), true, 12 + 610 + 24 + 8, 16, 3});
    f.append({"odd-sized chunk before data is padded",
              WavBuilder().riff().fmt().chunk("junk", "abc").chunk("data", kData).bytes(), true, 44 + 8 + 4, 16, 1});
    f.append({"fact then LIST then data",
              WavBuilder().riff().fmt().chunk("fact", WavBuilder().u32(8).bytes()).chunk("LIST", list).chunk("data", kData).bytes(),
              true, 44 + 12 + 8 + list.size(), 16, 1});
    // Chunks after data are neither counted in the header nor returned: readAll yields only the 16
    // declared bytes.
    f.append({"trailing chunks are not data",
              WavBuilder().riff().fmt().chunk("data", kData).chunk("LIST", list).chunk("id3 ", "xyz").bytes(),
              true, 44, 16, 1});
    // A size of 0xffffffff is more than the file holds, so the data runs to its end, 16 bytes
    // here.
    f.append({"placeholder data size reads to the end",
              WavBuilder().riff(0xffffffff).fmt().id("data").u32(0xffffffff).raw(kData).bytes(), true, 44, 16, 1});
    f.append({"unfinished recording with the recorder's placeholder sizes",
              WavBuilder().riff(0x7fff0024).fmt().id("data").u32(0x7fff0000).raw(kData).bytes(), true, 44, 16, 1});
    // A recorder killed before it wrote its header leaves size 0 in front of
    // the samples it had written.
    f.append({"data size 0 with samples after it runs to the end",
              WavBuilder().riff(0).fmt().id("data").u32(0).raw(kData).bytes(), true, 44, 16, 1});
    // A data size of 1000 is cut to the 16 bytes present, whereas a chunk before data that
    // overruns the file gets it refused.
    f.append({"data size past the end is cut",
              WavBuilder().riff().fmt().id("data").u32(1000).raw(kData).bytes(), true, 44, 16, 1});
    // The declared 17 counts, so the byte after the 16 sample bytes is data, not a pad.
    f.append({"odd data length", WavBuilder().riff().fmt().id("data").u32(17).raw(kData).zeros(1).bytes(),
              true, 44, 17, 1});
    f.append({"empty data chunk", WavBuilder().riff().fmt().chunk("data", {}).bytes(), true, 44, 0, 1});
    {
        // The walk is bounded by chunk count: 4095 empty 8-byte chunks after fmt still reach data
        // at 44 + 32760 = 32804, while one more gets the file refused as broken, with load giving
        // 0.
        WavBuilder many;
        many.riff().fmt();
        for (int i = 0; i < 4095; ++i)
            many.chunk("PAD ", {});
        f.append({"fmt and 4095 more chunks before data", many.chunk("data", kData).bytes(), true, 44 + 8 * 4095, 16, 1});
        many = WavBuilder();
        many.riff().fmt();
        for (int i = 0; i < 4096; ++i)
            many.chunk("PAD ", {});
        f.append({"fmt and 4096 more chunks before data are not walked", many.chunk("data", kData).bytes(), false, 0, 0, 0});
    }
    // Qt's PulseAudio output divides by zero below about 50 Hz: the player
    // takes 1000 Hz and up.
    f.append({"rate 1 Hz", WavBuilder().riff().fmt(1, 1, 1, 16).chunk("data", kData).bytes(), true, 44, 16, 3});
    f.append({"rate 49 Hz", WavBuilder().riff().fmt(1, 1, 49, 16).chunk("data", kData).bytes(), true, 44, 16, 3});
    f.append({"rate 999 Hz", WavBuilder().riff().fmt(1, 1, 999, 16).chunk("data", kData).bytes(), true, 44, 16, 3});
    // 1000 and 384000 are the ends the player takes; 999 below and 384001 above both give 3.
    f.append({"lowest rate, 1000 Hz", WavBuilder().riff().fmt(1, 1, 1000, 16).chunk("data", kData).bytes(), true, 44, 16, 1});
    f.append({"highest rate", WavBuilder().riff().fmt(1, 1, 384000, 16).chunk("data", kData).bytes(), true, 44, 16, 1});
    f.append({"format tag 0 counts as PCM", WavBuilder().riff().fmt(0).chunk("data", kData).bytes(), true, 44, 16, 1});

    // Well-formed files in formats the player does not take.
    f.append({"stereo", WavBuilder().riff().fmt(1, 2).chunk("data", kData).bytes(), true, 44, 16, 3});
    f.append({"8-bit", WavBuilder().riff().fmt(1, 1, 8000, 8).chunk("data", kData).bytes(), true, 44, 16, 3});
    f.append({"24-bit", WavBuilder().riff().fmt(1, 1, 8000, 24).chunk("data", kData).bytes(), true, 44, 16, 3});
    f.append({"float", WavBuilder().riff().fmt(3, 1, 8000, 32).chunk("data", kData).bytes(), true, 44, 16, 3});
    // The extensible header: the format is the sub-format GUID's; only its
    // PCM sub-format plays, like the plain tag 1.
    const QByteArray guidTail = kGuidTail;
    // Fixes the rate at 8000 Hz so that only channels, bits, sub-format and GUID tail vary between
    // the cases below.
    auto extensible = [](quint16 channels, quint16 bits, quint32 subFormat, const QByteArray &tail) {
        return extensibleWav(channels, 8000, bits, subFormat, tail);
    };
    f.append({"extensible PCM", extensible(1, 16, 1, guidTail), true, 68, 16, 1});
    f.append({"extensible float", extensible(1, 32, 3, guidTail), true, 68, 16, 3});
    f.append({"extensible ADPCM", extensible(1, 16, 2, guidTail), true, 68, 16, 3});
    // Sub-format 1, but the tail's last byte differs from kGuidTail, so the GUID is not the
    // standard PCM one: the header opens at 68 and load gives 3.
    f.append({"extensible of another GUID family",
              extensible(1, 16, 1, QByteArray::fromHex("00001000800000aa00389b72")), true, 68, 16, 3});
    f.append({"extensible PCM stereo", extensible(2, 16, 1, guidTail), true, 68, 16, 3});
    f.append({"extensible PCM 8-bit", extensible(1, 8, 1, guidTail), true, 68, 16, 3});
    // Tag 0xFFFE with an 18-byte fmt and extension size 0 has no sub-format to read: it opens at
    // 46 and the player refuses it.
    f.append({"extensible tag without its extension",
              WavBuilder().riff().id("fmt ").u32(18).fmtBody(0xfffe, 1, 8000, 16).u16(0).chunk("data", kData).bytes(),
              true, 46, 16, 3});
    // Extension size 20 where the sub-format needs 22; the declared 40-byte chunk still puts data
    // at 68, but the format is refused.
    f.append({"extensible with a short extension size",
              WavBuilder().riff().id("fmt ").u32(40).fmtBody(0xfffe, 1, 8000, 16).u16(20).u16(16).u32(4)
                  .u32(1).raw(guidTail).chunk("data", kData).bytes(),
              true, 68, 16, 3});
    f.append({"ADPCM", WavBuilder().riff().fmt(2, 1, 8000, 4).chunk("data", kData).bytes(), true, 44, 16, 3});
    // WavBuilder(true) builds the big-endian RIFX form; its header opens, and the format test
    // reads it as BigEndian, but the player gives 3.
    f.append({"big-endian RIFX", WavBuilder(true).riff().fmt().chunk("data", kData).bytes(), true, 44, 16, 3});
    f.append({"rate 0", WavBuilder().riff().fmt(1, 1, 0, 16).chunk("data", kData).bytes(), true, 44, 16, 3});
    f.append({"rate above 384000", WavBuilder().riff().fmt(1, 1, 384001, 16).chunk("data", kData).bytes(), true, 44, 16, 3});
    f.append({"rate 2^32-1", WavBuilder().riff().fmt(1, 1, 0xffffffff, 16).chunk("data", kData).bytes(), true, 44, 16, 3});
    f.append({"0 channels", WavBuilder().riff().fmt(1, 0, 8000, 16).chunk("data", kData).bytes(), true, 44, 16, 3});
    f.append({"0 bits", WavBuilder().riff().fmt(1, 1, 8000, 0).chunk("data", kData).bytes(), true, 44, 16, 3});
    // Extreme field values still parse to 44 and 16; only the player refuses them.
    f.append({"65535 channels of 65535 bits",
              WavBuilder().riff().fmt(1, 0xffff, 384000, 0xffff).chunk("data", kData).bytes(), true, 44, 16, 3});

    // RF64 and RIFX are WAVE variants: unsupported (3) whatever they hold.
    f.append({"RF64 with ds64", WavBuilder().id("RF64").u32(0xffffffff).id("WAVE")
                  .chunk("ds64", WavBuilder().u32(60).u32(0).u32(16).u32(0).u32(0).u32(0).u32(0).bytes()).fmt()
                  .id("data").u32(0xffffffff).raw(kData).bytes(),
              false, 0, 0, 3});
    // Load gives 3 for RF64 and RIFX even where the header reader refuses the file, down to the
    // four-byte magic alone.
    f.append({"RF64 header only", WavBuilder().id("RF64").u32(0).id("WAVE").bytes(), false, 0, 0, 3});
    f.append({"RIFX without fmt", WavBuilder(true).riff().chunk("data", kData).bytes(), false, 0, 0, 3});
    f.append({"RIFX of garbage", QByteArray("RIFX\0\0\0\x10WAVEgarbage!", 20), false, 0, 0, 3});
    f.append({"RIFX magic alone", QByteArray("RIFX"), false, 0, 0, 3});

    // Not WAV at all, or broken.
    f.append({"empty file", {}, false, 0, 0, 0});
    f.append({"not RIFF", WavBuilder().id("RIFS").u32(0).id("WAVE").fmt().chunk("data", kData).bytes(), false, 0, 0, 0});
    f.append({"not WAVE", WavBuilder().id("RIFF").u32(0).id("AVI ").fmt().chunk("data", kData).bytes(), false, 0, 0, 0});
    // fmt must come before data: a data chunk met first gets the file refused even when fmt
    // follows.
    f.append({"data before fmt", WavBuilder().riff().chunk("data", kData).fmt().bytes(), false, 0, 0, 0});
    // A fmt and a second data chunk after the first data do not save the file, so the first data
    // chunk met decides.
    f.append({"data before fmt after JUNK",
              WavBuilder().riff().chunk("JUNK", junk).chunk("data", kData).fmt().chunk("data", kData).bytes(),
              false, 0, 0, 0});
    f.append({"no fmt at all", WavBuilder().riff().chunk("JUNK", junk).chunk("data", kData).bytes(), false, 0, 0, 0});
    // 12 bytes cannot hold the 16 basic format bytes; the file is refused, as is a declared size
    // of 14 below.
    f.append({"fmt chunk of 12 bytes before data",
              WavBuilder().riff().id("fmt ").u32(12).zeros(12).chunk("data", kData).bytes(), false, 0, 0, 0});
    f.append({"fmt size below 16",
              WavBuilder().riff().id("fmt ").u32(14).fmtBody(1, 1, 8000, 16).chunk("data", kData).bytes(), false, 0, 0, 0});
    f.append({"no data chunk", WavBuilder().riff().fmt().chunk("LIST", list).bytes(), false, 0, 0, 0});
    // Unlike an oversized data chunk, which is cut, a LIST whose size overruns the file before
    // data gets it refused.
    f.append({"chunk size runs past the end",
              WavBuilder().riff().fmt().id("LIST").u32(0xffffffff).raw(list).chunk("data", kData).bytes(), false, 0, 0, 0});
    f.append({"fmt size runs past the end",
              WavBuilder().riff().id("fmt ").u32(0xfffffff0).fmtBody(1, 1, 8000, 16).chunk("data", kData).bytes(), false, 0, 0, 0});
    // Only 28 of the 40 declared fmt bytes are present and no data chunk follows.
    f.append({"file ends inside the extension",
              WavBuilder().riff().id("fmt ").u32(40).fmtBody(1, 1, 8000, 16).u16(22).zeros(10).bytes(), false, 0, 0, 0});
    return f;
}

// Files land in the current folder, under fixture.wav unless named, so successive fixtures
// overwrite one file.
class WavFixtures : public ::testing::Test
{
protected:
    QString write(const QByteArray &bytes, const char *name = "fixture.wav")
    {
        const QString path = QDir::current().filePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
};

// Both readers run on the same file: WavFile for the header fields and the bytes it hands out,
// WavReader::load for the player's verdict.
TEST_F(WavFixtures, HeaderReaderAndLoadAgreeOnEveryLayout)
{
    for (const Fixture &f : fixtures()) {
        SCOPED_TRACE(f.name);
        const QString path = write(f.bytes);
        WavFile file;
        ASSERT_EQ(file.open(path), f.opens);
        if (f.opens) {
            EXPECT_TRUE(file.isOpen());
            EXPECT_EQ(file.headerLength(), f.headerLength);
            EXPECT_EQ(file.dataLength(), f.dataLength);
            // Opening leaves the read position at the first data byte, so reading needs no seek.
            EXPECT_EQ(file.pos(), f.headerLength);
            // Reading stops at the end of the data chunk.
            const QByteArray data = file.readAll();
            // For placeholder or oversized sizes this slice is the rest of the file; with trailing
            // chunks it is only the 16 declared bytes.
            EXPECT_EQ(data, f.bytes.mid(int(f.headerLength), int(f.dataLength)));
            EXPECT_TRUE(file.atEnd());
        } else {
            EXPECT_FALSE(file.isOpen()) << "a rejected file stays open";
            // A refused file leaves the format equal to a default QAudioFormat.
            EXPECT_EQ(file.fileFormat(), QAudioFormat());
        }

        // Load runs with no parent and a default-constructed, null QAudioDeviceInfo.
        WavReader reader(nullptr, QAudioDeviceInfo());
        EXPECT_EQ(reader.load(path), f.loadResult);
        // A refusal of either kind, 0 or 3, leaves the reader's name as "Error".
        EXPECT_EQ(reader.fileName(), f.loadResult == 1 ? path : QStringLiteral("Error"));
    }
}

TEST_F(WavFixtures, TruncatedAtEveryByteIsRejected)
{
    // INFO and six zero bytes, a 10-byte LIST body.
    const QByteArray list = WavBuilder().id("INFO").zeros(6).bytes();
    const QByteArray full = WavBuilder().riff().id("fmt ").u32(18).fmtBody(1, 1, 8000, 16).u16(0)
                                .chunk("LIST", list).chunk("data", kData).bytes();
    // The first data byte: 12 + 26 (fmt, 8 + 18) + 18 (LIST, 8 + 10) + 8 = 64 of the 80-byte file.
    const int dataStart = full.size() - kData.size();
    // Each cut from the empty file to 63 bytes ends before the data header is whole and must be
    // refused by both readers, load with 0.
    for (int n = 0; n < dataStart; ++n) {
        SCOPED_TRACE(n);
        WavFile file;
        EXPECT_FALSE(file.open(write(full.left(n))));
        EXPECT_FALSE(file.isOpen());
        WavReader reader(nullptr, QAudioDeviceInfo());
        EXPECT_EQ(reader.load(write(full.left(n))), 0);
    }
    // With the data chunk header complete the file opens, with what is there.
    for (int n = dataStart; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        WavFile file;
        // From 64 bytes on the data header is whole and the data is what follows it: at 70 bytes,
        // 6.
        ASSERT_TRUE(file.open(write(full.left(n))));
        EXPECT_EQ(file.headerLength(), dataStart);
        EXPECT_EQ(file.dataLength(), n - dataStart);
    }
}

TEST_F(WavFixtures, FormatFieldsFromTheHeader)
{
    // Expected QAudioFormat fields; an empty codec and Unknown sample type are what mu-law, tag 7,
    // gives in plain and extensible headers alike.
    struct Case {
        const char *name;
        QByteArray bytes;
        int channels, rate, bits;
        QAudioFormat::SampleType type;
        QAudioFormat::Endian order;
        const char *codec;
    } cases[] = {
        {"16-bit", WavBuilder().riff().fmt(1, 1, 22050, 16).chunk("data", kData).bytes(), 1, 22050, 16,
         QAudioFormat::SignedInt, QAudioFormat::LittleEndian, "audio/pcm"},
        {"8-bit stereo", WavBuilder().riff().fmt(1, 2, 11025, 8).chunk("data", kData).bytes(), 2, 11025, 8,
         QAudioFormat::UnSignedInt, QAudioFormat::LittleEndian, "audio/pcm"},
        {"24-bit", WavBuilder().riff().fmt(1, 1, 48000, 24).chunk("data", kData).bytes(), 1, 48000, 24,
         QAudioFormat::SignedInt, QAudioFormat::LittleEndian, "audio/pcm"},
        {"float", WavBuilder().riff().fmt(3, 1, 44100, 32).chunk("data", kData).bytes(), 1, 44100, 32,
         QAudioFormat::Float, QAudioFormat::LittleEndian, "audio/pcm"},
        {"RIFX", WavBuilder(true).riff().fmt(1, 1, 16000, 16).chunk("data", kData).bytes(), 1, 16000, 16,
         QAudioFormat::SignedInt, QAudioFormat::BigEndian, "audio/pcm"},
        {"mu-law", WavBuilder().riff().fmt(7, 1, 8000, 8).chunk("data", kData).bytes(), 1, 8000, 8,
         QAudioFormat::Unknown, QAudioFormat::LittleEndian, ""},
        {"extensible PCM", extensibleWav(1, 22050, 16, 1), 1, 22050, 16, QAudioFormat::SignedInt,
         QAudioFormat::LittleEndian, "audio/pcm"},
        {"extensible float", extensibleWav(1, 44100, 32, 3), 1, 44100, 32, QAudioFormat::Float,
         QAudioFormat::LittleEndian, "audio/pcm"},
        {"extensible mu-law", extensibleWav(1, 8000, 8, 7), 1, 8000, 8, QAudioFormat::Unknown,
         QAudioFormat::LittleEndian, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WavFile file;
        ASSERT_TRUE(file.open(write(c.bytes)));
        // WAV 8-bit PCM maps to unsigned and wider PCM to signed, and RIFX gives big-endian order.
        const QAudioFormat &f = file.fileFormat();
        EXPECT_EQ(f.channelCount(), c.channels);
        EXPECT_EQ(f.sampleRate(), c.rate);
        EXPECT_EQ(f.sampleSize(), c.bits);
        EXPECT_EQ(f.sampleType(), c.type);
        EXPECT_EQ(f.byteOrder(), c.order);
        EXPECT_EQ(f.codec(), QString::fromLatin1(c.codec));
    }
}

// A refused open closes the file but keeps the format and header length of the last accepted one:
// 16000 Hz and 44.
TEST_F(WavFixtures, RejectedReopenKeepsTheAcceptedFormat)
{
    WavFile file;
    ASSERT_TRUE(file.open(write(WavBuilder().riff().fmt(1, 1, 16000, 16).chunk("data", kData).bytes(), "a.wav")));
    EXPECT_FALSE(file.open(write("not a wav file at all, but long enough for a header", "b.wav")));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.fileFormat().sampleRate(), 16000);
    EXPECT_EQ(file.headerLength(), 44);
}

// The folder browser lists anything named "*.wav": a FIFO or a folder of
// that name is refused at once, not waited on.
TEST_F(WavFixtures, OnlyRegularFilesAreOpened)
{
    // An open that waits on a FIFO waits until a writer comes, which here
    // is never: any bound shows it. This one is far above what a refusal
    // takes on a machine busy on every core.
    constexpr std::chrono::seconds kRefusedWithin(30);
    const QString fifo = QDir::current().filePath("pipe.wav");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = QDir::current().filePath("folder.wav");
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString &path : {fifo, folder}) {
        SCOPED_TRACE(path.toStdString());
        // The attempt runs on its own thread, so a blocking open stalls that thread rather than
        // the test, and the bound can be checked.
        auto attempt = std::async(std::launch::async, [path] {
            WavFile file;
            const bool opened = file.open(path);
            WavReader reader(nullptr, QAudioDeviceInfo());
            return std::make_pair(opened, reader.load(path));
        });
        if (attempt.wait_for(kRefusedWithin) != std::future_status::ready) {
            ADD_FAILURE() << "the open waits on the file";
            // A writer releases the waiting open, so the test can end.
            for (int i = 0; i < 2; ++i) {
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        // get() waits for the attempt to end, which the writer opens above allow if it was stuck.
        const auto result = attempt.get();
        EXPECT_FALSE(result.first);
        EXPECT_EQ(result.second, 0);
    }
}

} // namespace
