#include "engine/pitch.h"
#include "engine/pitchpath.h"
#include "engine/pitchvoicing.h"
#include "engine/vectors.h"

#include <gtest/gtest.h>

#include <cmath>

using pitchpath::Candidate;
using pitchpath::PitchPath;

namespace {

// One frame as the estimator offers it: a voiced candidate (0: none) of a
// given score, the unvoiced choice at the standard threshold.
struct Offer {
    double pitch;
    double score;
    bool shown = true;
};

constexpr double kUnvoiced = 0.45;

void feed(PitchPath &path, const Offer &o)
{
    QVector<Candidate> voiced;
    if (o.pitch > 0)
        voiced.append({o.pitch, o.score});
    path.push(voiced, kUnvoiced, o.shown);
}

// The held frames' pitches, oldest first.
QVector<double> heldPitches(const PitchPath &path, bool raw = false)
{
    QVector<double> out;
    for (int i = 0; i < path.held(); ++i)
        out.append(path.pitch(i, raw));
    return out;
}

} // namespace

// Frames 10 ms apart. Each case is a run of frames and the pitch the path
// gives each once the run is in.
TEST(PitchPath, ChoosesOverTheWholeRun)
{
    struct Case {
        const char *name;
        QVector<Offer> frames;
        QVector<double> expected;
    };
    const Case cases[] = {
        // A weak onset (0.5 would not start a voice on its own) is voiced by
        // the strong frames after it.
        {"weak onset", {{0, 0}, {200, 0.50}, {200, 0.90}, {200, 0.90}}, {0, 200, 200, 200}},
        // A lone strong-ish frame of noise among unvoiced ones pays to enter
        // and to leave the voice: 0.70 - 2 x 0.14 < 0.45.
        {"lone noise frame", {{0, 0}, {0, 0}, {300, 0.70}, {0, 0}, {0, 0}}, {0, 0, 0, 0, 0}},
        // A voice goes on through a frame whose peak dips under the
        // threshold, since leaving and coming back costs more.
        {"dip inside a voice", {{150, 0.9}, {150, 0.9}, {151, 0.35}, {150, 0.9}, {150, 0.9}},
         {150, 150, 151, 150, 150}},
        // A dip of ten weak frames is worth leaving the voice for.
        {"long dip",
         {{150, 0.9}, {150, 0.2}, {150, 0.2}, {150, 0.2}, {150, 0.2}, {150, 0.2}, {150, 0.2},
          {150, 0.2}, {150, 0.2}, {150, 0.9}},
         {150, 0, 0, 0, 0, 0, 0, 0, 0, 150}},
    };
    for (const Case &c : cases) {
        PitchPath path(20, 0.01);
        for (const Offer &o : c.frames)
            feed(path, o);
        EXPECT_EQ(heldPitches(path), c.expected) << c.name;
    }
}

// Each frame offers its period and its double: a frame where the double
// reads a little stronger keeps the period the frames around it hold, as
// an octave jump there and back costs far more than the difference.
TEST(PitchPath, KeepsItsOctaveAcrossAFrameThatPrefersTheOther)
{
    PitchPath path(10, 0.01);
    const double scores[][2] = {{0.9, 0.8}, {0.9, 0.8}, {0.80, 0.84}, {0.9, 0.8}, {0.9, 0.8}};
    for (const auto &s : scores)
        path.push({{120, s[0]}, {240, s[1]}}, kUnvoiced, true);
    EXPECT_EQ(heldPitches(path), QVector<double>(5, 120.0));
}

// A frame the dials hide shows 0 but carries the path: the frames around it
// keep the values they have without the dials.
TEST(PitchPath, HiddenFramesShowNothingAndCarryThePath)
{
    PitchPath open(10, 0.01), dialled(10, 0.01);
    const Offer frames[] = {{0, 0}, {200, 0.50}, {200, 0.90}, {200, 0.90}};
    for (int i = 0; i < 4; ++i) {
        feed(open, frames[i]);
        Offer hidden = frames[i];
        hidden.shown = i != 2;
        feed(dialled, hidden);
    }
    EXPECT_EQ(heldPitches(dialled), (QVector<double>{0, 200, 0, 200}));
    EXPECT_EQ(heldPitches(dialled, true), heldPitches(open));
}

// The newest frames may change as more come; a frame further back than the
// depth keeps what it had when it left, and reset starts a new path.
TEST(PitchPath, SettlesFramesPastItsDepthAndResets)
{
    PitchPath path(2, 0.01);
    feed(path, {0, 0});
    feed(path, {200, 0.50});
    EXPECT_EQ(heldPitches(path), (QVector<double>{0, 0})) << "the onset alone is not a voice yet";
    feed(path, {200, 0.90});
    EXPECT_EQ(heldPitches(path), (QVector<double>{0, 200, 200}));
    feed(path, {200, 0.90});
    EXPECT_EQ(path.held(), 3);
    EXPECT_EQ(heldPitches(path), (QVector<double>{200, 200, 200}));
    EXPECT_EQ(path.pitch(path.held() - 1, true), 200);

    path.reset();
    EXPECT_EQ(path.held(), 0);
    EXPECT_EQ(path.pitch(path.held() - 1, true), 0);
    EXPECT_EQ(path.pitch(0), 0) << "nothing held";
    feed(path, {200, 0.40});
    EXPECT_EQ(heldPitches(path), (QVector<double>{0}))
        << "a voice before the reset would carry this frame; none does";
}

// The costs are per 10 ms: a dip of 40 ms inside a voice is judged alike
// whether the frames come 10 or 20 ms apart. At 10 ms, four frames 0.05
// under the threshold cost less than leaving and coming back (2 x 0.14),
// four frames 0.08 under it more; at 20 ms there are two frames of each,
// and costs not halved would keep both dips voiced.
TEST(PitchPath, CostsFollowTheFrameStep)
{
    for (double step : {0.01, 0.02}) {
        for (double dip : {0.40, 0.37}) {
            const int frames = int(std::lround(0.04 / step));
            const double inDip = dip == 0.40 ? 150 : 0;
            PitchPath path(100, step);
            QVector<double> expected;
            auto run = [&](double score, double shows) {
                for (int i = 0; i < frames; ++i) {
                    feed(path, {150, score});
                    expected.append(shows);
                }
            };
            run(0.9, 150);
            run(dip, inDip);
            run(0.9, 150);
            EXPECT_EQ(heldPitches(path), expected) << step << " s, dip to " << dip;
        }
    }
}

// The single-frame choice weighs a change from the last frame by the same
// costs as the path, per 10 ms: at a 20 ms step an onset or an octave jump
// costs half, so a frame the 10 ms costs leave unvoiced starts or keeps a
// voice. A block run along a path hands the path's costs to the estimator.
TEST(PitchPath, TheSingleFrameChoiceWeighsChangesAsThePathDoes)
{
    struct Case { const char *what; double previous; Candidate offer; double at10ms, at20ms; };
    const Case cases[] = {
        {"onset", 0, {200, 0.55}, 0, 200},      // 0.55 - 0.14 < 0.45; 0.55 - 0.07 > 0.45
        {"octave up", 200, {400, 0.6}, 0, 400}, // 0.6 - 0.35 < 0.45 - 0.14; 0.6 - 0.175 > 0.45 - 0.07
        {"steady", 200, {200, 0.4}, 200, 200},  // no change to pay for: 0.4 > 0.45 - 0.14
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pitchvoicing::chooseAfter({c.offer}, c.previous, pitchpath::PathCosts::forStep(0.01)), c.at10ms)
            << c.what;
        EXPECT_EQ(pitchvoicing::chooseAfter({c.offer}, c.previous), c.at10ms) << c.what;
        EXPECT_EQ(pitchvoicing::chooseAfter({c.offer}, c.previous, pitchpath::PathCosts::forStep(0.02)), c.at20ms)
            << c.what;
    }

    PitchEstimator e = createPitchEstimator(Acf, 320, 8000, 100, 500);
    FftTransform fft = createFftTransform(512, 257);
    PitchPath path(10, 0.02);
    QVector<double> out(1);
    pitchesAlongPath(fft, e, path, {QVector<double>(320, 0.0)}, out);
    EXPECT_EQ(e.costs.voicedUnvoiced, path.costs().voicedUnvoiced);
    EXPECT_EQ(e.costs.octaveJump, path.costs().octaveJump);
    EXPECT_DOUBLE_EQ(e.costs.voicedUnvoiced, pitchpath::kVoicedUnvoicedCost / 2);
}

// Candidates that are no pitch are never chosen.
TEST(PitchPath, IgnoresCandidatesWithoutAPitch)
{
    PitchPath path(4, 0.01);
    path.push({{0, 5.0}, {-100, 5.0}, {NAN, 5.0}, {200, NAN}}, kUnvoiced, true);
    EXPECT_EQ(path.pitch(0), 0);
}

// At the signal's end no frame follows, so a weak voice in the last frames
// would pay only its onset. finish() settles them as if silence followed
// (frames 20 ms apart: an onset and an end each cost 0.07); frames that
// come after it go on from the path as it was.
TEST(PitchPath, FinishSettlesTheLastFramesAsIfSilenceFollowed)
{
    PitchPath path(10, 0.02);
    feed(path, {0, 0});
    feed(path, {0, 0});
    feed(path, {300, 0.55}); // 0.55 - 0.07 beats 0.45, 0.55 - 2 x 0.07 does not
    EXPECT_EQ(heldPitches(path), (QVector<double>{0, 0, 300}));
    path.finish();
    EXPECT_EQ(heldPitches(path), (QVector<double>{0, 0, 0}));
    path.finish();
    EXPECT_EQ(heldPitches(path), (QVector<double>{0, 0, 0})) << "finishing twice is finishing once";
    feed(path, {300, 0.90});
    EXPECT_EQ(heldPitches(path), (QVector<double>{0, 0, 300, 300}));

    PitchPath strong(10, 0.02);
    feed(strong, {0, 0});
    feed(strong, {200, 0.90});
    strong.finish();
    EXPECT_EQ(heldPitches(strong), (QVector<double>{0, 200})) << "a clear voice at the end stays";

    PitchPath empty(10, 0.02);
    empty.finish();
    EXPECT_EQ(empty.held(), 0);
}
