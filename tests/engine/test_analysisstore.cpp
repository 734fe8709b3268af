/*
 * Checks the sizes and starting contents of the store that createAnalysisStore builds from a frame
 * buffer and a spectral analyser. It also checks that the store's tables accept one block passed
 * through processBuffer, spectra, filterBankFrames and pushRows in the live order. The span in
 * seconds over the buffer's hop fixes framesInSpan, which is the row count of the two history
 * tables and the length of the energy and pitch series. The buffer's frameCount and windowSamples
 * fix the per-block tables, and the analyser's bins and filterCount fix the column widths. A span
 * or hop of zero or less gives a store whose tables are all empty, so later pushes into it change
 * nothing.
 */
#include "engine/analysisstore.h"
#include "engine/framebuffer.h"
#include "engine/spectralanalyzer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Matrix = QVector<QVector<double>>;

// True only when m has exactly rows rows and each row equals cols copies of value; a row of
// another length fails the comparison as well.
bool allEqual(const Matrix &m, int rows, int cols, double value)
{
    if (m.size() != rows)
        return false;
    for (const QVector<double> &row : m) {
        if (row != QVector<double>(cols, value))
            return false;
    }
    return true;
}

} // namespace

TEST(AnalysisStore, DefaultConfiguration)
{
    // A 0.04 s buffer, 0.02 s hop and 0.04 s window at 8 kHz give blocks of 320 samples and two
    // frames of 320 samples each.
    const AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, 0.02, 0.04, 8000, Hamming, 2);
    // A 512-point transform gives 512 / 2 + 1 = 257 bins; the last argument sets 30 filters.
    const SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    const AnalysisStore s = createAnalysisStore(5, fb, sa);

    EXPECT_EQ(s.span, 5);
    EXPECT_EQ(s.nyquist, 4000);
    // 5 s over a 0.02 s hop is 250 in decimal, but an exact multiple comes out one short, so the
    // count is 249.
    EXPECT_EQ(s.framesInSpan, 249);
    EXPECT_EQ(s.bins, 257);
    EXPECT_EQ(s.filterCount, 30);

    for (const ChartSeries *series : {&s.energy, &s.pitch}) {
        EXPECT_EQ(series->count, 249);
        EXPECT_EQ(series->axis, int(Time));
        EXPECT_EQ(series->span, 5);
        // The Time axis steps span / count per point; the exact comparison pins the step to 5 × (1
        // / 249), formed in that order.
        EXPECT_EQ(series->x[1], 5 * (1.0 / 249));
        EXPECT_EQ(series->y, QVector<double>(249, 0.0));
    }
    // The spectrogram history starts filled with -100, while the filter-bank history starts at 0.
    EXPECT_TRUE(allEqual(s.spectrogram, 249, 257, -100));
    EXPECT_TRUE(allEqual(s.filterBankHistory, 249, 30, 0));
    // frameValues holds one value per frame of the block, so its length is fb.frameCount, which is
    // 2 here.
    EXPECT_EQ(s.frameValues, QVector<double>(2, 0.0));
    // The per-block frame table has frameCount rows of windowSamples each, which is 2 × 320 here.
    EXPECT_TRUE(allEqual(s.frames, 2, 320, 0));
    EXPECT_TRUE(allEqual(s.spectra, 2, 257, 0));
    EXPECT_TRUE(allEqual(s.filterBankFrames, 2, 30, 0));
}

TEST(AnalysisStore, CountsForOtherConfigurations)
{
    struct Case { int rate; double hop; int span; int framesInSpan; int nyquist; };
    // Half of 11025 is 5512 with the fraction dropped. A non-multiple just truncates: 10 / 0.035 =
    // 285.7 gives 285.
    const Case cases[] = {
        {8000, 0.005, 10, 1999, 4000}, {8000, 0.04, 5, 124, 4000}, {44100, 0.02, 5, 249, 22050},
        {11025, 0.02, 2, 99, 5512},    {48000, 0.005, 10, 1999, 24000}, {16000, 0.035, 10, 285, 8000},
    };
    for (const Case &c : cases) {
        const AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, c.hop, 0.04, c.rate, Hamming, 2);
        const SpectralAnalyzer sa = createSpectralAnalyzer(c.rate, 2048, 13, 15, 20);
        const AnalysisStore s = createAnalysisStore(c.span, fb, sa);
        EXPECT_EQ(s.framesInSpan, c.framesInSpan) << c.rate << " " << c.hop << " " << c.span;
        EXPECT_EQ(s.nyquist, c.nyquist);
        EXPECT_EQ(s.spectrogram.size(), c.framesInSpan);
        EXPECT_EQ(s.frames.size(), fb.frameCount);
        // The frame table follows the frame buffer, not the store's span: its rows and their
        // length come from fb.
        EXPECT_EQ(s.frames[0].size(), fb.windowSamples);
    }
}

TEST(AnalysisStore, FramesInSpanForEveryShiftAndSpan)
{
    // Exact multiples come out one short: the quotient is never rounded first.
    struct Row { double shift; int counts[3]; };
    const int spans[3] = {2, 5, 10};
    // Non-multiples truncate: 2 / 0.015 = 133.3 gives 133 and 5 / 0.035 = 142.9 gives 142. Exact
    // ones lose one: 2 / 0.005 = 400 gives 399.
    const Row rows[] = {
        {0.005, {399, 999, 1999}}, {0.01, {199, 499, 999}}, {0.015, {133, 333, 666}},
        {0.02, {99, 249, 499}},    {0.025, {79, 199, 399}}, {0.03, {66, 166, 333}},
        {0.035, {57, 142, 285}},   {0.04, {49, 124, 249}},
    };
    const SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    for (const Row &r : rows) {
        const AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, r.shift, 0.04, 8000, Hamming, 2);
        for (int i = 0; i < 3; ++i) {
            const AnalysisStore s = createAnalysisStore(spans[i], fb, sa);
            EXPECT_EQ(s.framesInSpan, r.counts[i]) << "shift " << r.shift << " span " << spans[i];
            // The energy series and the filter-bank history take the same row count as the
            // spectrogram.
            EXPECT_EQ(s.energy.count, r.counts[i]);
            EXPECT_EQ(s.filterBankHistory.size(), r.counts[i]);
        }
    }
}

TEST(AnalysisStore, TablesFitThePipeline)
{
    // One block through frame buffer, analyser and store, as the live
    // pipeline runs it: every size check along the way must pass.
    AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, 0.02, 0.04, 8000, Hamming, 2);
    // The same filter settings as the live chain, so processBuffer runs with real coefficients.
    setDcFilter(fb, -0.9998);
    setPreEmphasis(fb, -0.97);
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    AnalysisStore s = createAnalysisStore(5, fb, sa);

    QVector<double> block(fb.bufferSamples);
    for (int i = 0; i < block.size(); ++i)
        block[i] = 0.5 * std::sin(0.3 * i);
    // processBuffer fills both frame rows, which then feed the spectra and the filter-bank rows.
    processBuffer(fb, block, s.frames);
    spectra(sa, s.frames, s.spectra, true);
    // pushRows drops the two oldest rows and appends the two new spectra at the end, as rows 247
    // and 248 of 249.
    pushRows(s.spectrogram, s.spectra);
    filterBankFrames(sa, s.frames, s.filterBankFrames, true);
    pushRows(s.filterBankHistory, s.filterBankFrames);

    EXPECT_EQ(s.spectrogram[247], s.spectra[0]);
    EXPECT_EQ(s.spectrogram[248], s.spectra[1]);
    // The row just before the new ones still holds the starting fill, which shows that only two
    // rows moved in.
    EXPECT_EQ(s.spectrogram[246], QVector<double>(257, -100.0));
    EXPECT_NE(s.spectra[1], QVector<double>(257, 0.0));
    EXPECT_EQ(s.filterBankHistory[248], s.filterBankFrames[1]);
    EXPECT_NE(s.filterBankFrames[1], QVector<double>(30, 0.0));
}

TEST(AnalysisStore, NonPositiveSpanOrHopGivesInertStore)
{
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    const AnalysisFrameBuffer good = createAnalysisFrameBuffer(0.04, 0.02, 0.04, 8000, Hamming, 2);
    AnalysisFrameBuffer zeroHop = createAnalysisFrameBuffer(0.04, 0.02, 0.04, 8000, Hamming, 2);
    // The hop is zeroed after creation, so the store is built from a buffer whose frame counts are
    // still valid.
    zeroHop.hopTime = 0;
    AnalysisFrameBuffer negativeHop = createAnalysisFrameBuffer(0.04, 0.02, 0.04, 8000, Hamming, 2);
    negativeHop.hopTime = -0.02;

    struct Case { int span; const AnalysisFrameBuffer *fb; };
    for (const Case &c : {Case{0, &good}, Case{-5, &good}, Case{5, &zeroHop}, Case{5, &negativeHop}}) {
        AnalysisStore s = createAnalysisStore(c.span, *c.fb, sa);
        EXPECT_EQ(s.framesInSpan, 0) << c.span;
        EXPECT_TRUE(s.energy.y.isEmpty());
        EXPECT_TRUE(s.pitch.x.isEmpty());
        EXPECT_TRUE(s.spectrogram.isEmpty());
        EXPECT_TRUE(s.filterBankHistory.isEmpty());
        EXPECT_TRUE(s.frames.isEmpty());
        EXPECT_TRUE(s.frameValues.isEmpty());
        EXPECT_TRUE(s.spectra.isEmpty());
        EXPECT_TRUE(s.filterBankFrames.isEmpty());

        // Inert: nothing downstream writes anything.
        pushRows(s.spectrogram, {{1, 2}});
        // On an empty series a push keeps the range; the checks below show minimum and maximum
        // still at 0.
        pushChartSeries(s.energy, {1, 2});
        spectra(sa, s.frames, s.spectra, true);
        EXPECT_TRUE(s.spectrogram.isEmpty());
        EXPECT_TRUE(s.energy.y.isEmpty());
        EXPECT_EQ(s.energy.minimum, 0.0);
        EXPECT_EQ(s.energy.maximum, 0.0);
    }
}
