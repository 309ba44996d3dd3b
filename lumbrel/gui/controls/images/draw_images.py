#!/usr/bin/env python3
"""Draws the program's menu, tool, tree and window icons as XPM files.

Each picture is a stack of shapes over a transparent background, sampled
4 x 4 times per pixel.  A pixel that shapes cover at least half is opaque
and takes the mean colour of its covered samples; any other pixel is
transparent.  The palette is then brought to the exact number of colours
that the icon's header names: the closest colours are merged (weighted by
their pixel counts) or, where the drawing has too few, a pixel of the most
used colour is shifted by a shade.  The first colour is always "None".

Run from this folder:  python3 draw_images.py   (writes every *.xpm here)
"""
import heapq
import math
import os

SUB = 4  # samples per pixel along each axis


# --- shapes: functions (x, y) -> bool in pixel units -------------------------

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 < r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 < r1 * r1


def poly(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y):
                cross = ax + (y - ay) * (bx - ax) / (by - ay)
                if x < cross:
                    hit = not hit
        return hit
    return inside


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        length = dx * dx + dy * dy
        t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 < (width / 2) ** 2
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def arc(cx, cy, r, width, start, end):
    """A ring sector from angle start to end (degrees, counter-clockwise, 0 = east, y down)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) >= width / 2:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        s, e = start % 360, end % 360
        return s <= a <= e if s <= e else (a >= s or a <= e)
    return inside


def star(cx, cy, r_out, r_in, points=5, turn=-90):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(turn + i * 180 / points)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return poly(pts)


def grow(points, amount):
    """The polygon pushed out from its centre by amount pixels."""
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    out = []
    for x, y in points:
        d = math.hypot(x - cx, y - cy) or 1
        out.append((x + (x - cx) / d * amount, y + (y - cy) / d * amount))
    return out


# --- paints: functions (x, y) -> (r, g, b) -----------------------------------

def solid(c):
    return lambda x, y: c


def linear(c0, c1, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    length = dx * dx + dy * dy

    def paint(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length))
        return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return paint


def radial(c0, c1, cx, cy, r):
    def paint(x, y):
        t = max(0.0, min(1.0, math.hypot(x - cx, y - cy) / r))
        return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return paint


def lit(c, x0, y0, span, amount=0.35):
    """A colour lit from the upper left: lighter there, darker to the lower right."""
    def paint(x, y):
        t = ((x - x0) + (y - y0)) / span - 0.5
        f = 1.0 - amount * t * 2
        return tuple(max(0.0, min(255.0, v * f)) for v in c)
    return paint


def grey(v):
    return (v, v, v)


# --- rendering and palette ---------------------------------------------------

def render(width, height, layers):
    pixels = []
    for py in range(height):
        row = []
        for px in range(width):
            total = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    colour = None
                    for shape, paint in layers:
                        if shape(x, y):
                            colour = paint(x, y)
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += colour[i]
            if covered * 2 >= SUB * SUB:
                row.append(tuple(int(round(v / covered)) for v in total))
            else:
                row.append(None)
        pixels.append(row)
    return pixels


def dist(a, b):
    return sum((p - q) ** 2 for p, q in zip(a, b))


def fit_palette(pixels, wanted, greys_only=False):
    """Changes the opaque colours so that exactly `wanted` distinct ones remain."""
    counts = {}
    for row in pixels:
        for c in row:
            if c is not None:
                counts[c] = counts.get(c, 0) + 1
    opaque = sum(counts.values())
    if opaque < wanted:
        raise SystemExit("too few opaque pixels (%d) for %d colours" % (opaque, wanted))
    mapping = {c: c for c in counts}

    # Too many: merge the closest pair until the count fits.
    if len(counts) > wanted:
        alive = dict(counts)
        heap = []
        keys = list(alive)
        for i in range(len(keys)):
            for j in range(i + 1, len(keys)):
                heap.append((dist(keys[i], keys[j]), keys[i], keys[j]))
        heapq.heapify(heap)
        while len(alive) > wanted:
            d, a, b = heapq.heappop(heap)
            if a not in alive or b not in alive:
                continue
            na, nb = alive.pop(a), alive.pop(b)
            merged = tuple(int(round((p * na + q * nb) / (na + nb))) for p, q in zip(a, b))
            while merged in alive:  # keep colours distinct
                merged = (merged[0], merged[1], min(255, merged[2] + 1)) if not greys_only else \
                    tuple([min(255, merged[0] + 1)] * 3)
            for k, v in mapping.items():
                if v == a or v == b:
                    mapping[k] = merged
            for other in alive:
                heapq.heappush(heap, (dist(merged, other), merged, other))
            alive[merged] = na + nb
        for y, row in enumerate(pixels):
            pixels[y] = [None if c is None else mapping[c] for c in row]

    # Too few: shift single pixels of the most used colour by a shade.
    def palette():
        found = {}
        for row in pixels:
            for c in row:
                if c is not None:
                    found[c] = found.get(c, 0) + 1
        return found
    found = palette()
    step = 1
    while len(found) < wanted:
        colour = max(found, key=lambda c: (found[c], c))
        if found[colour] < 2:
            raise SystemExit("cannot add colours")
        done = False
        for y, row in enumerate(pixels):
            for x, c in enumerate(row):
                if c == colour and not done:
                    for delta in (step, -step, 2 * step, -2 * step, 3 * step, -3 * step):
                        if greys_only:
                            new = tuple([max(0, min(255, c[0] + delta))] * 3)
                        else:
                            new = (c[0], max(0, min(255, c[1] + delta)), c[2])
                        if new not in found:
                            row[x] = new
                            done = True
                            break
            if done:
                break
        if not done:
            step += 1
        found = palette()
    assert len(found) == wanted, (len(found), wanted)


CHARS1 = " .+@#$%&*=-;>,')!~{]^/(_:<[}|1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ`?"
CHARS2 = ".+@#$%&*=-;>,')!~{]^/(_:<[}|1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVW"


def code_for(index, cpp):
    if cpp == 1:
        return CHARS1[index]
    if index == 0:
        return "  "
    index -= 1
    return CHARS2[index // len(CHARS2)] + CHARS2[index % len(CHARS2)]


def write_xpm(name, width, height, colours, cpp, layers, greys_only=False):
    pixels = render(width, height, layers)
    fit_palette(pixels, colours - 1, greys_only)
    used = sorted({c for row in pixels for c in row if c is not None},
                  key=lambda c: (0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2], c))
    codes = {None: code_for(0, cpp)}
    for i, c in enumerate(used, start=1):
        codes[c] = code_for(i, cpp)
    lines = ['"%d %d %d %d"' % (width, height, colours, cpp), '"%s c None"' % codes[None]]
    for c in used:
        lines.append('"%s c #%02X%02X%02X"' % (codes[c], c[0], c[1], c[2]))
    for row in pixels:
        lines.append('"' + "".join(codes[c] for c in row) + '"')
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".xpm"), "w") as out:
        out.write("/* XPM */\n")
        out.write("const char* const %s_xpm[] = {\n" % name)
        out.write(",\n".join(lines))
        out.write("};\n")


# --- the pictures ------------------------------------------------------------

BLACK = (20, 20, 24)
WHITE = (255, 255, 255)


def page(x0, y0, x1, y1, fold, edge=(96, 104, 120), paper0=(255, 255, 255), paper1=(214, 222, 236)):
    """A sheet of paper with a folded upper right corner, outlined."""
    outline = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    inner = [(x0 + 1, y0 + 1), (x1 - fold - 0.5, y0 + 1), (x1 - 1, y0 + fold + 0.5), (x1 - 1, y1 - 1),
             (x0 + 1, y1 - 1)]
    corner = [(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]
    return [
        (poly(outline), solid(edge)),
        (poly(inner), linear(paper0, paper1, x0, y0, x1, y1)),
        (poly(corner), linear((236, 240, 248), (170, 180, 200), x1 - fold, y0, x1, y0 + fold)),
    ]


def text_lines(x0, x1, ys, colour=(120, 128, 150), thickness=1.0):
    return [(rect(x0, y, x1 - (i % 3), y + thickness), linear(colour, (170, 176, 196), x0, y, x1, y))
            for i, y in enumerate(ys)]


def plus(cx, cy, size, arm):
    h = size / 2
    shape = union(rect(cx - h, cy - arm / 2, cx + h, cy + arm / 2), rect(cx - arm / 2, cy - h, cx + arm / 2, cy + h))
    edge = union(rect(cx - h - 1, cy - arm / 2 - 1, cx + h + 1, cy + arm / 2 + 1),
                 rect(cx - arm / 2 - 1, cy - h - 1, cx + arm / 2 + 1, cy + h + 1))
    return [(edge, solid((20, 90, 20))), (shape, radial((150, 240, 120), (30, 150, 40), cx - 1, cy - 1, size))]


def house(x0, y0, s, roof=(235, 120, 30), wall=(250, 236, 200)):
    """A house in a square of side s at (x0, y0)."""
    def p(x, y):
        return (x0 + x * s, y0 + y * s)
    roof_pts = [p(0.5, 0.02), p(1.0, 0.5), p(0.0, 0.5)]
    wall_pts = [p(0.14, 0.46), p(0.86, 0.46), p(0.86, 0.98), p(0.14, 0.98)]
    door = [p(0.42, 0.66), p(0.6, 0.66), p(0.6, 0.98), p(0.42, 0.98)]
    window = [p(0.24, 0.58), p(0.36, 0.58), p(0.36, 0.72), p(0.24, 0.72)]
    return [
        (poly(grow(wall_pts, 0.9)), solid((90, 70, 50))),
        (poly(wall_pts), lit(wall, x0, y0, s)),
        (poly(door), linear((150, 90, 40), (100, 60, 30), x0, y0 + 0.66 * s, x0, y0 + s)),
        (poly(window), linear((170, 210, 250), (90, 140, 210), x0, y0 + 0.58 * s, x0 + 0.36 * s, y0 + 0.72 * s)),
        (poly(grow(roof_pts, 1.0)), solid((120, 50, 10))),
        (poly(roof_pts), linear(tuple(min(255, v + 30) for v in roof), tuple(v * 0.7 for v in roof),
                                x0, y0, x0 + s, y0 + 0.5 * s)),
    ]


def red_arrow(x0, y0, x1, y1, width, head):
    """A thick red arrow from (x0, y0) to (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    nx, ny = -uy, ux
    bx, by = x1 - ux * head, y1 - uy * head
    tip = [(x1, y1), (bx + nx * head * 0.8, by + ny * head * 0.8), (bx - nx * head * 0.8, by - ny * head * 0.8)]
    shaft = segment(x0, y0, bx, by, width)
    return [
        (union(segment(x0, y0, bx, by, width + 1.6), poly(grow(tip, 0.9))), solid((110, 10, 10))),
        (union(shaft, poly(tip)), linear((255, 110, 90), (190, 20, 20), x0, y0, x1, y1)),
    ]


def red_cross(s, w):
    m = 0.16 * s
    a = segment(m, m, s - m, s - m, w)
    b = segment(s - m, m, m, s - m, w)
    edge = union(segment(m, m, s - m, s - m, w + 1.8), segment(s - m, m, m, s - m, w + 1.8))
    return [(edge, solid((120, 0, 0))), (union(a, b), radial((255, 120, 110), (200, 10, 10), s * 0.4, s * 0.35, s * 0.7))]


def printer(s):
    def r(x0, y0, x1, y1):
        return rect(x0 * s, y0 * s, x1 * s, y1 * s)
    return [
        (r(0.22, 0.04, 0.78, 0.5), solid((110, 110, 120))),
        (r(0.26, 0.08, 0.74, 0.5), linear(WHITE, (220, 224, 232), 0, 0, 0, s * 0.5)),
        (r(0.04, 0.36, 0.96, 0.8), solid((50, 54, 62))),
        (r(0.08, 0.4, 0.92, 0.76), linear((200, 204, 214), (110, 116, 130), 0, s * 0.4, 0, s * 0.76)),
        (r(0.72, 0.46, 0.82, 0.54), solid((60, 200, 70))),
        (r(0.2, 0.66, 0.8, 0.96), solid((100, 100, 110))),
        (r(0.24, 0.7, 0.76, 0.96), linear(WHITE, (210, 214, 224), 0, s * 0.7, 0, s)),
        (r(0.3, 0.78, 0.7, 0.8 + 1 / s), solid((130, 136, 160))),
        (r(0.3, 0.86, 0.62, 0.86 + 1 / s), solid((130, 136, 160))),
    ]


def pencil(x0, y0, x1, y1, width):
    """A yellow pencil with a pink eraser from (x0, y0) to its tip at (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    nx, ny = -uy, ux
    h = width / 2
    tip_len = width * 1.3

    def quad(t0, t1, w0, w1):
        return [(x0 + ux * t0 + nx * w0, y0 + uy * t0 + ny * w0), (x0 + ux * t1 + nx * w1, y0 + uy * t1 + ny * w1),
                (x0 + ux * t1 - nx * w1, y0 + uy * t1 - ny * w1), (x0 + ux * t0 - nx * w0, y0 + uy * t0 - ny * w0)]
    body = quad(width * 0.8, length - tip_len, h, h)
    eraser = quad(0, width * 0.8, h, h)
    wood = quad(length - tip_len, length, h, 0.01)
    lead = quad(length - tip_len * 0.35, length, h * 0.35, 0.01)
    return [
        (poly(grow(quad(0, length, h, h), 0.8)), solid((70, 60, 40))),
        (poly(eraser), linear((255, 170, 180), (220, 110, 130), x0, y0, x0 + nx * h, y0 + ny * h)),
        (poly(body), linear((255, 230, 90), (220, 150, 20), x0 + nx * h, y0 + ny * h, x0 - nx * h, y0 - ny * h)),
        (poly(wood), linear((250, 215, 170), (210, 160, 110), x0, y0, x1, y1)),
        (poly(lead), solid((40, 40, 48))),
    ]


def cube(x, y, s, front, side, top, outline=BLACK, lw=1.0):
    """An isometric cube whose front face has its upper left corner at (x, y)."""
    d = s * 0.45
    front_pts = [(x, y + d), (x + s, y + d), (x + s, y + d + s), (x, y + d + s)]
    top_pts = [(x, y + d), (x + d, y), (x + s + d, y), (x + s, y + d)]
    side_pts = [(x + s, y + d), (x + s + d, y), (x + s + d, y + s), (x + s, y + s + d)]
    whole = [(x, y + d), (x + d, y), (x + s + d, y), (x + s + d, y + s), (x + s, y + s + d), (x, y + s + d)]
    return [
        (poly(grow(whole, lw)), solid(outline)),
        (poly(front_pts), front),
        (poly(top_pts), top),
        (poly(side_pts), side),
    ]


def draw_all():
    # Menu item About: a yellow star with a dark outline.
    write_xpm("star16", 16, 16, 15, 1, [
        (star(8, 8.6, 8.2, 3.6), solid((110, 70, 0))),
        (star(8, 8.6, 6.6, 2.8), radial((255, 250, 170), (240, 170, 0), 6.5, 6.5, 7)),
    ])

    # Clone item and Import: a page with text lines.
    write_xpm("page16", 16, 16, 110, 2,
              page(2, 0.5, 14, 15.5, 4) + text_lines(4, 12, [6, 8, 10, 12]))

    # Tool Clone item: two stacked pages (22 pixels wide).
    write_xpm("pages24", 22, 24, 231, 2,
              page(1, 0.5, 15, 17, 4.5, paper1=(200, 210, 228)) + text_lines(3, 12, [6, 8, 10, 12])
              + page(7, 6.5, 21, 23.5, 4.5) + text_lines(9, 18, [12, 14.5, 17, 19.5]))

    write_xpm("cross16", 16, 16, 37, 1, red_cross(16, 3.2))
    write_xpm("cross24", 24, 24, 54, 1, red_cross(24, 4.6))

    # Export: a green disc with a white arrow pointing down.
    write_xpm("download16", 16, 16, 147, 2, [
        (circle(8, 8, 7.9), solid((10, 80, 20))),
        (circle(8, 8, 7.0), radial((170, 250, 150), (20, 140, 40), 5.5, 5, 9)),
        (union(rect(6.6, 3, 9.4, 8), poly([(3.8, 7.6), (12.2, 7.6), (8, 12.6)])),
         linear(WHITE, (220, 236, 220), 0, 3, 0, 12.6)),
    ])

    # Exit: a blue power symbol.
    write_xpm("power16", 16, 16, 134, 2, [
        (circle(8, 8, 7.9), solid((20, 40, 110))),
        (circle(8, 8, 7.0), radial((150, 190, 255), (30, 70, 190), 5.5, 5, 9)),
        (union(arc(8, 8.6, 4.0, 1.8, 125, 55), rect(7.1, 2.6, 8.9, 8.4)), linear(WHITE, (200, 220, 255), 0, 2.6, 0, 13)),
    ])

    # Find button, Find and replace: a magnifying glass.
    write_xpm("magnifier16", 16, 16, 60, 1, [
        (segment(10, 10, 14.5, 14.5, 3.6), solid((60, 40, 20))),
        (segment(10.4, 10.4, 14.2, 14.2, 2.2), linear((200, 140, 70), (120, 70, 20), 10, 10, 14, 14)),
        (circle(6.5, 6.5, 6.0), solid((50, 56, 70))),
        (circle(6.5, 6.5, 4.6), radial((250, 252, 255), (150, 190, 230), 5, 5, 5.5)),
    ])

    # User manual: a page with a blue question sign.
    write_xpm("helppage16", 16, 16, 134, 2,
              page(1.5, 0.5, 14.5, 15.5, 4) + [
                  (union(arc(8, 6.2, 2.6, 1.8, 300, 180 + 0.1), segment(9.6, 8.2, 8, 9.6, 1.8),
                         rect(7.1, 9.2, 8.9, 10.6), circle(8, 12.7, 1.1)),
                   linear((80, 140, 255), (10, 40, 170), 5, 3, 10, 14)),
              ])

    write_xpm("house16", 16, 16, 104, 2, house(0, 0.5, 16))
    write_xpm("houseadd24", 24, 24, 245, 2, house(0, 0, 21) + plus(17.5, 17.5, 10, 3.2))

    # Tool List view: a page with ticks and lines.
    ticks = []
    for i, y in enumerate([6, 11, 16]):
        ticks.append((union(segment(4, y + 1, 5.5, y + 2.6, 1.6), segment(5.5, y + 2.6, 8.5, y - 1, 1.6)),
                      linear((60, 200, 60), (10, 110, 20), 4, y - 1, 8.5, y + 3)))
        ticks.append((rect(10, y + 0.5, 19 - i, y + 2), linear((100, 110, 140), (180, 186, 204), 10, y, 19, y)))
    write_xpm("checklist24", 24, 24, 256, 2, page(2, 0.5, 22, 23.5, 5) + ticks)

    write_xpm("housemove16", 16, 16, 123, 2, house(0, 0, 13) + red_arrow(6.5, 12.5, 15.5, 12.5, 2.2, 3.6))
    write_xpm("housemove24", 24, 24, 229, 2, house(0, 0, 19) + red_arrow(9, 19, 23.5, 19, 3.4, 5.2))

    write_xpm("blankpage14", 14, 16, 97, 2, page(1, 0.5, 13, 15.5, 4))
    write_xpm("pageadd24", 24, 24, 230, 2, page(2, 0.5, 19, 22, 5) + plus(17.5, 17.5, 10, 3.2))

    write_xpm("printer16", 16, 16, 102, 2, printer(16))
    write_xpm("printer24", 24, 24, 237, 2, printer(24))

    write_xpm("pencil14", 14, 16, 104, 2, page(0.5, 0.5, 11, 15.5, 3.5) + text_lines(2.5, 9, [5, 7, 9])
              + pencil(13.2, 2, 5, 13.5, 2.6))
    write_xpm("pencil24", 24, 24, 225, 2, page(1, 0.5, 17, 23.5, 5) + text_lines(3.5, 14, [7, 10, 13, 16])
              + pencil(22.5, 3, 9.5, 20.5, 4.0))

    # Restore backup: two green arrows going round.
    arrow_paint = linear((150, 240, 130), (20, 130, 30), 2, 2, 14, 14)
    write_xpm("cycle16", 16, 16, 49, 1, [
        (union(arc(8, 8, 5.4, 3.4, 20, 160), poly([(14.6, 9.2), (10.2, 9.2), (12.9, 5.0)]),
               arc(8, 8, 5.4, 3.4, 200, 340), poly([(1.4, 6.8), (5.8, 6.8), (3.1, 11.0)])), solid((10, 80, 20))),
        (union(arc(8, 8, 5.4, 2.0, 25, 155), poly([(13.8, 8.7), (11.0, 8.7), (12.6, 6.0)]),
               arc(8, 8, 5.4, 2.0, 205, 335), poly([(2.2, 7.3), (5.0, 7.3), (3.4, 10.0)])), arrow_paint),
    ])

    # Backup database: a floppy disk.
    write_xpm("floppy16", 16, 16, 137, 2, [
        (poly([(0.5, 0.5), (13, 0.5), (15.5, 3), (15.5, 15.5), (0.5, 15.5)]), solid((20, 30, 70))),
        (poly([(1.4, 1.4), (12.6, 1.4), (14.6, 3.4), (14.6, 14.6), (1.4, 14.6)]),
         lit((60, 90, 190), 1, 1, 14)),
        (rect(4, 1.4, 12, 6), linear((230, 232, 240), (170, 176, 190), 4, 1, 12, 6)),
        (rect(9.5, 2.2, 11.2, 5.2), solid((40, 50, 80))),
        (rect(3, 8.5, 13, 14.6), linear(WHITE, (200, 206, 220), 3, 8.5, 13, 14.6)),
        (rect(4, 10, 12, 10.8), solid((150, 60, 60))),
        (rect(4, 12, 11, 12.8), solid((120, 124, 150))),
    ])

    # Clear button: a red octagon with a white cross.
    octagon = [(8 + 7.8 * math.cos(math.radians(22.5 + 45 * i)), 8 + 7.8 * math.sin(math.radians(22.5 + 45 * i)))
               for i in range(8)]
    write_xpm("stop16", 16, 16, 104, 2, [
        (poly(octagon), solid((100, 0, 0))),
        (poly(grow(octagon, -1.0)), radial((255, 130, 110), (190, 10, 10), 6, 5.5, 9)),
        (union(segment(5.2, 5.2, 10.8, 10.8, 2.0), segment(10.8, 5.2, 5.2, 10.8, 2.0)),
         linear(WHITE, (235, 225, 225), 5, 5, 11, 11)),
    ])

    # Tool Thumbnail view: a framed landscape.
    write_xpm("picture24", 24, 24, 167, 2, [
        (rect(1, 3, 23, 21), solid((90, 60, 30))),
        (rect(2, 4, 22, 20), linear((220, 170, 100), (150, 100, 50), 2, 4, 22, 20)),
        (rect(4, 6, 20, 18), linear((120, 180, 250), (210, 235, 255), 0, 6, 0, 14)),
        (circle(15.5, 9, 2.0), radial((255, 255, 200), (250, 200, 40), 15, 8.5, 2.2)),
        (poly([(4, 18), (4, 13), (8.5, 9), (13, 14), (15.5, 12), (20, 16), (20, 18)]),
         linear((110, 200, 80), (30, 110, 30), 4, 9, 4, 18)),
    ])

    # Tree icon of the root: three small cubes, green, blue and red.
    def faces(c):
        return (lit(c, 0, 0, 16, 0.2), solid(tuple(v * 0.6 for v in c)), solid(tuple(min(255, v * 1.25) for v in c)))
    write_xpm("cubes16", 16, 16, 80, 1,
              cube(0.8, 6.8, 5.6, *faces((60, 180, 60)), lw=0.6) + cube(8.2, 6.8, 5.6, *faces((200, 40, 40)), lw=0.6)
              + cube(4.5, 0.8, 5.6, *faces((50, 90, 220)), lw=0.6))

    # Tree icon of a room: a light-blue sheet with a folded upper right corner.
    write_xpm("sheet16", 16, 16, 32, 1,
              page(2, 0.5, 14, 15.5, 4.5, edge=(60, 110, 170), paper0=(225, 242, 255), paper1=(150, 200, 240)))

    # Tree icon of a box: a closed cardboard box.
    write_xpm("box16", 16, 16, 117, 2, [
        (poly([(0.4, 5), (4, 1.2), (15.6, 1.2), (15.6, 11.4), (12, 15.4), (0.4, 15.4)]), solid((100, 66, 30))),
        (poly([(1.2, 5.4), (12, 5.4), (12, 14.6), (1.2, 14.6)]), lit((214, 170, 110), 1, 5, 12)),
        (poly([(1.4, 4.8), (4.4, 2), (14.8, 2), (11.8, 4.8)]), linear((240, 210, 160), (200, 160, 100), 2, 2, 14, 5)),
        (poly([(12.6, 5.2), (14.8, 2.6), (14.8, 11), (12.6, 13.8)]), linear((170, 125, 70), (130, 90, 45), 12, 3, 15, 14)),
        (rect(5.4, 5.4, 7.8, 14.6), linear((190, 150, 90), (160, 120, 70), 5, 5, 8, 14)),
        (poly([(7.2, 2), (9.6, 2), (6.8, 4.8), (4.4, 4.8)]), solid((190, 150, 95))),
    ])

    # Tree icon of other places: a toy brick in grey values only.
    studs = []
    for cx in (4.2, 8.2, 12.2):
        studs.append((rect(cx - 1.8, 2.2, cx + 1.8, 5.6), solid(grey(60))))
        studs.append((rect(cx - 1.2, 2.8, cx + 1.2, 5.4), linear(grey(235), grey(150), cx - 1.2, 0, cx + 1.2, 0)))
    write_xpm("brick16", 16, 16, 72, 1, studs + [
        (rect(0.5, 5, 15.5, 14.5), solid(grey(50))),
        (rect(1.3, 5.8, 14.7, 13.7), lit(grey(185), 1, 5, 14, 0.4)),
        (rect(1.3, 11.6, 14.7, 13.7), linear(grey(140), grey(95), 0, 11.6, 0, 13.7)),
    ], greys_only=True)

    # Recycle bin: a grey waste bin.
    bin_body = [(3, 4.6), (13, 4.6), (12, 15.4), (4, 15.4)]
    ribs = [(segment(x, 6.4, x - (x - 8) * 0.1, 13.8, 0.9), linear(grey(110), grey(80), 0, 6, 0, 14))
            for x in (5.8, 8, 10.2)]
    write_xpm("bin16", 16, 16, 142, 2, [
        (poly(grow(bin_body, 0.8)), solid((60, 62, 66))),
        (poly(bin_body), linear((235, 236, 240), (130, 132, 140), 3, 0, 13, 0)),
    ] + ribs + [
        (rect(1.4, 2.2, 14.6, 4.8), solid((60, 62, 66))),
        (rect(2.0, 2.7, 14.0, 4.3), linear((240, 242, 246), (150, 152, 160), 2, 0, 14, 0)),
        (rect(6, 0.6, 10, 2.4), solid((70, 72, 78))),
        (rect(6.8, 1.2, 9.2, 2.2), solid((190, 192, 198))),
    ])

    # Window icon: two overlapping cubes, violet-blue left, red right, outlined in black.
    write_xpm("cubes32", 32, 32, 10, 1,
              cube(1.5, 9, 15, solid((110, 90, 230)), solid((60, 45, 150)), solid((170, 160, 250)), lw=1.2)
              + cube(12, 3, 13, solid((225, 40, 40)), solid((140, 20, 20)), solid((250, 130, 120)), lw=1.2))


if __name__ == "__main__":
    draw_all()
