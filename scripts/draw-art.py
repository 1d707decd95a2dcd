#!/usr/bin/env python3
"""Draws the maker's emblem (web/emblem.png) and the program logo (web/logo.png).

Standard library only. Every shape is a signed distance function measured in
pixels; a pixel's coverage is clamp(0.5 - distance), which gives a clean
anti-aliased edge without supersampling (rounded to 17 steps, see coverage).
Layers are painted over an opaque canvas and the badge circle alone decides
the final alpha, so the outer edge is anti-aliased exactly once.

Run from the repository root:  python3 scripts/draw-art.py
The output is deterministic for a given zlib.
"""

import math
import os
import struct
import zlib

# Palette (night blue ground, gold accents).
NIGHT = (0x07, 0x13, 0x31)
NAVY = (0x0B, 0x1D, 0x49)
BLUE = (0x10, 0x26, 0x5A)
GOLD = (0xF0, 0xC0, 0x4F)
PALE = (0xFB, 0xE7, 0xAE)
DEEP = (0xB9, 0x83, 0x18)
CREAM = (0xFF, 0xF8, 0xE6)

# Gold lit from above, with a little light thrown back at the bottom.
RIM_STOPS = [(0.0, PALE), (0.35, GOLD), (0.82, DEEP), (1.0, (0xD6, 0x9E, 0x30))]
# The field: a touch lighter at the top.
FIELD_STOPS = [(0.0, BLUE), (1.0, NIGHT)]


# ---------------------------------------------------------------- geometry

def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_ring(cx, cy, r_in, r_out):
    mid, half = (r_in + r_out) / 2, (r_out - r_in) / 2
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - mid) - half


def sd_capsule(ax, ay, bx, by, r):
    """A segment with round ends (hands, ticks)."""
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy

    def f(x, y):
        px, py = x - ax, y - ay
        t = max(0.0, min(1.0, (px * dx + py * dy) / ll))
        return math.hypot(px - t * dx, py - t * dy) - r
    return f


def sd_round_box(cx, cy, hw, hh, rad, angle=0.0):
    """A rectangle of half sizes hw, hh with corner radius rad, turned by angle."""
    c, s = math.cos(angle), math.sin(angle)

    def f(x, y):
        px, py = x - cx, y - cy
        lx, ly = c * px + s * py, -s * px + c * py
        qx, qy = abs(lx) - hw + rad, abs(ly) - hh + rad
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - rad
    return f


def sd_polygon(pts):
    """Exact distance to a simple polygon (winding sign by crossings)."""
    n = len(pts)

    def f(x, y):
        d2 = float("inf")
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = pts[i]
            xj, yj = pts[j]
            ex, ey = xj - xi, yj - yi
            wx, wy = x - xi, y - yi
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            bx, by = wx - ex * t, wy - ey * t
            d2 = min(d2, bx * bx + by * by)
            if (yi > y) != (yj > y) and x < xi + (y - yi) * ex / ey:
                inside = not inside
            j = i
        d = math.sqrt(d2)
        return -d if inside else d
    return f


def sd_sector(cx, cy, r, a0, a1):
    """A pie slice from clock angle a0 to a1 (radians, 0 = up, clockwise)."""
    circle = sd_circle(cx, cy, r)
    # Clock angle a points along (sin a, -cos a), y growing downwards. The two
    # straight edges are half-planes with outward normals; intersecting them is
    # exact enough for slices under 180 degrees.
    n0 = (-math.cos(a0), -math.sin(a0))
    n1 = (math.cos(a1), math.sin(a1))

    def f(x, y):
        px, py = x - cx, y - cy
        e0 = px * n0[0] + py * n0[1]
        e1 = px * n1[0] + py * n1[1]
        return max(circle(x, y), e0, e1)
    return f


def clock_point(cx, cy, r, a):
    return cx + r * math.sin(a), cy - r * math.cos(a)


# ---------------------------------------------------------------- paint

def mix(a, b, t):
    return tuple(a[k] + (b[k] - a[k]) * t for k in range(3))


def linear_gradient(stops, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy

    def f(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        for k in range(1, len(stops)):
            if t <= stops[k][0]:
                p0, c0 = stops[k - 1]
                p1, c1 = stops[k]
                return mix(c0, c1, (t - p0) / (p1 - p0))
        return stops[-1][1]
    return f


def vertical_gradient(stops, y0, y1):
    """Colour by height alone: a row of the field stays one long run, which deflates well."""
    return linear_gradient(stops, 0.0, y0, 0.0, y1)


def coverage(d):
    """Pixel coverage from signed distance, in the 17 steps that 4 x 4 supersampling
    would give: as smooth to the eye, and far fewer distinct edge colours to deflate."""
    return round(max(0.0, min(1.0, 0.5 - d)) * 16) / 16


class Canvas:
    def __init__(self, size, ground):
        self.size = size
        self.px = [[list(ground) for _ in range(size)] for _ in range(size)]

    def fill(self, sdf, paint, box=None, opacity=1.0):
        """Paints paint (a colour or a function of x, y) where sdf < 0.

        box = (x0, y0, x1, y1) limits the pixels visited; it only saves time.
        """
        n = self.size
        x0, y0, x1, y1 = box if box else (0, 0, n, n)
        x0, y0 = max(0, int(x0) - 1), max(0, int(y0) - 1)
        x1, y1 = min(n, int(math.ceil(x1)) + 1), min(n, int(math.ceil(y1)) + 1)
        flat = not callable(paint)
        for j in range(y0, y1):
            row = self.px[j]
            y = j + 0.5
            for i in range(x0, x1):
                x = i + 0.5
                cov = coverage(sdf(x, y))
                if cov == 0.0:
                    continue
                a = cov * opacity
                c = paint if flat else paint(x, y)
                p = row[i]
                p[0] += (c[0] - p[0]) * a
                p[1] += (c[1] - p[1]) * a
                p[2] += (c[2] - p[2]) * a

    def rgba(self, clip):
        """RGBA bytes; alpha is the coverage of clip, colour is zero where unseen."""
        out = []
        for j, row in enumerate(self.px):
            line = bytearray()
            for i, p in enumerate(row):
                a = coverage(clip(i + 0.5, j + 0.5))
                av = int(round(a * 255))
                if av == 0:
                    line += b"\0\0\0\0"
                else:
                    line += bytes(max(0, min(255, int(round(v)))) for v in p) + bytes((av,))
            out.append(bytes(line))
        return out


def box_of(cx, cy, r):
    return (cx - r, cy - r, cx + r, cy + r)


# ---------------------------------------------------------------- PNG

def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _filter_row(kind, row, prev, bpp=4):
    n = len(row)
    if kind == 0:
        return row
    left = bytes(bpp) + row[:-bpp]
    if kind == 1:
        return bytes((row[k] - left[k]) & 255 for k in range(n))
    if kind == 2:
        return bytes((row[k] - prev[k]) & 255 for k in range(n))
    if kind == 3:
        return bytes((row[k] - ((left[k] + prev[k]) >> 1)) & 255 for k in range(n))
    upleft = bytes(bpp) + prev[:-bpp]
    out = bytearray(n)
    for k in range(n):
        a, b, c = left[k], prev[k], upleft[k]
        p = a + b - c
        pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
        out[k] = (row[k] - (a if pa <= pb and pa <= pc else (b if pb <= pc else c))) & 255
    return bytes(out)


def _filtered(rows, choose):
    """Filter bytes plus filtered rows; choose(candidates) picks one (kind, data) per row."""
    out = bytearray()
    prev = bytes(len(rows[0]))
    for row in rows:
        kind, data = choose([(k, _filter_row(k, row, prev)) for k in range(5)])
        out.append(kind)
        out += data
        prev = row
    return bytes(out)


def _least_abs_sum(cands):
    return min(cands, key=lambda kd: sum(v if v < 128 else 256 - v for v in kd[1]))


def _deflate(data):
    co = zlib.compressobj(9, zlib.DEFLATED, 15, 9)
    return co.compress(data) + co.flush()


def write_png(path, size, rows):
    # Flat areas with long repeats often deflate best unfiltered, gradients and
    # edges with a per-row choice: encode every way and keep the smallest.
    ways = [lambda cands, k=k: cands[k] for k in range(5)] + [_least_abs_sum]
    idat = min((_deflate(_filtered(rows, w)) for w in ways), key=len)
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr) + _chunk(b"IDAT", idat) + _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


# ---------------------------------------------------------------- emblem

def draw_emblem():
    """A coin: gold rim, night-blue field, a faceted eight-point compass star."""
    n = 192
    c = n / 2
    cv = Canvas(n, NIGHT)
    R = c - 0.5
    cv.fill(sd_circle(c, c, R + 2), vertical_gradient(FIELD_STOPS, c - R, c + R))
    rim = vertical_gradient(RIM_STOPS, c - R, c + R)
    cv.fill(sd_ring(c, c, R - 11, R + 3), rim)
    cv.fill(sd_ring(c, c, R - 11.6, R - 10.4), DEEP, opacity=0.9)   # crisp inner lip
    cv.fill(sd_ring(c, c, R - 19, R - 17), GOLD, opacity=0.85)      # fine inner line

    def star(r_tip, r_waist, offset, light, dark):
        """Four points; each split along its axis into a light and a dark facet."""
        tips = [clock_point(c, c, r_tip, offset + k * math.pi / 2) for k in range(4)]
        waists = [clock_point(c, c, r_waist, offset + math.pi / 4 + k * math.pi / 2) for k in range(4)]
        outline = []
        for k in range(4):
            outline += [tips[k], waists[k]]
        b = box_of(c, c, r_tip)
        cv.fill(sd_polygon(outline), dark, b)
        # The light facet is the clockwise half of every point: centre, tip, next waist.
        for k in range(4):
            cv.fill(sd_polygon([(c, c), tips[k], waists[k]]), light, b)

    star(50, 15, math.pi / 4, GOLD, DEEP)          # diagonal star behind
    star(70, 19, 0.0, PALE, GOLD)                  # main star in front
    cv.fill(sd_circle(c, c, 6.5), NAVY)
    cv.fill(sd_circle(c, c, 3.2), PALE)
    # Four small points on the inner line between the main star's tips.
    for k in range(4):
        x, y = clock_point(c, c, R - 18, math.pi / 4 + k * math.pi / 2)
        cv.fill(sd_circle(x, y, 3.4), PALE, box_of(x, y, 4))
    return n, cv.rgba(sd_circle(c, c, R))


# ---------------------------------------------------------------- logo

def draw_logo():
    """A badge: gold rim, night-blue disc, a stopwatch whose gold sector is the time left."""
    n = 256
    c = n / 2
    cv = Canvas(n, NIGHT)
    R = c - 0.5
    cv.fill(sd_circle(c, c, R + 2), vertical_gradient(FIELD_STOPS, c - R, c + R))
    rim = vertical_gradient(RIM_STOPS, c - R, c + R)
    cv.fill(sd_ring(c, c, R - 12, R + 3), rim)
    cv.fill(sd_ring(c, c, R - 12.6, R - 11.4), DEEP, opacity=0.9)

    # Stopwatch: centre a little low so the crown fits under the rim.
    fx, fy = c, c + 12
    body_r, face_r = 78, 66
    body = vertical_gradient(RIM_STOPS, fy - body_r - 27, fy + body_r)
    # Crown: stem and cap on top, one push button at two o'clock.
    cv.fill(sd_round_box(fx, fy - body_r - 6, 9, 12, 2), body, box_of(fx, fy - body_r - 6, 14))
    cv.fill(sd_round_box(fx, fy - body_r - 19, 22, 8, 4), body, box_of(fx, fy - body_r - 19, 24))
    a_btn = math.radians(45)
    bx, by = clock_point(fx, fy, body_r + 5, a_btn)
    cv.fill(sd_round_box(bx, by, 8, 9, 2.5, a_btn), body, box_of(bx, by, 14))
    cv.fill(sd_circle(fx, fy, body_r), body, box_of(fx, fy, body_r))
    cv.fill(sd_ring(fx, fy, face_r - 0.6, face_r + 0.8), DEEP, box_of(fx, fy, face_r + 2))
    cv.fill(sd_circle(fx, fy, face_r), CREAM, box_of(fx, fy, face_r))

    # The time left: a gold slice from twelve to four o'clock.
    a_end = math.radians(120)
    cv.fill(sd_sector(fx, fy, face_r - 9, 0.0, a_end), GOLD, box_of(fx, fy, face_r))

    # Twelve ticks; the quarters are longer and bolder.
    for k in range(12):
        a = k * math.pi / 6
        quarter = k % 3 == 0
        r0 = face_r - (15 if quarter else 11)
        r1 = face_r - 5
        ax, ay = clock_point(fx, fy, r0, a)
        ex, ey = clock_point(fx, fy, r1, a)
        cv.fill(sd_capsule(ax, ay, ex, ey, 2.6 if quarter else 1.6), NAVY,
                (min(ax, ex) - 4, min(ay, ey) - 4, max(ax, ex) + 4, max(ay, ey) + 4))

    # One hand at the slice's edge with a short tail, and the hub.
    hx, hy = clock_point(fx, fy, face_r - 14, a_end)
    tx, ty = clock_point(fx, fy, -12, a_end)
    cv.fill(sd_capsule(tx, ty, hx, hy, 3.6), NAVY, box_of(fx, fy, face_r))
    cv.fill(sd_circle(fx, fy, 9), NAVY, box_of(fx, fy, 10))
    cv.fill(sd_circle(fx, fy, 4), GOLD, box_of(fx, fy, 5))
    return n, cv.rgba(sd_circle(c, c, R))


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    for name, draw in (("emblem.png", draw_emblem), ("logo.png", draw_logo)):
        size, rows = draw()
        path = os.path.normpath(os.path.join(root, "web", name))
        print(f"web/{name}: {size} x {size}, {write_png(path, size, rows)} bytes")


if __name__ == "__main__":
    main()
