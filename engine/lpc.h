#pragma once

#include "engine/vectors.h"

struct SpectralAnalyzer;

// Linear prediction of one windowed frame. Products, autocorrelation values
// and coefficients are rounded to single precision; running sums, the
// reflection coefficient of the current step and the prediction error are
// kept in extended precision (long double).

// r[k] = single(sum of single(x[i] * x[i + k])) for k = 0 .. count - 1; lags at
// or beyond the frame's length give 0. A null r or a count of 0 or less
// writes nothing.
void autocorrelation(const QVector<double> &frame, float *r, const int &count);

// Levinson-Durbin recursion on r[0..p]. Writes the prediction-error filter
// a[0..p] (a[0] = 1) and the reflection coefficients into k[0..p], and returns
// the final prediction error. Silence (r[0] = 0) gives a = (1, 0, ..., 0) and
// error 0. A step whose reflection coefficient would make the filter unstable
// (only rounding can cause one) ends the recursion with the coefficients found
// so far. A negative p, p = INT_MAX or a null pointer writes nothing and
// returns 0.
// a and k must hold p + 1 values, r p + 1 values.
double levinsonDurbin(const int &p, const float *r, double *a, float *k);

// a[0..p] = the frame's prediction-error filter, error = its prediction error.
// A negative p or an a shorter than p + 1 writes nothing.
void lpc(const QVector<double> &frame, const int &p, QVector<double> &a, double &error);

// c[0..L-1] = the cepstrum of the all-pole model 1 / A(z) without its gain
// (c[0] = 0). Writes nothing when L < 1, c is shorter than L, or (p > 0) a is
// shorter than p + 1. A p of 0 or less gives all zeros.
void lpcToCepstrum(const QVector<double> &a, const int &p, QVector<double> &c, const int &L);

// c[0..L-1] = the frame's LPC-cepstral coefficients. Writes nothing for a
// p below 0 or above the frame's length, L < 1 or a c shorter than L.
// Silence gives all zeros.
void lpcCepstrum(const QVector<double> &frame, const int &p, const int &L, QVector<double> &c);

// out[i] = 20 log10(E / |A_i|) (db) or (E / |A_i|)^2, with the gain E itself.
// Silence gives -inf dB (0 linear). Writes nothing unless out holds exactly
// the analyser's bins and its LPC order lies in 0 .. bins - 1.
void lpcEnvelope(SpectralAnalyzer &analyzer, const QVector<double> &frame, QVector<double> &out,
                 const bool &db);

// out[i] = the one-sided cosine sum of the LPC-cepstral coefficients, as
// 20 log10(exp(sum)) (db) or exp(sum). Silence gives 0 dB (1 linear). Writes
// nothing unless out holds exactly bins values, the LPC order lies in
// 0 .. bins - 1 and is not above the frame's length, and the cepstrum order
// lies in 1 .. bins.
void cepstralEnvelope(SpectralAnalyzer &analyzer, const QVector<double> &frame, QVector<double> &out,
                      const bool &db);
