#!/usr/bin/env python3
"""Draws the editor's icons as PNG files into data/icons/.

  data/icons/hicolor/<n>x<n>/apps/chess-dravik.png           the program
  data/icons/hicolor/<n>x<n>/mimetypes/<type icon>.png        PGN games, EPD positions, diagrams
  data/icons/bulb.png                                         the tip of the day (32 x 32)

Every shape is drawn in a 256-unit square and sampled 4 x 4 times per pixel; nothing is taken from elsewhere.
Run from the repository root: python3 tools/make_icons.py
"""
import os
import struct
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256]
SS = 4  # samples per pixel along each axis

# Icon names of the three kinds as the desktop looks them up (the type with '/' turned into '-').
KINDS = {
    "pgn": "application-vnd.chess-pgn",
    "epd": "application-x-chess-epd",
    "zdg": "application-x-chess-dravik-diagram",
}

BLACK = (20, 20, 20, 255)
WHITE = (255, 255, 255, 255)
LIGHT = (240, 217, 181, 255)
DARK = (150, 100, 60, 255)
PAPER = (250, 250, 246, 255)
GREY = (120, 120, 120, 255)
BANDS = {"pgn": (40, 90, 180, 255), "epd": (30, 140, 70, 255), "zdg": (160, 80, 30, 255)}

# 5 x 7 letters for the labels on the file icons.
FONT = {
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
}


# ---- shapes: each is (inside(x, y) -> bool, colour), x and y in 0..256 --------------------------------
def rect(x0, y0, x1, y1, colour):
    return (lambda x, y: x0 <= x < x1 and y0 <= y < y1, colour)


def rounded(x0, y0, x1, y1, r, colour):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return (inside, colour)


def circle(cx, cy, r, colour):
    return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)


def polygon(points, colour):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                c = not c
        return c
    return (inside, colour)


def grown(points, d):
    """The polygon pushed out from its centre by d units (a simple outline for convex-ish shapes)."""
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    out = []
    for x, y in points:
        dx, dy = x - cx, y - cy
        n = max((dx * dx + dy * dy) ** 0.5, 1e-6)
        out.append((x + dx / n * d, y + dy / n * d))
    return out


def pawn(cx, base, h, body, line):
    """A pawn silhouette h units high standing on base, outlined."""
    s = h / 100.0
    head = (cx, base - 78 * s, 14 * s)
    trunk = [(cx - 10 * s, base - 66 * s), (cx + 10 * s, base - 66 * s), (cx + 22 * s, base - 14 * s),
             (cx - 22 * s, base - 14 * s)]
    foot = (cx - 32 * s, base - 16 * s, cx + 32 * s, base)
    o = 4 * s
    return [
        polygon(grown(trunk, o), line),
        circle(head[0], head[1], head[2] + o, line),
        rounded(foot[0] - o, foot[1] - o, foot[2] + o, foot[3] + o, 6 * s, line),
        polygon(trunk, body),
        circle(*head, body),
        rounded(*foot, 5 * s, body),
    ]


def checker(x0, y0, x1, y1, n, light, dark):
    shapes = [rect(x0, y0, x1, y1, light)]
    w, h = (x1 - x0) / n, (y1 - y0) / n
    for r in range(n):
        for c in range(n):
            if (r + c) % 2:
                shapes.append(rect(x0 + c * w, y0 + r * h, x0 + (c + 1) * w, y0 + (r + 1) * h, dark))
    return shapes


def label(text, x0, y0, cell, colour):
    shapes = []
    for i, ch in enumerate(text):
        for r, row in enumerate(FONT[ch]):
            for c, bit in enumerate(row):
                if bit == "1":
                    x = x0 + (i * 6 + c) * cell
                    y = y0 + r * cell
                    shapes.append(rect(x, y, x + cell, y + cell, colour))
    return shapes


# ---- the icons -------------------------------------------------------------------------------------------
def program_icon():
    shapes = [rounded(8, 8, 248, 248, 36, BLACK)]
    shapes += [rounded(18, 18, 238, 238, 28, LIGHT)]
    for r in range(4):
        for c in range(4):
            if (r + c) % 2:
                x, y = 18 + c * 55, 18 + r * 55
                shapes.append(rect(x, y, x + 55, y + 55, DARK))
    shapes += pawn(128, 222, 190, WHITE, BLACK)
    return shapes


def page(kind):
    fold = 56
    outline = [(40, 10), (216 - fold, 10), (216, 10 + fold), (216, 246), (40, 246)]
    shapes = [polygon([(x + (-6 if x < 128 else 6), y + (-6 if y < 128 else 6)) for x, y in outline], BLACK),
              polygon(outline, PAPER),
              polygon([(216 - fold, 10), (216 - fold, 10 + fold), (216, 10 + fold)], (200, 200, 200, 255))]
    if kind == "pgn":
        for i, w in enumerate([110, 130, 90, 120]):
            shapes.append(rect(60, 78 + i * 22, 60 + w, 88 + i * 22, GREY))
        shapes += pawn(176, 170, 80, BLACK, BLACK)
    elif kind == "epd":
        shapes += checker(60, 70, 140, 150, 4, LIGHT, DARK)
        for i in range(4):
            shapes.append(rect(150, 78 + i * 20, 196, 88 + i * 20, GREY))
    else:
        shapes += checker(64, 62, 192, 172, 4, LIGHT, DARK)
        shapes += pawn(96, 166, 44, WHITE, BLACK)
        shapes += pawn(160, 112, 44, BLACK, BLACK)
    shapes.append(rect(34, 186, 222, 240, BANDS[kind]))
    shapes += label(kind.upper(), 128 - 17 * 6 // 2 * 1 - 8, 192, 6, WHITE)
    return shapes


def bulb():
    yellow = (255, 220, 40, 255)
    return [
        circle(128, 100, 86, BLACK), circle(128, 100, 76, yellow),
        polygon([(84, 150), (172, 150), (160, 196), (96, 196)], BLACK),
        polygon([(94, 150), (162, 150), (152, 188), (104, 188)], yellow),
        rounded(92, 196, 164, 216, 6, GREY), rounded(98, 216, 158, 234, 6, (90, 90, 90, 255)),
        circle(96, 74, 16, (255, 250, 210, 255)),
    ]


def render(shapes, n):
    step = 256.0 / (n * SS)
    rows = []
    for py in range(n):
        row = bytearray()
        for px in range(n):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                y = (py * SS + sy + 0.5) * step
                for sx in range(SS):
                    x = (px * SS + sx + 0.5) * step
                    colour = None
                    for inside, c in shapes:
                        if inside(x, y):
                            colour = c
                    if colour:
                        a = colour[3] / 255.0
                        for k in range(3):
                            acc[k] += colour[k] * a
                        acc[3] += a
            m = SS * SS
            alpha = acc[3] / m
            if alpha > 0:
                row += bytes(int(round(acc[k] / acc[3])) for k in range(3)) + bytes([int(round(alpha * 255))])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def write_png(path, rows, n):
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def main():
    root = os.path.join("data", "icons")
    for n in SIZES:
        d = os.path.join(root, "hicolor", "%dx%d" % (n, n))
        write_png(os.path.join(d, "apps", "chess-dravik.png"), render(program_icon(), n), n)
        for kind, name in KINDS.items():
            write_png(os.path.join(d, "mimetypes", name + ".png"), render(page(kind), n), n)
    write_png(os.path.join(root, "bulb.png"), render(bulb(), 32), 32)


if __name__ == "__main__":
    main()
