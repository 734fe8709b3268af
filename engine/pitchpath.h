#pragma once
// The pitch path over frames: each frame offers the unvoiced choice and its
// voiced candidates, and the path that scores best over all frames so far
// takes one of them per frame (the Viterbi search of autocorrelation pitch
// trackers). The newest frames are settled only as more arrive: a weak
// frame at a voice's onset is voiced once the strong frames after it show
// the voice, and a frame whose peak dips in a fast vibrato stays voiced
// when the frames around it are. Frames further back than the path's depth
// keep the value they had when they left it.

#include <QVector>

#include <climits>
#include <deque>

namespace pitchpath {

// The standard costs of autocorrelation pitch tracking, for frames 10 ms
// apart: a change between voiced and unvoiced costs kVoicedUnvoicedCost, a
// jump between two pitches kOctaveJumpCost per octave. Both are scaled by
// 0.01 s / the frame step, so that a second of voice costs the same
// whatever the step (the reference tool's time-step correction).
constexpr double kVoicedUnvoicedCost = 0.14;
constexpr double kOctaveJumpCost = 0.35;

// The most voiced candidates a frame keeps, by score (the reference tool's
// standard).
constexpr int kMaxCandidates = 15;

// How many frames back the path may still change: the paths that end in a
// frame's candidates meet again within a few frames, so that a path over
// ten frames chooses as a far longer one does (measured on real speech at
// 8 and 44.1 kHz, every method: frame for frame the same values as a path
// 400 frames deep); never fewer than the rest of the block that the frame
// came in.
constexpr int kSettleFrames = 10;
inline int settleDepth(int framesPerBlock)
{
    return framesPerBlock - 1 > kSettleFrames ? framesPerBlock - 1 : kSettleFrames;
}

struct Candidate {
    double pitch = 0;  // Hz; 0 for the unvoiced choice
    double score = 0;  // the frame's own evidence: strength less the octave cost
};

// The costs of a change from one frame to the next, for frames `step`
// seconds apart (0 or less: 0.01): the standard costs scaled by 0.01 s /
// step. The path and the single-frame choice (pitchvoicing::chooseAfter)
// both weigh a change by these.
struct PathCosts {
    double voicedUnvoiced = kVoicedUnvoicedCost;
    double octaveJump = kOctaveJumpCost;
    static PathCosts forStep(double step);
    // The cost of going from a to b (pitch 0: unvoiced).
    double transition(const Candidate &a, const Candidate &b) const;
};

class PitchPath
{
public:
    // depth: how many frames before the newest the path may still change;
    // step: seconds between frames (0 or less: 0.01).
    explicit PitchPath(int depth = 0, double step = 0.01);

    // Forgets every frame: the next one starts a path of its own (after a
    // gap in the audio, or new settings).
    void reset();

    // Adds a frame: its unvoiced choice scores `unvoicedScore`, the voiced
    // candidates their own score. `shown` says whether the dials let the
    // frame's pitch show; a hidden frame still carries the path.
    void push(const QVector<Candidate> &voiced, double unvoicedScore, bool shown);

    // The signal has ended: the held frames are chosen as if unvoiced frames
    // followed, so a voice at the very end pays for its end as one before
    // a pause does. Frames pushed after it go on from the path as it was.
    void finish();

    const PathCosts &costs() const { return m_costs; }

    // Frames held, newest last: at most depth + 1.
    int held() const { return int(m_frames.size()); }
    // The best path's pitch at held frame i (0 the oldest held), 0 where the
    // path is unvoiced or the frame hidden; the pitch before the dials with
    // `raw`.
    double pitch(int i, bool raw = false) const;
    // Writes the held frames' pitches (as pitch) over the newest values of
    // `track`, one value per frame with the newest last, at most `room` of
    // them: the track as the path now runs. Returns how many values changed.
    int overwriteNewest(QVector<double> &track, int room = INT_MAX) const;

private:
    struct Frame {
        QVector<Candidate> candidates; // [0] is the unvoiced choice
        QVector<double> delta;         // best total score of a path ending in each
        QVector<int> from;             // the previous frame's candidate on that path
        bool shown = true;
        int chosen = 0;                // on the best path after the newest push
    };
    void traceBack();
    void traceBackFrom(int chosen);

    int m_depth = 0;
    PathCosts m_costs;
    std::deque<Frame> m_frames;
};

} // namespace pitchpath
