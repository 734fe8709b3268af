/*
 * These tests check WaveformEnvelope, which takes 16-bit samples through add() in any number of
 * pieces and, after finish(), exposes kept points as keys (sample times, i / rate) and values,
 * along with axis ranges. reduce() drives that sequence: construct with the total count, add, then
 * finish. The tests pin exact output for tiny inputs and the ranges for degenerate ones. They also
 * compare per-column extremes with a brute-force reference over pseudo-random data and several
 * piece sizes. Finally they confirm that envelopeFromFile draws only a mono 16-bit WAV's data
 * chunk and leaves the target untouched when it fails.
 */
#include "app/waveformenvelope.h"
#include "tests/support/wavbuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The default piece is larger than any QVector here, so everything arrives in one add; with piece
// 7 and 10 samples the calls are add(s, 7) then add(s + 7, 3).
WaveformEnvelope reduce(const QVector<qint16> &s, int rate, int columns, int piece = 1 << 30)
{
    WaveformEnvelope e(s.size(), rate, columns);
    for (int at = 0; at < s.size(); at += piece)
        e.add(s.constData() + at, qMin(piece, s.size() - at));
    e.finish();
    return e;
}

// Pixel column of sample i out of n on a key axis 0 .. key of the last sample.
int referenceColumn(qint64 i, qint64 n, int columns)
{
    // Zero or one sample would divide by n - 1 = 0, so everything goes to column 0.
    if (n <= 1)
        return 0;
    // With n = 10 and 3 columns: i = 2 gives 6 / 9 = 0, i = 3 gives 1, i = 6 gives 2, and i = 9
    // gives 3, which is clamped to 2, so only the last sample needs the clamp.
    return int(qMin<qint64>(columns - 1, i * columns / (n - 1)));
}

TEST(WaveformEnvelope, SmallKnownCases)
{
    // 10 samples over 3 columns: columns hold samples {0..2}, {3..5}, {6..9}.
    const QVector<qint16> s{5, -3, 7, 0, 0, 0, 9, -9, 1, 2};
    // With rate 10 a key is i / 10. Column 0 keeps its minimum -3 (i = 1) and its maximum 7 (i =
    // 2) in sample order. The all-zero column 1 keeps a single point at i = 3.
    const WaveformEnvelope e = reduce(s, 10, 3);
    EXPECT_EQ(e.keys(), (QVector<double>{0.1, 0.2, 0.3, 0.6, 0.7}));
    EXPECT_EQ(e.values(), (QVector<double>{-3, 7, 0, 9, -9}));
    // The key axis ends at the last sample's time, 9 / 10, not at n / rate.
    EXPECT_DOUBLE_EQ(e.keyUpper(), 0.9);
    EXPECT_EQ(e.valueLower(), -9);
    EXPECT_EQ(e.valueUpper(), 9);

    // Fewer samples than columns: every sample is a point.
    const QVector<qint16> few{1, 2, 3, -4};
    const WaveformEnvelope f = reduce(few, 8000, 400);
    EXPECT_EQ(f.values(), (QVector<double>{1, 2, 3, -4}));
    EXPECT_EQ(f.keys(), (QVector<double>{0, 0.000125, 0.00025, 0.000375}));
}

TEST(WaveformEnvelope, DegenerateFilesGiveUsableRanges)
{
    struct Case {
        const char *name;
        QVector<qint16> samples;
        int rate;
        double keyUpper, valueLower, valueUpper;
        int points;
    };
    // An empty input falls back to keyUpper 1.0 and the full int16 range. With rate 0, keys act as
    // indices, so 3 samples end at 2.0. A flat signal widens the value range by 1 on each side,
    // even past int16 (32768). 5000 constant samples over 100 columns give one point per column.
    const Case cases[] = {
        {"empty", {}, 8000, 1.0, -32768, 32767, 0},
        {"rate 0", {3, -2, 1}, 0, 2.0, -2, 3, 3},
        {"rate 0, empty", {}, 0, 1.0, -32768, 32767, 0},
        {"one sample", {100}, 8000, 0.000125, 99, 101, 1},
        {"constant", QVector<qint16>(5000, -7), 1000, 4.999, -8, -6, 100},
        {"constant at the bottom", QVector<qint16>(50, -32768), 1000, 0.049, -32768, -32767, 50},
        {"constant at the top", QVector<qint16>(50, 32767), 1000, 0.049, 32766, 32768, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const WaveformEnvelope e = reduce(c.samples, c.rate, 100);
        EXPECT_DOUBLE_EQ(e.keyUpper(), c.keyUpper);
        // In every case keyLower stays below keyUpper, so the key axis never collapses to zero
        // width.
        EXPECT_LT(e.keyLower(), e.keyUpper());
        EXPECT_EQ(e.valueLower(), c.valueLower);
        EXPECT_EQ(e.valueUpper(), c.valueUpper);
        EXPECT_EQ(e.keys().size(), c.points);
        EXPECT_EQ(e.values().size(), c.points);
    }
}

// Against one point per sample: in every pixel column the same smallest and
// largest value, every point a real sample at its own time, keys in order.
TEST(WaveformEnvelope, SameExtremesPerColumnAsEverySample)
{
    struct Case {
        int count, rate, columns, piece;
    };
    const Case cases[] = {
        {20000, 8000, 400, 1 << 30}, {20000, 8000, 400, 7}, {4001, 8000, 777, 1000},
        {123457, 44100, 1280, 4096}, {800, 8000, 799, 13}, {801, 8000, 800, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 samples, %2 columns, pieces of %3").arg(c.count).arg(c.columns).arg(c.piece)
                         .toStdString());
        QVector<qint16> s(c.count);
        // A fixed-seed linear congruential generator makes the data repeatable. Arithmetic wraps
        // modulo 2^32, and the top 16 bits become the sample.
        quint32 x = 12345u;
        for (qint16 &v : s) {
            x = x * 1664525u + 1013904223u;
            v = qint16(x >> 16);
        }
        const WaveformEnvelope e = reduce(s, c.rate, c.columns, c.piece);

        // The sentinels lie outside the int16 range, so a column with no samples keeps them in
        // both the reference and the envelope's tally and still compares equal.
        QVector<int> lo(c.columns, 40000), hi(c.columns, -40000);
        for (int i = 0; i < c.count; ++i) {
            const int col = referenceColumn(i, c.count, c.columns);
            lo[col] = qMin<int>(lo[col], s[i]);
            hi[col] = qMax<int>(hi[col], s[i]);
        }
        QVector<int> elo(c.columns, 40000), ehi(c.columns, -40000);
        ASSERT_EQ(e.keys().size(), e.values().size());
        // Each column contributes at most its minimum and its maximum.
        EXPECT_LE(e.keys().size(), 2 * c.columns);
        EXPECT_TRUE(std::is_sorted(e.keys().begin(), e.keys().end()));
        for (int k = 0; k < e.keys().size(); ++k) {
            // Rounding key * rate recovers the sample index, and each kept point must be that
            // exact sample.
            const qint64 i = std::llround(e.keys()[k] * c.rate);
            ASSERT_GE(i, 0);
            ASSERT_LT(i, c.count);
            EXPECT_EQ(e.values()[k], s[int(i)]) << "point " << k << " is not sample " << i;
            const int col = referenceColumn(i, c.count, c.columns);
            elo[col] = qMin<int>(elo[col], int(e.values()[k]));
            ehi[col] = qMax<int>(ehi[col], int(e.values()[k]));
        }
        EXPECT_EQ(elo, lo);
        EXPECT_EQ(ehi, hi);
        EXPECT_EQ(e.valueLower(), *std::min_element(s.begin(), s.end()));
        EXPECT_EQ(e.valueUpper(), *std::max_element(s.begin(), s.end()));
        EXPECT_DOUBLE_EQ(e.keyUpper(), double(c.count - 1) / c.rate);
    }
}

TEST(WaveformEnvelope, FromFileReadsTheDataChunkOnly)
{
    QTemporaryDir dir;
    const QVector<qint16> samples{10, -20, 30, -40, 50};
    // A chunk before the data and one after it: neither is drawn.
    const QByteArray bytes = WavBuilder().riff().fmt(1, 1, 8000, 16).chunk("LIST", "INFOxxxx")
                                 .chunk("data", le16(samples)).chunk("LIST", QByteArray(6, '\x7f')).bytes();
    const QString path = dir.filePath("five.wav");
    ASSERT_TRUE(writeFile(path, bytes));
    WaveformEnvelope e;
    ASSERT_TRUE(envelopeFromFile(path, 100, &e));
    EXPECT_EQ(e.sampleCount(), 5);
    EXPECT_EQ(e.values(), (QVector<double>{10, -20, 30, -40, 50}));
    // 5 samples at 8000 Hz put the last one at 4 / 8000 s.
    EXPECT_DOUBLE_EQ(e.keyUpper(), 0.0005);

    struct Bad {
        const char *name;
        QByteArray bytes;
    };
    const Bad bad[] = {
        {"stereo", WavBuilder().riff().fmt(1, 2, 8000, 16).chunk("data", le16(samples)).bytes()},
        {"8-bit", WavBuilder().riff().fmt(1, 1, 8000, 8).chunk("data", "abcd").bytes()},
        {"truncated header", WavBuilder().riff().id("fmt ").u32(16).u16(1).bytes()},
        {"not a WAV file", QByteArray("hello, this is plain text and no wave file at all")},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        const QString p = dir.filePath("bad.wav");
        ASSERT_TRUE(writeFile(p, b.bytes));
        // A non-default sampleCount of 3 shows that a rejected file leaves the target envelope as
        // it was.
        WaveformEnvelope untouched(3, 8000, 10);
        EXPECT_FALSE(envelopeFromFile(p, 100, &untouched));
        EXPECT_EQ(untouched.sampleCount(), 3);
    }
    WaveformEnvelope none;
    EXPECT_FALSE(envelopeFromFile(dir.filePath("missing.wav"), 100, &none));
}

} // namespace
