// The live analysis chain on its own: what one settings value and a rate
// build, which frames each measure reads, where each frame lies in the
// stream, and a refused rebuild.
#include "app/liveanalysis.h"
#include "chain_support.h"
#include "engine/shorttime.h"
#include "engine/spectralanalyzer.h"
#include "engine/vectors.h"

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QtEndian>

#include <gtest/gtest.h>

#include <tests/support/audiotest.h>
#include <tests/support/synthvoice.h>

#include <cmath>
#include <sstream>

using namespace chaintest;

namespace {

QVector<double> sine(int rate, int count, double frequency, double amplitude)
{
    QVector<double> x(count);
    for (int i = 0; i < count; ++i)
        x[i] = amplitude * std::sin(2 * M_PI * frequency * i / rate);
    return x;
}

// Counts and parts for settings at a rate: the frame buffer's worked values
// (trunc of the exact products), the transform raised to the frame, the
// lags, the methods held within their lists.
TEST(LiveAnalysisTest, BuildsTheWholeChainFromOneValueAndARate)
{
    struct Case {
        int rate;
        double window, shift;
        int fft, windowIndex, pitchMethod, pitchMin, pitchMax, fftMethod, shortTime;
        int block, hop, frame, frames, ring, fftSize, minLag, maxLag, windowType, method, spectral, shortTimeHeld,
            framesInSpan;
    } cases[] = {
        {8000, 0.04, 0.02, 512, 0, 0, 100, 500, 0, 0, 320, 160, 320, 2, 480, 512, 16, 80, Hamming, Acf, 0, 0, 249},
        {44100, 0.03, 0.02, 512, 2, 1, 80, 400, 3, 1, 1764, 882, 1322, 2, 2204, 1322, 110, 551, Blackman, Amdf, 3, 1,
         249},
        {8000, 0.1, 0.005, 4096, 4, 2, 100, 500, 2, 0, 320, 40, 800, 8, 1080, 4096, 16, 80, Flat, Cepstrum, 2, 0, 999},
        {22050, 0.06, 0.02, 256, 7, 5, 100, 500, 7, 3, 882, 441, 1322, 2, 1763, 1322, 44, 220, Hamming, Amdf, 0, 0,
         249},
        // A pitch maximum above the rate: lag 0 would have no period.
        {4000, 0.04, 0.02, 512, 1, 0, 100, 5000, 1, 0, 160, 80, 160, 2, 240, 512, 1, 40, HannAlt, Acf, 1, 0, 249},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.window << " / " << c.shift);
        ProcessingSettings s;
        s.windowTime = c.window;
        s.shiftTime = c.shift;
        s.fftSize = c.fft;
        s.window = c.windowIndex;
        s.pitchMethod = c.pitchMethod;
        s.pitchMin = c.pitchMin;
        s.pitchMax = c.pitchMax;
        s.fftMethod = c.fftMethod;
        s.shortTimeMethod = c.shortTime;
        s.tolerance = 0.45;
        s.level = -63;
        const LiveAnalysis chain(s, c.rate);
        ASSERT_TRUE(chain.isBuilt());
        EXPECT_EQ(chain.sampleRate(), c.rate);
        EXPECT_EQ(chain.blockSize(), c.block);
        const AnalysisFrameBuffer &fb = chain.frameBuffer();
        EXPECT_EQ(fb.bufferSamples, c.block);
        EXPECT_EQ(fb.hopSamples, c.hop);
        EXPECT_EQ(fb.windowSamples, c.frame);
        EXPECT_EQ(fb.frameCount, c.frames);
        EXPECT_EQ(fb.ringSize, c.ring);
        EXPECT_EQ(fb.windowType, c.windowType);
        EXPECT_EQ(fb.dcFilter.a.mid(0, 2), QVector<double>({1, -0.9998}));
        EXPECT_EQ(fb.dcFilter.b.mid(0, 2), QVector<double>({1, -1}));
        EXPECT_EQ(fb.preEmphasis.a.mid(0, 2), QVector<double>({1, 0}));
        EXPECT_EQ(fb.preEmphasis.b.mid(0, 2), QVector<double>({1, -0.97}));
        EXPECT_EQ(chain.analyzer().fftSize, c.fftSize);
        EXPECT_EQ(chain.analyzer().bins, c.fftSize / 2 + 1);
        EXPECT_EQ(chain.analyzer().lpcOrder, 13);
        EXPECT_EQ(chain.analyzer().cepstrumOrder, 15);
        EXPECT_EQ(chain.analyzer().filterCount, 30);
        EXPECT_EQ(chain.estimator().frameSize, c.frame);
        EXPECT_EQ(chain.estimator().minLag, c.minLag);
        EXPECT_EQ(chain.estimator().maxLag, c.maxLag);
        EXPECT_EQ(chain.pitchMethod(), c.method);
        EXPECT_EQ(chain.spectralMethod(), c.spectral);
        EXPECT_EQ(chain.shortTimeMethod(), c.shortTimeHeld);
        EXPECT_DOUBLE_EQ(chain.thresholds().tolerance, 0.45);
        EXPECT_DOUBLE_EQ(chain.thresholds().level, -63);
        const AnalysisStore &st = chain.store();
        EXPECT_EQ(st.framesInSpan, c.framesInSpan);
        EXPECT_EQ(st.nyquist, c.rate / 2);
        EXPECT_EQ(st.frames.size(), c.frames);
        EXPECT_EQ(st.plainFrames.size(), c.frames);
        EXPECT_EQ(st.plainFrames.first().size(), c.frame);
        EXPECT_EQ(chain.spectralHistory().size(), c.framesInSpan);
        EXPECT_EQ(chain.spectralHistory().first().size(), c.spectral == 3 ? 30 : c.fftSize / 2 + 1);
        EXPECT_TRUE(std::isnan(chain.spectralHistory().first().first())) << "no frame has reached it";
        EXPECT_EQ(chain.analysedBlocks(), 0);
    }
}

// The defaults are the processing dialog's read defaults and the dials'
// first-run values; the dump is the frame buffer's.
TEST(LiveAnalysisTest, FirstRunValuesAndTheConfigurationDump)
{
    const ProcessingSettings s;
    EXPECT_EQ(s.window, 0);
    EXPECT_DOUBLE_EQ(s.windowTime, 0.04);
    EXPECT_DOUBLE_EQ(s.shiftTime, 0.02);
    EXPECT_EQ(s.fftSize, 512);
    EXPECT_EQ(s.lpcOrder, 13);
    EXPECT_EQ(s.cepstrumOrder, 15);
    EXPECT_EQ(s.filterCount, 30);
    EXPECT_EQ(s.pitchMethod, 0);
    EXPECT_EQ(s.pitchMin, 100);
    EXPECT_EQ(s.pitchMax, 500);
    EXPECT_EQ(s.bufferTime, 5);
    EXPECT_EQ(s.fftMethod, 0);
    EXPECT_EQ(s.shortTimeMethod, 0);
    EXPECT_DOUBLE_EQ(s.tolerance, 0.30);
    EXPECT_DOUBLE_EQ(s.level, -80);
    std::ostringstream dump;
    LiveAnalysis(s, 8000).printConfiguration(dump);
    EXPECT_EQ(dump.str(), "Samplerate = 8000 Hz.\nBuffer time = 0.04 s -> 320 samples.\n"
                          "Hope time = 0.02 s -> 160 samples.\nWindow time = 0.04 s -> 320 samples.\n"
                          "Frame count = 2 frames.\nRing buffer size = 480\n");
}

// A rate of 0 or less builds nothing: a chain that was never built takes
// nothing, and one that was stays as it was, mid-stream.
TEST(LiveAnalysisTest, ARateOfZeroOrLessKeepsTheLastGoodChain)
{
    LiveAnalysis none;
    EXPECT_FALSE(none.rebuild(ProcessingSettings(), 0));
    EXPECT_FALSE(none.isBuilt());
    EXPECT_EQ(none.blockSize(), 0);
    EXPECT_EQ(none.append(sine(8000, 640, 200, 0.5)), 0);
    EXPECT_FALSE(none.analyseBlock());
    EXPECT_EQ(none.analyseSamples(sine(8000, 640, 200, 0.5)), 0);

    LiveAnalysis chain(ProcessingSettings(), 8000);
    EXPECT_EQ(chain.analyseSamples(sine(8000, 8000, 200, 0.5)), 25);
    chain.append(sine(8000, 100, 200, 0.5));
    const AnalysisStore before = chain.store();
    ProcessingSettings other;
    other.windowTime = 0.1;
    for (int rate : {0, -1, -44100}) {
        SCOPED_TRACE(rate);
        EXPECT_FALSE(chain.rebuild(other, rate));
        EXPECT_EQ(chain.sampleRate(), 8000);
        EXPECT_EQ(chain.windowSamples(), 320);
        EXPECT_DOUBLE_EQ(chain.settings().windowTime, 0.04);
        EXPECT_EQ(chain.analysedBlocks(), 25);
        EXPECT_EQ(chain.store().energy.y, before.energy.y);
        EXPECT_EQ(chain.store().pitch.y, before.pitch.y);
    }
    // The 100 samples still wait for the rest of their block.
    EXPECT_EQ(chain.analyseSamples(sine(8000, 220, 200, 0.5)), 1);
    EXPECT_TRUE(chain.rebuild(other, 16000));
    EXPECT_EQ(chain.analysedBlocks(), 0);
    EXPECT_EQ(chain.windowSamples(), 1600);
}

// A 200 Hz sine of amplitude 0.5 at 8 kHz: its plain frames (DC filter and
// Hamming window) have 0.125 x 0.397 (-13.04 dB); after pre-emphasis, whose
// |H|^2 at 200 Hz is 1.9409 - 1.94 cos(2 pi 200 / 8000) (-16.06 dB),
// -29.10 dB. The energy curve, the gates and the pitch read the plain
// frames; the spectral views the pre-emphasised ones.
TEST(LiveAnalysisTest, MeasuresAndPitchReadThePlainFramesSpectraThePreEmphasisedOnes)
{
    ProcessingSettings s;
    s.level = -20; // between the two scales: only the plain frames pass it
    LiveAnalysis chain(s, 8000);
    chain.analyseSamples(sine(8000, 8000, 200, 0.5));
    const AnalysisStore &st = chain.store();
    QVector<double> energies, rates;
    chain.gateMeasures(energies, rates);
    ASSERT_EQ(energies.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(energies[i], -13.04, 0.02);
        EXPECT_NEAR(rates[i], 0.05, 0.004); // 400 crossings a second
        double pre = 0;
        energyDb(st.frames[i], pre);
        EXPECT_NEAR(pre, -29.10, 0.02);
        EXPECT_NEAR(st.energy.y[st.energy.y.size() - 2 + i], energies[i], 1e-12);
        EXPECT_NEAR(chain.pitches()[i], 200, 200.0 * 200 / 8000);
    }

    SpectralAnalyzer own = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    QVector<QVector<double>> fromPre = createMatrix(2, own.bins, 0), fromPlain = fromPre;
    spectra(own, st.frames, fromPre, true);
    spectra(own, st.plainFrames, fromPlain, true);
    EXPECT_EQ(st.spectra, fromPre);
    EXPECT_NE(st.spectra, fromPlain);
    EXPECT_EQ(chain.spectralHistory().last(), fromPre.last());

    // The zero-crossing curve, when chosen, reads the plain frames too.
    s.shortTimeMethod = 1;
    LiveAnalysis rates1(s, 8000);
    rates1.analyseSamples(sine(8000, 8000, 200, 0.5));
    EXPECT_NEAR(rates1.store().energy.y.last(), rates.last(), 1e-12);
}

// The dials move the gates of the next block, with no rebuild.
TEST(LiveAnalysisTest, TheDialsReachTheNextBlock)
{
    LiveAnalysis chain(dials(0.30, -10), 8000);
    const QVector<double> x = sine(8000, 640, 200, 0.5);
    chain.analyseSamples(x);
    EXPECT_EQ(chain.pitches(), QVector<double>(2, 0.0)) << "-13 dB is below a level of -10 dB";
    chain.setLevel(-20);
    chain.analyseSamples(x);
    EXPECT_GT(chain.pitches().last(), 0);
    chain.setTolerance(0.04);
    chain.analyseSamples(x);
    EXPECT_EQ(chain.pitches(), QVector<double>(2, 0.0)) << "a rate of 0.05 is above 0.04";
    EXPECT_EQ(chain.analysedBlocks(), 6);
    EXPECT_DOUBLE_EQ(chain.settings().tolerance, 0.04);
    EXPECT_DOUBLE_EQ(chain.settings().level, -20);
}

// Each frame lies where the chain says: an impulse at a known sample shows
// at its place in every plain frame that holds it, also after blocks were
// dropped. The views analyse only what they are asked to.
TEST(LiveAnalysisTest, EveryFrameLiesWhereTheChainSays)
{
    struct Case { double window, shift; } cases[] = {{0.04, 0.02}, {0.1, 0.005}, {0.03, 0.015}, {0.02, 0.04}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.window << " / " << c.shift);
        ProcessingSettings s;
        s.windowTime = c.window;
        s.shiftTime = c.shift;
        LiveAnalysis chain(s, 8000);
        const int impulseAt = 2 * 8000 + 1234; // in the third second
        QVector<double> x(3 * 8000, 0.0);
        x[impulseAt] = 0.9;
        // Two seconds at once: the first of them is dropped, blocks whole.
        EXPECT_EQ(chain.append(x.mid(0, 2 * 8000)), 25);
        int seen = 0;
        const auto look = [&] {
            for (int i = 0; i < chain.frameCount(); ++i) {
                const qint64 first = chain.newestBlockStart() + chain.frameOffset(i);
                const QVector<double> &frame = chain.store().plainFrames[i];
                const qint64 at = impulseAt - first;
                if (at < 0 || at >= frame.size())
                    continue;
                int peak = 0;
                for (int k = 1; k < frame.size(); ++k)
                    if (std::fabs(frame[k]) > std::fabs(frame[peak]))
                        peak = k;
                // The window may lower the impulse below its own echo only
                // near the frame's ends, where it is small.
                if (chain.frameBuffer().window[int(at)] > 0.3) {
                    EXPECT_EQ(peak, at) << "frame " << i << " of the block at " << chain.newestBlockStart();
                    ++seen;
                }
            }
        };
        while (chain.analyseBlock(LiveAnalysis::Views{false, false, false}))
            look();
        chain.analyseSamples(x.mid(2 * 8000), LiveAnalysis::Views{false, false, false}, look);
        EXPECT_EQ(chain.droppedBlocks(), 25);
        EXPECT_EQ(chain.analysedBlocks(), 50);
        EXPECT_EQ(chain.newestBlockStart(), 3 * 8000 - 320);
        EXPECT_GE(seen, 1);
        // No view asked for: the series and the history stay as built.
        EXPECT_EQ(chain.energyHeard(), 0);
        EXPECT_EQ(chain.pitchHeard(), 0);
        EXPECT_EQ(chain.spectralRows(), 0);
    }
}

// A buffer joins the queue as the window reads it; a partial block waits,
// and clearing forgets it.
TEST(LiveAnalysisTest, BuffersQueueAndAPartialBlockWaits)
{
    LiveAnalysis chain(ProcessingSettings(), 8000);
    QAudioFormat f;
    f.setCodec("audio/pcm");
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setSampleSize(16);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    QByteArray bytes(500 * 2, '\0');
    for (int i = 0; i < 500; ++i)
        qToLittleEndian<qint16>(qint16(16384 * std::sin(2 * M_PI * 200 * i / 8000)), bytes.data() + 2 * i);
    EXPECT_EQ(chain.append(QAudioBuffer(bytes, f)), 0);
    EXPECT_EQ(chain.blocksWaiting(), 1);
    EXPECT_TRUE(chain.analyseBlock());
    EXPECT_FALSE(chain.analyseBlock()) << "180 samples wait for the rest of their block";
    chain.clearWaiting();
    EXPECT_EQ(chain.append(QAudioBuffer(bytes, f)), 0);
    EXPECT_TRUE(chain.analyseBlock());
    EXPECT_FALSE(chain.analyseBlock());
    EXPECT_EQ(chain.analysedBlocks(), 2);
    EXPECT_EQ(chain.newestBlockStart(), 320) << "cleared samples are not counted";
    EXPECT_EQ(chain.energyHeard(), 4);
    EXPECT_EQ(chain.pitchHeard(), 4);
    EXPECT_EQ(chain.spectralRows(), 4);
}

// A buffer of any length is analysed whole, block by block, in order; only
// one holding more than the chain may have waiting leaves its oldest audio as
// a gap, and gaps take their audio time on the series and the history as
// frames without a value, so what follows lies where it was heard.
TEST(LiveAnalysisTest, LongBuffersAreAnalysedWholeAndSkippedAudioIsAGapOfItsLength)
{
    ProcessingSettings wide;
    wide.bufferTime = 10; // 499 frames at the 20 ms hop: the gaps stay in view
    const int rate = 8000;
    const QVector<double> x = sine(rate, 3 * rate, 200, 0.5);
    const QAudioFormat f = audiotest::monoS16(rate);
    const auto bufferOf = [&](int samples) {
        QByteArray bytes(samples * 2, '\0');
        for (int i = 0; i < samples; ++i)
            qToLittleEndian<qint16>(qint16(std::lround(x[i % x.size()] * 32767)), bytes.data() + 2 * i);
        return QAudioBuffer(bytes, f);
    };
    const LiveAnalysis::Views all;
    // How many of the newest points of a series hold no value, and where
    // the values before them start again.
    const auto gapAt = [](const QVector<double> &y, int newest) {
        int n = 0;
        for (int i = y.size() - 1 - newest; i >= 0 && std::isnan(y[i]); --i)
            ++n;
        return n;
    };

    struct Case {
        const char *what;
        int samples;     // one buffer
        qint64 maxPending;
        int analysed;    // blocks
        qint64 skipped;  // samples made a gap
    } cases[] = {
        {"a 2 s burst passes whole", 2 * rate, 3 * rate, 50, 0},
        {"3 s with 3 s allowed", 3 * rate, 3 * rate, 75, 0},
        {"3 s with 1 s allowed: 2 s are a gap", 3 * rate, rate, 25, 2 * rate},
        {"1 s with 100 ms allowed: the newest two blocks", rate, rate / 10, 2, rate - 640},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LiveAnalysis chain(wide, rate);
        const int frames = chain.frameCount();
        ASSERT_EQ(chain.analyseSamples(sine(rate, rate, 200, 0.5)), 25);
        qint64 skipped = -1;
        EXPECT_EQ(chain.analyseBuffer(bufferOf(c.samples), all, c.maxPending, &skipped), c.analysed);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(chain.newestBlockStart(), rate + c.samples - chain.blockSize()) << "the stream's count";
        EXPECT_EQ(chain.energyHeard(), (25 + c.analysed) * frames + int(c.skipped / chain.blockSize()) * frames);
        const int newest = c.analysed * frames;
        EXPECT_EQ(gapAt(chain.store().energy.y, newest), int(c.skipped / chain.blockSize()) * frames);
        EXPECT_EQ(gapAt(chain.store().pitch.y, newest), int(c.skipped / chain.blockSize()) * frames);
        for (int i = 0; i < newest; ++i)
            ASSERT_TRUE(std::isfinite(chain.store().energy.y[chain.store().energy.y.size() - 1 - i])) << i;
        const QVector<QVector<double>> &h = chain.spectralHistory();
        if (c.skipped > 0) {
            EXPECT_TRUE(std::isnan(h[h.size() - newest - 1][0]));
        }
        EXPECT_TRUE(std::isfinite(h[h.size() - newest][0]));
        EXPECT_EQ(chain.spectralRows(), (25 + c.analysed) * frames + int(c.skipped / chain.blockSize()) * frames);
    }

    // A gap of a part block: the samples waiting before it go with it, and
    // the fraction carries to the next gap, so gaps add up to their time.
    LiveAnalysis chain(wide, rate);
    const int frames = chain.frameCount();
    chain.analyseSamples(sine(rate, 500, 200, 0.5)); // 1 block, 180 samples wait
    EXPECT_EQ(chain.appendGap(4000, all), 4180);     // 13.06 blocks: 13 shown
    EXPECT_EQ(gapAt(chain.store().energy.y, 0), 13 * frames);
    EXPECT_EQ(chain.appendGap(300, all), 300);       // with the carry 1.0 block
    EXPECT_EQ(gapAt(chain.store().energy.y, 0), 14 * frames);
    chain.analyseSamples(sine(rate, 320, 200, 0.5));
    EXPECT_EQ(chain.newestBlockStart(), 500 + 4000 + 300);
    EXPECT_EQ(gapAt(chain.store().energy.y, frames), 14 * frames);
    // A view that is off is not moved on, as it is not by analysed blocks.
    const qint64 before = chain.spectralRows();
    chain.appendGap(3200, LiveAnalysis::Views{true, true, false});
    EXPECT_EQ(chain.spectralRows(), before);
}

// The pitch path may change its newest frames as the frames after them come
// (a weak onset is voiced once the voice shows). The chart draws them again
// each block: after any block its pitch series ends with every frame as the
// path last left it, which is what the whole file's track prints. A gap
// breaks the path, so nothing before it changes.
TEST(LiveAnalysisTest, ThePitchChartShowsThePathAsItNowRuns)
{
    for (int rate : {8000, 16000}) {
        SCOPED_TRACE(rate);
        QVector<double> x;
        synth::F0Track truth;
        ASSERT_TRUE(synth::catalogueSignal("male", rate, x, truth));
        ProcessingSettings s;
        s.bufferTime = 10;
        s.shiftTime = 0.01;
        s.pitchMin = 75;
        LiveAnalysis chain(s, rate);
        const LiveAnalysis::Views pitchOnly{false, true, false};
        QVector<double> track; // every frame, as the path last left it
        int revised = 0;
        int mismatched = -1;
        chain.analyseSamples(x, pitchOnly, [&] {
            track += chain.pitches();
            const pitchpath::PitchPath &path = chain.pitchPath();
            const int held = std::min(path.held(), int(track.size()));
            for (int i = 0; i < held; ++i) {
                double &v = track[track.size() - held + i];
                const double now = path.pitch(path.held() - held + i);
                revised += v != now;
                v = now;
            }
            const QVector<double> &y = chain.store().pitch.y;
            for (int i = 0; i < track.size() && mismatched < 0; ++i)
                if (y[y.size() - track.size() + i] != track[i])
                    mismatched = i;
        });
        ASSERT_GT(track.size(), 150);
        EXPECT_EQ(mismatched, -1) << "the chart lags behind the path";
        EXPECT_GT(revised, 0) << "the voice's onsets are settled by the frames after them";

        const QVector<double> before = chain.store().pitch.y;
        chain.appendGap(chain.blockSize(), pitchOnly);
        EXPECT_EQ(chain.pitchPath().held(), 0);
        const int fresh = chain.frameCount() * chain.analyseSamples(x.mid(0, rate / 2), pitchOnly);
        const QVector<double> &after = chain.store().pitch.y;
        int gap = 0;
        while (std::isnan(after[after.size() - 1 - fresh - gap]))
            ++gap;
        ASSERT_GE(gap, chain.frameCount());
        const int moved = fresh + gap;
        for (int i = 0; i + moved < after.size(); ++i)
            ASSERT_EQ(after[i], before[i + moved]) << "frame " << i << " changed across the gap";
    }
}

} // namespace
