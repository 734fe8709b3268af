/*
 * Tests the IIR filter routines. createIirFilter builds a filter, the two coefficient setters fill
 * it, and applyFilter runs it in place over a vector, either from zero state on every call or with
 * an IirFilterState carried from block to block. Each expected output follows y[n] = sum of b[k]
 * x[n-k] minus the sum over k >= 1 of a[k] y[n-k]. Any coefficient beyond the supplied vectors or
 * beyond the order counts as zero. The text format of printFilter, including its stdout default,
 * is checked as well.
 */
#include "engine/iirfilter.h"
#include "engine/vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// Builds an order-2 filter from two feedback and two feedforward coefficients.
IirFilter makeFilter(const QVector<double> &a, const QVector<double> &b)
{
    IirFilter f = createIirFilter(2);
    setFeedbackCoefficients(f, a);
    setFeedforwardCoefficients(f, b);
    return f;
}

} // namespace

TEST(IirFilter, NewFilterOutputsZeros)
{
    const IirFilter f = createIirFilter(2);
    EXPECT_EQ(f.order, 2);
    EXPECT_EQ(f.a, QVector<double>(2, 0.0));
    EXPECT_EQ(f.b, QVector<double>(2, 0.0));
    QVector<double> x = {1, -2, 3.5};
    // With every coefficient zero the output is zero whatever the input, negative and fractional
    // samples included.
    applyFilter(f, x);
    EXPECT_EQ(x, QVector<double>(3, 0.0));
}

TEST(IirFilter, DcAndPreEmphasis)
{
    // DC blocker trace: y0 = 1; y1 = (1 - 1) + 0.9998 * 1 = 0.9998; y2 = 0 + 0.9998 * 0.9998 =
    // 0.99960004. The feedback term enters with its sign flipped, so the negative a[1] gives a
    // slow decay rather than alternation.
    const IirFilter dc = makeFilter({1, -0.9998}, {1, -1});
    QVector<double> x = {1, 1, 1};
    applyFilter(dc, x);
    EXPECT_DOUBLE_EQ(x[0], 1.0);
    EXPECT_DOUBLE_EQ(x[1], 0.9998);
    EXPECT_DOUBLE_EQ(x[2], 0.99960004);

    // Pre-emphasis with no feedback: every output after the first is 1 - 0.97 * 1. The first
    // sample has no predecessor, so it passes unchanged.
    const IirFilter pre = makeFilter({1, 0}, {1, -0.97});
    QVector<double> y = {1, 1, 1};
    applyFilter(pre, y);
    EXPECT_DOUBLE_EQ(y[0], 1.0);
    EXPECT_DOUBLE_EQ(y[1], 1.0 - 0.97);
    EXPECT_DOUBLE_EQ(y[2], 1.0 - 0.97);
}

TEST(IirFilter, EveryCallStartsFromZeroState)
{
    const IirFilter pre = makeFilter({1, 0}, {1, -0.97});
    QVector<double> x = {1, 1, 1};
    applyFilter(pre, x);
    // The second call must not pick up state from the first, so its result is the filter applied
    // twice to the original input.
    applyFilter(pre, x);
    // Second pass filters the first pass's output {1, 0.03, 0.03}.
    EXPECT_DOUBLE_EQ(x[0], 1.0);
    EXPECT_DOUBLE_EQ(x[1], (1.0 - 0.97) - 0.97 * 1.0);
    EXPECT_DOUBLE_EQ(x[2], (1.0 - 0.97) - 0.97 * (1.0 - 0.97));

    QVector<double> empty;
    // An empty input is accepted and stays empty.
    applyFilter(pre, empty);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(IirFilter, OrderOneAndHigherOrders)
{
    IirFilter one = createIirFilter(1);
    // The feedback vector keeps the zeros from createIirFilter, so a[0] = 0 here. The output is
    // still plain 2.5 * x, so a[0] neither scales nor divides the output.
    setFeedforwardCoefficients(one, {2.5});
    QVector<double> x = {1, -2, 4};
    applyFilter(one, x);
    EXPECT_EQ(x, QVector<double>({2.5, -5, 10}));

    // Third order against the difference equation written out.
    IirFilter three = createIirFilter(3);
    setFeedbackCoefficients(three, {1, -0.5, 0.25});
    setFeedforwardCoefficients(three, {1, 0.3, -0.2});
    const QVector<double> in = {1, 0, 0, 2, -1, 0.5};
    QVector<double> y = in;
    applyFilter(three, y);
    // Reference recursion with b[0] = 1 and a[0] ignored. It sums only the terms whose index n - k
    // does not fall before the start of the input.
    QVector<double> expected(in.size(), 0.0);
    for (int n = 0; n < in.size(); ++n) {
        double v = 1.0 * in[n];
        for (int k = 1; k < 3; ++k) {
            if (n - k < 0)
                continue;
            v += three.b[k] * in[n - k];
            v -= three.a[k] * expected[n - k];
        }
        expected[n] = v;
    }
    for (int n = 0; n < in.size(); ++n)
        EXPECT_NEAR(y[n], expected[n], 1e-15) << n;
}

TEST(IirFilter, ShortInputsAndShortCoefficientsStayInBounds)
{
    // An order larger than the input and than either coefficient vector:
    // missing coefficients count as zero (ASan catches any overread).
    IirFilter f = createIirFilter(6);
    // Order 6 with one feedback and two feedforward values: y1 = x1 + x0 = 3. The missing a[1..5]
    // and b[2..5] contribute nothing and are never read.
    setFeedbackCoefficients(f, {1});
    setFeedforwardCoefficients(f, {1, 1});
    QVector<double> x = {1, 2};
    applyFilter(f, x);
    EXPECT_EQ(x, QVector<double>({1, 3}));

    IirFilter none = createIirFilter(4);
    // Empty coefficient vectors zero the output.
    setFeedbackCoefficients(none, {});
    setFeedforwardCoefficients(none, {});
    QVector<double> y = {5};
    applyFilter(none, y);
    EXPECT_EQ(y, QVector<double>({0}));

    QVector<double> z = {5, 6};
    // Order 0 and a negative order both yield zeros rather than failing.
    applyFilter(createIirFilter(0), z);
    EXPECT_EQ(z, QVector<double>({0, 0}));
    applyFilter(createIirFilter(-3), z);
    EXPECT_EQ(z, QVector<double>({0, 0}));
}

TEST(IirFilter, PrintFilter)
{
    std::ostringstream os;
    // One line per index up to the order, with a and b separated by a tab. Numbers use the
    // stream's default format, so 1 prints without a decimal point.
    printFilter(makeFilter({1, -0.9998}, {1, -1}), os);
    EXPECT_EQ(os.str(), "a[0] = 1\tb[0] = 1\na[1] = -0.9998\tb[1] = -1\n");

    std::ostringstream none;
    // Order 0 prints nothing at all.
    printFilter(createIirFilter(0), none);
    EXPECT_EQ(none.str(), "");

    testing::internal::CaptureStdout();
    // Without a stream argument the text goes to standard output.
    printFilter(createIirFilter(1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a[0] = 0\tb[0] = 0\n");
}

// A stream filtered block by block, the state carried over, is the stream
// filtered whole: for the two-coefficient filters and a longer one.
TEST(IirFilter, StateCarriesAcrossBlocks)
{
    IirFilter dc = createIirFilter(2);
    setFeedbackCoefficients(dc, {1, -0.9998});
    setFeedforwardCoefficients(dc, {1, -1});
    IirFilter third = createIirFilter(3);
    setFeedbackCoefficients(third, {1, -0.5, 0.25});
    setFeedforwardCoefficients(third, {0.5, 0.3, -0.2});
    QVector<double> stream(1000);
    for (int i = 0; i < stream.size(); ++i)
        stream[i] = 0.01 + std::sin(0.3 * i) * std::exp(-0.001 * i);
    for (const IirFilter *f : {&dc, &third}) {
        QVector<double> whole = stream;
        applyFilter(*f, whole);
        // The state is sized to the filter's order, and the same state object is reused for every
        // block of one filter.
        IirFilterState state = createIirFilterState(f->order);
        QVector<double> pieces;
        // Block sizes are 1, 320, 319 and 360. A one-sample block and uneven splits check that
        // history crosses every boundary, and the joined outputs must match the whole-stream run
        // bit for bit.
        const int edges[] = {0, 1, 321, 640, 1000};
        for (int b = 0; b + 1 < 5; ++b) {
            QVector<double> block = stream.mid(edges[b], edges[b + 1] - edges[b]);
            applyFilter(*f, state, block);
            pieces += block;
        }
        ASSERT_EQ(pieces.size(), whole.size()) << f->order;
        EXPECT_EQ(pieces, whole) << f->order;
    }
    // A state of the wrong length restarts from zero.
    IirFilterState wrong = createIirFilterState(5);
    QVector<double> x = stream.mid(0, 10);
    QVector<double> fresh = x;
    applyFilter(third, wrong, x);
    applyFilter(third, fresh);
    EXPECT_EQ(x, fresh);
}
