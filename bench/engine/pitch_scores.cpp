// The pitch track against the known f0 of the catalogue's signals, for every
// rate and method, at open dials (level -200 dB, tolerance 1.0) and at the
// first-run dials (-80 dB, 0.30), as markdown tables:
//   pitch_scores [--emphasised]   pitch on the pre-emphasised frames
//   pitch_scores --voicing        share of truly voiced frames isVoiced refuses
//   pitch_scores --write DIR      the signals whose reference figures the
//                                 pitch tests keep, as WAV files for Praat
// Voices: voicing + gross errors in % (the gross ones counted where there
// are any) / mean cents; noises: % of frames
// given a pitch; low60 also counts the frames read above 100 Hz.
#include "tests/engine/pitchchain.h"
#include "tests/support/wavbuilder.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Each row pairs a rate with a method index 0 to 2, whose printed label comes from kMethods; the
// voices and noises give the table's columns in this order.
const int kRates[] = {8000, 16000, 44100, 48000};
const char *kMethods[] = {"acf", "amdf", "cepstrum"};
const char *kVoices[] = {"steady", "glide", "male", "female", "high", "front", "low60", "vibrato"};
const char *kNoises[] = {"brown", "pink"};

QVector<double> signalOf(const QString &name, int rate, synth::F0Track &truth)
{
    QVector<double> x;
    synth::catalogueSignal(name, rate, x, truth);
    return x;
}

// Prints one markdown table: per rate and method, runs every voice and noise through the pitch
// chain with the given level and tolerance on plain or pre-emphasised frames, one row per pair.
void scoreTable(bool plain, double level, double tolerance)
{
    std::printf("\n### %s frames, level %g dB, tolerance %g\n\n", plain ? "plain" : "pre-emphasised",
                level, tolerance);
    std::printf("| rate | method |");
    for (const char *v : kVoices)
        std::printf(" %s |", v);
    std::printf(" low60 >100 Hz |");
    for (const char *n : kNoises)
        std::printf(" %s pitched |", n);
    std::printf("\n|---|---|");
    // 8 voices, one low60 column and 2 noises give 11 separator cells after the two for rate and
    // method, matching the header.
    for (size_t i = 0; i < std::size(kVoices) + 1 + std::size(kNoises); ++i)
        std::printf("---|");
    std::printf("\n");
    for (int rate : kRates) {
        for (int m = 0; m < 3; ++m) {
            std::printf("| %g kHz | %s |", rate / 1000.0, kMethods[m]);
            int above100 = 0, low60Frames = 0;
            for (const char *v : kVoices) {
                synth::F0Track truth;
                const QVector<double> x = signalOf(v, rate, truth);
                PitchChain c = chainFor(v, rate, m, level, tolerance);
                c.plainFrames = plain;
                const QVector<ChainFrame> frames = runPitchChain(x, c);
                const synth::PitchScore s = synth::scorePitch(pitchesOf(frames), truth);
                // The gross-error count is shown only when it is non-zero, so a cell reads either
                // "error % (n gross) / cents" or "error % / cents".
                if (s.grossErrors)
                    std::printf(" %.1f (%d gross) / %.1f |", 100.0 * s.errorRate(), s.grossErrors,
                                s.meanCents);
                else
                    std::printf(" %.1f / %.1f |", 100.0 * s.errorRate(), s.meanCents);
                // Collects low60's frames read above 100 Hz while the voices run; the share goes
                // in its own column after the last voice, or 0.0 when the chain gave no frames.
                if (QString(v) == "low60") {
                    for (const ChainFrame &f : frames)
                        above100 += f.pitch.pitch > 100;
                    low60Frames = frames.size();
                }
            }
            std::printf(" %.1f |", low60Frames ? 100.0 * above100 / low60Frames : 0.0);
            for (const char *n : kNoises) {
                synth::F0Track truth;
                const QVector<double> x = signalOf(n, rate, truth);
                PitchChain c = chainFor(n, rate, m, level, tolerance);
                c.plainFrames = plain;
                const QVector<ChainFrame> frames = runPitchChain(x, c);
                int pitched = 0;
                for (const ChainFrame &f : frames)
                    pitched += f.pitch.pitch > 0;
                // Share of noise frames given any positive pitch; an empty frame list prints 0.0
                // instead of dividing by zero.
                std::printf(" %.1f |", frames.isEmpty() ? 0.0 : 100.0 * pitched / frames.size());
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
}

// Runs the ACF chain at open dials twice per rate and voice, plain frames first and then
// pre-emphasised, counting only frames whose true f0 is positive at all nine evenly spaced points
// from start to end.
void voicingTable()
{
    std::printf("\n### isVoiced refusals on truly voiced frames, %% (plain / pre-emphasised; "
                "plain with the factor the sum of x[i - 1]^2)\n\n");
    std::printf("| rate |");
    for (const char *v : kVoices)
        std::printf(" %s |", v);
    std::printf("\n|---|");
    for (size_t i = 0; i < std::size(kVoices); ++i)
        std::printf("---|");
    std::printf("\n");
    for (int rate : kRates) {
        std::printf("| %g kHz |", rate / 1000.0);
        for (const char *v : kVoices) {
            synth::F0Track truth;
            const QVector<double> x = signalOf(v, rate, truth);
            double share[3] = {0, 0, 0};
            for (int plain = 1; plain >= 0; --plain) {
                PitchChain c = chainFor(v, rate, Acf, -200, 1.0);
                c.plainFrames = plain;
                int voiced = 0, refused = 0, refusedNormalised = 0;
                for (const ChainFrame &f : runPitchChain(x, c)) {
                    bool all = true;
                    for (int k = 0; k <= 8; ++k)
                        all = all && truth(f.pitch.start + (f.pitch.end - f.pitch.start) * k / 8.0) > 0;
                    if (!all)
                        continue;
                    ++voiced;
                    refused += !f.voiced;
                    // A lag-one correlation that is not above 0.5 counts as refused, so a NaN
                    // value counts too.
                    refusedNormalised += !(f.lagOneCorrelation > 0.5);
                }
                // share[0] holds the plain refusals, share[1] the pre-emphasised ones, and
                // share[2] the plain frames refused by the correlation test.
                share[plain ? 0 : 1] = voiced ? 100.0 * refused / voiced : 0;
                if (plain)
                    share[2] = voiced ? 100.0 * refusedNormalised / voiced : 0;
            }
            std::printf(" %.1f / %.1f; %.1f |", share[0], share[1], share[2]);
        }
        std::printf("\n");
    }
}

// Clamps each sample to [-1, 1], scales by 32767 and rounds, so 0.5 becomes 16384 and 1.2 becomes
// 32767.
bool writeWav(const QString &path, int rate, const QVector<double> &x)
{
    QVector<qint16> samples(x.size());
    for (int i = 0; i < x.size(); ++i)
        samples[i] = qint16(std::lround(32767 * std::max(-1.0, std::min(1.0, x[i]))));
    return writeMonoWav(path, samples, rate);
}

// The known-answer signals the tests compare with Praat's figures.
int writeReferenceSignals(const QString &dir)
{
    QDir().mkpath(dir);
    // Because ok is tested first, once one write fails no later signal is generated or written.
    bool ok = true;
    for (int rate : kRates) {
        synth::F0Track truth;
        for (const char *name : {"vibrato", "brown", "pink"})
            ok = ok && writeWav(QStringLiteral("%1/%2_%3.wav").arg(dir, name).arg(rate), rate, signalOf(name, rate, truth));
    }
    for (int rate : {8000, 44100}) {
        ok = ok && writeWav(QStringLiteral("%1/band100-300_%2.wav").arg(dir).arg(rate), rate,
                            synth::bandNoise(rate, 3.0, 100, 300, -20, 3));
        ok = ok && writeWav(QStringLiteral("%1/band80-600_%2.wav").arg(dir).arg(rate), rate,
                            synth::bandNoise(rate, 3.0, 80, 600, -20, 3));
        ok = ok && writeWav(QStringLiteral("%1/pink20_%2.wav").arg(dir).arg(rate), rate, synth::pinkNoise(rate, 3.0, -20, 3));
    }
    for (const LowPartCase &c : lowPartCases()) {
        for (int rate : {16000, 44100}) {
            synth::F0Track truth;
            const QVector<double> x = voiceOnLowPart(rate, c.source, c.f0, c.low, c.db, kLowPartSeconds, truth);
            // Names follow source_f0_low_db_rate.wav, taken from each case's fields.
            ok = ok && writeWav(QStringLiteral("%1/%2_%3_%4_%5_%6.wav").arg(dir, c.source).arg(c.f0).arg(c.low).arg(c.db).arg(rate),
                                rate, x);
        }
    }
    // Exit status is 0 when every file was written and 1 otherwise.
    return ok ? 0 : 1;
}

} // namespace

// Arguments are read left to right: --write and --voicing act at once and return, so options after
// them are never read; "--write" without a directory and any unknown argument print the usage and
// return 2.
int main(int argc, char **argv)
{
    bool plain = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--emphasised")) {
            plain = false;
        } else if (!std::strcmp(argv[i], "--write") && i + 1 < argc) {
            return writeReferenceSignals(QString::fromLocal8Bit(argv[i + 1]));
        } else if (!std::strcmp(argv[i], "--voicing")) {
            voicingTable();
            return 0;
        } else {
            std::fprintf(stderr, "usage: pitch_scores [--emphasised | --voicing | --write DIR]\n");
            return 2;
        }
    }
    // Without --voicing or --write, prints two tables in turn: open dials first, then the
    // first-run dials.
    scoreTable(plain, -200, 1.0);
    scoreTable(plain, -80, 0.30);
    return 0;
}
