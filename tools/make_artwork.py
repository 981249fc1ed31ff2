#!/usr/bin/python3
"""Makes the board's piece artwork: board/artwork/SMART.bmp, HASTINGS.bmp, LINARES.bmp and EXTRA.bmp.

Each piece sheet is 192 x 64 pixels, 6 columns by 2 rows of 32 x 32 cells (row 0 the white king, queen,
bishop, knight, rook and pawn, row 1 the black ones); the extra sheet is 64 x 64 (white cross, white dot;
black cross, black dot). The files are 4-bit BMPs in the standard 16-colour VGA palette with pure magenta
outside the drawings. Only palette colours are written (no fringe), and aqua, the shading key of the board,
never occurs.

The piece shapes come from the chess glyphs of free fonts that Debian ships (the sans-serif set has a queen of
its own, drawn here, as the font queen is too thin at this size); they are drawn eight times too large, each
glyph's outline filled to a silhouette, and brought down to the cell by counting how much of every pixel is
covered. So that every piece reads at a glance on light and on dark squares:
- a white piece is white inside a closed one-pixel black outline, at least half of it white; where the
  glyph's inner lines leave too little white they are drawn one pixel thin and the least of them left out,
  the set's shading is dropped, the piece is drawn a little wider or its silhouette grown;
- a black piece is black, with at most a sixth of it light, in lines no more than two pixels thick and
  clear of the edge; where the font's black glyph is hollow, the white glyph's inner lines are used;
- no piece is narrower than two thirds of the widest of its set, and the bishop not narrower than the pawn;
- the white and the black cross (and dot) have one silhouette.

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
BLACK, GREY, MAGENTA, AQUA, WHITE = 0, 8, 13, 14, 15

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


def stretched(img, factor):
    """The large image widened about the cell's vertical middle line by Factor."""
    if factor == 1:
        return img
    c = BIG / 2
    return img.transform((BIG, BIG), Image.AFFINE, (1 / factor, 0, c - c / factor, 0, 1, 0), Image.BILINEAR)


def glyph_layers(font, code_white, code_black, params, factor=1.0, widen=None):
    """The large silhouette and the two glyphs' ink of one piece, centred in the cell, widened by Factor;
    the silhouette grown by Widen large pixels all round (the set's own widening when None)."""
    if widen is None:
        widen = params[2]
        widen = params[5].get(WHITE_GLYPHS.index(code_white), widen) if len(params) > 5 else widen
    top, bottom, _ = layout(font, WHITE_GLYPHS + BLACK_GLYPHS)
    # Horizontal centre from the silhouette glyph (the black one: the same outline, all filled).
    bb = font.getbbox(chr(code_black))
    offset = ((BIG - (bb[2] - bb[0])) // 2 - bb[0], (31 * K - (bottom - top)) - top)
    outline_ink = stretched(glyph_ink(font, code_white, offset), factor)
    solid_ink = stretched(glyph_ink(font, code_black, offset), factor)
    # The silhouette: each glyph's outline filled, both together.
    sil = Image.composite(Image.new("L", (BIG, BIG), 255), filled(outline_ink), filled(solid_ink))
    if widen:
        sil = sil.filter(ImageFilter.MaxFilter(2 * widen + 1))
    return sil, outline_ink, solid_ink


def inside_of(sil):
    sil_c = coverage(sil).load()
    return [[sil_c[i, j] >= 128 for i in range(CELL)] for j in range(CELL)]


def drawn_width(inside):
    cols = [i for i in range(CELL) if any(inside[j][i] for j in range(CELL))]
    return cols[-1] - cols[0] + 1 if cols else 0


# What makes a piece read at a glance: a white piece at least this share white (the rest its black outline
# and lines); a black piece at most this share light, in lines no more than two pixels thick.
WHITE_SHARE = 0.52
LIGHT_SHARE = 0.14


def share(grid, colour):
    drawn = sum(v != MAGENTA for row in grid for v in row)
    return sum(v == colour for row in grid for v in row) / max(drawn, 1)


def thick_light(grid):
    """Whether some 3 x 3 block of the drawing is all light."""
    for j in range(CELL - 2):
        for i in range(CELL - 2):
            if all(grid[j + dj][i + di] == WHITE for dj in range(3) for di in range(3)):
                return True
    return False


def thinned(mask):
    """The lines of a pixel mask thinned to one pixel, their course kept (Zhang and Suen's two passes)."""
    m = [[1 if mask[j][i] else 0 for i in range(CELL)] for j in range(CELL)]
    at = lambda i, j: m[j][i] if 0 <= i < CELL and 0 <= j < CELL else 0
    changed = True
    while changed:
        changed = False
        for step in (0, 1):
            gone = []
            for j in range(CELL):
                for i in range(CELL):
                    if not m[j][i]:
                        continue
                    p = [at(i, j - 1), at(i + 1, j - 1), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1),
                         at(i - 1, j + 1), at(i - 1, j), at(i - 1, j - 1)]
                    n = sum(p)
                    turns = sum(p[k] == 0 and p[(k + 1) % 8] == 1 for k in range(8))
                    if step == 0:
                        ok = p[0] * p[2] * p[4] == 0 and p[2] * p[4] * p[6] == 0
                    else:
                        ok = p[0] * p[2] * p[6] == 0 and p[0] * p[4] * p[6] == 0
                    if 2 <= n <= 6 and turns == 1 and ok:
                        gone.append((i, j))
            for i, j in gone:
                m[j][i] = 0
            changed = changed or bool(gone)
    return m


def components(mask):
    """The 8-connected parts of a pixel mask, each a list of (i, j)."""
    seen = [[False] * CELL for _ in range(CELL)]
    parts = []
    for j in range(CELL):
        for i in range(CELL):
            if not mask[j][i] or seen[j][i]:
                continue
            part, todo = [], [(i, j)]
            seen[j][i] = True
            while todo:
                x, y = todo.pop()
                part.append((x, y))
                for dx in (-1, 0, 1):
                    for dy in (-1, 0, 1):
                        u, v = x + dx, y + dy
                        if 0 <= u < CELL and 0 <= v < CELL and mask[v][u] and not seen[v][u]:
                            seen[v][u] = True
                            todo.append((u, v))
            parts.append(part)
    return parts


def white_piece(inside, line_c, threshold, shaded, thin=False):
    """White body, black outline on every pixel next to the outside, black where the glyph draws a line
    at least Threshold strong. With Thin the lines are one pixel thin, and only as many of them are drawn,
    the longest first, as leave the body white enough. Shaded: the pixels inside the right and lower
    outline are grey, as if lit from the top left."""
    edge = [[inside[j][i] and near_outside(inside, i, j, 1, diagonal=False) for i in range(CELL)]
            for j in range(CELL)]
    line = [[inside[j][i] and not edge[j][i] and line_c[i, j] >= threshold for i in range(CELL)]
            for j in range(CELL)]

    def draw(line):
        grid = [[MAGENTA] * CELL for _ in range(CELL)]
        for j in range(CELL):
            for i in range(CELL):
                if inside[j][i]:
                    grid[j][i] = BLACK if edge[j][i] or line[j][i] else WHITE
        if shaded:
            for j in range(CELL):
                for i in range(CELL):
                    if grid[j][i] == WHITE and ((i + 1 < CELL and edge[j][i + 1]) or (j + 1 < CELL and edge[j + 1][i])):
                        grid[j][i] = GREY
        return grid

    if not thin:
        return draw(line)
    near_edge = lambda i, j: any(0 <= i + di < CELL and 0 <= j + dj < CELL and edge[j + dj][i + di]
                                 for di in (-1, 0, 1) for dj in (-1, 0, 1))
    parts = components(thinned(line))
    # Lines that run along the outline count least: they only thicken it.
    parts.sort(key=lambda part: -sum(not near_edge(i, j) for i, j in part))
    chosen = [[False] * CELL for _ in range(CELL)]
    for part in parts:
        for i, j in part:
            chosen[j][i] = True
        if share(draw(chosen), WHITE) < WHITE_SHARE:
            for i, j in part:
                chosen[j][i] = False
    return draw(chosen)


def black_piece(inside, light):
    """Black body; Light(i, j) tells where a white inner line is. Two pixels along the edge stay black."""
    grid = [[MAGENTA] * CELL for _ in range(CELL)]
    for j in range(CELL):
        for i in range(CELL):
            if inside[j][i]:
                rim = near_outside(inside, i, j, 2)
                grid[j][i] = WHITE if (not rim and light(i, j)) else BLACK
    return grid


def cell_pixels(code_white, code_black, black, params, font, factor=1.0, widen=None, shaded=True):
    """One piece of a set, widened by Factor, its silhouette grown by Widen. Shaded: the set's shading, where
    it has one."""
    _, style, _, ink_white, ink_black = params[:5]
    shaded = shaded and style == "shaded"
    sil, outline_ink, solid_ink = glyph_layers(font, code_white, code_black, params, factor, widen)
    inside = inside_of(sil)
    line_c = coverage(outline_ink).load()
    if not black:
        # Where the glyph's lines leave too little white they are drawn one pixel thin, and the least of
        # them left out.
        grid = white_piece(inside, line_c, ink_white, shaded)
        if share(grid, WHITE) >= WHITE_SHARE:
            return grid
        return white_piece(inside, line_c, ink_white, shaded, thin=True)
    # The font's own black piece, where its light parts are thin lines; else the white piece's inner lines
    # in white on the black silhouette (some fonts' black king and queen are mostly hollow).
    solid_c = coverage(solid_ink).load()
    grid = black_piece(inside, lambda i, j: solid_c[i, j] < ink_black)
    if share(grid, WHITE) <= LIGHT_SHARE and not thick_light(grid):
        return grid
    threshold = ink_white
    while True:
        grid = black_piece(inside, lambda i, j: line_c[i, j] >= threshold)
        if (share(grid, WHITE) <= LIGHT_SHARE and not thick_light(grid)) or threshold > 255:
            return grid
        threshold += 15


def widths(font, params):
    """The drawn width of each piece of a set, by column."""
    return [drawn_width(inside_of(glyph_layers(font, WHITE_GLYPHS[c], BLACK_GLYPHS[c], params)[0]))
            for c in range(6)]


def widening(name, font, params):
    """Factors that bring narrow pieces closer to the others: none narrower than two thirds of the widest,
    the bishop not narrower than the pawn."""
    w = widths(font, params)
    if name == "SMART":
        w[1] = drawn_width(inside_of(queen_layers()[0]))
    want = [max(wi, round(2 * max(w) / 3)) for wi in w]
    want[2] = max(want[2], w[5])
    return [min(30, want[c]) / w[c] for c in range(6)]


def white_enough(col, params, font, factor):
    """How a piece's white body is made white enough where its glyph is thin or full of lines: first
    without the set's shading, then a little wider (up to the cell's 30 pixels), then with a silhouette
    grown a little at a time. Gives (factor, widen, shaded); the black piece takes the same silhouette."""
    base = params[2]
    base = params[5].get(col, base) if len(params) > 5 else base
    for widen in range(base, base + 25, 4):
        for stretch in (1.0, 1.1, 1.2, 1.3):
            f = factor * stretch
            sil = glyph_layers(font, WHITE_GLYPHS[col], BLACK_GLYPHS[col], params, f, widen)[0]
            if stretch > 1 and drawn_width(inside_of(sil)) > 30:
                break
            for shaded in (True, False):
                grid = cell_pixels(WHITE_GLYPHS[col], BLACK_GLYPHS[col], False, params, font, f, widen, shaded)
                if share(grid, WHITE) >= WHITE_SHARE:
                    return f, widen, shaded
    return factor, widen, False


def queen_layers(factor=1.0):
    """A queen of our own for the sans-serif set, whose font queen is too thin at this size: a crown of
    five points with balls over a band and a foot, in the manner of the set's king. Its silhouette and its
    inner lines, large."""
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
    return stretched(sil, factor), stretched(detail, factor)


def drawn_queen(black, factor=1.0):
    sil, detail = queen_layers(factor)
    inside = inside_of(sil)
    det_c = coverage(detail).load()
    if black:
        return black_piece(inside, lambda i, j: det_c[i, j] >= 128)
    return white_piece(inside, det_c, 128, False)


def extra_cell(kind, black):
    """Crosses and dots, drawn large and brought down like the pieces. The white and the black mark of a
    kind have one silhouette: the white one is filled white inside its black outline."""
    fill_img = Image.new("L", (BIG, BIG), 0)
    d = ImageDraw.Draw(fill_img)
    c = BIG // 2
    if kind == "cross":
        r, w = 7 * K, int(4.4 * K)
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
        factors = widening(name, font, params)
        body = [white_enough(col, params, font, factors[col]) for col in range(6)]
        sheet = [[MAGENTA] * (6 * CELL) for _ in range(2 * CELL)]
        for row, black in ((0, False), (1, True)):
            for col in range(6):
                if name == "SMART" and col == 1:
                    cell = drawn_queen(black, factors[col])
                else:
                    cell = cell_pixels(WHITE_GLYPHS[col], BLACK_GLYPHS[col], black, params, font, *body[col])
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
