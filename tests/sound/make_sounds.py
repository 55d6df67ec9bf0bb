#!/usr/bin/env python3
"""Synthesises the space scene's sounds as 16-bit mono AIFF at 22050 Hz.

    python3 tests/sound/make_sounds.py            # writes resources/theme.aif and resources/meteor.aif
    python3 tests/sound/make_sounds.py --beep DIR # also a 0.2-second test beep in DIR

Everything is computed here from sine waves and seeded noise, so the output
is the same on every run.
"""
import math
import os
import random
import struct
import sys

RATE = 22050


def extended80(value):
    """An IEEE 754 80-bit extended number, as AIFF stores its sample rate."""
    exponent = 16383 + int(math.floor(math.log2(value)))
    mantissa = int(value * (1 << 63) / (1 << (exponent - 16383)))
    return struct.pack(">HQ", exponent, mantissa)


def write_aiff(path, samples):
    frames = b"".join(struct.pack(">h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples)
    comm = struct.pack(">hIh", 1, len(samples), 16) + extended80(RATE)
    ssnd = struct.pack(">II", 0, 0) + frames
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    with open(path, "wb") as out:
        out.write(b"FORM" + struct.pack(">I", len(body)) + body)


def envelope(t, length, attack, release):
    if t < attack:
        return t / attack
    if t > length - release:
        return max(0.0, (length - t) / release)
    return 1.0


# The space scene lasts about 33 seconds (a 10-second spin, an 18-second
# meteor flight and a 5-second restore); its theme plays through all of it.
# The meteor's sound covers the whole flight, so that the scene's own fade
# over the flight's last 3 seconds is what ends it.
THEME_SECONDS = 33.0
METEOR_SECONDS = 18.0


def theme():
    """A slow minor pad of detuned sines moving through four chords, under a
    twinkling arpeggio with an echo; it thins out for the restore."""
    length = THEME_SECONDS
    count = int(length * RATE)
    chords = [
        [110.0, 164.81, 261.63, 329.63],  # A minor
        [87.31, 130.81, 220.0, 349.23],  # F major
        [130.81, 196.0, 261.63, 329.63],  # C major
        [98.0, 146.83, 246.94, 392.0],  # G major
    ]
    chord_seconds = 4.0
    glide = 0.8
    arpeggios = [
        [880.0, 1046.5, 1318.5, 1760.0, 1318.5, 1046.5],
        [698.46, 880.0, 1046.5, 1396.9, 1046.5, 880.0],
        [1046.5, 1318.5, 1568.0, 2093.0, 1568.0, 1318.5],
        [783.99, 987.77, 1174.7, 1568.0, 1174.7, 987.77],
    ]
    out = [0.0] * count
    phases = [0.0] * 8
    for i in range(count):
        t = i / RATE
        step = int(t / chord_seconds)
        into = t - step * chord_seconds
        now = chords[step % 4]
        before = chords[(step - 1) % 4] if step > 0 else now
        mix = min(1.0, into / glide)
        swell = 0.55 + 0.45 * math.sin(2 * math.pi * 0.125 * t)
        value = 0.0
        for n in range(4):
            f = before[n] + (now[n] - before[n]) * mix
            phases[2 * n] += 2 * math.pi * f / RATE
            phases[2 * n + 1] += 2 * math.pi * f * 1.004 / RATE
            value += math.sin(phases[2 * n] + n) + 0.6 * math.sin(phases[2 * n + 1])
        out[i] = 0.09 * swell * value * envelope(t, length, 1.5, 3.0)
    note = 0.25
    # No arpeggio over the restore: the pad alone carries the comic back.
    sparkle_end = length - 5.0
    for k in range(int(sparkle_end / note)):
        start = int(k * note * RATE)
        notes = arpeggios[int(k * note / chord_seconds) % 4]
        f = notes[k % len(notes)]
        loud = 0.12 if k % 2 == 0 else 0.08
        for j in range(int(0.4 * RATE)):
            i = start + j
            if i >= count:
                break
            t = j / RATE
            out[i] += loud * math.exp(-t * 9) * math.sin(2 * math.pi * f * t) * envelope(i / RATE, sparkle_end, 0.5, 1.5)
    delay = int(0.33 * RATE)
    for i in range(delay, count):
        out[i] += 0.35 * out[i - delay]
    peak = max(abs(v) for v in out)
    return [0.8 * v / peak for v in out]


def meteor():
    """Noise through a low-pass filter whose cutoff rises and falls as the
    meteor nears and passes, over a slowly falling rumble: a long whoosh,
    loud to its end."""
    length = METEOR_SECONDS
    count = int(length * RATE)
    noise = random.Random(1977)
    out = [0.0] * count
    low = 0.0
    phase = 0.0
    for i in range(count):
        t = i / RATE
        progress = t / length
        near = math.sin(math.pi * progress)
        cutoff = 250.0 + 2600.0 * near * near + 300.0 * math.sin(2 * math.pi * 0.4 * t) ** 2
        alpha = 1 - math.exp(-2 * math.pi * cutoff / RATE)
        low += alpha * (noise.uniform(-1, 1) - low)
        phase += 2 * math.pi * (70.0 - 30.0 * progress) / RATE
        value = (1.6 * low + 0.35 * math.sin(phase)) * (0.7 + 0.3 * near)
        out[i] = value * envelope(t, length, 0.6, 0.4)
    peak = max(abs(v) for v in out)
    return [0.85 * v / peak for v in out]


def beep():
    count = int(0.2 * RATE)
    return [0.5 * math.sin(2 * math.pi * 660 * i / RATE) * envelope(i / RATE, 0.2, 0.01, 0.05) for i in range(count)]


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    resources = os.path.join(top, "resources")
    write_aiff(os.path.join(resources, "theme.aif"), theme())
    write_aiff(os.path.join(resources, "meteor.aif"), meteor())
    if len(sys.argv) == 3 and sys.argv[1] == "--beep":
        write_aiff(os.path.join(sys.argv[2], "beep.aif"), beep())


if __name__ == "__main__":
    main()
