#pragma once

#include <QVector>

// Short-time measures of one frame, and their per-block loops.

// Sign changes between neighbours over the frame length N; only samples
// above 0 count as positive. An empty frame gives NaN, one sample gives 0.
void zeroCrossingRate(const QVector<double> &x, double &out);

// Sum of squares over N. An empty frame gives NaN.
void meanSquare(const QVector<double> &x, double &out);

// 10 log10 of the mean square: silence gives -inf, an empty frame NaN.
void energyDb(const QVector<double> &x, double &out);

// True when S2 / sqrt(S1 * x[N-1]^2) > 0.5, with S2 = sum x[i-1] x[i] and
// S1 = sum x[i]^2 over i = 1 .. N - 1. A last sample of 0 makes any positive
// S2 voiced; silence (0 / 0) and frames of fewer than two samples are not.
bool isVoiced(const QVector<double> &x);

// out[i] = the measure of frames[i]. Each does nothing unless out has one
// element per frame and there is at least one frame.
void zeroCrossingRates(const QVector<QVector<double>> &frames, QVector<double> &out);
void meanSquares(const QVector<QVector<double>> &frames, QVector<double> &out);
void energiesDb(const QVector<QVector<double>> &frames, QVector<double> &out);
