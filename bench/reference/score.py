#!/usr/bin/env python3
"""Scores quelvo-track's pitch against Praat's on the same files.

    score.py TRACK FOLDER RATE... -- VOICE...

FOLDER holds VOICE_RATE.wav and, beside each, VOICE_RATE.praat (Praat's
track, see pitch.praat). For every rate and method it prints, over the
frames of all voices: frames voiced by one tool only, frames more than 20 %
apart, their sum, and the median distance in cents of the frames both voice
within 20 %; at the first-run dials, with both dial gates open, and at the
best dials of a small grid (level and tolerance, the same for every voice).
"""
import math
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

LOW, HIGH = 75, 500
METHODS = ['acf', 'amdf', 'cepstrum']
LEVELS = [-200, -60, -50, -45, -40, -35, -30]
TOLERANCES = [100, 60, 50, 40, 35, 30, 25, 20]


def reference(path):
    rows = [line.split() for line in open(path) if line.strip()]
    return [(float(t), float(f)) for t, f in rows]


def track(tool, wav, method, level, tolerance):
    args = [tool, '--method', method, '--min', str(LOW), '--max', str(HIGH)]
    if level is not None:
        args += ['--level', str(level), '--tolerance', str(tolerance)]
    out = subprocess.run(args + [wav], capture_output=True, text=True, check=True).stdout
    return [tuple(map(float, line.split()[:2])) for line in out.splitlines() if line.strip()]


def score(tool, folder, rate, voices, refs, method, level, tolerance):
    frames = one_only = gross = 0
    cents = []
    for v in voices:
        ref = refs[v]
        t0 = ref[0][0]
        for t, q in track(tool, f'{folder}/{v}_{rate}.wav', method, level, tolerance):
            j = round((t - t0) / 0.01)
            if j < 0 or j >= len(ref):
                continue
            p = ref[j][1]
            frames += 1
            if (p > 0) != (q > 0):
                one_only += 1
            elif p > 0:
                if abs(q / p - 1) > 0.2:
                    gross += 1
                else:
                    cents.append(abs(1200 * math.log2(q / p)))
    cents.sort()
    median = cents[len(cents) // 2] if cents else float('nan')
    return frames, 100 * one_only / frames, 100 * gross / frames, median


def main():
    tool, folder = sys.argv[1], sys.argv[2]
    cut = sys.argv.index('--')
    rates = [int(r) for r in sys.argv[3:cut]]
    voices = sys.argv[cut + 1:]
    print('| rate | method | dials | frames | one tool voices | > 20 % apart | disagreement % | cents (median) |')
    print('|---|---|---|---|---|---|---|---|')
    with ThreadPoolExecutor() as pool:
        for rate in rates:
            refs = {v: reference(f'{folder}/{v}_{rate}.praat') for v in voices}
            for method in METHODS:
                run = lambda dials: score(tool, folder, rate, voices, refs, method, *dials)
                grid = [(lv, tl) for lv in LEVELS for tl in TOLERANCES]
                results = dict(zip(grid, pool.map(run, grid)))
                best = min(grid, key=lambda d: results[d][1] + results[d][2])
                for name, dials in [('first run (-80 dB, 30 %)', (None, None)), ('open', (-200, 100)),
                                    (f'best ({best[0]} dB, {best[1]} %)', best)]:
                    n, one, gr, c = results[dials] if dials in results else run(dials)
                    print(f'| {rate} | {method} | {name} | {n} | {one:.1f} | {gr:.1f} | {one + gr:.1f} | {c:.1f} |',
                          flush=True)


if __name__ == '__main__':
    main()
