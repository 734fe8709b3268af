/*
 * Checks AnalysisFrameBuffer, which turns fixed-size blocks into overlapping windowed frames.
 * processBuffer runs each block through a DC filter and then a pre-emphasis filter whose states
 * carry over between blocks. It shifts the result into a ring holding the newest ringSize filtered
 * samples, then cuts frameCount frames of windowSamples, hopSamples apart, and multiplies each by
 * the window. The four-argument form also fills a second table from a ring of DC-filtered samples
 * alone. The tests rebuild each expected ring by filtering the whole stream once from zero state.
 * A wrong-shaped block or table, or an invalid configuration, leaves buffer and tables untouched,
 * and non-finite samples are read as zero.
 */
#include "engine/framebuffer.h"
#include "engine/vectors.h"
#include "engine/windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// The buffer time is fixed at 0.04 s and the filter order at 2, with the live chain's DC
// coefficient -0.9998 and pre-emphasis coefficient -0.97.
AnalysisFrameBuffer defaultBuffer(int rate = 8000, double window = 0.04, double hop = 0.02,
                                  int type = Hamming)
{
    AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, hop, window, rate, type, 2);
    setDcFilter(fb, -0.9998);
    setPreEmphasis(fb, -0.97);
    return fb;
}

// A ramp start, start + 1, … of n values, so that each sample differs and a misplaced slice shows.
QVector<double> ramp(int n, double start)
{
    QVector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = start + i;
    return v;
}

// The whole input through the DC filter once, from zero state, written out
// as its difference equation.
QVector<double> dcFilteredOnce(const QVector<double> &input)
{
    QVector<double> w = input;
    double x1 = 0, y1 = 0;
    for (double &v : w) {
        // The difference equation y[n] = x[n] - x[n-1] + 0.9998 y[n-1], which matches the DC
        // filter's b = {1, -1} and a = {1, -0.9998}.
        const double y = v - x1 + 0.9998 * y1;
        x1 = v;
        y1 = y;
        v = y;
    }
    return w;
}

// The whole input filtered once, from zero state: DC filter, then
// pre-emphasis.
QVector<double> filteredOnce(const QVector<double> &input)
{
    QVector<double> w = dcFilteredOnce(input);
    double x1 = 0;
    for (double &v : w) {
        // Pre-emphasis y[n] = x[n] - 0.97 x[n-1], with no feedback, which matches a = {1, 0}.
        const double y = v - 0.97 * x1;
        x1 = v;
        v = y;
    }
    return w;
}

// The newest ringSize samples of the filtered stream, zeros before it began.
QVector<double> ringOf(const AnalysisFrameBuffer &fb, const QVector<double> &stream,
                       bool preEmphasised = true)
{
    QVector<double> filtered = preEmphasised ? filteredOnce(stream) : dcFilteredOnce(stream);
    if (filtered.size() < fb.ringSize)
        filtered = QVector<double>(fb.ringSize - filtered.size(), 0.0) + filtered;
    return filtered.mid(filtered.size() - fb.ringSize);
}

// The frames cut from a filtered ring and windowed.
QVector<QVector<double>> expectedFrames(const AnalysisFrameBuffer &fb, const QVector<double> &ring)
{
    QVector<QVector<double>> frames;
    for (int i = 0; i < fb.frameCount; ++i) {
        // Frame i starts i × hopSamples into the ring. With the defaults the frames start at 0 and
        // 160, and each is 320 long, so the last ends at the ring's end of 480.
        QVector<double> f = ring.mid(i * fb.hopSamples, fb.windowSamples);
        applyWindow(fb.window, f);
        frames.append(f);
    }
    return frames;
}

void expectNear(const QVector<double> &got, const QVector<double> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (int k = 0; k < got.size(); ++k)
        ASSERT_NEAR(got[k], want[k], 1e-9 * (1 + std::abs(want[k]))) << "sample " << k;
}

void expectFramesNear(const QVector<QVector<double>> &got, const QVector<QVector<double>> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size());
        for (int k = 0; k < got[i].size(); ++k)
            ASSERT_NEAR(got[i][k], want[i][k], 1e-9 * (1 + std::abs(want[i][k])))
                << "frame " << i << " sample " << k;
    }
}

} // namespace

TEST(FrameBuffer, WorkedCounts)
{
    struct Case { int rate; double window; double hop; int buffer, hopS, windowS, frames, ring; };
    // Frames = bufferSamples / hopSamples truncated, and ring = (frames - 1) × hop + window. For
    // example, 320 / 119 gives 2 frames and 119 + 239 = 358; 320 / 40 gives 8 frames and 7 × 40 +
    // 800 = 1080; a 200 or 320 hop gives 1 frame and a 320 ring.
    const Case cases[] = {
        {8000, 0.04, 0.02, 320, 160, 320, 2, 480},
        {16000, 0.04, 0.02, 640, 320, 640, 2, 960},
        {44100, 0.04, 0.02, 1764, 882, 1764, 2, 2646},
        {48000, 0.04, 0.02, 1920, 960, 1920, 2, 2880},
        {8000, 0.03, 0.015, 320, 119, 239, 2, 358},
        {8000, 0.03, 0.01, 320, 80, 239, 4, 479},
        {8000, 0.1, 0.005, 320, 40, 800, 8, 1080},
        {44100, 0.03, 0.02, 1764, 882, 1322, 2, 2204},
        {22050, 0.06, 0.02, 882, 441, 1322, 2, 1763},
        {8000, 0.04, 0.025, 320, 200, 320, 1, 320},
        {8000, 0.04, 0.04, 320, 320, 320, 1, 320},
    };
    for (const Case &c : cases) {
        const AnalysisFrameBuffer fb = defaultBuffer(c.rate, c.window, c.hop);
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.window << " s / " << c.hop << " s");
        EXPECT_EQ(fb.bufferSamples, c.buffer);
        EXPECT_EQ(fb.hopSamples, c.hopS);
        EXPECT_EQ(fb.windowSamples, c.windowS);
        EXPECT_EQ(fb.frameCount, c.frames);
        EXPECT_EQ(fb.ringSize, c.ring);
        EXPECT_EQ(fb.ring.size(), c.ring);
        EXPECT_EQ(fb.work.size(), c.buffer);
        // The window is the chosen shape at the window's length in samples.
        EXPECT_EQ(fb.window, createWindow(c.windowS, Hamming));
    }
}

TEST(FrameBuffer, CreationAndFilters)
{
    // Built without setDcFilter or setPreEmphasis, so the coefficients are still the zero vectors
    // of filterOrder length.
    const AnalysisFrameBuffer raw = createAnalysisFrameBuffer(0.04, 0.02, 0.04, 8000, Blackman, 2);
    EXPECT_EQ(raw.sampleRate, 8000);
    EXPECT_EQ(raw.windowType, int(Blackman));
    EXPECT_EQ(raw.filterOrder, 2);
    EXPECT_EQ(raw.dcFilter.a, QVector<double>(2, 0.0));
    EXPECT_EQ(raw.preEmphasis.b, QVector<double>(2, 0.0));
    EXPECT_EQ(raw.ring, QVector<double>(480, 0.0));
    // A new buffer starts the stream afresh.
    EXPECT_EQ(raw.dcState.x, QVector<double>(2, 0.0));
    EXPECT_EQ(raw.dcState.y, QVector<double>(2, 0.0));
    EXPECT_EQ(raw.preEmphasisState.x, QVector<double>(2, 0.0));
    EXPECT_EQ(raw.preEmphasisState.y, QVector<double>(2, 0.0));

    const AnalysisFrameBuffer fb = defaultBuffer();
    // setDcFilter(c) gives a = {1, c} and b = {1, -1}; setPreEmphasis(c) gives a = {1, 0} and b =
    // {1, c}.
    EXPECT_EQ(fb.dcFilter.a, QVector<double>({1, -0.9998}));
    EXPECT_EQ(fb.dcFilter.b, QVector<double>({1, -1}));
    EXPECT_EQ(fb.preEmphasis.a, QVector<double>({1, 0}));
    EXPECT_EQ(fb.preEmphasis.b, QVector<double>({1, -0.97}));
}

TEST(FrameBuffer, PrintDump)
{
    std::ostringstream os;
    printFrameBuffer(defaultBuffer(), os);
    // The dump's text is compared byte for byte, so any change of wording or number format breaks
    // this test.
    EXPECT_EQ(os.str(),
              "Samplerate = 8000 Hz.\n"
              "Buffer time = 0.04 s -> 320 samples.\n"
              "Hope time = 0.02 s -> 160 samples.\n"
              "Window time = 0.04 s -> 320 samples.\n"
              "Frame count = 2 frames.\n"
              "Ring buffer size = 480\n");

    // The overload without a stream writes the same dump to standard output; 0.03 s at 8 kHz shows
    // as 239 samples.
    testing::internal::CaptureStdout();
    printFrameBuffer(defaultBuffer(8000, 0.03, 0.015));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\nWindow time = 0.03 s -> 239 samples.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nHope time = 0.015 s -> 119 samples.\n"), std::string::npos) << out;
}

TEST(FrameBuffer, FramesFollowTheRing)
{
    AnalysisFrameBuffer fb = defaultBuffer();
    auto frames = createMatrix(2, 320, 0);
    const QVector<double> first = ramp(320, 0.001);
    processBuffer(fb, first, frames);

    // The first block: zeros, then the block filtered from zero state, just
    // as when the whole ring was filtered afresh.
    QVector<double> ring(160, 0.0);
    // The ring is 160 zeros followed by the first block filtered from zero state.
    ring += filteredOnce(first);
    expectNear(fb.ring, ring);
    // work holds the block after both filters, before windowing.
    expectNear(fb.work, filteredOnce(first));
    expectFramesNear(frames, expectedFrames(fb, ring));

    // The same block twice: the filters go on where the first block ended.
    processBuffer(fb, first, frames);
    // Two calls must equal one filtering of the doubled stream. This holds only when the filter
    // states persist between calls.
    const QVector<double> twice = ringOf(fb, first + first);
    expectNear(fb.ring, twice);
    expectFramesNear(frames, expectedFrames(fb, twice));
}

// Several blocks through configurations of one to eight frames: the ring is
// the newest ringSize samples of the whole stream filtered once (zeros
// before it began) and every row is rewritten with its frame.
TEST(FrameBuffer, EveryRowFollowsTheStream)
{
    struct Case { int rate; double window; double hop; int type; };
    const Case cases[] = {
        {8000, 0.04, 0.02, Hamming},   // the defaults
        {8000, 0.03, 0.01, Hann},      // 4 frames of 239, hop 80
        {8000, 0.1, 0.005, Blackman},  // 8 frames of 800, ring longer than two blocks
        {22050, 0.06, 0.02, Gauss},    // 2 frames of 1322, hop 441
        {8000, 0.03, 0.025, Welch},    // 1 frame, ring shorter than the block
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.window << " s / " << c.hop << " s");
        AnalysisFrameBuffer fb = defaultBuffer(c.rate, c.window, c.hop, c.type);
        QVector<double> stream;
        for (int block = 0; block < 6; ++block) {
            // Each block continues the sine from the stream position and adds 0.001 per block, so
            // no two blocks are alike.
            QVector<double> in(fb.bufferSamples);
            for (int i = 0; i < in.size(); ++i)
                in[i] = 0.3 + 0.5 * std::sin(0.05 * (stream.size() + i)) + 0.001 * block;
            stream += in;
            // The rows are prefilled with -7 so any row or sample left unwritten fails the
            // comparison.
            auto frames = createMatrix(fb.frameCount, fb.windowSamples, -7);
            processBuffer(fb, in, frames);
            const QVector<double> ring = ringOf(fb, stream);
            expectNear(fb.ring, ring);
            expectFramesNear(frames, expectedFrames(fb, ring));
        }
    }
}

// The plain table holds the same frames as the pre-emphasised one, cut from
// the DC-filtered stream alone; both tables come from one pass.
TEST(FrameBuffer, PlainFramesAreTheDcFilteredStream)
{
    struct Case { int rate; double window; double hop; int type; };
    const Case cases[] = {
        {8000, 0.04, 0.02, Hamming},
        {8000, 0.03, 0.01, Hann},
        {44100, 0.03, 0.02, Blackman},
        {8000, 0.03, 0.025, Welch},    // ring shorter than the block
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.window << " s / " << c.hop << " s");
        AnalysisFrameBuffer fb = defaultBuffer(c.rate, c.window, c.hop, c.type);
        // A second buffer gets the same blocks through the three-argument form, for comparison
        // with the four-argument one.
        AnalysisFrameBuffer single = defaultBuffer(c.rate, c.window, c.hop, c.type);
        QVector<double> stream;
        for (int block = 0; block < 5; ++block) {
            QVector<double> in(fb.bufferSamples);
            for (int i = 0; i < in.size(); ++i)
                in[i] = 0.2 + 0.4 * std::sin(0.3 * (stream.size() + i)) + 0.2 * std::sin(2.9 * i);
            stream += in;
            auto frames = createMatrix(fb.frameCount, fb.windowSamples, -7);
            auto plain = createMatrix(fb.frameCount, fb.windowSamples, -7);
            processBuffer(fb, in, frames, plain);
            const QVector<double> plainRing = ringOf(fb, stream, false);
            expectNear(fb.plainRing, plainRing);
            expectFramesNear(plain, expectedFrames(fb, plainRing));
            // The four-argument form still gives the pre-emphasised frames from the filtered ring.
            expectFramesNear(frames, expectedFrames(fb, ringOf(fb, stream)));
            // The three-argument form gives the same pre-emphasised frames.
            auto alone = createMatrix(fb.frameCount, fb.windowSamples, -7);
            processBuffer(single, in, alone);
            expectFramesNear(alone, frames);
        }
    }
}

TEST(FrameBuffer, PlainTableOfTheWrongShapeChangesNothing)
{
    AnalysisFrameBuffer fb = defaultBuffer();
    auto frames = createMatrix(2, 320, 0);
    auto plain = createMatrix(2, 320, 0);
    // One good block first, so both rings hold nonzero content that a partial write would change.
    processBuffer(fb, ramp(320, 1), frames, plain);
    const QVector<double> ring = fb.ring;
    const QVector<double> plainRing = fb.plainRing;
    // A plain table with one row too few, rows one sample short, or no rows at all.
    const QVector<QVector<double>> wrong[] = {createMatrix(1, 320, 7), createMatrix(2, 319, 7), {}};
    for (const QVector<QVector<double>> &w : wrong) {
        auto out = createMatrix(2, 320, 7);
        auto outPlain = w;
        processBuffer(fb, ramp(320, 5), out, outPlain);
        // Neither table nor ring moves, so the shape check comes before anything is written.
        EXPECT_EQ(out, createMatrix(2, 320, 7));
        EXPECT_EQ(outPlain, w);
        EXPECT_EQ(fb.ring, ring);
        EXPECT_EQ(fb.plainRing, plainRing);
    }
}

// A constant is removed as the stream goes on: after n samples of c the DC
// filter gives c 0.9998^n and the pre-emphasis c (0.9998 - 0.97) 0.9998^(n-1).
TEST(FrameBuffer, ConstantInputDecays)
{
    AnalysisFrameBuffer fb = defaultBuffer();
    auto frames = createMatrix(2, 320, 0);
    // 50 blocks of 320 samples at 8 kHz is 2 s.
    const int blocks = 50; // 2 s
    for (int b = 0; b < blocks; ++b)
        processBuffer(fb, QVector<double>(320, 0.5), frames);
    const int total = blocks * 320;
    QVector<double> ring(480);
    for (int k = 0; k < 480; ++k) {
        // Ring sample k is stream sample n = 15520 + k. Pre-emphasis gives z[n] = c 0.9998^n -
        // 0.97 c 0.9998^(n-1), valid for n ≥ 1, which holds here.
        const int n = total - 480 + k; // stream position of ring sample k
        ring[k] = 0.5 * (0.9998 - 0.97) * std::pow(0.9998, n - 1);
    }
    expectNear(fb.ring, ring);
    expectFramesNear(frames, expectedFrames(fb, ring));
    // 0.5 x 0.0298 x 0.9998^15999: about 6.07e-4, where a fresh filter over
    // the ring at every block would leave 1.35e-2 at its end.
    EXPECT_LT(std::abs(fb.ring.last()), 6.1e-4);
}

TEST(FrameBuffer, SingleFrameIsTheRingsEnd)
{
    // A 0.03 s hop is 239 samples, so only one frame fits in a 320-sample block, and the ring is
    // just the 320-sample window.
    AnalysisFrameBuffer fb = defaultBuffer(8000, 0.04, 0.03);
    ASSERT_EQ(fb.frameCount, 1);
    auto frames = createMatrix(1, 320, 0);
    const QVector<double> block = ramp(320, -100);
    processBuffer(fb, block, frames);
    // With ring and block the same length, the frame is the whole filtered block, windowed.
    expectFramesNear(frames, expectedFrames(fb, filteredOnce(block)));
}

TEST(FrameBuffer, MismatchesChangeNothing)
{
    AnalysisFrameBuffer fb = defaultBuffer();
    auto frames = createMatrix(2, 320, 0);
    processBuffer(fb, ramp(320, 1), frames);
    const QVector<double> ring = fb.ring;
    const QVector<double> work = fb.work;
    // Snapshots taken after one good block, so a rejected call that touched the filter states
    // would show.
    const IirFilterState dc = fb.dcState;
    const IirFilterState pre = fb.preEmphasisState;

    struct Case { const char *what; QVector<double> block; QVector<QVector<double>> frames; };
    // Uneven rows, so the shape check must look at every row and not just the first.
    QVector<QVector<double>> secondRowShort = createMatrix(2, 320, 7);
    secondRowShort[1].resize(319);
    QVector<QVector<double>> secondRowLong = createMatrix(2, 320, 7);
    secondRowLong[1].append(7);
    const Case cases[] = {
        {"block of 319", QVector<double>(319, 1.0), createMatrix(2, 320, 7)},
        {"block of 321", QVector<double>(321, 1.0), createMatrix(2, 320, 7)},
        {"empty block", {}, createMatrix(2, 320, 7)},
        {"one row too few", QVector<double>(320, 1.0), createMatrix(1, 320, 7)},
        {"one row too many", QVector<double>(320, 1.0), createMatrix(3, 320, 7)},
        {"no rows", QVector<double>(320, 1.0), {}},
        {"first row short", QVector<double>(320, 1.0), createMatrix(2, 319, 7)},
        {"second row short", QVector<double>(320, 1.0), secondRowShort},
        {"second row long", QVector<double>(320, 1.0), secondRowLong},
    };
    for (const Case &c : cases) {
        QVector<QVector<double>> out = c.frames;
        processBuffer(fb, c.block, out);
        // Each wrong block or table leaves the output, the ring, work and both filter states
        // exactly as they were.
        EXPECT_EQ(out, c.frames) << c.what;
        EXPECT_EQ(fb.ring, ring) << c.what;
        EXPECT_EQ(fb.work, work) << c.what;
        EXPECT_EQ(fb.dcState.x, dc.x) << c.what;
        EXPECT_EQ(fb.dcState.y, dc.y) << c.what;
        EXPECT_EQ(fb.preEmphasisState.x, pre.x) << c.what;
        EXPECT_EQ(fb.preEmphasisState.y, pre.y) << c.what;
    }
}

TEST(FrameBuffer, RingShorterThanBlockKeepsNewestSamples)
{
    // 8 kHz, window 0.02 s, shift 0.025 s: one frame, a ring of 160 for
    // blocks of 320.
    AnalysisFrameBuffer fb = defaultBuffer(8000, 0.02, 0.025);
    ASSERT_EQ(fb.ringSize, 160);
    ASSERT_EQ(fb.bufferSamples, 320);
    auto frames = createMatrix(1, 160, 0);
    const QVector<double> block = ramp(320, 0);
    processBuffer(fb, block, frames);
    // The ring keeps the last 160 samples of the block filtered over all 320, so the filters ran
    // over the discarded half too.
    expectNear(fb.ring, filteredOnce(block).mid(160));
    expectFramesNear(frames, expectedFrames(fb, filteredOnce(block).mid(160)));

    // 200 + 119 = 319 samples for blocks of 320.
    AnalysisFrameBuffer two = defaultBuffer(8000, 0.025, 0.015);
    ASSERT_EQ(two.ringSize, 319);
    auto twoFrames = createMatrix(2, 200, 0);
    processBuffer(two, block, twoFrames);
    // A 319-sample ring drops only the block's first filtered sample.
    expectNear(two.ring, filteredOnce(block).mid(1));
    expectFramesNear(twoFrames, expectedFrames(two, filteredOnce(block).mid(1)));
}

TEST(FrameBuffer, PushSamplesShiftsTheRing)
{
    AnalysisFrameBuffer fb = defaultBuffer();
    pushSamples(fb, {1, 2, 3});
    // pushSamples shifts raw values in without filtering; the newest sample sits at the ring's
    // end.
    EXPECT_EQ(fb.ring.mid(477), QVector<double>({1, 2, 3}));
    EXPECT_EQ(fb.ring.mid(0, 477), QVector<double>(477, 0.0));
    pushSamples(fb, {4});
    EXPECT_EQ(fb.ring.mid(476), QVector<double>({1, 2, 3, 4}));

    // An empty block shifts nothing; work and the filters are not its business.
    fb.work.fill(9.0);
    const QVector<double> ring = fb.ring;
    pushSamples(fb, {});
    EXPECT_EQ(fb.ring, ring);
    EXPECT_EQ(fb.work, QVector<double>(320, 9.0));
    // The DC state is still zero because pushSamples never runs the filters.
    EXPECT_EQ(fb.dcState.x, QVector<double>(2, 0.0));
}

TEST(FrameBuffer, InvalidConfigurationsAreInert)
{
    struct Case { const char *what; double hop; double window; int rate; int order; };
    const Case cases[] = {
        {"hop 0", 0.0, 0.04, 8000, 2},
        {"negative hop", -0.02, 0.04, 8000, 2},
        {"NaN hop", std::nan(""), 0.04, 8000, 2},
        {"filter order 1", 0.02, 0.04, 8000, 1},
        {"filter order 0", 0.02, 0.04, 8000, 0},
        {"window 0", 0.02, 0.0, 8000, 2},
        {"rate 0", 0.02, 0.04, 0, 2},
        {"negative rate", 0.02, 0.04, -8000, 2},
    };
    for (const Case &c : cases) {
        AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, c.hop, c.window, c.rate, Hamming, c.order);
        setDcFilter(fb, -0.9998);
        setPreEmphasis(fb, -0.97);
        EXPECT_EQ(fb.frameCount, 0) << c.what;
        EXPECT_EQ(fb.ringSize, 0) << c.what;
        EXPECT_TRUE(fb.ring.isEmpty()) << c.what;
        EXPECT_TRUE(fb.window.isEmpty()) << c.what;

        // Whatever the caller passes, nothing is written.
        const int n = c.rate > 0 ? c.rate / 25 : 320;
        // Tables of 0, 1 and 2 rows are all left as they were.
        for (int rows : {0, 1, 2}) {
            auto frames = createMatrix(rows, 320, 3);
            const auto before = frames;
            processBuffer(fb, QVector<double>(n, 1.0), frames);
            EXPECT_EQ(frames, before) << c.what;
        }
        pushSamples(fb, QVector<double>(n, 1.0));
        EXPECT_TRUE(fb.ring.isEmpty()) << c.what;

        std::ostringstream os;
        printFrameBuffer(fb, os);
        // The dump still prints and reports zero frames.
        EXPECT_NE(os.str().find("Frame count = 0 frames."), std::string::npos) << c.what;
    }
}

// A sample that is not a number or infinite is read as 0 before the filters:
// the frames are those of the same stream with 0 in its place, and the
// blocks after it are untouched.
TEST(FrameBuffer, NonFiniteSamplesReadAsZero)
{
    const double bad[] = {std::nan(""), INFINITY, -INFINITY};
    for (double b : bad) {
        SCOPED_TRACE(b);
        AnalysisFrameBuffer fb = defaultBuffer();
        AnalysisFrameBuffer clean = defaultBuffer();
        auto frames = createMatrix(2, 320, 0), plain = createMatrix(2, 320, 0);
        auto cleanFrames = createMatrix(2, 320, 0), cleanPlain = createMatrix(2, 320, 0);
        for (int block = 0; block < 4; ++block) {
            QVector<double> in(320);
            for (int i = 0; i < 320; ++i)
                in[i] = 0.4 * std::sin(0.07 * (block * 320 + i));
            QVector<double> zeroed = in;
            if (block == 1) {
                // Two bad samples in block 1 only, at 17 and 300. The later blocks must match the
                // clean run, so the bad value never reaches the filter states.
                in[17] = b;
                zeroed[17] = 0.0;
                in[300] = b;
                zeroed[300] = 0.0;
            }
            processBuffer(fb, in, frames, plain);
            processBuffer(clean, zeroed, cleanFrames, cleanPlain);
            // Exact equality, not nearness: the bad sample is replaced by 0 before any arithmetic.
            EXPECT_EQ(frames, cleanFrames) << "block " << block;
            EXPECT_EQ(plain, cleanPlain) << "block " << block;
            for (const QVector<double> &row : frames + plain)
                for (double v : row)
                    ASSERT_TRUE(std::isfinite(v)) << "block " << block;
        }
    }
    // Finite samples too large for the filters' arithmetic overflow it; the
    // stream goes on from rest afterwards instead of staying NaN.
    AnalysisFrameBuffer fb = defaultBuffer();
    auto frames = createMatrix(2, 320, 0), plain = createMatrix(2, 320, 0);
    QVector<double> huge(320, 0.0);
    // Finite values of ±1e308, followed by three blocks of 0.1; every sample of the later frames
    // must be finite.
    huge[10] = 1e308;
    huge[11] = -1e308;
    processBuffer(fb, huge, frames, plain);
    for (int block = 0; block < 3; ++block)
        processBuffer(fb, QVector<double>(320, 0.1), frames, plain);
    for (const QVector<double> &row : frames + plain)
        for (double v : row)
            ASSERT_TRUE(std::isfinite(v));
}
