/*
 * Runs a Viterbi pitch search over a bounded run of frames. push scores each candidate by its own
 * evidence plus the best previous path less the transition cost, records which previous candidate
 * that path came from, and retraces the best path over every held frame. Scores are rebased so the
 * newest frame's best is 0, and frames beyond depth + 1 leave from the front. finish retraces as
 * if silence followed; pitch and overwriteNewest read the chosen candidates.
 */
#include "engine/pitchpath.h"

#include <algorithm>
#include <cmath>

namespace pitchpath {

PathCosts PathCosts::forStep(double step)
{
    // A step of 0.005 s doubles both costs (voiced-unvoiced 0.28); a step of 0 or less keeps the
    // standard ones.
    const double correction = step > 0 ? 0.01 / step : 1.0;
    PathCosts c;
    c.voicedUnvoiced = kVoicedUnvoicedCost * correction;
    c.octaveJump = kOctaveJumpCost * correction;
    return c;
}

double PathCosts::transition(const Candidate &a, const Candidate &b) const
{
    const bool va = a.pitch > 0, vb = b.pitch > 0;
    if (va != vb)
        return voicedUnvoiced;
    if (!va)
        return 0.0;
    // One octave apart, such as 200 to 100 Hz, costs 0.35 at 10 ms.
    return octaveJump * std::fabs(std::log2(a.pitch / b.pitch));
}

PitchPath::PitchPath(int depth, double step) : m_depth(std::max(depth, 0)), m_costs(PathCosts::forStep(step))
{
}

void PitchPath::reset()
{
    m_frames.clear();
}

void PitchPath::push(const QVector<Candidate> &voiced, double unvoicedScore, bool shown)
{
    Frame f;
    f.shown = shown;
    f.candidates.reserve(voiced.size() + 1);
    // Index 0 is always the unvoiced choice; voiced candidates with non-positive or non-finite
    // pitch, or non-finite score, are dropped.
    f.candidates.append(Candidate{0.0, unvoicedScore});
    for (const Candidate &c : voiced)
        if (c.pitch > 0 && std::isfinite(c.pitch) && std::isfinite(c.score))
            f.candidates.append(c);
    const int n = f.candidates.size();
    f.delta.resize(n);
    f.from.fill(0, n);
    const Frame *previous = m_frames.empty() ? nullptr : &m_frames.back();
    double best = -INFINITY;
    for (int i = 0; i < n; ++i) {
        double value = f.candidates[i].score;
        if (previous) {
            double reach = -INFINITY;
            for (int j = 0; j < previous->candidates.size(); ++j) {
                const double v = previous->delta[j]
                                 - m_costs.transition(previous->candidates[j], f.candidates[i]);
                // Strict > keeps the earliest previous candidate on ties.
                if (v > reach) {
                    reach = v;
                    f.from[i] = j;
                }
            }
            value += reach;
        }
        f.delta[i] = value;
        best = std::max(best, value);
    }
    // Only differences between paths matter; held near 0 they keep their
    // precision however long the path runs.
    for (double &d : f.delta)
        d -= best;
    m_frames.push_back(std::move(f));
    // A frame dropped here keeps the choice it last had; it is no longer revised.
    while (int(m_frames.size()) > m_depth + 1)
        m_frames.pop_front();
    traceBack();
}

void PitchPath::traceBack()
{
    if (m_frames.empty())
        return;
    const Frame &newest = m_frames.back();
    // Ties go to the lowest index, the unvoiced choice first.
    traceBackFrom(int(std::max_element(newest.delta.cbegin(), newest.delta.cend()) - newest.delta.cbegin()));
}

void PitchPath::traceBackFrom(int chosen)
{
    int at = chosen;
    for (int i = int(m_frames.size()) - 1; i >= 0; --i) {
        m_frames[size_t(i)].chosen = at;
        // The oldest held frame's from points into a dropped frame; it is read but not followed.
        at = m_frames[size_t(i)].from[at];
    }
}

void PitchPath::finish()
{
    if (m_frames.empty())
        return;
    const Frame &newest = m_frames.back();
    const Candidate silence;
    int best = 0;
    double reach = -INFINITY;
    for (int j = 0; j < newest.candidates.size(); ++j) {
        // A default Candidate has pitch 0, so a voiced ending pays voicedUnvoiced; delta is left
        // untouched.
        const double v = newest.delta[j] - m_costs.transition(newest.candidates[j], silence);
        if (v > reach) {
            reach = v;
            best = j;
        }
    }
    traceBackFrom(best);
}

int PitchPath::overwriteNewest(QVector<double> &track, int room) const
{
    // The newest frames align with the track's end: 11 held, room 5 and a 100-value track write
    // track[95 .. 99] from frames 6 .. 10.
    const int n = std::min({held(), room, int(track.size())});
    int changed = 0;
    for (int j = 0; j < n; ++j) {
        double &v = track[track.size() - n + j];
        const double now = pitch(held() - n + j);
        // The negated equality also counts a NaN in the track as changed.
        if (!(v == now)) {
            v = now;
            ++changed;
        }
    }
    return changed;
}

double PitchPath::pitch(int i, bool raw) const
{
    if (i < 0 || i >= held())
        return 0.0;
    const Frame &f = m_frames[size_t(i)];
    if (!raw && !f.shown)
        return 0.0;
    return f.candidates[f.chosen].pitch;
}

} // namespace pitchpath
