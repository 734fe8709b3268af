#!/usr/bin/env python3
"""Scores quelvo-track's pitch against Praat's on the files corpus.py made.

    score.py TRACK LIST [--detail]

LIST holds corpus.py's lines (section, name, rate, path, seconds). Both tools
see each file with frames of 0.04 s every 0.01 s; Praat's To Pitch (ac) is
the reference (pitch.praat). Prints a Markdown table per section:

speech, synth  per rate and method, over the frames of all the section's
    files: with both dial gates open, frames one tool voices (voicing), both
    voice more than 20 % apart (gross), the studio above 1.2 times Praat (up,
    % of the frames both voice), voicing + gross (frame error), the median
    distance and the signed median in cents of the frames both voice within
    20 %; the best dial pair of a small grid (the same pair for every file
    of the rate and method) and its frame error; the first-run dials' frame
    error, and the frames Praat voices that the studio leaves unpitched
    there (% of the frames Praat voices).
noise  % of frames pitched, per method at the first-run and open dials, and
    by Praat.
sines  per method with open dials and for Praat: the median signed cents
    against the tone, and the % of frames with a pitch.
hum    a voice on mains hum or rumble (see corpus.py), open dials: per case
    the % of frames within 20 % of the true f0, by Praat and each method,
    and how many of the cases Praat gets at least 90 % right each method gets
    at least 80 %; the hum and the rumble alone: % of frames pitched.

--detail adds, for speech and synth, per-file rows and every stretch of
frames the studio reads more than 1.2 times Praat, with their times (and
words).
"""
import bisect
import math
import os
import signal
import statistics
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
METHODS = ['acf', 'amdf', 'cepstrum']
FRAMES = ['--window', '0.04', '--shift', '0.01']
RANGE = {'speech': (75, 600), 'noise': (75, 600), 'sines': (75, 600), 'synth': (75, 500), 'hum': (75, 600)}
FIRST_RUN = (-80, 30)   # the studio's own defaults; the tool runs without dial options for them
OPEN = (-200, 100)
LEVELS = [-200, -70, -65, -60, -55, -50, -45, -40, -35, -30, -25]
TOLERANCES = [100, 60, 50, 45, 40, 35, 30, 25, 20, 15, 12, 10, 8, 6, 5]
GROSS = 0.2
FIRST, STEP = 0.02, 0.01   # where both tools' frames lie on these files (see corpus.grid_samples)
WORKERS = 4                # the machine is shared


def cents(q, p):
    return 1200 * math.log2(q / p)


def median(values):
    return statistics.median(values) if values else float('nan')


def fmt(value, digits=1):
    return '-' if value is None or math.isnan(value) else f'{value:.{digits}f}'


class Runner:
    """Runs both tools, at most WORKERS at a time, each run once."""

    def __init__(self, tool):
        self.tool = tool
        self.pool = ThreadPoolExecutor(WORKERS)
        self.runs = {}

    def _submit(self, key, args, parse):
        if key not in self.runs:
            def run():
                done = subprocess.run(args, capture_output=True, text=True)
                if done.returncode != 0:
                    raise SystemExit(f'score.py: {" ".join(args)} failed:\n{done.stderr}')
                return [parse(line.split()) for line in done.stdout.splitlines() if line.strip()]
            self.runs[key] = self.pool.submit(run)
        return self.runs[key]

    def praat(self, path, low, high):
        # Praat reads a relative path from the script's folder.
        args = ['praat', '--run', f'{HERE}/pitch.praat', os.path.abspath(path), str(low), str(high)]
        return self._submit(('praat', path), args, lambda f: (float(f[0]), float(f[1])))

    def studio(self, path, method, low, high, dials):
        """Frames (time, pitch, energy dB, zero-crossing rate); `dials` None
        runs the tool's first-run defaults."""
        args = [self.tool, '--method', method, '--min', str(low), '--max', str(high), *FRAMES]
        if dials is not None:
            args += ['--level', str(dials[0]), '--tolerance', str(dials[1])]
        return self._submit(('studio', path, method, dials), args + [path],
                            lambda f: tuple(map(float, f[:4])))


def inside(t, seconds):
    """Whether the 0.04 s frame centred at `t` lies within the first
    `seconds` of its file."""
    return t + 0.02 <= seconds + 1e-9


def aligned(ref, track, path, seconds=None):
    """Pairs (time, Praat's pitch, studio frame) of the frames both tools
    centre on the same instant; with `seconds`, only the frames whose window
    lies inside the signal (not the zeros after it)."""
    for j, (t, _) in enumerate(ref):
        if abs(t - (FIRST + j * STEP)) > 1e-6:
            raise SystemExit(f'score.py: {path}: Praat frame {j + 1} at {t} s, not on the 10 ms grid from 0.02 s')
    pairs = []
    for frame in track:
        j = round((frame[0] - FIRST) / STEP)
        if 0 <= j < len(ref):
            if abs(ref[j][0] - frame[0]) > 1e-6:
                raise SystemExit(f'score.py: {path}: studio frame at {frame[0]} s, Praat\'s at {ref[j][0]} s')
            pairs.append((frame[0], ref[j][1], frame))
    if len(pairs) != len(ref):
        raise SystemExit(f'score.py: {path}: {len(pairs)} studio frames line up with Praat\'s {len(ref)}')
    if seconds is not None:
        pairs = [x for x in pairs if inside(x[0], seconds)]
    return pairs


def gated(pairs, dials):
    """(time, Praat, studio pitch) with the dial gates applied to an open
    run: a pitch needs energy >= level and zero-crossing rate <= tolerance."""
    level, tolerance = dials
    return [(t, p, f[1] if f[2] >= level and f[3] <= tolerance / 100 else 0.0) for t, p, f in pairs]


def best_dials(pairs, grid):
    """The dial pair of `grid` with the fewest frame errors over `pairs`
    (open-run frames) and that error in % of the frames; of equals the
    first. Only a frame the studio pitches changes with the dials: kept, it
    is wrong where Praat has no pitch or one more than 20 % away; gated out,
    where Praat has a pitch. Such frames are counted by how many of the
    levels and tolerances they pass, so the grid costs no pass over them."""
    levels = sorted({lv for lv, _ in grid})
    tolerances = sorted({tl for _, tl in grid})
    limits = [tl / 100 for tl in tolerances]
    fixed = 0
    # passes[a][b]: kept minus dropped errors of the frames that pass the
    # lowest a levels and the tolerances from index b on.
    passes = [[0] * (len(limits) + 1) for _ in range(len(levels) + 1)]
    for _, p, f in pairs:
        q = f[1]
        if q > 0:
            kept, dropped = p <= 0 or abs(q / p - 1) > GROSS, p > 0
            fixed += dropped
            passes[bisect.bisect_right(levels, f[2])][bisect.bisect_left(limits, f[3])] += kept - dropped
        else:
            fixed += p > 0

    def errors(dials):
        i, j = levels.index(dials[0]), tolerances.index(dials[1])
        return fixed + sum(passes[a][b] for a in range(i + 1, len(levels) + 1) for b in range(j + 1))
    counts = {d: errors(d) for d in grid}
    best = min(grid, key=counts.get)
    return best, 100 * counts[best] / len(pairs)


def plain(pairs):
    return [(t, p, f[1]) for t, p, f in pairs]


class Tally:
    """Frame counts of one comparison, pooled over files."""

    def __init__(self, triples=()):
        self.frames = self.voicing = self.gross = self.up = self.both = self.ref_voiced = self.missed = 0
        self.distance, self.signed = [], []
        self.add(triples)

    def add(self, triples):
        for _, p, q in triples:
            self.frames += 1
            self.ref_voiced += p > 0
            if (p > 0) != (q > 0):
                self.voicing += 1
                self.missed += p > 0
            elif p > 0:
                self.both += 1
                if abs(q / p - 1) > GROSS:
                    self.gross += 1
                    self.up += q > (1 + GROSS) * p
                else:
                    c = cents(q, p)
                    self.distance.append(abs(c))
                    self.signed.append(c)
        return self

    def pct(self, count, of=None):
        of = self.frames if of is None else of
        return 100 * count / of if of else float('nan')

    def frame_error(self):
        return self.pct(self.voicing + self.gross)


def speech_table(runner, files, section, detail):
    low, high = RANGE[section]
    refs = {f[3]: runner.praat(f[3], low, high) for f in files}
    for f in files:
        for method in METHODS:
            runner.studio(f[3], method, low, high, OPEN)
            runner.studio(f[3], method, low, high, None)
    rates = sorted({f[2] for f in files})
    grid = [(lv, tl) for lv in LEVELS for tl in TOLERANCES]
    names = list(dict.fromkeys(f[1] for f in files))
    seconds = {f[1]: f[4] for f in files if f[2] == rates[0]}
    print(f'\n### {section}, {low}-{high} Hz: ' + ', '.join(f'{n} {seconds[n]:.1f} s' for n in names) + '\n')
    print('| rate | method | frames | voicing % | gross % | up % of both | frame error % | cents | signed cents '
          '| best dials | best frame error % | first-run frame error % | first-run missed % |')
    print('|---|---|---|---|---|---|---|---|---|---|---|---|---|')
    notes, stretches = [], []
    for rate in rates:
        at = [f for f in files if f[2] == rate]
        for method in METHODS:
            opened = {f[3]: aligned(refs[f[3]].result(), runner.studio(f[3], method, low, high, OPEN).result(), f[3])
                      for f in at}
            first = {f[3]: plain(aligned(refs[f[3]].result(), runner.studio(f[3], method, low, high, None).result(),
                                         f[3])) for f in at}
            tally = Tally()
            for path in opened:
                tally.add(plain(opened[path]))
            # The gates act on each frame's printed energy and rate alone, so
            # the grid is read from the open runs (checked on the first-run
            # dials, which the tool ran itself).
            if all(gated(opened[p], FIRST_RUN) == first[p] for p in opened):
                best, best_error = best_dials([x for p in opened for x in opened[p]], grid)
            else:
                best, best_error = None, float('nan')
                notes.append(f'{rate} Hz {method}: the dial gates do not act on the printed energy and rate '
                             'alone (the first-run dials differ from the open run gated); no best pair')
            firsts = Tally()
            for path in first:
                firsts.add(first[path])
            print(f'| {rate} | {method} | {tally.frames} | {fmt(tally.pct(tally.voicing))} | '
                  f'{fmt(tally.pct(tally.gross))} | {fmt(tally.pct(tally.up, tally.both), 2)} | '
                  f'{fmt(tally.frame_error())} | {fmt(median(tally.distance), 2)} | {fmt(median(tally.signed), 2)} | '
                  f'{f"{best[0]} dB, {best[1]} %" if best else "-"} | {fmt(best_error)} | {fmt(firsts.frame_error())} | '
                  f'{fmt(firsts.pct(firsts.missed, firsts.ref_voiced))} |', flush=True)
            if detail:
                for f in at:
                    stretches += upward(f, method, plain(opened[f[3]]))
    for note in notes:
        print(f'\n{note}.')
    praat_against_itself(refs, files, rates)
    if detail:
        per_file(runner, files, low, high, refs)
        print('\nStretches the studio reads more than 1.2 times Praat (open dials): file, rate, method, '
              'first and last frame (s), Praat Hz, studio Hz\n')
        for line in stretches:
            print(line)


def word_at(f, t):
    """The word of the speech file `f` that time `t` lies in, or ''."""
    listing = f'{os.path.dirname(f[3])}/{f[1]}.words'
    if not os.path.exists(listing):
        return ''
    word = ''
    for line in open(listing):
        onset, name = line.split()
        if float(onset) <= t:
            word = name
    return f' ({word})'


def upward(f, method, triples):
    """Lines for each run of consecutive frames read more than 1.2 times Praat."""
    lines, run = [], []
    for t, p, q in triples + [(None, 0, 0)]:
        if p > 0 and q > (1 + GROSS) * p:
            run.append((t, p, q))
            continue
        if run:
            ps, qs = [x[1] for x in run], [x[2] for x in run]
            lines.append(f'- {f[1]} {f[2]} {method}: {run[0][0]:.2f}-{run[-1][0]:.2f} s{word_at(f, run[0][0])}, '
                         f'Praat {min(ps):.0f}-{max(ps):.0f}, studio {min(qs):.0f}-{max(qs):.0f}')
            run = []
    return lines


def per_file(runner, files, low, high, refs):
    print('\nPer file, open dials\n')
    print('| file | rate | method | frames | voicing % | gross % | up % of both | cents | signed cents |')
    print('|---|---|---|---|---|---|---|---|---|')
    for f in files:
        for method in METHODS:
            t = Tally(plain(aligned(refs[f[3]].result(), runner.studio(f[3], method, low, high, OPEN).result(),
                                    f[3])))
            print(f'| {f[1]} | {f[2]} | {method} | {t.frames} | {fmt(t.pct(t.voicing))} | {fmt(t.pct(t.gross))} | '
                  f'{fmt(t.pct(t.up, t.both), 2)} | {fmt(median(t.distance), 2)} | {fmt(median(t.signed), 2)} |')


def praat_against_itself(refs, files, rates):
    """Praat at each rate against Praat at 44.1 kHz: how far the reference
    itself moves with the rate."""
    if 44100 not in rates:
        return
    print('\nPraat at each rate against Praat at 44.1 kHz: voicing %, gross %, cents, signed cents: ', end='')
    parts = []
    for rate in rates:
        t = Tally()
        for f in files:
            if f[2] != rate:
                continue
            base = next(g for g in files if g[1] == f[1] and g[2] == 44100)
            a, b = refs[f[3]].result(), refs[base[3]].result()
            t.add([(x[0], y[1], x[1]) for x, y in zip(a, b)])
        parts.append(f'{rate} Hz {fmt(t.pct(t.voicing))} / {fmt(t.pct(t.gross))} / {fmt(median(t.distance), 2)} / '
                     f'{fmt(median(t.signed), 2)}')
    print('; '.join(parts) + '.')


def noise_table(runner, files):
    low, high = RANGE['noise']
    print(f'\n### noise at -20 dBFS RMS, {low}-{high} Hz: % of frames with a pitch\n')
    print('| rate | noise | frames | ' + ' | '.join(f'{m} first run | {m} open' for m in METHODS) + ' | Praat |')
    print('|---|---|---|' + '---|---|' * len(METHODS) + '---|')
    for f in files:
        for method in METHODS:
            for dials in (None, OPEN):
                runner.studio(f[3], method, low, high, dials)
    for f in sorted(files, key=lambda f: (f[2], [g[1] for g in files].index(f[1]))):
        ref = runner.praat(f[3], low, high).result()
        cells = []
        for method in METHODS:
            for dials in (None, OPEN):
                pairs = aligned(ref, runner.studio(f[3], method, low, high, dials).result(), f[3], f[4])
                cells.append(fmt(100 * sum(x[2][1] > 0 for x in pairs) / len(pairs)))
        praat = [p for t, p in ref if inside(t, f[4])]
        print(f'| {f[2]} | {f[1]} | {len(praat)} | ' + ' | '.join(cells) +
              f' | {fmt(100 * sum(p > 0 for p in praat) / len(praat))} |', flush=True)


def sine_table(runner, files):
    low, high = RANGE['sines']
    print(f'\n### pure tones, -6 dBFS, 1 s, {low}-{high} Hz, open dials: median signed cents against the tone '
          'and % of frames with a pitch\n')
    print('| rate | Hz | ' + ' | '.join(f'{m} cents | {m} pitched %' for m in METHODS + ['Praat']) + ' |')
    print('|---|---|' + '---|---|' * (len(METHODS) + 1))
    for f in files:
        for method in METHODS:
            runner.studio(f[3], method, low, high, OPEN)
    for f in files:
        tone = float(f[1])
        ref = runner.praat(f[3], low, high).result()
        tracks = [[x[2][1] for x in aligned(ref, runner.studio(f[3], method, low, high, OPEN).result(), f[3], f[4])]
                  for method in METHODS]
        tracks.append([p for t, p in ref if inside(t, f[4])])
        cells = []
        for pitches in tracks:
            pitched = [q for q in pitches if q > 0]
            cells += [fmt(median([cents(q, tone) for q in pitched]), 2), fmt(100 * len(pitched) / len(pitches))]
        print(f'| {f[2]} | {f[1]} | ' + ' | '.join(cells) + ' |', flush=True)


def hum_table(runner, files):
    sys.path.insert(0, HERE)
    from corpus import hum_f0
    low, high = RANGE['hum']
    for f in files:
        runner.praat(f[3], low, high)
        for method in METHODS:
            runner.studio(f[3], method, low, high, OPEN)
    voices = [f for f in files if not f[1].startswith('none/')]
    alone = [f for f in files if f[1].startswith('none/')]

    def tracks(f):
        ref = runner.praat(f[3], low, high).result()
        out = [[x[2][1] for x in aligned(ref, runner.studio(f[3], m, low, high, OPEN).result(), f[3], f[4])]
               for m in METHODS]
        return [[(t, p) for t, p in ref if inside(t, f[4])]] + [
            list(zip([t for t, _ in ref if inside(t, f[4])], track)) for track in out]

    print(f'\n### a voice on mains hum (50 Hz) or rumble (below 70 Hz), {low}-{high} Hz, open dials: '
          '% of frames within 20 % of the true f0\n')
    print('| rate | source | f0 | low | dB | frames | Praat | ' + ' | '.join(METHODS) + ' |')
    print('|---|---|---|---|---|---|---|' + '---|' * len(METHODS))
    met = {m: 0 for m in METHODS}
    cases = 0
    for f in voices:
        source, f0, kind, db = f[1].split('/')
        cells = []
        these = tracks(f)
        for track in these:
            right = sum(p > 0 and abs(p / hum_f0(float(f0), t) - 1) <= GROSS for t, p in track)
            cells.append(100 * right / len(track))
        if cells[0] >= 90:
            cases += 1
            for m, share in zip(METHODS, cells[1:]):
                met[m] += share >= 80
        print(f'| {f[2]} | {source} | {f0} | {kind} | {db} | {len(these[0])} | ' + ' | '.join(fmt(c) for c in cells)
              + ' |', flush=True)
    print(f'\nOf the {cases} cases where Praat gets at least 90 % of frames right, at least 80 %: '
          + ', '.join(f'{m} {met[m]}' for m in METHODS) + '.')
    print('\n### the hum or the rumble alone (at the voice\'s level and 6 dB over it), open dials: '
          '% of frames pitched\n')
    print('| rate | low | dB | frames | Praat | ' + ' | '.join(METHODS) + ' |')
    print('|---|---|---|---|---|' + '---|' * len(METHODS))
    for f in alone:
        _, _, kind, db = f[1].split('/')
        these = tracks(f)
        cells = [100 * sum(p > 0 for _, p in track) / len(track) for track in these]
        print(f'| {f[2]} | {kind} | {db} | {len(these[0])} | ' + ' | '.join(fmt(c) for c in cells) + ' |',
              flush=True)


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)   # quiet under head or less
    tool, listing = sys.argv[1], sys.argv[2]
    detail = '--detail' in sys.argv[3:]
    files = []
    for line in open(listing):
        section, name, rate, path, seconds = line.rstrip('\n').split('\t')
        files.append((section, name, int(rate), path, float(seconds)))
    runner = Runner(tool)
    try:
        for section in dict.fromkeys(f[0] for f in files):
            these = [f for f in files if f[0] == section]
            if section in ('speech', 'synth'):
                speech_table(runner, these, section, detail)
            elif section == 'noise':
                noise_table(runner, these)
            elif section == 'sines':
                sine_table(runner, these)
            elif section == 'hum':
                hum_table(runner, these)
    finally:
        runner.pool.shutdown(cancel_futures=True)


if __name__ == '__main__':
    main()
