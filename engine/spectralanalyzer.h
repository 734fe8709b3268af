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

// One analyser per analysis configuration: copies the five values, sets bins
// to fftSize / 2 + 1, designs the mel filter bank and plans the transform
// once. An fftSize of 0 or less gives an analyser that every view refuses.
SpectralAnalyzer createSpectralAnalyzer(const int &sampleRate, const int &fftSize, const int &lpcOrder,
                                        const int &cepstrumOrder, const int &filterCount);

// out = 20 log10 |X_k| (db) or |X_k|^2 of the frame zero-padded to fftSize;
// magnitude 0 gives -inf dB. A frame the transform refuses, or an out that is
// not bins long, leaves out untouched.
void spectrum(SpectralAnalyzer &analyzer, const QVector<double> &frame, QVector<double> &out,
              const bool &db);

// Per-block views: out[i] = the view of frames[i]. They write nothing unless
// frames and out have the same, non-zero number of rows, every frame fits the
// transform and every row of out holds bins values (filterCount for the
// filter bank, highest filter first).
void spectra(SpectralAnalyzer &analyzer, const QVector<QVector<double>> &frames,
             QVector<QVector<double>> &out, const bool &db);
void lpcEnvelopes(SpectralAnalyzer &analyzer, const QVector<QVector<double>> &frames,
                  QVector<QVector<double>> &out, const bool &db);
void cepstralEnvelopes(SpectralAnalyzer &analyzer, const QVector<QVector<double>> &frames,
                       QVector<QVector<double>> &out, const bool &db);
void filterBankFrames(SpectralAnalyzer &analyzer, const QVector<QVector<double>> &frames,
                      QVector<QVector<double>> &out, const bool &db);
