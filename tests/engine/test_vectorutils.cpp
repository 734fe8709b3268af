/*
 * Tests the vector and matrix utilities. These cover extreme-value folds into a caller's variable,
 * and a matrix range widened to take in zero. They also cover in-place normalization that refuses
 * a divisor that is not positive, heap release, range pairs, and text output to standard output
 * and to files. Printed and saved numbers are compared byte for byte against default stream
 * formatting, with tabs, spaces and newlines as separators.
 */
#include "engine/chartseries.h"
#include "engine/vectorutils.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Matrix = QVector<QVector<double>>;

// Used both as data and as a divisor; every ordered comparison with it is false.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Returns a marker text when the file cannot be opened, so a missing file fails the byte
// comparison visibly instead of matching an empty expectation.
QByteArray readAll(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

} // namespace

TEST(VectorUtils, VectorExtremes)
{
    // The start value 99 is above every element, yet maxValue gives 8, so the vector overload does
    // not fold the incoming value into its result.
    double out = 99;
    maxValue(QVector<double>{3, -1, 8, 2}, out);
    EXPECT_EQ(out, 8.0);
    minValue(QVector<double>{3, -1, 8, 2}, out);
    EXPECT_EQ(out, -1.0);

    // A not-a-number never replaces the running value, but a first one stays.
    maxValue(QVector<double>{1, notANumber, 4}, out);
    EXPECT_EQ(out, 4.0);
    maxValue(QVector<double>{notANumber, 1, 4}, out);
    EXPECT_TRUE(std::isnan(out));

    // Empty input leaves the output as it was.
    out = 42;
    maxValue(QVector<double>{}, out);
    EXPECT_EQ(out, 42.0);
    minValue(QVector<double>{}, out);
    EXPECT_EQ(out, 42.0);
}

// Unlike the vector overload, the matrix overload keeps the incoming value in the comparison, and
// the empty middle row contributes nothing.
TEST(VectorUtils, MatrixExtremesFoldIntoStartValue)
{
    const Matrix m = {{1, 7}, {}, {-4, 3}};
    double value = 10;
    // Starting at 10, no element exceeds it, so 10 comes back; starting at 0, 7 wins.
    maxValue(m, value);
    EXPECT_EQ(value, 10.0);
    value = 0;
    maxValue(m, value);
    EXPECT_EQ(value, 7.0);
    value = 0;
    minValue(m, value);
    EXPECT_EQ(value, -4.0);
    // -9 is below every element, so minValue leaves it in place.
    value = -9;
    minValue(m, value);
    EXPECT_EQ(value, -9.0);
    value = 5;
    minValue(Matrix{}, value);
    EXPECT_EQ(value, 5.0);
}

// Expected ranges are the data range stretched to reach 0: {1, 5} gives 0..5, {-3, -1} gives
// -3..0, an empty matrix gives 0..0, and the start values 123 and 456 never survive.
TEST(VectorUtils, MatrixRangeAlwaysHoldsZero)
{
    struct Case { Matrix m; double lo; double hi; };
    const Case cases[] = {
        {{{1, 5}}, 0, 5},
        {{{-3, -1}}, -3, 0},
        {{}, 0, 0},
        {{{2, -6}, {9}}, -6, 9},
    };
    for (const Case &c : cases) {
        double out[2] = {123, 456};
        minMax(c.m, out);
        EXPECT_EQ(out[0], c.lo);
        EXPECT_EQ(out[1], c.hi);
    }
}

TEST(VectorUtils, NormalizeVector)
{
    QVector<double> v = {1, 2, 4};
    // A divisor of 0 means divide by the vector's own maximum, 4, giving 0.25, 0.5 and 1.
    normalizeVector(v, 0);
    EXPECT_EQ(v, QVector<double>({0.25, 0.5, 1}));

    v = {1, 2, 4};
    const double peak = 2;
    // An explicit peak of 2 is used even though the maximum is 4, so results may exceed 1; the
    // check on peak confirms it is not written back.
    normalizeVector(v, peak);
    EXPECT_EQ(v, QVector<double>({0.5, 1, 2}));
    EXPECT_EQ(peak, 2.0);

    // No positive divisor: the data stay as they were instead of turning
    // infinite or flipping sign.
    const QVector<QVector<double>> unchanged = {{-1, -2}, {0, 0}, {}};
    for (const QVector<double> &start : unchanged) {
        QVector<double> w = start;
        normalizeVector(w, 0);
        EXPECT_EQ(w, start);
    }
    v = {1, 2, 4};
    // An explicit negative or not-a-number divisor is refused the same way.
    normalizeVector(v, -2);
    EXPECT_EQ(v, QVector<double>({1, 2, 4}));
    normalizeVector(v, notANumber);
    EXPECT_EQ(v, QVector<double>({1, 2, 4}));
}

TEST(VectorUtils, NormalizeMatrix)
{
    Matrix m = {{1, 2}, {4, -2}};
    // The divisor found is the largest element, 4, and the negative -2 is scaled to -0.5 rather
    // than clamped.
    normalizeMatrix(m, 0);
    EXPECT_EQ(m, Matrix({{0.25, 0.5}, {1, -0.5}}));

    m = {{1, 2}, {4, -2}};
    // Passing 4 explicitly gives the same result as letting it be found.
    normalizeMatrix(m, 4);
    EXPECT_EQ(m, Matrix({{0.25, 0.5}, {1, -0.5}}));

    // All values 0 or below: the folded maximum is 0, nothing is divided.
    const Matrix nonPositive = {{0, -1}, {-3}};
    m = nonPositive;
    normalizeMatrix(m, 0);
    EXPECT_EQ(m, nonPositive);
    m = nonPositive;
    normalizeMatrix(m, -1);
    EXPECT_EQ(m, nonPositive);
}

TEST(VectorUtils, HeapReleaseAndRange)
{
    // Both delete helpers accept null; the heap objects passed next are never touched by the test
    // again, so their release is left to the helpers.
    deleteVector(nullptr);
    deleteMatrix(nullptr);
    deleteVector(new QVector<double>(3, 1.0));
    deleteMatrix(new Matrix(2, QVector<double>(2, 1.0)));
    const QPair<double, double> r = makeRange(-1.5, 2.5);
    EXPECT_EQ(r.first, -1.5);
    EXPECT_EQ(r.second, 2.5);
}

TEST(VectorUtils, PrintToStandardOutput)
{
    // CaptureStdout collects everything written to standard output until GetCapturedStdout returns
    // it.
    testing::internal::CaptureStdout();
    printVector({0.5, 2});
    // printVector writes index, tab and value per line; printMatrix follows each value with a
    // space and ends every row with a newline, so an empty row prints as a bare newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0\t0.5\n1\t2\n");

    testing::internal::CaptureStdout();
    printMatrix({{1, 2}, {}, {3.5}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1 2 \n\n3.5 \n");

    testing::internal::CaptureStdout();
    printVector({});
    printMatrix({});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(VectorUtils, NumbersInDefaultStreamForm)
{
    testing::internal::CaptureStdout();
    // Default stream formatting keeps six significant digits: 0.1234567 becomes 0.123457, 1e6
    // becomes 1e+06, and 0.0001 stays fixed while 0.00001 switches to 1e-05.
    printMatrix({{0.5, 100, 0.1234567, 0.0001, 1e6, 0.00001, -2.5}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0.5 100 0.123457 0.0001 1e+06 1e-05 -2.5 \n");
}

TEST(VectorUtils, PrintChartSeriesStopsAtShortestVector)
{
    ChartSeries s = createChartSeries(3, 0, 8000, 3, Time);
    // Replacing y after creation shows that printing reads the series' current vectors.
    s.y = {7, 8, 9};
    testing::internal::CaptureStdout();
    printChartSeries(s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0\t7\n1\t8\n2\t9\n");

    // A count beyond the vectors never reads past them.
    s.count = 10;
    s.y = {7, 8};
    testing::internal::CaptureStdout();
    printChartSeries(s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0\t7\n1\t8\n");
}

TEST(VectorUtils, SaveTextFiles)
{
    // The files are written to the working directory and left there; each save replaces what the
    // previous one wrote.
    const QString dir = QDir::currentPath();
    const QString vectorFile = dir + "/vector.txt";
    saveVector({0.5, 2, -1e-7}, vectorFile);
    // One value per line, and -1e-7 takes the stream's exponent form -1e-07.
    EXPECT_EQ(readAll(vectorFile), QByteArray("0.5\n2\n-1e-07\n"));

    const QString matrixFile = dir + "/matrix.txt";
    saveMatrix({{1, 2}, {3.5}}, matrixFile);
    EXPECT_EQ(readAll(matrixFile), QByteArray("1 2 \n3.5 \n"));

    // Empty data still truncate the file; an empty row is an empty line.
    saveMatrix({}, matrixFile);
    EXPECT_EQ(readAll(matrixFile), QByteArray(""));
    saveMatrix({{}, {4}}, matrixFile);
    EXPECT_EQ(readAll(matrixFile), QByteArray("\n4 \n"));
    saveVector({}, vectorFile);
    EXPECT_EQ(readAll(vectorFile), QByteArray(""));
}

TEST(VectorUtils, SaveToNonAsciiPathAndUnwritablePath)
{
    // fromUtf8 turns the escaped bytes into a non-ASCII name; the file must then exist under
    // exactly that name with the expected contents.
    const QString name = QDir::currentPath() + QString::fromUtf8("/espectro_\xC3\xB1\xC3\xA1_\xE2\x82\xAC.txt");
    saveVector({1, 2}, name);
    EXPECT_TRUE(QFile::exists(name));
    EXPECT_EQ(readAll(name), QByteArray("1\n2\n"));

    // A folder that does not exist: nothing happens, nothing is created.
    const QString missing = QDir::currentPath() + "/no/such/folder/m.txt";
    // saveMatrix reports nothing, so the only check is that the file system is unchanged.
    saveMatrix({{1}}, missing);
    EXPECT_FALSE(QFile::exists(missing));
}
