/*
 * Tests a painter that turns a history of spectrum rows into a grid of cell values and an image.
 * Each row is one time step with one value per bin. update normalises the finite values over the
 * history's finite range and bends them with a compander whose shape depends on the sign of m. It
 * orders the bins so the lowest one sits at the bottom. Under a grid limit, rows are grouped into
 * columns by their absolute place in the stream and bins are merged into rows, each cell keeping
 * its peak. Given the count of newly rolled rows, update and paint work incrementally yet must
 * equal a full redraw, and SpectrogramMap shows the result on a QCustomPlot chart.
 */
#include "app/spectrogrampainter.h"

#include "engine/chartseries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using Matrix = QVector<QVector<double>>;
using Order = SpectrogramPainter::RowOrder;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// The picture written out directly: range over the finite values, each cell
// normalised and bent by mu-law; non-finite cells and a history without a
// range give 0.
void finiteRange(const Matrix &h, double &lo, double &hi)
{
    lo = Inf;
    hi = -Inf;
    for (const QVector<double> &row : h)
        for (double v : row)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
}

double compand(double x, double lo, double hi, int m)
{
    // A non-finite value gives 0, and so does a history without a range, including the lo = +inf,
    // hi = -inf left when nothing is finite.
    if (!std::isfinite(x) || !(lo < hi))
        return 0;
    const double v = (x - lo) / (hi - lo);
    // m > 0 lifts low values on a log curve. With m = 100 and v = 0.25, log 26 / log 101 is about
    // 0.706.
    if (m > 0)
        return std::log(1 + m * v) / std::log(1 + m);
    // m < 0 presses low values down on an exponential curve. With m = -100 and v = 0.25, (101^0.25
    // - 1) / 100 is about 0.0217.
    if (m < 0)
        return (std::pow(1.0 - m, v) - 1) / (-m);
    return v;
}

// grid[column][row], row 0 at the bottom.
Matrix directPicture(const Matrix &h, Order order, int m)
{
    double lo, hi;
    finiteRange(h, lo, hi);
    Matrix grid;
    for (const QVector<double> &row : h) {
        QVector<double> column(row.size());
        for (int b = 0; b < row.size(); ++b) {
            // In HighestFirst order bin 0 is the highest filter, so it goes to the top row.
            const int r = order == SpectrogramPainter::HighestFirst ? row.size() - 1 - b : b;
            column[r] = compand(row[b], lo, hi, m);
        }
        grid.append(column);
    }
    return grid;
}

Matrix randomHistory(int rows, int bins, std::mt19937 &gen, double lo = -90, double hi = 10)
{
    std::uniform_real_distribution<double> d(lo, hi);
    Matrix h(rows, QVector<double>(bins));
    for (QVector<double> &row : h)
        for (double &v : row)
            v = d(gen);
    return h;
}

void expectCells(const SpectrogramPainter &p, const Matrix &expected, const char *what)
{
    // Cells are compared by cellValue(column, row) within 1e-12, and every column must have the
    // painter's row count.
    ASSERT_EQ(p.columns(), expected.size()) << what;
    for (int c = 0; c < expected.size(); ++c) {
        ASSERT_EQ(p.rows(), expected[c].size()) << what;
        for (int r = 0; r < expected[c].size(); ++r)
            ASSERT_NEAR(p.cellValue(c, r), expected[c][r], 1e-12) << what << " cell " << c << "," << r;
    }
}

// The pixel shows the cell's value through the gradient, within one level.
void expectColours(const QImage &image, const Matrix &expected, QCPColorGradient gradient)
{
    const double level = 1.0 / (gradient.levelCount() - 1);
    for (int c = 0; c < expected.size(); ++c)
        for (int r = 0; r < expected[c].size(); ++r) {
            // Image rows run top-down, so cell row r is at height - 1 - r, and the check allows
            // one gradient level either side of the value.
            const QRgb pixel = image.pixel(c, image.height() - 1 - r);
            const double z = expected[c][r];
            const QCPRange range(0, 1);
            EXPECT_TRUE(pixel == gradient.color(z, range) || pixel == gradient.color(z - level, range)
                        || pixel == gradient.color(z + level, range))
                << "cell " << c << "," << r << " value " << z;
        }
}

QCPColorGradient jet()
{
    return spectrogramGradient(QCPColorGradient::gpJet);
}

} // namespace

TEST(SpectrogramPainter, KnownValuesOfTheCompander)
{
    // One row spanning 0 .. 1 in quarters.
    const Matrix h({{0, 0.25, 0.5, 0.75, 1}});
    struct Case { int m; double q1, q2, q3; };
    // The ends stay at 0 and 1 for every m, while the quarters rise for m = 100 and sink for m =
    // -100.
    const Case cases[] = {{0, 0.25, 0.5, 0.75}, {100, 0.706, 0.852, 0.938}, {-100, 0.0217, 0.0905, 0.309}};
    for (const Case &c : cases) {
        SpectrogramPainter p;
        ASSERT_TRUE(p.update(h, -1, SpectrogramPainter::LowestFirst, c.m));
        EXPECT_EQ(p.cellValue(0, 0), 0) << c.m;
        EXPECT_NEAR(p.cellValue(0, 1), c.q1, 5e-4) << c.m;
        EXPECT_NEAR(p.cellValue(0, 2), c.q2, 5e-4) << c.m;
        EXPECT_NEAR(p.cellValue(0, 3), c.q3, 5e-4) << c.m;
        EXPECT_NEAR(p.cellValue(0, 4), 1, 1e-12) << c.m;
    }
}

TEST(SpectrogramPainter, MatchesTheDirectPictureOnSmallHistories)
{
    std::mt19937 gen(7);
    for (int m : {0, 1, 37, 100, -1, -50, -100}) {
        for (Order order : {SpectrogramPainter::LowestFirst, SpectrogramPainter::HighestFirst}) {
            const Matrix h = randomHistory(9, 6, gen);
            SpectrogramPainter p;
            // A limit above the 9 x 6 history gives every row and bin its own cell, one pixel
            // each.
            p.setGridLimit(100, 100);
            ASSERT_TRUE(p.update(h, -1, order, m));
            const Matrix expected = directPicture(h, order, m);
            expectCells(p, expected, "direct");
            QImage image;
            ASSERT_TRUE(p.paint(image, jet(), QCPRange(0, 1)));
            ASSERT_EQ(image.size(), QSize(9, 6));
            expectColours(image, expected, jet());
        }
    }
}

TEST(SpectrogramPainter, OddHistories)
{
    struct Case { const char *name; Matrix h; bool range; };
    // range says whether the finite values span more than one number.
    const Case cases[] = {
        {"NaN among values", {{1, NaN, 3}, {NaN, 2, 5}}, true},
        {"infinities among values", {{-Inf, 1, 2}, {Inf, 4, -Inf}}, true},
        {"constant", {{-100, -100}, {-100, -100}, {-100, -100}}, false},
        {"constant with infinities", {{4, -Inf}, {Inf, 4}}, false},
        {"nothing finite", {{NaN, Inf}, {-Inf, NaN}}, false},
        {"one value", {{3}}, false},
        {"one row", {{2, 8, 5}}, true},
    };
    for (const Case &c : cases) {
        for (int m : {0, 60, -60}) {
            SpectrogramPainter p;
            ASSERT_TRUE(p.update(c.h, -1, SpectrogramPainter::LowestFirst, m)) << c.name;
            EXPECT_EQ(p.hasRange(), c.range) << c.name;
            expectCells(p, directPicture(c.h, SpectrogramPainter::LowestFirst, m), c.name);
            QImage image;
            p.paint(image, jet(), QCPRange(0, 1));
            // Without a range every cell is 0 and is painted in the gradient's lowest colour.
            if (!c.range) {
                // Every cell in the gradient's lowest colour.
                const QRgb lowest = jet().color(0, QCPRange(0, 1));
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        EXPECT_EQ(image.pixel(x, y), lowest) << c.name;
            }
        }
    }
    // A range wider than the largest double still spreads over 0 .. 1.
    SpectrogramPainter wide;
    // Here hi - lo overflows a double, so the expected cells are written out rather than taken
    // from directPicture.
    wide.update({{-1e308, 1e308, 0}}, -1, SpectrogramPainter::LowestFirst, 0);
    EXPECT_EQ(wide.cellValue(0, 0), 0);
    EXPECT_EQ(wide.cellValue(0, 1), 1);
    EXPECT_EQ(wide.cellValue(0, 2), 0.5);
    QImage image;
    EXPECT_TRUE(wide.paint(image, jet(), QCPRange(0, 1)));
    EXPECT_EQ(image.pixel(0, 0), jet().color(0.5, QCPRange(0, 1)));

    SpectrogramPainter p;
    EXPECT_FALSE(p.update(Matrix(), -1, SpectrogramPainter::LowestFirst, 0));
    // Rows without bins count as empty, just like no rows at all, and a failed update leaves
    // nothing to paint.
    EXPECT_FALSE(p.update(Matrix(3), -1, SpectrogramPainter::LowestFirst, 0));
    EXPECT_FALSE(p.hasPicture());
    EXPECT_FALSE(p.paint(image, jet(), QCPRange(0, 1)));
}

TEST(SpectrogramPainter, FilterBankRowsAreTurnedRound)
{
    // Highest filter first: the 9 belongs to the highest filter.
    const Matrix h({{9, 0, 0, 1}});
    SpectrogramPainter p;
    p.update(h, -1, SpectrogramPainter::HighestFirst, 0);
    EXPECT_EQ(p.cellValue(0, 3), 1);
    // With lo = 0 and hi = 9, the lowest filter's 1 reads 1 / 9 in row 0.
    EXPECT_EQ(p.cellValue(0, 0), 1 / 9.0);
    p.update(h, -1, SpectrogramPainter::LowestFirst, 0);
    EXPECT_EQ(p.cellValue(0, 0), 1);
    EXPECT_EQ(p.cellValue(0, 3), 1 / 9.0);

    QImage image;
    p.update(h, -1, SpectrogramPainter::HighestFirst, 0);
    p.paint(image, jet(), QCPRange(0, 1));
    EXPECT_EQ(image.pixel(0, 0), jet().color(1, QCPRange(0, 1))); // top row
}

TEST(SpectrogramPainter, ALargeHistoryIsReducedKeepingItsPeaks)
{
    Matrix h(40, QVector<double>(30, 0.0));
    // The range is 0 .. 5, so these peaks read 1, 0.4 and 0.6.
    h[13][17] = 5;
    h[0][0] = 2;
    h[39][29] = 3;
    SpectrogramPainter p;
    p.setGridLimit(10, 7);
    p.update(h, -1, SpectrogramPainter::LowestFirst, 0);
    // Groups of 5 rows; the newest row closes the last column, so the 40
    // rows fill columns 1 .. 8 and column 0 lies before the history.
    EXPECT_EQ(p.rowsPerColumn(), 5);
    ASSERT_EQ(p.columns(), 9);
    ASSERT_EQ(p.rows(), 7);
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 7; ++r) {
            double expected = 0;
            // Bins map to rows by b * 7 / 30, so bin 17 falls in row 3 and bin 29 in row 6. Empty
            // cells read 0.
            if (c == 3 && r == 3) // row 13, bin 17
                expected = 1;
            else if (c == 1 && r == 0)
                expected = 0.4;
            else if (c == 8 && r == 6)
                expected = 0.6;
            EXPECT_EQ(p.cellValue(c, r), expected) << c << "," << r;
        }

    // However the rows straddle the columns, they fit within the limit.
    struct Size { int rows; int group; int columns; };
    // The cases fit columns = ceil((H - 1) / group) + 1, the most groups that H consecutive rows
    // can touch, with the smallest group that keeps this within 10. For 47 rows, groups of 5 could
    // touch 11 columns, so 6 is used.
    for (const Size &s : {Size{46, 5, 10}, Size{47, 6, 9}, Size{10, 1, 10}, Size{11, 2, 6}}) {
        p.update(Matrix(s.rows, QVector<double>(30, 1.0)), -1, SpectrogramPainter::LowestFirst, 0);
        EXPECT_EQ(p.rowsPerColumn(), s.group) << s.rows;
        EXPECT_EQ(p.columns(), s.columns) << s.rows;
    }
}

namespace {

// The reduced picture of a history that has rolled `total` rows in so far,
// written out: column c groups the rows whose absolute index lies in its
// block of `group`, the newest block on the right.
Matrix directReduced(const Matrix &h, qint64 total, int group, int columns, int rows, int m)
{
    const int H = h.size(), B = h[0].size();
    Matrix raw(columns, QVector<double>(rows, NaN));
    // first is the absolute group shown in the leftmost column, so the newest row's group is the
    // rightmost one. For total 400, group 4 and 14 columns: 399 / 4 - 13 = 86.
    const qint64 first = (total - 1) / group - (columns - 1);
    for (int i = 0; i < H; ++i) {
        // abs is the row's index in the whole stream, taking the history as its last H rows.
        const qint64 abs = total - H + i;
        const int c = int(abs / group - first);
        for (int b = 0; b < B; ++b) {
            const int r = b * rows / B;
            // Keeps the largest finite value. The negated comparison also accepts the first value
            // while the cell is still NaN.
            if (std::isfinite(h[i][b]) && !(raw[c][r] >= h[i][b]))
                raw[c][r] = h[i][b];
        }
    }
    double lo, hi;
    // The range comes from the whole history, not from the reduced cells.
    finiteRange(h, lo, hi);
    for (QVector<double> &column : raw)
        for (double &x : column)
            x = compand(x, lo, hi, m);
    return raw;
}

} // namespace

TEST(SpectrogramPainter, RollingUpdatesGiveTheSamePictureAsAFullRedraw)
{
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> rowsPerBlock(1, 7);
    for (int limit : {0, 16}) {
        Matrix history = randomHistory(50, 20, gen);
        SpectrogramPainter p;
        // A limit of 0 keeps the history unreduced, so the full direct picture applies.
        p.setGridLimit(limit, limit ? 8 : 0);
        int m = 40;
        p.update(history, -1, SpectrogramPainter::LowestFirst, m);
        QImage image;
        p.paint(image, jet(), QCPRange(0, 1));
        // Any multiple of the group stands for the first full read.
        qint64 total = 400;
        for (int step = 0; step < 60; ++step) {
            const int n = rowsPerBlock(gen);
            // The first half keeps the range (every row spans -95 .. 15),
            // so only the new columns are coloured.
            Matrix rows = randomHistory(n, 20, gen);
            if (step < 30)
                for (QVector<double> &row : rows) {
                    row[0] = -95;
                    row[19] = 15;
                }
            // Changing m changes every cell, not just the new columns.
            if (step == 20)
                m = -70;
            pushRows(history, rows);
            total += n;
            // n tells the painter how many rows were rolled in since the previous update.
            ASSERT_TRUE(p.update(history, n, SpectrogramPainter::LowestFirst, m));
            p.paint(image, jet(), QCPRange(0, 1));

            if (limit == 0) {
                expectCells(p, directPicture(history, SpectrogramPainter::LowestFirst, m), "rolling");
            } else {
                // 50 rows in 16 columns need groups of 4. Groups of 3 could touch ceil(49 / 3) + 1
                // = 18 columns.
                ASSERT_EQ(p.rowsPerColumn(), 4);
                expectCells(p, directReduced(history, total, 4, p.columns(), p.rows(), m), "rolling reduced");
            }
            // A copy painted from scratch shows the same pixels.
            SpectrogramPainter fresh = p;
            QImage full;
            fresh.paint(full, jet(), QCPRange(0, 1));
            ASSERT_EQ(full, image) << "step " << step << " limit " << limit;
        }
    }
}

TEST(SpectrogramPainter, AWrongRowCountIsNoticed)
{
    std::mt19937 gen(11);
    Matrix history = randomHistory(12, 5, gen);
    SpectrogramPainter p;
    p.update(history, -1, SpectrogramPainter::LowestFirst, 0);
    pushRows(history, randomHistory(3, 5, gen));
    // Three rows were pushed but one is reported, and the cells must still match a full redraw.
    p.update(history, 1, SpectrogramPainter::LowestFirst, 0);
    expectCells(p, directPicture(history, SpectrogramPainter::LowestFirst, 0), "wrong count");

    // A new history of the same size, not rolled from the previous one.
    const Matrix other = randomHistory(12, 5, gen);
    // Zero new rows with a different history of the same shape must still show the new values.
    p.update(other, 0, SpectrogramPainter::LowestFirst, 0);
    expectCells(p, directPicture(other, SpectrogramPainter::LowestFirst, 0), "other history");
}

TEST(SpectrogramMap, DrawsTheHistoryInsideTheChart)
{
    QCustomPlot plot;
    plot.resize(400, 300);
    plot.show();
    auto *map = new SpectrogramMap(plot.xAxis, plot.yAxis);
    map->data()->setSize(2000, 2401);
    map->data()->setRange(QCPRange(0, 10), QCPRange(0, 24000));
    map->setGradient(spectrogramGradient(QCPColorGradient::gpGrayscale));
    map->setInterpolate(false);
    plot.xAxis->setRange(0, 10);
    plot.yAxis->setRange(0, 24000);
    // The map's data range is the cells' normalised 0 .. 1.
    EXPECT_EQ(map->dataRange(), QCPRange(0, 1));
    plot.replot();

    const QRect inner = plot.axisRect()->rect();
    const QPoint left = inner.topLeft() + QPoint(inner.width() / 4, inner.height() / 2);
    // These points, a quarter and three quarters across the axis rect, fall in the older and newer
    // halves of the history.
    const QPoint right = inner.topLeft() + QPoint(3 * inner.width() / 4, inner.height() / 2);

    // Before any audio: the colour of value 0.
    QImage shot = plot.toPixmap(400, 300).toImage();
    // The grayscale gradient draws 0 as black.
    EXPECT_EQ(shot.pixel(left), qRgb(0, 0, 0));

    // Older half at the minimum, newer half at the maximum.
    Matrix h(2000, QVector<double>(2401, -80.0));
    for (int i = 1000; i < 2000; ++i)
        h[i].fill(-10.0);
    // The history is far larger than the axis rect, so it is reduced to fit, and the map data
    // takes the painter's grid size.
    map->showHistory(h, -1, SpectrogramPainter::LowestFirst, 0);
    EXPECT_LE(map->painter().columns(), inner.width());
    EXPECT_LE(map->painter().rows(), inner.height());
    EXPECT_EQ(map->data()->keySize(), map->painter().columns());
    EXPECT_EQ(map->data()->valueSize(), map->painter().rows());
    plot.replot();
    shot = plot.toPixmap(400, 300).toImage();
    EXPECT_EQ(shot.pixel(left), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(right), qRgb(255, 255, 255));

    // A new gradient recolours the map at the next replot.
    map->setGradient(spectrogramGradient(QCPColorGradient::gpJet));
    plot.replot();
    shot = plot.toPixmap(400, 300).toImage();
    QCPColorGradient j = jet();
    // The same cells now give jet's colours for 0 and 1.
    EXPECT_EQ(shot.pixel(left), j.color(0, QCPRange(0, 1)));
    EXPECT_EQ(shot.pixel(right), j.color(1, QCPRange(0, 1)));
}

TEST(SpectrogramMap, GradientDrawsNonFiniteValuesInItsLowestColour)
{
    QCPColorGradient g = spectrogramGradient(QCPColorGradient::gpHot);
    // NaN is drawn like 0, the value the painter gives cells without a finite value.
    EXPECT_EQ(g.nanHandling(), QCPColorGradient::nhLowestColor);
    EXPECT_EQ(g.color(NaN, QCPRange(0, 1)), g.color(0, QCPRange(0, 1)));
}
