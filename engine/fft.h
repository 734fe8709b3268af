#pragma once

#include <QVector>

#include <fftw3.h>

// One real-input DFT of fixed length bound to its own fftw_malloc storage.
// Plans keep the buffer addresses, so the transform is move-only: a move
// hands the storage over untouched, a copy would leave the plans aimed at
// someone else's memory. The destructor releases plans and storage.
//
// A transform of size 0 or less is inert: no storage, no plans, and every
// operation on it leaves its outputs alone.
struct FftTransform {
    int size = 0;                      // transform length N
    int bins = 0;                      // N / 2 + 1
    double *input = nullptr;           // N reals, forwardPlan's input
    double *output = nullptr;          // N reals, backwardPlan's output
    fftw_complex *spectrum = nullptr;  // bins values, forward output / backward input
    fftw_plan forwardPlan = nullptr;   // input -> spectrum
    fftw_plan backwardPlan = nullptr;  // spectrum -> output (unnormalised)

    FftTransform() = default;
    FftTransform(const FftTransform &) = delete;
    FftTransform &operator=(const FftTransform &) = delete;
    FftTransform(FftTransform &&other) noexcept;
    FftTransform &operator=(FftTransform &&other) noexcept;
    ~FftTransform();

    bool isValid() const { return forwardPlan != nullptr; }
};

// Transform of length n with zeroed buffers and both plans (FFTW_ESTIMATE).
// The bin count is always n / 2 + 1 whatever `bins` says, since the forward
// plan writes exactly that many values. n <= 0 gives an inert transform.
FftTransform createFftTransform(const int &n, const int &bins);

// out[k] = real part of bin k of `in` zero-padded to N. Does nothing when
// `in` is longer than N or `out` does not hold `bins` values. An empty `in`
// gives all zeros.
void fftRealPart(FftTransform &fft, const QVector<double> &in, QVector<double> &out);

// out[k] = modulus of bin k; otherwise as fftRealPart.
void fftMagnitude(FftTransform &fft, const QVector<double> &in, QVector<double> &out);

// Copies `in` into the input buffer, zeroes the rest of it and runs the
// forward plan. Returns false, touching nothing, when the transform is inert
// or `in` is longer than N.
bool fftForward(FftTransform &fft, const QVector<double> &in);

// Releases plans and storage at once; the transform is inert afterwards.
void destroyFftTransform(FftTransform &fft);
