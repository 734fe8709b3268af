#pragma once

#include "engine/vectors.h"

struct SpectralAnalyzer;

// Triangular filters spaced evenly on the mel scale mel(f) = 1127 ln(1 + f / 700).

double hzToMel(double f);
double melToHz(double m);

// floor(single(2 f bins / sampleRate)): the scale runs from bin 0 at 0 Hz to
// bin `bins` at half the sample rate. A sample rate of 0 or less gives 0.
int frequencyToBin(float f, int sampleRate, int bins);

// Fills all of v with frequencies at whole mel steps from 0 Hz to just below
// half the sample rate. Fewer than 2 points leave v untouched.
void melFrequencies(QVector<double> &v, int sampleRate);

// Writes the triangular weights of bank.size() filters, lowest first, into
// bank, whose rows must be bins zeros; any other shape is left untouched. A
// filter whose left edge and centre share a bin weighs 1 there.
void designMelWeights(QVector<QVector<double>> &bank, int sampleRate, int bins);

// designMelWeights on the analyser's filter bank, sample rate and bins.
void designMelFilterBank(SpectralAnalyzer &analyzer);

// out[M - 1 - j] = the magnitude spectrum of the frame weighted by filter j:
// the highest filter comes first. In dB 20 log10 of the sum, else its square;
// silence gives -inf dB. Writes nothing unless out holds exactly filterCount
// values and the transform takes the frame.
void filterBankEnergies(SpectralAnalyzer &analyzer, const QVector<double> &frame, QVector<double> &out,
                        const bool &db);
