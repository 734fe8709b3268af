#include "engine/chartseries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

using Matrix = QVector<QVector<double>>;

const double inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(ChartSeries, AxesByKind)
{
    struct Case { int axis; QVector<double> x; };
    const Case cases[] = {
        {Time, {0, 0.5, 1.0, 1.5}},
        {Frequency, {0, 1000, 2000, 3000}},
        {HalfTime, {0, 0.25, 0.5, 0.75}},
    };
    for (const Case &c : cases) {
        const ChartSeries s = createChartSeries(4, 0, 8000, 2, SeriesAxis(c.axis));
        EXPECT_EQ(s.count, 4);
        EXPECT_EQ(s.x, c.x) << "axis " << c.axis;
        EXPECT_EQ(s.y, QVector<double>(4, 0.0));
        EXPECT_EQ(s.minimum, 0.0);
        EXPECT_EQ(s.maximum, 0.0);
    }

    // An axis value of 7 is a SeriesAxis too (the type's range is int's), and
    // gives the fill.
    static_assert(std::is_same_v<std::underlying_type_t<SeriesAxis>, int>);
    static_assert(std::is_same_v<std::underlying_type_t<WindowType>, int>);
    static_assert(std::is_same_v<std::underlying_type_t<PitchMethod>, int>);
    const ChartSeries seven = createChartSeries(4, 0, 8000, 2, SeriesAxis(7));
    EXPECT_EQ(seven.axis, 7);
    EXPECT_EQ(seven.x, QVector<double>(4, 0.0));

    // The structure stores the axis as an int: an unknown value keeps the fill.
    ChartSeries s = createChartSeries(4, 3, 8000, 2, Time);
    s.axis = 7;
    s.x = QVector<double>(4, 3.0);
    fillAxis(s);
    EXPECT_EQ(s.x, QVector<double>(4, 3.0));
}

TEST(ChartSeries, NonPositiveCountGivesEmptySeries)
{
    const ChartSeries s = createChartSeries(-3, 1, 8000, 5, Time);
    EXPECT_EQ(s.count, 0);
    EXPECT_TRUE(s.x.isEmpty());
    EXPECT_TRUE(s.y.isEmpty());
}

TEST(ChartSeries, PushRollsLeftAndTracksRange)
{
    ChartSeries s = createChartSeries(4, 0, 8000, 2, Time);
    pushChartSeries(s, {1, 2});
    EXPECT_EQ(s.y, QVector<double>({0, 0, 1, 2}));
    EXPECT_EQ(s.minimum, 0.0);
    EXPECT_EQ(s.maximum, 2.0);

    pushChartSeries(s, {-3, 5});
    EXPECT_EQ(s.y, QVector<double>({1, 2, -3, 5}));
    EXPECT_EQ(s.minimum, -3.0);
    EXPECT_EQ(s.maximum, 5.0);

    // Too long: y stays, the range is taken again from the unchanged y.
    pushChartSeries(s, {5, 6, 7, 8, 9});
    EXPECT_EQ(s.y, QVector<double>({1, 2, -3, 5}));
    EXPECT_EQ(s.minimum, -3.0);
    EXPECT_EQ(s.maximum, 5.0);

    // A push that fills the series exactly replaces it whole.
    pushChartSeries(s, {4, 3, 2, 1});
    EXPECT_EQ(s.y, QVector<double>({4, 3, 2, 1}));
    EXPECT_EQ(s.minimum, 1.0);
    EXPECT_EQ(s.maximum, 4.0);
}

TEST(ChartSeries, RangeIgnoresValuesThatAreNotFinite)
{
    // A silent frame gives -inf dB; it must not freeze the chart's y range.
    ChartSeries s = createChartSeries(6, 0, 8000, 2, Time);
    pushChartSeries(s, {-inf, -20, std::nan(""), inf});
    EXPECT_EQ(s.minimum, -20.0);
    EXPECT_EQ(s.maximum, 0.0);

    // Nothing finite left: the last good range stays.
    pushChartSeries(s, {-inf, -inf, -inf, -inf, -inf, -inf});
    EXPECT_EQ(s.minimum, -20.0);
    EXPECT_EQ(s.maximum, 0.0);
}

TEST(ChartSeries, EmptySeriesKeepsItsRange)
{
    ChartSeries s = createChartSeries(0, 0, 8000, 2, Time);
    s.minimum = -7;
    s.maximum = 3;
    pushChartSeries(s, {});
    pushChartSeries(s, {1});
    EXPECT_TRUE(s.y.isEmpty());
    EXPECT_EQ(s.minimum, -7.0);
    EXPECT_EQ(s.maximum, 3.0);
}

TEST(ShiftAppend, FitsOrNothing)
{
    QVector<double> b = {1, 2, 3};
    shiftAppend(b, {9});
    EXPECT_EQ(b, QVector<double>({2, 3, 9}));
    shiftAppend(b, {7, 8, 9, 10});
    EXPECT_EQ(b, QVector<double>({2, 3, 9}));
    shiftAppendIfFits(b, {4, 5});
    EXPECT_EQ(b, QVector<double>({9, 4, 5}));
    shiftAppendIfFits(b, {1, 1, 1, 1});
    EXPECT_EQ(b, QVector<double>({9, 4, 5}));
}

TEST(PushRows, DropsOldestAndAppends)
{
    const QVector<double> h0 = {0, 0}, h1 = {1, 1}, h2 = {2, 2};
    const QVector<double> r0 = {5, 6}, r1 = {7, 8};
    Matrix history = {h0, h1, h2};
    pushRows(history, {r0, r1});
    EXPECT_EQ(history, Matrix({h2, r0, r1}));

    // One row at a time keeps rolling.
    pushRows(history, {{9, 9}});
    EXPECT_EQ(history, Matrix({r0, r1, {9, 9}}));
}

TEST(PushRows, MismatchesChangeNothing)
{
    const Matrix start = {{0, 0}, {1, 1}, {2, 2}};
    const Matrix cases[] = {
        {},                                           // no rows
        {{1, 1}, {2, 2}, {3, 3}, {4, 4}},             // more rows than the history
        {{1}},                                        // a row one bin short
        {{1, 1}, {2}},                                // a later row one bin short
        {{1, 1}, {2, 2, 2}},                          // a later row one bin long
    };
    for (const Matrix &rows : cases) {
        Matrix history = start;
        pushRows(history, rows);
        EXPECT_EQ(history, start) << rows.size() << " rows";
    }
    Matrix empty;
    pushRows(empty, {{1, 1}});
    EXPECT_TRUE(empty.isEmpty());
}

TEST(PushRows, MovesHistoryRowsInsteadOfCopyingThem)
{
    Matrix history = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    for (QVector<double> &row : history)
        row.detach();
    const double *row2 = history[2].constData();
    const double *row3 = history[3].constData();
    const double *row0 = history[0].constData();

    Matrix rows = {{8, 8}, {9, 9}};
    pushRows(history, rows);
    EXPECT_EQ(history, Matrix({{2, 2}, {3, 3}, {8, 8}, {9, 9}}));
    // The kept rows are the same storage, moved up; the dropped row's storage
    // now holds a new row; the new rows are not shared with the caller's.
    EXPECT_EQ(history[0].constData(), row2);
    EXPECT_EQ(history[1].constData(), row3);
    EXPECT_TRUE(history[2].constData() == row0 || history[3].constData() == row0);
    rows[0][0] = -1;
    EXPECT_EQ(history[2][0], 8.0);
}
