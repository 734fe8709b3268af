#pragma once

#include "engine/chartseries.h"
#include "engine/vectors.h"

struct AnalysisFrameBuffer;
struct SpectralAnalyzer;

// Everything the live charts show, and the per-block tables the engine writes
// into, for one analysis configuration.
struct AnalysisStore {
    int span = 0;          // chart span in seconds
    int nyquist = 0;       // sampleRate / 2, the spectrogram's y range in Hz
    int framesInSpan = 0;  // points of each series, rows of each history
    int bins = 0;          // spectral values per row
    int filterCount = 0;   // mel filters per filter-bank row
    ChartSeries energy;    // energy in dB or zero-crossing rate per frame
    ChartSeries pitch;     // pitch in Hz per frame
    QVector<QVector<double>> spectrogram;        // framesInSpan x bins, -100 at start, oldest first
    QVector<QVector<double>> filterBankHistory;  // framesInSpan x filterCount, 0 at start
    QVector<double> frameValues;                 // one value per frame of the current block
    QVector<QVector<double>> frames;             // frameCount x windowSamples, pre-emphasised
    QVector<QVector<double>> plainFrames;        // the same frames DC-filtered only: pitch, voicing, energy
    QVector<QVector<double>> spectra;            // frameCount x bins
    QVector<QVector<double>> filterBankFrames;   // frameCount x filterCount
};

// framesInSpan is the integer part of the exact quotient span / hopTime, so
// exact multiples come out one short (5 / 0.02 gives 249). A span or hop time
// of 0 or less gives a store without tables, on which every operation does
// nothing.
AnalysisStore createAnalysisStore(const int &span, const AnalysisFrameBuffer &frameBuffer,
                                  const SpectralAnalyzer &analyzer);
