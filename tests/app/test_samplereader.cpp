/*
 * Tests the decoding of raw PCM bytes into doubles near -1 .. 1. peakValue gives the full-scale
 * value of a format. readSamples takes the first channel of each complete frame and divides it by
 * that peak, centring unsigned values first and turning non-finite floats into 0. Formats the
 * reader does not handle give a peak of 0, and readSamples then appends nothing and returns 0.
 */
#include "app/samplereader.h"

#include <QAudioBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

QAudioFormat pcm(QAudioFormat::SampleType type, int size, int channels = 1,
                 QAudioFormat::Endian order = QAudioFormat::LittleEndian)
{
    QAudioFormat f;
    f.setSampleRate(8000);
    f.setChannelCount(channels);
    f.setCodec("audio/pcm");
    f.setSampleType(type);
    f.setSampleSize(size);
    f.setByteOrder(order);
    return f;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v & 0xff));
    return b;
}

QVector<double> read(const QAudioFormat &f, const QByteArray &data)
{
    QVector<double> out;
    const int n = readSamples(f, data.constData(), data.size(), out);
    // readSamples returns how many values it appended, which equals the size here only because out
    // starts empty.
    EXPECT_EQ(n, out.size());
    return out;
}

} // namespace

TEST(PeakValue, TableOfFormats)
{
    using T = QAudioFormat;
    struct Case { T::SampleType type; int size; double peak; };
    // Signed peaks are 2^(n-1) - 1 and unsigned peaks are 2^n - 1. 32-bit float has the fixed peak
    // 1.00003. 24-bit, 12-bit, 16-bit float and 64-bit float all give 0.
    const Case cases[] = {
        {T::SignedInt, 8, 127},           {T::SignedInt, 16, 32767},
        {T::SignedInt, 32, 2147483647.0}, {T::UnSignedInt, 8, 255},
        {T::UnSignedInt, 16, 65535},      {T::UnSignedInt, 32, 4294967295.0},
        {T::Float, 32, 1.00003},          {T::SignedInt, 24, 0},
        {T::UnSignedInt, 24, 0},          {T::Float, 64, 0},
        {T::Float, 16, 0},                {T::SignedInt, 12, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(peakValue(pcm(c.type, c.size)), c.peak) << c.type << " " << c.size;
}

TEST(PeakValue, InvalidFormatsAndOtherCodecsGiveZero)
{
    EXPECT_EQ(peakValue(QAudioFormat()), 0);

    QAudioFormat f = pcm(QAudioFormat::SignedInt, 16);
    // The codec must equal audio/pcm exactly, so a change of case, another name or a trailing
    // space gives 0.
    for (const char *codec : {"audio/PCM", "Audio/pcm", "audio/x-raw", "audio/pcm "}) {
        f.setCodec(codec);
        EXPECT_EQ(peakValue(f), 0) << codec;
    }
    f = pcm(QAudioFormat::Unknown, 16);
    EXPECT_EQ(peakValue(f), 0);
    f = pcm(QAudioFormat::SignedInt, 16);
    f.setSampleRate(-1);
    EXPECT_EQ(peakValue(f), 0);
}

TEST(ReadSamples, SignedFormatsInBothByteOrders)
{
    using T = QAudioFormat;
    // Little-endian 0x7fff reads as 1, while 0x8000 reads as -32768 / 32767, a little below -1,
    // because the divisor is the positive peak.
    EXPECT_EQ(read(pcm(T::SignedInt, 16), bytes({0xff, 0x7f, 0x00, 0x80, 0, 0, 1, 0})),
              QVector<double>({1.0, -32768 / 32767.0, 0.0, 1 / 32767.0}));
    EXPECT_EQ(read(pcm(T::SignedInt, 16, 1, T::BigEndian), bytes({0x7f, 0xff, 0x80, 0x00, 0, 1})),
              QVector<double>({1.0, -32768 / 32767.0, 1 / 32767.0}));
    // As signed bytes, 0x80 is -128 and 0xff is -1.
    EXPECT_EQ(read(pcm(T::SignedInt, 8), bytes({127, 0x80, 0xff, 0})),
              QVector<double>({1.0, -128 / 127.0, -1 / 127.0, 0.0}));
    EXPECT_EQ(read(pcm(T::SignedInt, 32), bytes({0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0x80})),
              QVector<double>({1.0, -2147483648.0 / 2147483647.0}));
    EXPECT_EQ(read(pcm(T::SignedInt, 32, 1, T::BigEndian), bytes({0, 0, 1, 0})),
              QVector<double>({256 / 2147483647.0}));
}

TEST(ReadSamples, UnsignedFormatsAreCentredToFullScale)
{
    using T = QAudioFormat;
    // The values fit (2x - peak) / peak: 255 gives 1, 0 gives -1, and 128 gives (256 - 255) / 255.
    EXPECT_EQ(read(pcm(T::UnSignedInt, 8), bytes({255, 0, 128})),
              QVector<double>({1.0, -1.0, 1 / 255.0}));
    EXPECT_EQ(read(pcm(T::UnSignedInt, 16), bytes({0xff, 0xff, 0, 0})), QVector<double>({1.0, -1.0}));
    EXPECT_EQ(read(pcm(T::UnSignedInt, 16, 1, T::BigEndian), bytes({0x80, 0x00})),
              QVector<double>({1 / 65535.0}));
    EXPECT_EQ(read(pcm(T::UnSignedInt, 32), bytes({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0})),
              QVector<double>({1.0, -1.0}));
}

TEST(ReadSamples, FloatSamplesAndNonFiniteOnes)
{
    const float values[] = {0.5f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    QByteArray le(reinterpret_cast<const char *>(values), sizeof values);
    QByteArray be;
    for (float v : values) {
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        char raw[4];
        // Each float's bit pattern is written most significant byte first to build the big-endian
        // input.
        qToBigEndian(bits, raw);
        be.append(raw, 4);
    }
    // Finite floats are divided by the 32-bit float peak, and NaN and infinity read as 0.
    const QVector<double> expected({0.5 / 1.00003, -1.0 / 1.00003, 0.0, 0.0});
    EXPECT_EQ(read(pcm(QAudioFormat::Float, 32), le), expected);
    EXPECT_EQ(read(pcm(QAudioFormat::Float, 32, 1, QAudioFormat::BigEndian), be), expected);
}

TEST(ReadSamples, FirstChannelOnlyAndNoTruncatedFrame)
{
    // Two 16-bit channels: (100, -5), (200, -6) and half a frame.
    const QByteArray stereo = bytes({100, 0, 0xfb, 0xff, 200, 0, 0xfa, 0xff, 7, 0});
    // With two 16-bit channels a frame is 4 bytes. The 10 bytes hold two frames plus a spare 7, 0,
    // and only the first channel's 100 and 200 come out.
    EXPECT_EQ(read(pcm(QAudioFormat::SignedInt, 16, 2), stereo),
              QVector<double>({100 / 32767.0, 200 / 32767.0}));
    // Three 8-bit channels, the last frame cut after two bytes.
    EXPECT_EQ(read(pcm(QAudioFormat::SignedInt, 8, 3), bytes({1, 2, 3, 4, 5, 6, 7, 8})),
              QVector<double>({1 / 127.0, 4 / 127.0}));
    // A mono 16-bit buffer with an odd byte count.
    EXPECT_EQ(read(pcm(QAudioFormat::SignedInt, 16), bytes({1, 0, 2, 0, 3})),
              QVector<double>({1 / 32767.0, 2 / 32767.0}));
    // Three bytes are less than one 32-bit frame, so nothing is read.
    EXPECT_TRUE(read(pcm(QAudioFormat::SignedInt, 32), bytes({1, 2, 3})).isEmpty());
}

TEST(ReadSamples, AppendsAndRefusesUnknownFormats)
{
    QVector<double> out({9.0});
    const QByteArray data = bytes({0xff, 0x7f, 0, 0});
    EXPECT_EQ(readSamples(pcm(QAudioFormat::SignedInt, 16), data.constData(), data.size(), out), 2);
    // New samples go after the 9.0 already present.
    EXPECT_EQ(out, QVector<double>({9.0, 1.0, 0.0}));

    QAudioFormat other = pcm(QAudioFormat::SignedInt, 16);
    other.setCodec("audio/x-raw");
    for (const QAudioFormat &f : {pcm(QAudioFormat::SignedInt, 24), other, pcm(QAudioFormat::Float, 64),
                                  pcm(QAudioFormat::SignedInt, 16, 0), QAudioFormat()}) {
        EXPECT_EQ(readSamples(f, data.constData(), data.size(), out), 0);
        EXPECT_EQ(out.size(), 3);
    }
    // A null pointer or a negative size reads nothing.
    EXPECT_EQ(readSamples(pcm(QAudioFormat::SignedInt, 16), nullptr, 4, out), 0);
    EXPECT_EQ(readSamples(pcm(QAudioFormat::SignedInt, 16), data.constData(), -2, out), 0);
    EXPECT_EQ(out.size(), 3);
}

TEST(ReadSamples, FromAnAudioBuffer)
{
    const QAudioBuffer buffer(bytes({0xff, 0x7f, 0x01, 0x80, 0x00, 0x00}), pcm(QAudioFormat::SignedInt, 16));
    QVector<double> out;
    EXPECT_EQ(readSamples(buffer, out), 3);
    // 0x8001 is -32767, which reads as exactly -1.
    EXPECT_EQ(out, QVector<double>({1.0, -32767 / 32767.0, 0.0}));

    // A default QAudioBuffer adds nothing and returns 0.
    EXPECT_EQ(readSamples(QAudioBuffer(), out), 0);
    EXPECT_EQ(out.size(), 3);
}
