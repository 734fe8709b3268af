#pragma once

// The sample rates the studio records and plays: one range for both, so it
// never records a file it then refuses to play. Qt's PulseAudio output
// divides by zero below about 50 Hz (the program dies on start()), and no
// speech is recorded below 1000 Hz, so the floor keeps a wide margin.
constexpr int kLowestSampleRate = 1000;
constexpr int kHighestSampleRate = 384000;

inline bool isSupportedSampleRate(int rate)
{
    return rate >= kLowestSampleRate && rate <= kHighestSampleRate;
}
