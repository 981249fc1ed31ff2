#!/usr/bin/python3
"""Makes the board's piece artwork: board/artwork/SMART.bmp, HASTINGS.bmp, LINARES.bmp and EXTRA.bmp.

Each piece sheet is 192 x 64 pixels, 6 columns by 2 rows of 32 x 32 cells (row 0 the white king, queen,
bishop, knight, rook and pawn, row 1 the black ones); the extra sheet is 64 x 64 (white cross, white dot;
black cross, black dot). The files are 4-bit BMPs in the standard 16-colour VGA palette with pure magenta
outside the drawings. Only palette colours are written (no fringe), and aqua, the shading key of the board,
never occurs.

The piece shapes come from the chess glyphs of free fonts that Debian ships (the sans-serif set has a queen of
its own, drawn here, as the font queen is too thin at this size); they are drawn eight times too
large, filled and outlined, and brought down to the cell by counting how much of every pixel is covered.

Needs python3-pil, fonts-dejavu-core, fonts-freefont-ttf and fonts-noto-core (Debian 12).
Run from the repository root with the system Python:  /usr/bin/python3 tools/make_artwork.py [preview-folder]
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

CELL = 32
K = 8  # drawing scale
BIG = CELL * K

# The 16-colour VGA palette (R, G, B) in the order of the Windows colour table.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, GREY, SILVER, MAGENTA, AQUA, WHITE = 0, 8, 7, 13, 14, 15

# King, queen, bishop, knight, rook, pawn: the order of the sheet's columns.
WHITE_GLYPHS = [0x2654, 0x2655, 0x2657, 0x2658, 0x2656, 0x2659]
BLACK_GLYPHS = [0x265A, 0x265B, 0x265D, 0x265E, 0x265C, 0x265F]

SETS = {
    # name: (font file, style, widening of thin parts in large pixels, ink level of a black line on a white
    # piece, ink level below which a pixel of a black piece shows a white detail[, widening of single
    # pieces by column])
    "SMART": ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "plain", 0, 120, 150),
    "HASTINGS": ("/usr/share/fonts/truetype/freefont/FreeSerif.ttf", "plain", 0, 100, 150),
    "LINARES": ("/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf", "shaded", 0, 140, 170),
}


def glyph_ink(font, code, offset):
    """The glyph drawn large: an L image, 255 where ink is."""
    img = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(img).text(offset, chr(code), font=font, fill=255)
    return img


def filled(ink):
    """The glyph's silhouette: everything that cannot be reached from outside without crossing ink."""
    binary = ink.point(lambda v: 255 if v >= 128 else 0)
    pad = Image.new("L", (BIG + 2, BIG + 2), 0)
    pad.paste(binary, (1, 1))
    ImageDraw.floodfill(pad, (0, 0), 128)
    outside = pad.crop((1, 1, BIG + 1, BIG + 1))
    return outside.point(lambda v: 0 if v == 128 else 255)


def coverage(img):
    """Fraction (0..255) of each cell pixel that the large image covers."""
    return img.resize((CELL, CELL), Image.BOX)


def layout(font, codes):
    """One font size and a common vertical offset so that the set's tallest piece is 30 pixels high and
    stands on the cell's lower edge minus one pixel; every glyph is centred horizontally on its own."""
    boxes = [font.getbbox(chr(c)) for c in codes]
    top = min(b[1] for b in boxes)
    bottom = max(b[3] for b in boxes)
    return top, bottom, boxes


def make_font(path):
    # Find the size at which the tallest glyph is 29 cell pixels high and the widest 30 wide.
    size = 200
    font = ImageFont.truetype(path, size)
    codes = WHITE_GLYPHS + BLACK_GLYPHS
    top, bottom, boxes = layout(font, codes)
    width = max(b[2] - b[0] for b in boxes)
    scale = min(29 * K / (bottom - top), 30 * K / width)
    return ImageFont.truetype(path, int(size * scale))


def near_outside(inside, i, j, reach, diagonal=True):
    """Whether a pixel outside the drawing (or the cell's edge) lies within Reach pixels of (i, j): in the
    square around it, or only straight left, right, up and down when not Diagonal."""
    if diagonal:
        steps = [(di, dj) for di in range(-reach, reach + 1) for dj in range(-reach, reach + 1)]
    else:
        steps = [(d, 0) for d in range(-reach, reach + 1) if d] + [(0, d) for d in range(-reach, reach + 1) if d]
    return any(not (0 <= i + di < CELL and 0 <= j + dj < CELL and inside[j + dj][i + di]) for di, dj in steps)


def cell_pixels(code_white, code_black, black, params, font, black_from_outline=False):
    """One piece. With black_from_outline a black piece is the white glyph's silhouette in black with the
    white glyph's inner lines in white, for fonts whose own black glyph is mostly hollow."""
    _, style, widen, ink_white, ink_black = params[:5]
    # A set may widen single pieces more (column index -> widening).
    widen = params[5].get(WHITE_GLYPHS.index(code_white), widen) if len(params) > 5 else widen
    codes = WHITE_GLYPHS + BLACK_GLYPHS
    top, bottom, _ = layout(font, codes)
    code = code_black if black else code_white
    # Horizontal centre from the silhouette glyph (the black one: the same outline, all filled).
    bb = font.getbbox(chr(code_black))
    x = (BIG - (bb[2] - bb[0])) // 2 - bb[0]
    y = (31 * K - (bottom - top)) - top
    offset = (x, y)
    outline_ink = glyph_ink(font, code_white, offset)
    solid_ink = glyph_ink(font, code_black, offset)
    # The silhouette: the filled outline glyph together with the filled solid glyph.
    sil = Image.composite(Image.new("L", (BIG, BIG), 255), filled(outline_ink), filled(solid_ink))
    if widen:
        sil = sil.filter(ImageFilter.MaxFilter(2 * widen + 1))
    sil_c = coverage(sil).load()
    line_c = coverage(outline_ink).load()
    if black:
        ink_c = coverage(solid_ink).load()
    else:
        ink_c = coverage(outline_ink).load()

    grid = [[MAGENTA] * CELL for _ in range(CELL)]
    inside = [[sil_c[i, j] >= 128 for i in range(CELL)] for j in range(CELL)]
    for j in range(CELL):
        for i in range(CELL):
            if not inside[j][i]:
                continue
            edge = near_outside(inside, i, j, 1, diagonal=False)
            if edge:
                grid[j][i] = BLACK
            elif black and black_from_outline:
                # Lines next to the edge stay black, so the piece keeps a solid rim.
                rim = near_outside(inside, i, j, 2)
                grid[j][i] = WHITE if (not rim and line_c[i, j] >= ink_white) else BLACK
            elif black:
                grid[j][i] = BLACK if ink_c[i, j] >= ink_black else WHITE
            else:
                grid[j][i] = BLACK if ink_c[i, j] >= ink_white else WHITE
    if style == "shaded":
        shade(grid, black)
    return grid


def shade(grid, black):
    """Gives a white piece some body, lit from the top left: a white pixel with a black line right next to
    it on its right or below turns silver. Black pieces stay as they are."""
    if black:
        return
    src = [row[:] for row in grid]
    for j in range(CELL):
        for i in range(CELL):
            if src[j][i] != WHITE:
                continue
            right = i + 1 < CELL and src[j][i + 1] == BLACK
            below = j + 1 < CELL and src[j + 1][i] == BLACK
            if right or below:
                grid[j][i] = SILVER


def drawn_queen(black):
    """A queen of our own for the sans-serif set, whose font queen is too thin at this size: a crown of
    five points with balls over a band and a foot, in the manner of the set's king."""
    sil = Image.new("L", (BIG, BIG), 0)
    d = ImageDraw.Draw(sil)
    u = lambda v: int(round(v * K))
    balls = [(4, 9.5), (9.6, 7), (16, 5.2), (22.4, 7), (28, 9.5)]
    crown = [(8.5, 21.5), (4, 9.5), (11, 16.5), (9.6, 7), (13.8, 15.5), (16, 5.2), (18.2, 15.5), (22.4, 7),
             (21, 16.5), (28, 9.5), (23.5, 21.5)]
    d.polygon([(u(x), u(y)) for x, y in crown], fill=255)
    for x, y in balls:
        d.ellipse((u(x - 2.1), u(y - 2.1), u(x + 2.1), u(y + 2.1)), fill=255)
    d.rectangle((u(8.5), u(21), u(23.5), u(25)), fill=255)
    d.rounded_rectangle((u(6.5), u(25), u(25.5), u(30)), radius=u(1), fill=255)
    detail = Image.new("L", (BIG, BIG), 0)
    dd = ImageDraw.Draw(detail)
    dd.line((u(8.5), u(21.5), u(23.5), u(21.5)), fill=255, width=u(1))
    dd.line((u(6.5), u(25.5), u(25.5), u(25.5)), fill=255, width=u(1))
    sil_c = coverage(sil).load()
    det_c = coverage(detail).load()
    inside = [[sil_c[i, j] >= 128 for i in range(CELL)] for j in range(CELL)]
    grid = [[MAGENTA] * CELL for _ in range(CELL)]
    for j in range(CELL):
        for i in range(CELL):
            if not inside[j][i]:
                continue
            edge = near_outside(inside, i, j, 1, diagonal=False)
            if edge:
                grid[j][i] = BLACK
            elif det_c[i, j] >= 128:
                grid[j][i] = WHITE if black else BLACK
            else:
                grid[j][i] = BLACK if black else WHITE
    return grid


def extra_cell(kind, black):
    """Crosses and dots, drawn large and brought down like the pieces."""
    fill_img = Image.new("L", (BIG, BIG), 0)
    d = ImageDraw.Draw(fill_img)
    c = BIG // 2
    if kind == "cross":
        r, w = 7 * K, int((3.4 if black else 4.8) * K)
        d.line((c - r, c - r, c + r, c + r), fill=255, width=w)
        d.line((c - r, c + r, c + r, c - r), fill=255, width=w)
    else:
        r = 6 * K
        d.ellipse((c - r, c - r, c + r, c + r), fill=255)
    cov = coverage(fill_img).load()
    inside = [[cov[i, j] >= 110 for i in range(CELL)] for j in range(CELL)]
    grid = [[MAGENTA] * CELL for _ in range(CELL)]
    for j in range(CELL):
        for i in range(CELL):
            if not inside[j][i]:
                continue
            edge = near_outside(inside, i, j, 1, diagonal=False)
            grid[j][i] = BLACK if (black or edge) else WHITE
    return grid


def write_bmp4(path, grid):
    h = len(grid)
    w = len(grid[0])
    row_bytes = ((w * 4 + 31) // 32) * 4
    data = bytearray()
    for j in range(h - 1, -1, -1):
        row = bytearray(row_bytes)
        for i in range(w):
            v = grid[j][i]
            assert 0 <= v < 16 and v != AQUA
            if i % 2 == 0:
                row[i // 2] |= v << 4
            else:
                row[i // 2] |= v
        data += row
    table = bytearray()
    for r, g, b in VGA:
        table += bytes((b, g, r, 0))
    off = 14 + 40 + len(table)
    header = bytearray(b"BM")
    header += (off + len(data)).to_bytes(4, "little") + bytes(4) + off.to_bytes(4, "little")
    header += (40).to_bytes(4, "little") + w.to_bytes(4, "little") + h.to_bytes(4, "little")
    header += (1).to_bytes(2, "little") + (4).to_bytes(2, "little") + bytes(4)
    header += len(data).to_bytes(4, "little") + (3780).to_bytes(4, "little") * 2
    header += (16).to_bytes(4, "little") + bytes(4)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header + table + data)
    os.replace(tmp, path)


def preview(path, grid, zoom=6):
    h, w = len(grid), len(grid[0])
    img = Image.new("RGB", (w, h))
    px = img.load()
    for j in range(h):
        for i in range(w):
            px[i, j] = VGA[grid[j][i]]
    img.resize((w * zoom, h * zoom), Image.NEAREST).save(path)


def paste(sheet, cell, col, row):
    for j in range(CELL):
        sheet[row * CELL + j][col * CELL:(col + 1) * CELL] = cell[j]


def main():
    out = os.path.join("board", "artwork")
    os.makedirs(out, exist_ok=True)
    previews = sys.argv[1] if len(sys.argv) > 1 else None
    for name, params in SETS.items():
        font = make_font(params[0])
        sheet = [[MAGENTA] * (6 * CELL) for _ in range(2 * CELL)]
        for row, black in ((0, False), (1, True)):
            for col in range(6):
                if name == "SMART" and col == 1:
                    cell = drawn_queen(black)
                else:
                    # The sans-serif font's black king is mostly hollow: made from its white king instead.
                    cell = cell_pixels(WHITE_GLYPHS[col], BLACK_GLYPHS[col], black, params, font,
                                       black_from_outline=(name == "SMART" and col == 0))
                paste(sheet, cell, col, row)
        write_bmp4(os.path.join(out, name + ".bmp"), sheet)
        if previews:
            preview(os.path.join(previews, name + ".png"), sheet)
    sheet = [[MAGENTA] * (2 * CELL) for _ in range(2 * CELL)]
    for row, black in ((0, False), (1, True)):
        paste(sheet, extra_cell("cross", black), 0, row)
        paste(sheet, extra_cell("dot", black), 1, row)
    write_bmp4(os.path.join(out, "EXTRA.bmp"), sheet)
    if previews:
        preview(os.path.join(previews, "EXTRA.png"), sheet)


if __name__ == "__main__":
    main()
