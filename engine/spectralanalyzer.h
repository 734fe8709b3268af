#pragma once

#include "engine/fft.h"

#include <QVector>

// Everything the spectral views share for one analysis configuration. The
// transform's plans are bound to its storage, so the analyser is move-only:
// hand it over by move, never by copy.
struct SpectralAnalyzer {
    int sampleRate = 0;
    int fftSize = 0;                       // transform length N
    int bins = 0;                          // N / 2 + 1
    int lpcOrder = 0;
    int cepstrumOrder = 0;                 // number of LPC-cepstral coefficients
    int filterCount = 0;                   // number of mel filters
    QVector<QVector<double>> filterBank;   // filterCount rows of bins weights, lowest filter first
    FftTransform fft;                      // size fftSize, bins bins

    SpectralAnalyzer() = default;
    SpectralAnalyzer(const SpectralAnalyzer &) = delete;
    SpectralAnalyzer &operator=(const SpectralAnalyzer &) = delete;
    SpectralAnalyzer(SpectralAnalyzer &&) noexcept = default;
    SpectralAnalyzer &operator=(SpectralAnalyzer &&) noexcept = default;
    ~SpectralAnalyzer() = default;
};
