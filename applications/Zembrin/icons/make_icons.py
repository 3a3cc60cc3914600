#!/usr/bin/env python3
"""Draws the editor's tool bar and window icons (32 x 32 RGBA PNG files).

Only the standard library: every shape is a coverage test, sampled 4 x 4 times
per pixel for smooth edges. Run it from anywhere; it writes beside itself.
"""
import math
import os
import struct
import zlib

SIZE = 32
SAMPLES = 4


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) <= width / 2
    return inside


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def polygon(points):
    def inside(x, y):
        result = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                result = not result
        return result
    return inside


def shaded_sphere(cx, cy, r):
    """Grey-blue sphere lit from the top left."""
    def colour(x, y):
        light = max(0.0, 1.0 - math.hypot(x - (cx - r / 3), y - (cy - r / 3)) / (1.6 * r))
        return (int(60 + 150 * light), int(90 + 140 * light), int(150 + 100 * light), 255)
    return colour


def draw(layers):
    """layers: (inside, colour) pairs; colour is an RGBA tuple or a function of (x, y)."""
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    sample = (0, 0, 0, 0)
                    for inside, colour in layers:
                        if inside(x, y):
                            sample = colour(x, y) if callable(colour) else colour
                    weight = sample[3] / 255.0
                    r, g, b, a = r + sample[0] * weight, g + sample[1] * weight, b + sample[2] * weight, a + weight
            count = SAMPLES * SAMPLES
            row.append((int(r / a) if a else 0, int(g / a) if a else 0, int(b / a) if a else 0,
                        int(255 * a / count)))
        pixels.append(row)
    return pixels


def write_png(path, pixels):
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                  + chunk(b"IEND", b""))


OUTLINE = (40, 40, 48, 255)
WHITE = (255, 255, 255, 255)
BLUE = (50, 100, 190, 255)
MESH = (20, 20, 20, 255)

# A triangulated square patch: the wire of the wireframe icons.
WIRE = [segment(6, 6, 26, 6, 1.6), segment(6, 26, 26, 26, 1.6), segment(6, 6, 6, 26, 1.6),
        segment(26, 6, 26, 26, 1.6), segment(16, 6, 16, 26, 1.6), segment(6, 16, 26, 16, 1.6),
        segment(6, 6, 26, 26, 1.6), segment(16, 6, 26, 16, 1.6), segment(6, 16, 16, 26, 1.6)]

ICONS = {
    "korimo.png": [(disc(16, 7, 5), BLUE), (segment(16, 12, 16, 21, 5), BLUE),
                   (segment(16, 14, 7, 19, 3.5), BLUE), (segment(16, 14, 25, 19, 3.5), BLUE),
                   (segment(16, 20, 10, 30, 4), BLUE), (segment(16, 20, 22, 30, 4), BLUE)],
    "open.png": [(polygon([(3, 8), (12, 8), (14, 11), (27, 11), (27, 26), (3, 26)]), (200, 150, 40, 255)),
                 (polygon([(7, 15), (30, 15), (26, 26), (3, 26)]), (245, 200, 80, 255))],
    "save.png": [(rect(4, 4, 28, 28), BLUE), (rect(9, 4, 23, 13), (220, 225, 235, 255)),
                 (rect(18, 6, 21, 11), BLUE), (rect(8, 18, 24, 28), WHITE)],
    "apply.png": [(segment(6, 17, 13, 24, 5), (40, 160, 60, 255)),
                  (segment(13, 24, 26, 8, 5), (40, 160, 60, 255))],
    "wireframe.png": [(inside, MESH) for inside in WIRE],
    "shaded.png": [(disc(16, 16, 13), shaded_sphere(16, 16, 13))],
    "shadedwire.png": [(disc(16, 16, 13), shaded_sphere(16, 16, 13)), (ring(16, 16, 13, 1.4), MESH),
                       (ring(16, 16, 6.5, 1.2), MESH), (segment(3, 16, 29, 16, 1.2), MESH),
                       (segment(16, 3, 16, 29, 1.2), MESH)],
    "boneBasis.png": [(segment(8, 24, 28, 24, 2.5), (220, 40, 40, 255)),
                      (segment(8, 24, 20, 14, 2.5), (40, 170, 40, 255)),
                      (segment(8, 24, 8, 4, 2.5), (40, 80, 220, 255)), (disc(8, 24, 2.5), OUTLINE)],
}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, layers in ICONS.items():
        write_png(os.path.join(here, name), draw(layers))
