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


def theme():
    """A slow minor pad of detuned sines under a twinkling arpeggio with an echo."""
    length = 8.0
    count = int(length * RATE)
    pad = [110.0, 164.81, 261.63, 329.63]  # A2, E3, C4, E4
    arpeggio = [880.0, 1046.5, 1318.5, 1760.0, 1318.5, 1046.5]
    out = [0.0] * count
    for i in range(count):
        t = i / RATE
        swell = 0.55 + 0.45 * math.sin(2 * math.pi * 0.25 * t)
        value = 0.0
        for n, f in enumerate(pad):
            value += math.sin(2 * math.pi * f * t + n) + 0.6 * math.sin(2 * math.pi * f * 1.004 * t)
        out[i] = 0.09 * swell * value * envelope(t, length, 1.5, 2.0)
    note = 0.25
    for k in range(int(length / note)):
        start = int(k * note * RATE)
        f = arpeggio[k % len(arpeggio)]
        for j in range(int(0.4 * RATE)):
            i = start + j
            if i >= count:
                break
            t = j / RATE
            out[i] += 0.12 * math.exp(-t * 9) * math.sin(2 * math.pi * f * t) * envelope(i / RATE, length, 0.5, 1.5)
    delay = int(0.33 * RATE)
    for i in range(delay, count):
        out[i] += 0.35 * out[i - delay]
    peak = max(abs(v) for v in out)
    return [0.8 * v / peak for v in out]


def meteor():
    """Noise swept down through a low-pass filter over a falling rumble: a whoosh."""
    length = 4.0
    count = int(length * RATE)
    noise = random.Random(1977)
    out = [0.0] * count
    low = 0.0
    phase = 0.0
    for i in range(count):
        t = i / RATE
        progress = t / length
        cutoff = 3000.0 * (1 - progress) ** 2 + 150.0
        alpha = 1 - math.exp(-2 * math.pi * cutoff / RATE)
        low += alpha * (noise.uniform(-1, 1) - low)
        phase += 2 * math.pi * (70.0 - 35.0 * progress) / RATE
        swell = math.sin(math.pi * min(1.0, progress * 1.6)) if progress < 0.3125 else 1.0
        value = (1.6 * low + 0.35 * math.sin(phase)) * swell
        out[i] = value * envelope(t, length, 0.6, 1.8)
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
