#!/usr/bin/env python3
"""Draws the particle textures of the two emitter descriptions as 32x32 RGBA PNGs.

    python3 tests/particles/make_particle_textures.py   # writes resources/particle_star.png and particle_fire.png

White pictures whose alpha carries the shape: the descriptions' colours tint them.
"""
import math
import os
import struct
import zlib

SIZE = 32


def write_png(path, alpha_at):
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)  # no filter
        for x in range(SIZE):
            a = max(0.0, min(1.0, alpha_at(x, y)))
            rows += bytes((255, 255, 255, int(round(a * 255))))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def polar(x, y):
    c = (SIZE - 1) / 2
    return math.hypot(x - c, y - c) / (SIZE / 2), abs(x - c) / (SIZE / 2), abs(y - c) / (SIZE / 2)


def star(x, y):
    """A bright core, a soft halo and four thin rays."""
    r, dx, dy = polar(x, y)
    core = math.exp(-(r / 0.12) ** 2)
    halo = 0.45 * max(0.0, 1 - r) ** 3
    rays = 0.6 * max(0.0, 1 - r) * (math.exp(-(dx / 0.05) ** 2) + math.exp(-(dy / 0.05) ** 2))
    return core + halo + rays


def fire(x, y):
    """A round puff that fades smoothly to its edge."""
    r, _, _ = polar(x, y)
    return max(0.0, 1 - r) ** 1.5


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    resources = os.path.join(top, "resources")
    write_png(os.path.join(resources, "particle_star.png"), star)
    write_png(os.path.join(resources, "particle_fire.png"), fire)


if __name__ == "__main__":
    main()
