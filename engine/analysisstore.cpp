/*
 * Sizes every table of an AnalysisStore from a frame buffer and a spectral analyzer. The per-block
 * tables take the buffer's frame count and window length, and the histories and chart series take
 * framesInSpan rows. Bins, filter count and Nyquist come from the analyzer.
 */
#include "engine/analysisstore.h"

#include "engine/counts.h"
#include "engine/framebuffer.h"
#include "engine/spectralanalyzer.h"

AnalysisStore createAnalysisStore(const int &span, const AnalysisFrameBuffer &frameBuffer,
                                  const SpectralAnalyzer &analyzer)
{
    AnalysisStore s;
    s.span = span;
    s.nyquist = analyzer.sampleRate / 2;
    s.bins = analyzer.bins;
    s.filterCount = analyzer.filterCount;
    // Written as a negation so that a NaN hop time also returns the store with only its scalar
    // fields set.
    if (span <= 0 || !(frameBuffer.hopTime > 0))
        return s;

    s.framesInSpan = exactQuotientCount(double(span), frameBuffer.hopTime);
    const int frameCount = frameBuffer.frameCount;
    s.energy = createChartSeries(s.framesInSpan, 0, analyzer.sampleRate, span, Time);
    s.pitch = createChartSeries(s.framesInSpan, 0, analyzer.sampleRate, span, Time);
    s.spectrogram = createMatrix(s.framesInSpan, s.bins, -100);
    s.filterBankHistory = createMatrix(s.framesInSpan, s.filterCount, 0);
    s.frames = createMatrix(frameCount, frameBuffer.windowSamples, 0);
    s.plainFrames = createMatrix(frameCount, frameBuffer.windowSamples, 0);
    s.frameValues = createVector(frameCount, 0);
    s.spectra = createMatrix(frameCount, s.bins, 0);
    s.filterBankFrames = createMatrix(frameCount, s.filterCount, 0);
    return s;
}
