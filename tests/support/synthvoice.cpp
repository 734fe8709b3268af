/*
 * Builds known-answer test signals and scores pitch tracks against them. makeVoice sums a harmonic
 * source that follows the recipe's f0 track, runs it through a cascade of formant resonators, sets
 * its level on the voiced samples alone, adds a seeded white floor and clamps to -1 .. 1. The
 * noise makers all start from a seeded Gaussian, shape it with simple filters and scale it to the
 * asked RMS. catalogueSignal turns a catalogue name into a recipe or a noise and keeps each result
 * in a static cache keyed by name and rate for the rest of the run.
 */
#include "tests/support/synthvoice.h"

#include <QHash>
#include <QPair>

#include <algorithm>
#include <cmath>
#include <random>

namespace synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Example: -20 dB gives 0.1, -60 dB gives 0.001.
double dbToAmplitude(double db)
{
    return std::pow(10.0, db / 20.0);
}

// Leaves an empty or all-zero vector as it is, so no division by zero. Otherwise gain = target /
// current RMS: a signal with RMS 0.5 scaled to -20 dBFS gets 0.1 / 0.5 = 0.2.
void scaleToRms(QVector<double> &x, double rmsDbfs)
{
    double sum = 0;
    for (double v : x)
        sum += v * v;
    if (x.isEmpty() || sum <= 0)
        return;
    const double gain = dbToAmplitude(rmsDbfs) / std::sqrt(sum / x.size());
    for (double &v : x)
        v *= gain;
}

// With one standard library, the same seed and count always give the same samples, which keeps
// every signal repeatable.
QVector<double> gaussian(int count, unsigned seed)
{
    std::mt19937 engine(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    QVector<double> x(count);
    for (double &v : x)
        v = normal(engine);
    return x;
}

// Rounds down and never goes below 0: 16000 Hz for 1.5 s gives 24000 samples, and negative seconds
// give none.
int sampleCount(int rate, double seconds)
{
    return std::max(0, int(std::floor(rate * seconds)));
}

} // namespace

F0Track steady(double hz)
{
    return [hz](double) { return hz; };
}

// Degenerate bounds (t1 <= t0) hold `from` throughout. Halfway from 80 to 400 Hz the track is 80 x
// sqrt(5), about 178.9 Hz, not the linear 240.
F0Track glide(double from, double to, double t0, double t1)
{
    return [=](double t) {
        if (t <= t0 || t1 <= t0)
            return from;
        if (t >= t1)
            return to;
        return from * std::pow(to / from, (t - t0) / (t1 - t0));
    };
}

F0Track vibrato(double centre, double depth, double rateHz)
{
    return [=](double t) { return centre * (1.0 + depth * std::sin(2 * kPi * rateHz * t)); };
}

// The first stretch containing t decides; outside all of them the track is 0, which makeVoice
// reads as unvoiced.
F0Track stretches(const QVector<QPair<double, double>> &voiced, const F0Track &voice)
{
    return [voiced, voice](double t) {
        for (const auto &s : voiced)
            if (t >= s.first && t < s.second)
                return voice(t);
        return 0.0;
    };
}

QVector<Formant> openVowel()
{
    return {{700, 130}, {1200, 70}, {2600, 160}, {3300, 250}};
}

QVector<Formant> highVowel()
{
    return {{2300, 120}, {2900, 150}, {3400, 200}};
}

QVector<Formant> frontVowel()
{
    return {{300, 80}, {2300, 120}, {2900, 150}};
}

QVector<Formant> backVowel()
{
    return {{450, 60}, {800, 80}, {2600, 160}, {3300, 250}};
}

QVector<double> makeVoice(const VoiceRecipe &recipe)
{
    const int n = sampleCount(recipe.rate, recipe.seconds);
    QVector<double> source(n, 0.0);
    QVector<char> voicedSample(n, 0);
    const double fs = recipe.rate;
    const double top = 0.45 * fs;       // no harmonic at or above this
    const double taperFrom = 0.40 * fs; // harmonics fade out above this
    // A 5 ms envelope: voice stretches start and stop without clicks.
    const double follow = 1.0 - std::exp(-1.0 / (0.005 * fs));
    double envelope = 0;
    double phase = 0;
    double last = 100.0; // the voice dies away at its last f0
    QVector<double> weight(1, 0.0); // k^-tilt, grown as lower f0s need more harmonics
    for (int i = 0; i < n; ++i) {
        const double f0 = recipe.f0(i / fs);
        const bool voiced = f0 > 0;
        envelope += ((voiced ? 1.0 : 0.0) - envelope) * follow;
        if (voiced) {
            last = f0;
            voicedSample[i] = 1;
        } else if (envelope < 1e-6) {
            continue;
        }
        const double f = last;
        phase = std::fmod(phase + 2 * kPi * f / fs, 2 * kPi);
        // The count keeps k x f strictly below top: at 16 kHz and 150 Hz, top = 7200, ceil(48) - 1
        // = 47 harmonics, the last at 7050 Hz.
        const int harmonics = int(std::ceil(top / f)) - 1;
        // Weights depend only on k and the recipe, so they are grown once as a lower f0 needs
        // more. Index 0 stays unused, and only index 1 carries fundamentalGain.
        while (weight.size() <= harmonics)
            weight.append(std::pow(double(weight.size()), -recipe.tilt)
                          * (weight.size() == 1 ? recipe.fundamentalGain : 1.0));
        const double *weights = weight.constData();
        // sin(k phase) by the Chebyshev recursion.
        const double c2 = 2 * std::cos(phase);
        double sPrev = 0, s = std::sin(phase), sum = 0;
        for (int k = 1; k <= harmonics; ++k) {
            const double hf = k * f;
            double w = weights[k];
            // A raised-cosine taper from full weight at taperFrom to zero at top. At 16 kHz that
            // runs from 6400 to 7200 Hz, so a harmonic at 6800 Hz gets half its weight.
            if (hf > taperFrom)
                w *= 0.5 * (1 + std::cos(kPi * (hf - taperFrom) / (top - taperFrom)));
            sum += w * s;
            const double next = c2 * s - sPrev;
            sPrev = s;
            s = next;
        }
        source[i] = envelope * sum;
    }

    // Formant resonators in cascade, each with unit gain at 0 Hz.
    QVector<double> out = source;
    for (const Formant &f : recipe.formants) {
        // A resonator at 0 Hz or at or above Nyquist cannot be placed, so it is skipped rather
        // than distorting the sound.
        if (f.frequency <= 0 || f.frequency >= 0.5 * fs)
            continue;
        // Pole radius from the bandwidth: narrower formants put the poles nearer the unit circle
        // and ring longer.
        const double r = std::exp(-kPi * f.bandwidth / fs);
        const double a1 = 2 * r * std::cos(2 * kPi * f.frequency / fs);
        const double a2 = -r * r;
        // At z = 1 the resonator's gain is g / (1 - a1 - a2), so this g makes it exactly 1 at 0
        // Hz.
        const double g = 1 - a1 - a2;
        double y1 = 0, y2 = 0;
        for (double &v : out) {
            const double y = g * v + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }

    // The voiced level is set on the voiced samples alone.
    double sum = 0;
    // Only samples where the track was voiced count, so pauses do not pull the level up. The gain
    // then applies to every sample, decaying tails included.
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (voicedSample[i]) {
            sum += out[i] * out[i];
            ++count;
        }
    if (count > 0 && sum > 0) {
        const double gain = dbToAmplitude(recipe.voiceDbfs) / std::sqrt(sum / count);
        for (double &v : out)
            v *= gain;
    }
    // The floor is added after the voice level is set, so its RMS stays the recipe's noiseDbfs
    // whatever the voice level. It reuses the recipe's seed.
    if (recipe.noiseDbfs > -200) {
        const QVector<double> floor = whiteNoise(recipe.rate, recipe.seconds, recipe.noiseDbfs, recipe.seed);
        for (int i = 0; i < n; ++i)
            out[i] += floor[i];
    }
    for (double &v : out)
        v = std::clamp(v, -1.0, 1.0);
    return out;
}

QVector<double> whiteNoise(int rate, double seconds, double rmsDbfs, unsigned seed)
{
    QVector<double> x = gaussian(sampleCount(rate, seconds), seed);
    scaleToRms(x, rmsDbfs);
    return x;
}

namespace {

// A second-order Butterworth high- or low-pass (bilinear, -3 dB at f) over x.
void secondOrder(QVector<double> &x, int rate, bool highPass, double f)
{
    // Butterworth coefficients with Q = 1/sqrt(2), so alpha = sin(w) / (2Q). For both kinds b2
    // equals b0, which is why b0 appears twice below.
    const double w = 2 * kPi * f / rate;
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double c = std::cos(w);
    const double b0 = highPass ? (1 + c) / 2 : (1 - c) / 2;
    const double b1 = highPass ? -(1 + c) : 1 - c;
    const double a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double &v : x) {
        // Direct form I, with every coefficient divided by a0 on the fly.
        const double y = (b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2) / a0;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

} // namespace

QVector<double> bandNoise(int rate, double seconds, double lowHz, double highHz, double rmsDbfs,
                          unsigned seed)
{
    QVector<double> x = gaussian(sampleCount(rate, seconds), seed);
    // A band-pass of fourth order: a second-order high-pass at lowHz and a
    // second-order low-pass at highHz.
    secondOrder(x, rate, true, lowHz);
    secondOrder(x, rate, false, highHz);
    scaleToRms(x, rmsDbfs);
    return x;
}

QVector<double> rumble(int rate, double seconds, double cornerHz, double rmsDbfs, unsigned seed)
{
    // A second of noise before, so that the filters have settled.
    QVector<double> x = gaussian(sampleCount(rate, seconds + 1.0), seed);
    // Four cascaded passes of the same low-pass give the steep fall above the corner that the
    // header states.
    for (int pass = 0; pass < 4; ++pass)
        secondOrder(x, rate, false, cornerHz);
    // Keeps only the last `seconds` of samples and drops the filters' start-up transient.
    x = x.mid(x.size() - sampleCount(rate, seconds));
    scaleToRms(x, rmsDbfs);
    return x;
}

QVector<double> pinkNoise(int rate, double seconds, double rmsDbfs, unsigned seed)
{
    QVector<double> x = gaussian(sampleCount(rate, seconds), seed);
    // Paul Kellet's refined filter: 1/f within 0.05 dB above 9 Hz at 44.1 kHz.
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (double &v : x) {
        const double w = v;
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        // b6 holds this input for the next sample, a one-sample delayed term of the filter.
        b6 = w * 0.115926;
    }
    scaleToRms(x, rmsDbfs);
    return x;
}

QVector<double> brownNoise(int rate, double seconds, double rmsDbfs, unsigned seed)
{
    QVector<double> x = gaussian(sampleCount(rate, seconds), seed);
    // An integrator that leaks below about 5 Hz, so it does not wander off.
    const double leak = std::exp(-2 * kPi * 5.0 / rate);
    double y = 0;
    for (double &v : x) {
        y = leak * y + v;
        v = y;
    }
    scaleToRms(x, rmsDbfs);
    return x;
}

PitchScore scorePitch(const QVector<FramePitch> &frames, const F0Track &truth)
{
    PitchScore score;
    double cents = 0;
    int centsCount = 0;
    for (const FramePitch &f : frames) {
        // Wholly voiced or wholly silent, judged at nine points of the frame.
        int voicedPoints = 0;
        // Nine points, k = 0 .. 8, include both ends of the frame.
        for (int k = 0; k <= 8; ++k)
            if (truth(f.start + (f.end - f.start) * k / 8.0) > 0)
                ++voicedPoints;
        if (voicedPoints != 0 && voicedPoints != 9)
            continue;
        ++score.scored;
        const bool truthVoiced = voicedPoints == 9;
        const bool gotPitch = f.pitch > 0;
        if (truthVoiced)
            ++score.truthVoiced;
        if (truthVoiced != gotPitch) {
            ++score.voicingErrors;
            continue;
        }
        if (!truthVoiced)
            continue;
        ++score.voicedBoth;
        const double f0 = truth(0.5 * (f.start + f.end));
        // More than 20 % off counts as gross and stays out of the cents mean: with f0 = 150, a
        // pitch of 185 is 35 Hz off, over the 30 Hz limit.
        if (std::abs(f.pitch - f0) > 0.2 * f0) {
            ++score.grossErrors;
            continue;
        }
        // Example: 151.5 Hz against 150 Hz is 1200 x log2(1.01), about 17.2 cents.
        cents += std::abs(1200.0 * std::log2(f.pitch / f0));
        ++centsCount;
    }
    // With no non-gross voiced frame the mean is 0.
    score.meanCents = centsCount ? cents / centsCount : 0;
    return score;
}

QStringList catalogue()
{
    return {"steady", "glide", "male", "female", "high", "front", "low60", "low80", "low110",
            "vibrato", "brown", "pink"};
}

namespace {

bool makeCatalogueSignal(const QString &name, int rate, QVector<double> &samples, F0Track &truth)
{
    VoiceRecipe recipe;
    recipe.rate = rate;
    // Three voiced stretches with pauses, shared by male and female. Their 2.1 s length covers the
    // last stretch's end at 1.95 s.
    const QVector<QPair<double, double>> phrase = {{0.10, 0.55}, {0.70, 1.25}, {1.45, 1.95}};
    if (name == "steady") {
        recipe.seconds = 1.5;
        recipe.f0 = steady(150);
    } else if (name == "glide") {
        recipe.seconds = 2.0;
        recipe.f0 = stretches({{0.1, 1.9}}, glide(80, 400, 0.1, 1.9));
    } else if (name == "male") {
        recipe.seconds = 2.1;
        recipe.f0 = stretches(phrase, [](double t) { return 100 + 12 * std::sin(2 * kPi * 1.3 * t); });
        recipe.seed = 2;
    } else if (name == "female") {
        recipe.seconds = 2.1;
        recipe.f0 = stretches(phrase, [](double t) { return 220 + 40 * std::sin(2 * kPi * 0.9 * t); });
        recipe.seed = 3;
    } else if (name == "high") {
        recipe.seconds = 1.5;
        recipe.f0 = steady(150);
        recipe.formants = highVowel();
        recipe.tilt = 0.5;
    } else if (name == "front") {
        recipe.seconds = 1.5;
        recipe.f0 = steady(150);
        recipe.formants = frontVowel();
        recipe.tilt = 0.5;
    } else if (name == "low60") {
        recipe.seconds = 1.5;
        recipe.f0 = steady(60);
    } else if (name == "low80") {
        recipe.seconds = 1.5;
        recipe.f0 = steady(80);
        recipe.formants = backVowel();
        recipe.seed = 4;
    } else if (name == "low110") {
        recipe.seconds = 1.5;
        recipe.f0 = steady(110);
        recipe.formants = backVowel();
        recipe.seed = 5;
    } else if (name == "vibrato") {
        recipe.seconds = 2.0;
        recipe.f0 = vibrato(180, 0.5, 3);
    } else if (name == "brown") {
        // Noises bypass the recipe: their length, level and seed are fixed here, and the truth is
        // 0 throughout.
        samples = brownNoise(rate, 2.0, -20, 11);
        truth = steady(0);
        return true;
    } else if (name == "pink") {
        samples = pinkNoise(rate, 4.5, -50, 12);
        truth = steady(0);
        return true;
    } else {
        // An unknown name returns before writing anything, so samples and truth keep whatever they
        // held.
        return false;
    }
    samples = makeVoice(recipe);
    truth = recipe.f0;
    return true;
}

} // namespace

bool catalogueSignal(const QString &name, int rate, QVector<double> &samples, F0Track &truth)
{
    // Each signal is made once per rate: the tables run it through many
    // methods and dials, and a second of voice at 48 kHz sums a few hundred
    // harmonics for every sample.
    struct Made {
        QVector<double> samples;
        F0Track truth;
    };
    // Static, so it lives for the whole run. A failing name is never stored and is tried again on
    // every call.
    static QHash<QPair<QString, int>, Made> made;
    const QPair<QString, int> key(name, rate);
    auto it = made.constFind(key);
    if (it == made.constEnd()) {
        Made m;
        if (!makeCatalogueSignal(name, rate, m.samples, m.truth))
            return false;
        it = made.insert(key, m);
    }
    samples = it->samples;
    truth = it->truth;
    return true;
}

// errorRate and voicedKept are shown as percentages with one decimal, the mean cents with two.
QString PitchScore::summary() const
{
    return QStringLiteral("%1 frames scored, %2 voiced; %3 voicing and %4 gross errors (%5 %); "
                          "%6 % of voiced kept; mean %7 cents")
        .arg(scored)
        .arg(truthVoiced)
        .arg(voicingErrors)
        .arg(grossErrors)
        .arg(100.0 * errorRate(), 0, 'f', 1)
        .arg(100.0 * voicedKept(), 0, 'f', 1)
        .arg(meanCents, 0, 'f', 2);
}

} // namespace synth
