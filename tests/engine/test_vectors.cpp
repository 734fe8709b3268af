/*
 * Checks the basic vector helpers. createVector and createMatrix build containers filled with one
 * value, and give empty results for zero or negative counts. minMax writes the smallest and
 * largest element into a two-slot array.
 */
#include "engine/vectors.h"

#include <gtest/gtest.h>

TEST(Vectors, CreateVectorSizesAndFill)
{
    EXPECT_TRUE(createVector(0, 5).isEmpty());
    EXPECT_TRUE(createVector(-3, 1).isEmpty());
    EXPECT_EQ(createVector(3, -100), QVector<double>({-100.0, -100.0, -100.0}));
}

TEST(Vectors, CreateMatrixRowsAreIndependent)
{
    EXPECT_TRUE(createMatrix(0, 5, 1).isEmpty());
    const auto emptyRows = createMatrix(2, 0, 1);
    ASSERT_EQ(emptyRows.size(), 2);
    EXPECT_TRUE(emptyRows[0].isEmpty());
    EXPECT_TRUE(emptyRows[1].isEmpty());

    // A write to one cell must reach only its own row, so the other two rows still compare equal
    // to a fresh row of zeros.
    auto m = createMatrix(3, 4, 0);
    m[1][2] = 7.0;
    EXPECT_EQ(m[0], QVector<double>(4, 0.0));
    EXPECT_EQ(m[2], QVector<double>(4, 0.0));
    EXPECT_EQ(m[1][2], 7.0);
}

TEST(Vectors, MinMax)
{
    double out[2] = {0, 0};
    // The duplicate -1 must not disturb the result.
    minMax({2, -1, 7, -1}, out);
    EXPECT_EQ(out[0], -1.0);
    EXPECT_EQ(out[1], 7.0);
    minMax({4.5}, out);
    EXPECT_EQ(out[0], 4.5);
    EXPECT_EQ(out[1], 4.5);
    // An empty vector leaves the output as it was.
    minMax({}, out);
    EXPECT_EQ(out[0], 4.5);
    EXPECT_EQ(out[1], 4.5);
}
