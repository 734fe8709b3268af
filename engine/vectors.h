#pragma once

#include <QVector>

// The engine's vocabulary: a vector is QVector<double>, a matrix is a
// QVector<QVector<double>> whose rows all have one length.

// Stored in int fields of the structures; the main window maps combo indices
// onto these values. The underlying type is fixed, so any int converts to
// each of them and back unchanged (an unknown value falls to each switch's
// default).
enum WindowType : int {
    Flat = 0,
    Hamming = 1,
    Hann = 2,
    HannAlt = 3,
    Blackman = 4,
    BlackmanHarris = 5,
    Gauss = 6,
    Welch = 7,
    Triangular = 8
};

enum PitchMethod : int {
    Acf = 0,
    Amdf = 1,
    Cepstrum = 2
};

enum SeriesAxis : int {
    Time = 0,
    Frequency = 1,
    HalfTime = 2
};

// n elements of double(value); n <= 0 gives an empty vector.
QVector<double> createVector(const int &n, const int &value);

// rows copies of createVector(cols, value); rows <= 0 gives an empty matrix.
QVector<QVector<double>> createMatrix(const int &rows, const int &cols, const int &value);

// out[0] = smallest, out[1] = largest element, in one pass. An empty v leaves
// out untouched.
void minMax(const QVector<double> &v, double out[2]);
