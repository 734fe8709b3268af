#!/usr/bin/env python3
"""Makes the signals compare-pitch scores, as 16-bit mono WAV files.

    corpus.py FOLDER SECTION...

SECTION is speech, noise, sines, synth or hum. Every file's length lines the
studio's frames up with Praat's (see grid_samples), and each is written by
sox in repeatable mode or computed here, so a run gives the same files
every time. Prints one line per file: section, name, rate, path, seconds of
signal (the zeros added to line the frames up not counted). Beside the
speech files, LANGUAGE.words tells where each word starts (seconds, word).
"""
import math
import os
import random
import struct
import subprocess
import sys
import wave

RATES = [8000, 16000, 44100, 48000]
SINE_RATES = [8000, 16000, 44100]
SINES = [110, 150, 220, 440]
BLOCK = 0.04   # the studio reads its input in 40 ms blocks
STEP = 0.01    # both tools' frame step
PRAAT_WINDOW = 3.0 / 75.0   # To Pitch (ac): three periods of the floor, 75 Hz in every section

# Spoken words of real speakers (Debian's ktuberling-data), the same twenty
# words in each language; other languages are kept for an independent check.
SOUNDS = '/usr/share/ktuberling/sounds'
LANGUAGES = ['en', 'de', 'ru', 'el']
WORDS = ['ball', 'earring', 'egypt_bridge', 'egypt_column', 'egypt_man', 'egypt_pyramid', 'egypt_woman',
         'flower', 'moon_astronaut', 'moon_hotel', 'moon_planet', 'moon_sign', 'moustache', 'pizzeria_bacon',
         'pizzeria_mushroom', 'pizzeria_pepper', 'pizzeria_salami', 'spectacles', 'tie', 'tv_train']
GAP = 0.3

# Noise at -20 dBFS RMS (RMS 0.1 of full scale), four seconds.
NOISES = [('band 100-300 Hz', 'whitenoise', 'sinc 100-300'),
          ('band 80-600 Hz', 'whitenoise', 'sinc 80-600'),
          ('pink', 'pinknoise', None)]
NOISE_SECONDS = 4.0
NOISE_RMS = 0.1

# A real noise recording: the loudspeaker-test noise of Debian's alsa-utils
# (48 kHz, 1.4 s), at each rate as it is.
RECORDED_NOISE = '/usr/share/sounds/alsa/Noise.wav'

# A voice on a component below the pitch floor: two sources (20 harmonics at
# 1/k; every harmonic below 0.45 of the rate at 1/k through an open vowel's
# formants), each with a slight vibrato, on 50 Hz mains hum or rumble below
# 70 Hz (white noise low-passed: -6 dB at 65 Hz, none from 70 Hz), the low
# component -6 to +6 dB against the voice's RMS; also the hum and the rumble
# alone at the voice's level and 6 dB over it. The voice at -20 dBFS RMS over a -60 dBFS white floor, two
# seconds. Each file's name tells its truth: source/f0/low/dB.
HUM_RATES = [16000, 44100]
HUM_SOURCES = ['harmonics', 'vowel']
HUM_F0S = [150, 290]
HUM_LOWS = ['hum', 'rumble']
HUM_LEVELS = [-6, -3, 0, 3, 6]
HUM_ALONE_LEVELS = [0, 6]
HUM_SECONDS = 2.0
HUM_VOICE_RMS = 0.1
HUM_FLOOR_RMS = 0.001
VIBRATO_DEPTH, VIBRATO_RATE = 0.01, 5.0   # +-1 % at 5 Hz
OPEN_VOWEL = [(700, 130), (1200, 70), (2600, 160), (3300, 250)]


def hum_f0(f0, t):
    """The true f0 of the hum section's voices at time t."""
    return f0 * (1 + VIBRATO_DEPTH * math.sin(2 * math.pi * VIBRATO_RATE * t))


ENGLISH = ("The quick brown fox jumps over the lazy dog. Speech analysis needs a careful measure of pitch, "
           "energy and the spectrum of every vowel.")
SPANISH = ("El veloz murciélago hindú comía feliz cardillo y kiwi. La cigüeña tocaba el saxofón detrás del "
           "palenque de paja.")
SYNTH = [('male', 'en-us', ENGLISH), ('female', 'en-us+f3', ENGLISH), ('spanish', 'es', SPANISH)]


def praat_frames(samples, rate):
    """How many frames Praat's To Pitch (ac) takes from a sound this long,
    in its own arithmetic (Sampled_shortTermAnalysis)."""
    return math.floor((samples * (1.0 / rate) - PRAAT_WINDOW) / STEP) + 1


def grid_samples(samples, rate):
    """The length, at least `samples`, at which both tools' frames fall on
    the same instants.

    quelvo-track centres its frames on whole multiples of 10 ms (the frame
    starting at sample s covers s .. s+W-1 and is reported at (s + W/2) /
    rate), and analyses whole 40 ms blocks only. Praat centres its frames in
    the sound: N = floor((duration - 0.04) / 0.01) + 1 frames, the first at
    duration / 2 - (N - 1) * 0.005, on the same convention (sample n spans
    n / rate .. (n + 1) / rate). A sound of a whole number of blocks, 0.04 +
    k * 0.01 s, has N = k + 1 and its first frame at 0.02 s, the studio's
    first frame inside the file, and its last on the studio's last. Where
    Praat's floating point drops the last frame (0.2 s at 48 kHz gives 16
    frames from 0.025 s) the sound takes one more block."""
    block = round(BLOCK * rate)
    n = max(block, -(-samples // block) * block)
    while praat_frames(n, rate) != round((n / rate - BLOCK) / STEP) + 1:
        n += block
    return n


def read_wav(path):
    """The samples of a 16-bit mono WAV file."""
    with wave.open(path, 'rb') as w:
        assert w.getnchannels() == 1 and w.getsampwidth() == 2, path
        count = w.getnframes()
        return list(struct.unpack(f'<{count}h', w.readframes(count)))


def write_wav(path, rate, values):
    """Writes `values` (16-bit integers, held within their range) padded with
    zeros to the grid."""
    values = [max(-32768, min(32767, v)) for v in values] + [0] * (grid_samples(len(values), rate) - len(values))
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack(f'<{len(values)}h', *values))


def sox(*args):
    subprocess.run(['sox', '-R', '-V1', *map(str, args)], check=True)


def resampled(source, rate, path):
    """`source` at `rate`, 16-bit mono (sox mixes channels, filters and
    dithers), padded to the grid; returns the seconds of signal."""
    sox(source, '-r', rate, '-b', 16, '-c', 1, path)
    values = read_wav(path)
    write_wav(path, rate, values)
    return len(values) / rate


def speech(folder):
    for language in LANGUAGES:
        parts, onset = [], 0.0
        # Where each word starts, for the detailed listing.
        with open(f'{folder}/{language}.words', 'w') as words:
            for i, word in enumerate(WORDS):
                part = f'{folder}/{language}_{i:02d}.wav'
                effects = ['pad', 0, GAP] if i + 1 < len(WORDS) else []
                sox(f'{SOUNDS}/{language}/{word}.ogg', '-e', 'floating-point', '-b', 32, '-c', 1, part, *effects)
                parts.append(part)
                words.write(f'{onset:.3f}\t{word}\n')
                onset += float(subprocess.run(['soxi', '-D', part], capture_output=True, text=True,
                                              check=True).stdout)
        joined = f'{folder}/{language}.wav'
        sox(*parts, joined)
        for part in parts:
            os.remove(part)
        for rate in RATES:
            path = f'{folder}/{language}_{rate}.wav'
            yield 'speech', language, rate, path, resampled(joined, rate, path)


def noise(folder):
    for name, kind, band in NOISES:
        for rate in RATES:
            raw = f'{folder}/noise.s32'
            # Half a second more, trimmed from both ends: no filter onset.
            effects = band.split() if band else []
            sox('-n', '-r', rate, '-e', 'signed', '-b', 32, '-c', 1, '-t', 'raw', raw,
                'synth', NOISE_SECONDS + 0.5, kind, 'vol', 0.5, *effects, 'trim', 0.25, NOISE_SECONDS)
            with open(raw, 'rb') as f:
                data = f.read()
            os.remove(raw)
            values = struct.unpack(f'<{len(data) // 4}i', data)
            rms = math.sqrt(sum(v * v for v in values) / len(values)) / 2 ** 31
            gain = NOISE_RMS / rms * 32768 / 2 ** 31
            scaled = [max(-32768, min(32767, round(v * gain))) for v in values]
            path = f'{folder}/noise_{kind}_{band.split()[-1] if band else "full"}_{rate}.wav'
            write_wav(path, rate, scaled)
            yield 'noise', name, rate, path, len(values) / rate
    yield from recorded_noise(folder)


def recorded_noise(folder):
    for rate in RATES:
        path = f'{folder}/noise_recorded_{rate}.wav'
        yield 'noise', 'loudspeaker test (recorded)', rate, path, resampled(RECORDED_NOISE, rate, path)


def rms_of(values):
    return math.sqrt(sum(v * v for v in values) / len(values))


def voice_samples(source, f0, rate):
    """Two seconds of the source at RMS 1: a table of one period, read at
    the vibrato's phase (integrated exactly) with linear interpolation."""
    top = 20 if source == 'harmonics' else int(0.45 * rate / (f0 * (1 + VIBRATO_DEPTH)))
    gains = []
    for k in range(1, top + 1):
        g = 1.0 / k
        if source == 'vowel':
            f = k * f0
            for fc, bw in OPEN_VOWEL:
                g *= fc * fc / math.hypot(fc * fc - f * f, f * bw)
        gains.append(g)
    size = 1 << 14
    table = []
    for i in range(size + 1):
        theta = 2 * math.pi * i / size
        table.append(sum(g * math.sin((k + 1) * theta + 0.3 * k * k) for k, g in enumerate(gains)))
    count = round(HUM_SECONDS * rate)
    out = []
    for n in range(count):
        t = n / rate
        # The phase in periods: f0 t minus the vibrato's integral.
        cycles = f0 * (t - VIBRATO_DEPTH / (2 * math.pi * VIBRATO_RATE) * (math.cos(2 * math.pi * VIBRATO_RATE * t) - 1))
        x = (cycles % 1.0) * size
        i = int(x)
        out.append(table[i] + (x - i) * (table[i + 1] - table[i]))
    scale = 1 / rms_of(out)
    return [v * scale for v in out]


def low_samples(kind, rate, folder):
    """Two seconds of the low component at RMS 1: 50 Hz hum or rumble."""
    count = round(HUM_SECONDS * rate)
    if kind == 'hum':
        out = [math.sin(2 * math.pi * 50 * n / rate) for n in range(count)]
    else:
        raw = f'{folder}/rumble.s32'
        sox('-n', '-r', rate, '-e', 'signed', '-b', 32, '-c', 1, '-t', 'raw', raw,
            'synth', HUM_SECONDS + 1.0, 'whitenoise', 'vol', 0.5, 'sinc', '-65', '-t', 10, 'trim', 0.5, HUM_SECONDS)
        with open(raw, 'rb') as f:
            data = f.read()
        os.remove(raw)
        out = list(struct.unpack(f'<{len(data) // 4}i', data))[:count]
    scale = 1 / rms_of(out)
    return [v * scale for v in out]


def floor_samples(rate):
    rng = random.Random(rate)
    return [rng.gauss(0.0, HUM_FLOOR_RMS) for _ in range(round(HUM_SECONDS * rate))]


def hum(folder):
    for rate in HUM_RATES:
        floor = floor_samples(rate)
        lows = {kind: low_samples(kind, rate, folder) for kind in HUM_LOWS}
        for kind in HUM_LOWS:
            for db in HUM_ALONE_LEVELS:
                gain = HUM_VOICE_RMS * 10 ** (db / 20)
                values = [round(32767 * (gain * v + e)) for v, e in zip(lows[kind], floor)]
                path = f'{folder}/alone_{kind}_{db}_{rate}.wav'
                write_wav(path, rate, values)
                yield 'hum', f'none/0/{kind}/{db:+d}', rate, path, HUM_SECONDS
        for source in HUM_SOURCES:
            for f0 in HUM_F0S:
                voice = voice_samples(source, f0, rate)
                for kind in HUM_LOWS:
                    for db in HUM_LEVELS:
                        gain = HUM_VOICE_RMS * 10 ** (db / 20)
                        values = [round(32767 * (HUM_VOICE_RMS * v + gain * u + e))
                                  for v, u, e in zip(voice, lows[kind], floor)]
                        path = f'{folder}/{source}_{f0}_{kind}_{db}_{rate}.wav'
                        write_wav(path, rate, values)
                        yield 'hum', f'{source}/{f0}/{kind}/{db:+d}', rate, path, HUM_SECONDS


def sines(folder):
    for rate in SINE_RATES:
        for f in SINES:
            path = f'{folder}/sine_{f}_{rate}.wav'
            # -6 dBFS peak, one second, rounded without dither.
            write_wav(path, rate, [round(16384 * math.sin(2 * math.pi * f * n / rate)) for n in range(rate)])
            yield 'sines', str(f), rate, path, 1.0


def synth(folder):
    for name, voice, text in SYNTH:
        source = f'{folder}/{name}.wav'
        subprocess.run(['espeak-ng', '-v', voice, '-s', '150', '-w', source, text], check=True)
        for rate in RATES:
            path = f'{folder}/{name}_{rate}.wav'
            yield 'synth', name, rate, path, resampled(source, rate, path)


def main():
    folder = sys.argv[1]
    makers = {'speech': speech, 'noise': noise, 'sines': sines, 'synth': synth, 'hum': hum}
    for section in sys.argv[2:]:
        for row in makers[section](folder):
            print('\t'.join(map(str, row)), flush=True)


if __name__ == '__main__':
    main()
