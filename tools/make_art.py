#!/usr/bin/python3
"""Draws every picture the screen saver carries and writes it as PNG.

Run from anywhere:  /usr/bin/python3 tools/make_art.py

Everything is drawn here with cairo and numpy; nothing is read from disk
except the system's DejaVu Serif face for the clock numerals.  All random
choices come from fixed seeds and the PNG files are written by our own
encoder (no time or text chunks), so every run gives the same bytes.
"""

import math
import os
import random
import struct
import sys
import zlib

import cairo
import numpy as np
from PIL import Image, ImageFilter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IMAGES = os.path.join(ROOT, "assets", "images")
ICONS = os.path.join(ROOT, "assets", "icon")

W, H = 2048, 1024          # room frames and night backdrop

# ---------------------------------------------------------------------------
# PNG encoder
# ---------------------------------------------------------------------------


def _chunk(tag, data):
    return (struct.pack(">I", len(data)) + tag + data
            + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))


def _filter_candidates(raw, bpp):
    """The five PNG row filters applied to every row of `raw` (h x n bytes)."""
    x = raw.astype(np.int16)
    left = np.zeros_like(x)
    left[:, bpp:] = x[:, :-bpp]
    up = np.zeros_like(x)
    up[1:] = x[:-1]
    upleft = np.zeros_like(x)
    upleft[1:, bpp:] = x[:-1, :-bpp]
    p = left + up - upleft
    pa, pb, pc = np.abs(p - left), np.abs(p - up), np.abs(p - upleft)
    paeth = np.where((pa <= pb) & (pa <= pc), left, np.where(pb <= pc, up, upleft))
    cands = [x, x - left, x - up, x - ((left + up) >> 1), x - paeth]
    return np.stack([(c & 0xFF).astype(np.uint8) for c in cands])


# Rows are filtered with None, Sub or Up only: undoing Average and Paeth
# takes a decoder two to three times as long, for a file a few per cent
# smaller, and the room's pictures are decoded at every start.
FAST_FILTERS = 3


def encode_png(width, height, colour_type, bit_depth, raw, palette=None, trns=None):
    """Complete PNG file bytes.  `raw` holds the unfiltered scanlines, one row
    of packed samples per image row.  Several row-filter strategies (of the
    FAST_FILTERS) are tried and the smallest result is kept."""
    raw = np.ascontiguousarray(raw, dtype=np.uint8)
    assert raw.shape[0] == height
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bpp = max(1, channels * bit_depth // 8)
    cands = _filter_candidates(raw, bpp)[:FAST_FILTERS]
    signed = cands.view(np.int8).astype(np.int32)
    cost = np.abs(signed).sum(axis=2)                 # (filters, height)
    strategies = [cost.argmin(axis=0)] + [np.full(height, f) for f in range(FAST_FILTERS)]
    rows_idx = np.arange(height)
    best = None
    for choice in strategies:
        body = np.empty((height, raw.shape[1] + 1), np.uint8)
        body[:, 0] = choice
        body[:, 1:] = cands[choice, rows_idx]
        for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED):
            comp = zlib.compressobj(9, zlib.DEFLATED, 15, 9, strategy)
            data = comp.compress(body.tobytes()) + comp.flush()
            if best is None or len(data) < len(best):
                best = data
    out = [b"\x89PNG\r\n\x1a\n",
           _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth,
                                       colour_type, 0, 0, 0))]
    if palette is not None:
        out.append(_chunk(b"PLTE", bytes(int(v) for rgb in palette for v in rgb)))
    if trns is not None:
        out.append(_chunk(b"tRNS", bytes(int(v) for v in trns)))
    out.append(_chunk(b"IDAT", best))
    out.append(_chunk(b"IEND", b""))
    return b"".join(out)


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print("%-40s %9d bytes" % (os.path.relpath(path, ROOT), len(data)))


def save_rgba(path, rgba):
    h, w, _ = rgba.shape
    write_file(path, encode_png(w, h, 6, 8, rgba.reshape(h, w * 4)))


def save_rgb(path, rgb):
    h, w, _ = rgb.shape
    write_file(path, encode_png(w, h, 2, 8, rgb.reshape(h, w * 3)))


def save_palette(path, index, palette, trns=None, bit_depth=8):
    h, w = index.shape
    idx = index.astype(np.uint8)
    if bit_depth == 4:
        if w % 2:
            idx = np.concatenate([idx, np.zeros((h, 1), np.uint8)], axis=1)
        idx = (idx[:, 0::2] << 4) | idx[:, 1::2]
    write_file(path, encode_png(w, h, 3, bit_depth, idx, palette=palette, trns=trns))


# ---------------------------------------------------------------------------
# cairo <-> numpy
# ---------------------------------------------------------------------------


def new_surface(w, h):
    return cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)


def surface_rgba(surf):
    """Unpremultiplied RGBA uint8 copy of an ARGB32 surface."""
    surf.flush()
    w, h, stride = surf.get_width(), surf.get_height(), surf.get_stride()
    buf = np.frombuffer(surf.get_data(), np.uint8).reshape(h, stride)[:, :w * 4]
    buf = buf.reshape(h, w, 4).astype(np.float64)
    a = buf[..., 3]
    out = np.zeros((h, w, 4), np.uint8)
    safe = np.where(a > 0, a, 1.0)
    for dst, src in ((0, 2), (1, 1), (2, 0)):
        v = np.where(a > 0, buf[..., src] * 255.0 / safe, 0.0)
        out[..., dst] = np.clip(np.round(v), 0, 255)
    out[..., 3] = a
    return out


def rgba_surface(rgba):
    """ARGB32 surface from an RGBA array (uint8 or float 0..1, unpremultiplied)."""
    arr = np.asarray(rgba)
    if arr.dtype != np.uint8:
        arr = np.clip(np.round(arr * 255.0), 0, 255).astype(np.uint8)
    h, w, _ = arr.shape
    a = arr[..., 3].astype(np.uint32)
    pre = [(arr[..., i].astype(np.uint32) * a + 127) // 255 for i in range(3)]
    surf = new_surface(w, h)
    stride = surf.get_stride()
    buf = np.frombuffer(surf.get_data(), np.uint8).reshape(h, stride)
    view = buf[:, :w * 4].reshape(h, w, 4)
    view[..., 0] = pre[2]
    view[..., 1] = pre[1]
    view[..., 2] = pre[0]
    view[..., 3] = a
    surf.mark_dirty()
    return surf


def rgb_surface(rgb):
    rgb = np.asarray(rgb, dtype=np.float64)
    h, w, _ = rgb.shape
    return rgba_surface(np.concatenate([rgb, np.ones((h, w, 1))], axis=2))


def mask_from(draw, w, h, blur=0.0):
    """A8 surface holding the coverage of whatever `draw(ctx)` fills, blurred."""
    m = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
    c = cairo.Context(m)
    draw(c)
    m.flush()
    stride = m.get_stride()
    arr = np.frombuffer(m.get_data(), np.uint8).reshape(h, stride)[:, :w].copy()
    if blur > 0:
        arr = np.asarray(Image.fromarray(arr, "L").filter(ImageFilter.GaussianBlur(blur)))
    out = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
    ob = np.frombuffer(out.get_data(), np.uint8).reshape(h, out.get_stride())
    ob[:, :w] = arr
    out.mark_dirty()
    return out


def shadow(ctx, draw, blur, dx, dy, alpha, w=W, h=H, colour=(0, 0, 0)):
    m = mask_from(draw, w, h, blur)
    ctx.save()
    ctx.set_source_rgba(colour[0], colour[1], colour[2], alpha)
    ctx.mask_surface(m, dx, dy)
    ctx.restore()


def rgb(c):
    return tuple(v / 255.0 for v in c)


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(lerp(a, b, t) for a, b in zip(c1, c2))


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def star_path(ctx, cx, cy, r_out, r_in, points=5, rot=-math.pi / 2):
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = rot + i * math.pi / points
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        if i == 0:
            ctx.move_to(x, y)
        else:
            ctx.line_to(x, y)
    ctx.close_path()


def rounded_rect(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def gold_gradient(x0, y0, x1, y1):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    g.add_color_stop_rgb(0.0, *rgb((255, 236, 150)))
    g.add_color_stop_rgb(0.35, *rgb((226, 178, 58)))
    g.add_color_stop_rgb(0.7, *rgb((160, 112, 24)))
    g.add_color_stop_rgb(1.0, *rgb((96, 62, 12)))
    return g


def gold_ball(ctx, cx, cy, r):
    g = cairo.RadialGradient(cx - r * 0.35, cy - r * 0.4, r * 0.05, cx, cy, r)
    g.add_color_stop_rgb(0.0, *rgb((255, 248, 200)))
    g.add_color_stop_rgb(0.25, *rgb((244, 200, 80)))
    g.add_color_stop_rgb(0.7, *rgb((182, 126, 28)))
    g.add_color_stop_rgb(1.0, *rgb((98, 60, 8)))
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()
    # rim light from the room
    ctx.arc(cx, cy, r * 0.86, math.pi * 0.15, math.pi * 0.75)
    ctx.set_source_rgba(1, 0.85, 0.5, 0.35)
    ctx.set_line_width(max(1.0, r * 0.12))
    ctx.stroke()
    ctx.save()
    ctx.translate(cx - r * 0.38, cy - r * 0.42)
    ctx.scale(r * 0.22, r * 0.15)
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.restore()
    ctx.set_source_rgba(1, 1, 0.95, 0.9)
    ctx.fill()


# ---------------------------------------------------------------------------
# Smooth value noise (used for wood grain, frost and texture variation)
# ---------------------------------------------------------------------------


def value_noise(h, w, cell_y, cell_x, seed):
    rng = np.random.default_rng(seed)
    gy = h // cell_y + 3
    gx = w // cell_x + 3
    grid = rng.random((gy, gx))
    ys = np.arange(h) / cell_y
    xs = np.arange(w) / cell_x
    y0 = np.floor(ys).astype(int)
    x0 = np.floor(xs).astype(int)
    fy = ys - y0
    fx = xs - x0
    fy = fy * fy * (3 - 2 * fy)
    fx = fx * fx * (3 - 2 * fx)
    a = grid[y0][:, x0]
    b = grid[y0][:, x0 + 1]
    c = grid[y0 + 1][:, x0]
    d = grid[y0 + 1][:, x0 + 1]
    top = a + (b - a) * fx[None, :]
    bot = c + (d - c) * fx[None, :]
    return top + (bot - top) * fy[:, None]


def wood_texture(h, w, seed, base=(122, 74, 40), vertical=False, ring=0.11, stretch=18.0):
    """Stained wood with grain running along x (or along y if vertical)."""
    if vertical:
        return np.transpose(wood_texture(w, h, seed, base, False, ring, stretch), (1, 0, 2))
    warp = value_noise(h, w, 24, int(stretch * 20), seed) * 9.0
    fine = value_noise(h, w, 3, int(stretch * 6), seed + 1)
    y = np.arange(h)[:, None] + warp
    grain = 0.5 + 0.5 * np.sin(y * ring * 2 * math.pi / 1.7 + 2.0 * np.sin(y * 0.05))
    grain = grain ** 3
    tone = 1.0 - 0.16 * grain - 0.08 * fine
    col = np.array(base, np.float64) / 255.0
    tex = tone[..., None] * col[None, None, :]
    return np.clip(tex, 0, 1)


# ---------------------------------------------------------------------------
# The room
# ---------------------------------------------------------------------------

WALL = (113, 100, 85)

# window geometry
GLASS_X0, GLASS_X1 = 1036, 1848
GLASS_Y0, GLASS_Y1 = 256, 864
MULLION_X0, MULLION_X1 = 1430, 1454
TRANSOM_Y0, TRANSOM_Y1 = 548, 570
CASING = (996, 214, 1888, 868)      # outer edge of the window casing
PANES = [
    (GLASS_X0, GLASS_Y0, MULLION_X0, TRANSOM_Y0),
    (MULLION_X1, GLASS_Y0, GLASS_X1, TRANSOM_Y0),
    (GLASS_X0, TRANSOM_Y1, MULLION_X0, GLASS_Y1),
    (MULLION_X1, TRANSOM_Y1, GLASS_X1, GLASS_Y1),
]

FLOOR_Y = 948
SKIRTING_Y = 906

# tree
TREE_CX = 272
TREE_TOP = 232
TREE_BASE = 884
TREE_HALF = 262
TREE_BOX = (0, 371, 556, 1024)        # bulbs and their glow stay inside


def wallpaper_tile():
    tw, th = 128, 160
    s = new_surface(tw, th)
    c = cairo.Context(s)
    c.set_source_rgb(*rgb(WALL))
    c.paint()
    # faint double stripes
    for x, a in ((0, 0.05), (3, 0.035), (64, 0.03)):
        c.rectangle(x, 0, 1.5, th)
        c.set_source_rgba(1, 0.94, 0.82, a)
        c.fill()

    def flower(cx, cy, r, alpha):
        c.save()
        c.translate(cx, cy)
        # leaves
        for ang in (0.6, 2.55):
            c.save()
            c.rotate(ang)
            c.move_to(r * 0.6, 0)
            c.curve_to(r * 1.3, -r * 0.75, r * 2.4, -r * 0.35, r * 2.6, 0)
            c.curve_to(r * 2.2, r * 0.45, r * 1.2, r * 0.55, r * 0.6, 0)
            c.set_source_rgba(0.74, 0.78, 0.62, alpha * 0.55)
            c.fill()
            c.restore()
        for i in range(5):
            c.save()
            c.rotate(i * 2 * math.pi / 5 - math.pi / 2)
            c.move_to(0, 0)
            c.curve_to(r * 0.35, -r * 0.55, r * 1.15, -r * 0.5, r * 1.1, 0)
            c.curve_to(r * 1.15, r * 0.5, r * 0.35, r * 0.55, 0, 0)
            c.set_source_rgba(0.98, 0.93, 0.84, alpha)
            c.fill()
            c.restore()
        c.arc(0, 0, r * 0.28, 0, 2 * math.pi)
        c.set_source_rgba(0.93, 0.78, 0.52, alpha * 1.2)
        c.fill()
        c.restore()

    def sprig(cx, cy, r, alpha):
        c.save()
        c.translate(cx, cy)
        c.set_source_rgba(0.92, 0.88, 0.76, alpha)
        for ang in (-1.2, -0.4, 0.4, 1.2):
            c.save()
            c.rotate(ang - math.pi / 2)
            c.move_to(0, 0)
            c.line_to(r, 0)
            c.set_line_width(1.2)
            c.stroke()
            c.arc(r, 0, 1.6, 0, 2 * math.pi)
            c.fill()
            c.restore()
        c.restore()

    # half-drop repeat: a flower at the corners and one at the centre
    for (x, y) in ((0, 0), (tw, 0), (0, th), (tw, th), (tw / 2, th / 2)):
        flower(x, y, 11, 0.27)
    for (x, y) in ((tw / 2, 0), (tw / 2, th), (0, th / 2), (tw, th / 2)):
        sprig(x, y + 8, 9, 0.22)
    return surface_rgba(s)[..., :3].astype(np.float64) / 255.0


def draw_wall():
    tile = wallpaper_tile()
    th, tw, _ = tile.shape
    reps = (H // th + 1, W // tw + 1, 1)
    paper = np.tile(tile, reps)[:H, :W]
    # warm, soft room light: brighter in the middle height, darker near the top
    yy = np.arange(H)[:, None] / H
    xx = np.arange(W)[None, :] / W
    light = 0.84 + 0.20 * np.exp(-((yy - 0.52) / 0.42) ** 2)
    light = light * (0.93 + 0.09 * np.exp(-((xx - 0.33) / 0.38) ** 2))
    # quantise the light field very slightly so long runs stay equal
    light = np.round(light * 256) / 256
    warm = np.stack([light * 1.02, light, light * 0.96], axis=2)
    return rgb_surface(np.clip(paper * warm, 0, 1))


def draw_floor(ctx):
    # skirting board
    h = FLOOR_Y - SKIRTING_Y
    sk = wood_texture(h, W, 11, base=(118, 70, 36), ring=0.05, stretch=30)
    prof = np.ones(h)
    prof[:4] = [1.25, 1.2, 1.12, 0.85]
    prof[4:10] = np.linspace(1.05, 0.95, 6)
    prof[-6:] = np.linspace(0.95, 0.7, 6)
    sk = np.clip(sk * prof[:, None, None], 0, 1)
    ctx.set_source_surface(rgb_surface(sk), 0, SKIRTING_Y)
    ctx.rectangle(0, SKIRTING_Y, W, h)
    ctx.fill()
    # floor boards, wider towards the viewer
    fh = H - FLOOR_Y
    floor = np.zeros((fh, W, 3))
    edges = [0, 13, 29, 48, 76]
    rng = random.Random(7)
    for i in range(len(edges) - 1):
        y0, y1 = edges[i], edges[i + 1]
        board = wood_texture(y1 - y0, W, 20 + i, base=(138, 86, 44), ring=0.08 + 0.02 * i,
                             stretch=24)
        joints = []
        x = rng.randint(-200, 0)
        while x < W:
            joints.append(x)
            x += rng.randint(380, 620)
        for j, x0 in enumerate(joints):
            tint = 0.9 + 0.16 * rng.random()
            a, b = max(0, x0), min(W, x0 + 700)
            board[:, a:b] *= tint
            if 0 < x0 < W:
                board[:, max(0, x0 - 1):x0 + 1] *= 0.55
        board[0] *= 0.55
        if y1 - y0 > 2:
            board[1] *= 0.85
        floor[y0:y1] = board
    depth = np.linspace(0.72, 1.0, fh)[:, None, None]
    floor = np.clip(floor * depth, 0, 1)
    ctx.set_source_surface(rgb_surface(floor), 0, FLOOR_Y)
    ctx.rectangle(0, FLOOR_Y, W, fh)
    ctx.fill()
    # soft contact shadow where floor meets the skirting
    g = cairo.LinearGradient(0, FLOOR_Y, 0, FLOOR_Y + 14)
    g.add_color_stop_rgba(0, 0, 0, 0, 0.45)
    g.add_color_stop_rgba(1, 0, 0, 0, 0)
    ctx.rectangle(0, FLOOR_Y, W, 14)
    ctx.set_source(g)
    ctx.fill()
    g = cairo.LinearGradient(0, SKIRTING_Y - 10, 0, SKIRTING_Y)
    g.add_color_stop_rgba(0, 0, 0, 0, 0)
    g.add_color_stop_rgba(1, 0, 0, 0, 0.25)
    ctx.rectangle(0, SKIRTING_Y - 10, W, 10)
    ctx.set_source(g)
    ctx.fill()


def bevel_rect(ctx, x0, y0, x1, y1, tex, light=0.22, dark=0.3, edge=6):
    """Wood member with a rounded profile: light upper-left, dark lower-right."""
    ctx.save()
    ctx.rectangle(x0, y0, x1 - x0, y1 - y0)
    ctx.clip()
    ctx.set_source_surface(tex, 0, 0)
    ctx.paint()
    for (ax, ay, bx, by, col, a) in (
            (x0, 0, x0 + edge, 0, (1, 0.9, 0.75), light),
            (0, y0, 0, y0 + edge, (1, 0.9, 0.75), light),
            (x1, 0, x1 - edge, 0, (0, 0, 0), dark),
            (0, y1, 0, y1 - edge, (0, 0, 0), dark)):
        g = cairo.LinearGradient(ax, ay, bx, by)
        g.add_color_stop_rgba(0, col[0], col[1], col[2], a)
        g.add_color_stop_rgba(1, col[0], col[1], col[2], 0)
        ctx.set_source(g)
        ctx.paint()
    ctx.restore()


def draw_window(ctx):
    cx0, cy0, cx1, cy1 = CASING
    wood_h = rgb_surface(wood_texture(H, W, 31, base=(128, 78, 40)))
    wood_v = rgb_surface(wood_texture(H, W, 32, base=(128, 78, 40), vertical=True))
    # shadow of the casing on the wall
    shadow(ctx, lambda c: (c.rectangle(cx0, cy0, cx1 - cx0, cy1 - cy0), c.fill()),
           10, 8, 10, 0.45)
    # casing: verticals, then the head
    bevel_rect(ctx, cx0, cy0, cx0 + 26, cy1, wood_v, edge=9)
    bevel_rect(ctx, cx1 - 26, cy0, cx1, cy1, wood_v, edge=9)
    bevel_rect(ctx, cx0, cy0, cx1, cy0 + 26, wood_h, edge=9)
    # sash frame inside the casing
    bevel_rect(ctx, cx0 + 26, cy0 + 26, GLASS_X0, cy1, wood_v, light=0.1, dark=0.35, edge=5)
    bevel_rect(ctx, GLASS_X1, cy0 + 26, cx1 - 26, cy1, wood_v, light=0.1, dark=0.35, edge=5)
    bevel_rect(ctx, cx0 + 26, cy0 + 26, cx1 - 26, GLASS_Y0, wood_h, light=0.1, dark=0.35, edge=5)
    # sill with its front face and apron
    shadow(ctx, lambda c: (c.rectangle(980, 864, 924, 40), c.fill()), 8, 4, 12, 0.5)
    bevel_rect(ctx, 1000, 896, 1884, 918, wood_h, edge=6)
    bevel_rect(ctx, 980, 864, 1904, 882, wood_h, light=0.35, dark=0.1, edge=10)
    bevel_rect(ctx, 980, 882, 1904, 898, wood_h, light=0.05, dark=0.45, edge=10)


def draw_glass(ctx):
    """Clears the four panes and puts frost and shadows on the glass."""
    ctx.save()
    ctx.set_operator(cairo.OPERATOR_CLEAR)
    ctx.rectangle(GLASS_X0, GLASS_Y0, GLASS_X1 - GLASS_X0, GLASS_Y1 - GLASS_Y0)
    ctx.fill()
    ctx.restore()

    # frost: numpy field over the glass rectangle
    gx0, gy0 = GLASS_X0, GLASS_Y0
    gw, gh = GLASS_X1 - GLASS_X0, GLASS_Y1 - GLASS_Y0
    n1 = value_noise(gh, gw, 22, 22, 41)
    n2 = value_noise(gh, gw, 7, 7, 42)
    n3 = value_noise(gh, gw, 60, 60, 43)
    ys = np.arange(gh)[:, None] + gy0
    xs = np.arange(gw)[None, :] + gx0
    frost = np.zeros((gh, gw))
    rim = np.zeros((gh, gw))
    for (px0, py0, px1, py1) in PANES:
        inside = (xs >= px0) & (xs < px1) & (ys >= py0) & (ys < py1)
        dx = np.minimum(xs - px0, px1 - 1 - xs).astype(np.float64)
        dy = np.minimum(ys - py0, py1 - 1 - ys).astype(np.float64)
        bottom = np.clip((ys - py0) / (py1 - py0), 0, 1)   # frost gathers lower down
        # distance-like measure from the nearest corner
        k = np.sqrt(np.maximum(dx, 0) * np.maximum(dy, 0))
        reach = 20 + 30 * bottom + 18 * n3
        d = k / reach + 0.3 * (n1 - 0.5) + 0.1 * (n2 - 0.5)
        f = (1.0 - smoothstep(0.78, 0.95, d)) * (0.62 + 0.36 * (1 - smoothstep(0.0, 0.9, d)))
        edge = np.exp(-np.maximum(np.minimum(dx, dy), 0) / 3.5) * 0.45
        frost = np.where(inside, np.maximum(frost, np.maximum(f, edge)), frost)
        rim = np.where(inside, np.maximum(rim, np.clip(1.0 - np.minimum(dx, dy) / 7.0, 0, 1)),
                       rim)
    frost = np.clip(np.maximum(frost, rim * 0.35), 0, 1)
    layer = np.zeros((gh, gw, 4))
    layer[..., 0] = 0.97
    layer[..., 1] = 0.985
    layer[..., 2] = 1.0
    layer[..., 3] = frost
    ctx.set_source_surface(rgba_surface(layer), gx0, gy0)
    ctx.paint()

    # ferns of frost crystals growing out of the corners
    rng = random.Random(5)
    for (px0, py0, px1, py1) in PANES:
        for (cx, cy, sx, sy) in ((px0, py0, 1, 1), (px1, py0, -1, 1),
                                 (px0, py1, 1, -1), (px1, py1, -1, -1)):
            big = 1.5 if sy < 0 else 1.0
            for _ in range(6):
                ang = rng.uniform(0.15, 1.4)
                length = rng.uniform(30, 60) * big
                x, y = cx + sx * rng.uniform(2, 14), cy + sy * rng.uniform(2, 14)
                _frost_fern(ctx, x, y, sx * math.cos(ang), sy * math.sin(ang), length, rng, 0)

    # shadows of the sash on the glass: top and left of each pane
    def pane_shadows(c):
        for (px0, py0, px1, py1) in PANES:
            c.rectangle(px0 - 40, py0 - 40, 40 + 8, py1 - py0 + 40)
            c.rectangle(px0 - 40, py0 - 40, px1 - px0 + 40, 40 + 8)
            c.fill()
    ctx.save()
    for (px0, py0, px1, py1) in PANES:
        ctx.rectangle(px0, py0, px1 - px0, py1 - py0)
    ctx.clip()
    shadow(ctx, pane_shadows, 7, 3, 3, 0.5)
    ctx.restore()


def _frost_fern(ctx, x, y, dx, dy, length, rng, depth):
    steps = int(length / 4)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    px, py = x, y
    for i in range(steps):
        t = i / max(1, steps)
        a = math.atan2(dy, dx) + rng.uniform(-0.18, 0.18)
        dx, dy = math.cos(a), math.sin(a)
        nx, ny = px + dx * 4, py + dy * 4
        ctx.move_to(px, py)
        ctx.line_to(nx, ny)
        ctx.set_source_rgba(1, 1, 1, 0.55 * (1 - t) + 0.1)
        ctx.set_line_width(1.6 * (1 - t) + 0.6)
        ctx.stroke()
        if depth < 1 and i % 2 == 1 and t < 0.8:
            for side in (-1, 1):
                ba = a + side * 0.9
                bl = (1 - t) * length * 0.3
                ctx.move_to(nx, ny)
                ctx.line_to(nx + math.cos(ba) * bl, ny + math.sin(ba) * bl)
                ctx.set_source_rgba(1, 1, 1, 0.35 * (1 - t))
                ctx.set_line_width(1.0)
                ctx.stroke()
        px, py = nx, ny


def draw_cross(ctx):
    wood_h = rgb_surface(wood_texture(H, W, 33, base=(128, 78, 40)))
    wood_v = rgb_surface(wood_texture(H, W, 34, base=(128, 78, 40), vertical=True))

    def cross(c):
        c.rectangle(MULLION_X0, GLASS_Y0, MULLION_X1 - MULLION_X0, GLASS_Y1 - GLASS_Y0)
        c.rectangle(GLASS_X0, TRANSOM_Y0, GLASS_X1 - GLASS_X0, TRANSOM_Y1 - TRANSOM_Y0)
        c.fill()
    ctx.save()
    ctx.rectangle(GLASS_X0, GLASS_Y0, GLASS_X1 - GLASS_X0, GLASS_Y1 - GLASS_Y0)
    ctx.clip()
    shadow(ctx, cross, 6, 6, 7, 0.5)
    ctx.restore()
    bevel_rect(ctx, MULLION_X0, GLASS_Y0, MULLION_X1, GLASS_Y1, wood_v, edge=7)
    bevel_rect(ctx, GLASS_X0, TRANSOM_Y0, GLASS_X1, TRANSOM_Y1, wood_h, edge=7)
    # the mullion passes in front of the transom: small joint shading
    ctx.rectangle(MULLION_X0, TRANSOM_Y0, 2, TRANSOM_Y1 - TRANSOM_Y0)
    ctx.rectangle(MULLION_X1 - 2, TRANSOM_Y0, 2, TRANSOM_Y1 - TRANSOM_Y0)
    ctx.set_source_rgba(0, 0, 0, 0.25)
    ctx.fill()


# -- curtains -----------------------------------------------------------------

CURTAIN_TOP = 200
CURTAIN_BOTTOM = 930
TIE_Y = 612


def _curtain_edges(y, side):
    """Outer and inner x of the left curtain at rows y (mirrored for the right)."""
    t_up = np.clip((y - CURTAIN_TOP) / (TIE_Y - CURTAIN_TOP), 0, 1)
    t_dn = np.clip((y - TIE_Y) / (CURTAIN_BOTTOM - TIE_Y), 0, 1)
    s_up = t_up ** 1.6
    outer = np.where(y < TIE_Y, lerp(930, 962, s_up), lerp(962, 934, np.sin(t_dn * math.pi / 2)))
    inner = np.where(y < TIE_Y, lerp(1086, 1012, np.sin(t_up * math.pi / 2) ** 1.3),
                     lerp(1012, 1066, np.sin(t_dn * math.pi / 2) ** 0.8))
    return outer, inner


def curtain_layer(side):
    """RGBA float layer (H x W) of one curtain with its folds."""
    ys = np.arange(H, dtype=np.float64)[:, None]
    xs = np.arange(W, dtype=np.float64)[None, :] + 0.5
    if side > 0:
        xs = 2884.0 - xs                     # mirror about the window centre
    outer, inner = _curtain_edges(ys, side)
    u = (xs - outer) / (inner - outer)
    cov = np.clip(xs - outer + 0.5, 0, 1) * np.clip(inner - xs + 0.5, 0, 1)
    cov *= np.clip(ys - CURTAIN_TOP + 1, 0, 1)
    # bottom hem, slightly wavy with the folds
    hem = CURTAIN_BOTTOM + 6 * np.sin(u * 7 * math.pi)
    cov *= np.clip(hem - ys, 0, 1)
    folds = 7
    phase = u * folds * 2 * math.pi + 0.35 * np.sin(ys / 60.0)
    fold = 0.5 + 0.5 * np.sin(phase)
    fold = fold ** 0.8
    # gathered near the tie-back: folds get tighter and darker
    gather = np.exp(-((ys - TIE_Y) / 70.0) ** 2)
    shade = 0.55 + 0.5 * fold - 0.12 * gather
    # light from the room: inner edge a little brighter, top darker under the pelmet
    shade *= 0.92 + 0.12 * u
    shade *= 0.85 + 0.15 * np.clip((ys - CURTAIN_TOP) / 120.0, 0, 1)
    base = np.array([176, 22, 30]) / 255.0
    hi = np.array([232, 86, 78]) / 255.0
    colour = base[None, None, :] * np.clip(shade, 0, 1.2)[..., None]
    sheen = np.clip((fold - 0.85) / 0.15, 0, 1) ** 2 * 0.35
    colour = colour * (1 - sheen[..., None]) + hi[None, None, :] * sheen[..., None]
    layer = np.zeros((H, W, 4))
    layer[..., :3] = np.clip(colour, 0, 1)
    layer[..., 3] = np.clip(cov, 0, 1)
    return layer


def curtain_outline(c, side):
    ys = np.arange(CURTAIN_TOP, CURTAIN_BOTTOM + 1, 4, dtype=np.float64)
    outer, inner = _curtain_edges(ys, side)
    if side > 0:
        outer, inner = 2884 - outer, 2884 - inner
    c.move_to(outer[0], ys[0])
    for x, y in zip(outer, ys):
        c.line_to(x, y)
    for x, y in zip(inner[::-1], ys[::-1]):
        c.line_to(x, y)
    c.close_path()


def draw_tieback(ctx, side):
    x0, x1 = (958, 1016) if side < 0 else (2884 - 1016, 2884 - 958)
    y = TIE_Y
    # band wrapped round the gathered cloth
    ctx.save()
    ctx.move_to(x0 - 6, y - 12)
    ctx.curve_to(x0 + 20, y - 4, x1 - 20, y - 4, x1 + 6, y - 12)
    ctx.line_to(x1 + 6, y + 8)
    ctx.curve_to(x1 - 20, y + 16, x0 + 20, y + 16, x0 - 6, y + 8)
    ctx.close_path()
    ctx.set_source(gold_gradient(0, y - 14, 0, y + 16))
    ctx.fill_preserve()
    ctx.set_source_rgba(0.35, 0.2, 0.02, 0.6)
    ctx.set_line_width(1.2)
    ctx.stroke()
    # twisted cord look
    for i in range(12):
        xx = lerp(x0, x1, (i + 0.5) / 12)
        ctx.move_to(xx - 3, y - 7)
        ctx.line_to(xx + 3, y + 10)
    ctx.set_source_rgba(0.45, 0.28, 0.03, 0.45)
    ctx.set_line_width(1.4)
    ctx.stroke()
    # tassel hanging from the wall side
    tx = x0 - 4 if side < 0 else x1 + 4
    ctx.arc(tx, y + 6, 9, 0, 2 * math.pi)
    ctx.set_source(gold_gradient(tx - 9, y - 3, tx + 9, y + 15))
    ctx.fill()
    ctx.move_to(tx - 6, y + 14)
    ctx.curve_to(tx - 14, y + 50, tx - 12, y + 70, tx - 13, y + 78)
    ctx.line_to(tx + 13, y + 78)
    ctx.curve_to(tx + 12, y + 70, tx + 14, y + 50, tx + 6, y + 14)
    ctx.close_path()
    ctx.set_source(gold_gradient(tx - 14, 0, tx + 14, 0))
    ctx.fill()
    for i in range(9):
        xx = tx - 11 + i * 2.75
        ctx.move_to(xx, y + 30)
        ctx.line_to(xx * 1.0 + (xx - tx) * 0.08, y + 78)
    ctx.set_source_rgba(0.4, 0.25, 0.02, 0.5)
    ctx.set_line_width(0.9)
    ctx.stroke()
    ctx.rectangle(tx - 10, y + 26, 20, 5)
    ctx.set_source(gold_gradient(0, y + 26, 0, y + 31))
    ctx.fill()
    ctx.restore()


def draw_curtains(ctx):
    for side in (-1, 1):
        # shadow cast on the wall, the frame and the glass (lower right)
        shadow(ctx, lambda c, s=side: (curtain_outline(c, s), c.fill()), 14,
               14 if side < 0 else -4, 12, 0.55)
    for side in (-1, 1):
        ctx.set_source_surface(rgba_surface(curtain_layer(side)), 0, 0)
        ctx.paint()
        draw_tieback(ctx, side)


def draw_pelmet(ctx):
    x0, x1 = 912, 1972
    top, bottom = 150, 226
    # rod and finials
    shadow(ctx, lambda c: (c.rectangle(x0 - 40, 128, x1 - x0 + 80, 14), c.fill()), 5, 4, 6, 0.5)
    g = gold_gradient(0, 128, 0, 142)
    ctx.rectangle(x0 - 30, 128, x1 - x0 + 60, 14)
    ctx.set_source(g)
    ctx.fill()
    for fx, d in ((x0 - 36, -1), (x1 + 36, 1)):
        shadow(ctx, lambda c, fx=fx: (c.arc(fx, 135, 20, 0, 2 * math.pi), c.fill()),
               6, 5, 7, 0.5)
        # collar, ball and spike
        ctx.rectangle(fx - d * 10 - 5, 124, 10, 22)
        ctx.set_source(gold_gradient(0, 124, 0, 146))
        ctx.fill()
        gold_ball(ctx, fx + d * 8, 135, 17)
        ctx.move_to(fx + d * 22, 129)
        ctx.line_to(fx + d * 44, 135)
        ctx.line_to(fx + d * 22, 141)
        ctx.close_path()
        ctx.set_source(gold_gradient(0, 129, 0, 141))
        ctx.fill()
    # pelmet box with scalloped lower edge

    def pelmet_path(c):
        c.move_to(x0, top)
        c.line_to(x1, top)
        c.line_to(x1, bottom + 14)
        n = 7
        span = (x1 - x0) / n
        for i in range(n):
            xa = x1 - i * span
            xb = xa - span
            c.curve_to(xa - span * 0.25, bottom + 40, xb + span * 0.25, bottom + 40, xb, bottom + 14)
        c.close_path()
    shadow(ctx, lambda c: (pelmet_path(c), c.fill()), 12, 6, 14, 0.55)
    pelmet_path(ctx)
    ctx.save()
    ctx.clip_preserve()
    g = cairo.LinearGradient(0, top, 0, bottom + 40)
    g.add_color_stop_rgb(0, *rgb((120, 10, 16)))
    g.add_color_stop_rgb(0.25, *rgb((184, 26, 34)))
    g.add_color_stop_rgb(0.75, *rgb((160, 18, 26)))
    g.add_color_stop_rgb(1, *rgb((110, 8, 14)))
    ctx.set_source(g)
    ctx.fill()
    # soft vertical pleats in each swag
    n = 7
    span = (x1 - x0) / n
    for i in range(n):
        xa = x0 + i * span
        g = cairo.LinearGradient(xa, 0, xa + span, 0)
        g.add_color_stop_rgba(0, 0, 0, 0, 0.28)
        g.add_color_stop_rgba(0.2, 0, 0, 0, 0.0)
        g.add_color_stop_rgba(0.5, 1, 0.6, 0.55, 0.10)
        g.add_color_stop_rgba(0.8, 0, 0, 0, 0.0)
        g.add_color_stop_rgba(1, 0, 0, 0, 0.28)
        ctx.rectangle(xa, top, span, bottom + 50 - top)
        ctx.set_source(g)
        ctx.fill()
        # draped swag lines
        for k in range(3):
            yy = top + 22 + k * 14
            ctx.move_to(xa + 6, yy)
            ctx.curve_to(xa + span * 0.3, yy + 16 + k * 4, xa + span * 0.7, yy + 16 + k * 4,
                         xa + span - 6, yy)
            ctx.set_source_rgba(0.25, 0, 0.02, 0.35)
            ctx.set_line_width(3)
            ctx.stroke()
            ctx.move_to(xa + 8, yy + 4)
            ctx.curve_to(xa + span * 0.3, yy + 20 + k * 4, xa + span * 0.7, yy + 20 + k * 4,
                         xa + span - 8, yy + 4)
            ctx.set_source_rgba(1, 0.55, 0.5, 0.16)
            ctx.set_line_width(2)
            ctx.stroke()
    ctx.restore()
    # gold trim along the top and along the scallops
    ctx.rectangle(x0, top, x1 - x0, 6)
    ctx.set_source(gold_gradient(0, top, 0, top + 6))
    ctx.fill()
    ctx.new_path()
    ctx.move_to(x1, bottom + 12)
    for i in range(n):
        xa = x1 - i * span
        xb = xa - span
        ctx.curve_to(xa - span * 0.25, bottom + 37, xb + span * 0.25, bottom + 37, xb, bottom + 12)
    ctx.set_source(gold_gradient(0, bottom, 0, bottom + 40))
    ctx.set_line_width(5)
    ctx.stroke()
    # little gold bobbles at the points of the scallops
    for i in range(n + 1):
        gold_ball(ctx, x0 + i * span, bottom + 20, 7)


# -- calendar -----------------------------------------------------------------


def draw_calendar(ctx):
    fx0, fy0, fx1, fy1 = 644, 452, 828, 668
    nail = (736, 414)
    # string from the nail to the board
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for dx in (0, 2):
        ctx.move_to(nail[0], nail[1] + dx)
        ctx.line_to(676, fy0 + 6)
        ctx.move_to(nail[0], nail[1] + dx)
        ctx.line_to(796, fy0 + 6)
    ctx.set_source_rgba(0, 0, 0, 0.18)
    ctx.set_line_width(2.5)
    ctx.stroke()
    ctx.move_to(nail[0], nail[1])
    ctx.line_to(676, fy0 + 4)
    ctx.move_to(nail[0], nail[1])
    ctx.line_to(796, fy0 + 4)
    ctx.set_source_rgb(*rgb((200, 170, 120)))
    ctx.set_line_width(2)
    ctx.stroke()
    # nail head
    ctx.arc(nail[0] + 2, nail[1] + 2, 5, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.fill()
    g = cairo.RadialGradient(nail[0] - 1.5, nail[1] - 1.5, 0.5, nail[0], nail[1], 5)
    g.add_color_stop_rgb(0, *rgb((235, 230, 220)))
    g.add_color_stop_rgb(1, *rgb((90, 85, 80)))
    ctx.arc(nail[0], nail[1], 4.5, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()
    # board
    shadow(ctx, lambda c: (rounded_rect(c, fx0, fy0, fx1 - fx0, fy1 - fy0, 6), c.fill()),
           8, 7, 9, 0.5)
    wood = rgb_surface(wood_texture(H, W, 51, base=(116, 66, 34), ring=0.07))
    rounded_rect(ctx, fx0, fy0, fx1 - fx0, fy1 - fy0, 6)
    ctx.save()
    ctx.clip()
    ctx.set_source_surface(wood, 0, 0)
    ctx.paint()
    for (ax, ay, bx, by, col, a) in ((fx0, 0, fx0 + 7, 0, (1, .9, .7), .25),
                                     (0, fy0, 0, fy0 + 7, (1, .9, .7), .25),
                                     (fx1, 0, fx1 - 7, 0, (0, 0, 0), .35),
                                     (0, fy1, 0, fy1 - 7, (0, 0, 0), .35)):
        g = cairo.LinearGradient(ax, ay, bx, by)
        g.add_color_stop_rgba(0, col[0], col[1], col[2], a)
        g.add_color_stop_rgba(1, col[0], col[1], col[2], 0)
        ctx.set_source(g)
        ctx.paint()
    ctx.restore()
    # pages under the top one, then the page's shadow on the board
    for i, yy in enumerate((652, 654.5, 657)):
        ctx.rectangle(661 + i, yy, 150 - i * 2, 2)
        ctx.set_source_rgb(*rgb((226 - i * 12, 222 - i * 12, 212 - i * 12)))
        ctx.fill()
    shadow(ctx, lambda c: (c.rectangle(660, 484, 152, 168), c.fill()), 3, 2, 3, 0.45)
    # the page: plain white with the lower right corner curled up
    ctx.move_to(660, 484)
    ctx.line_to(812, 484)
    ctx.line_to(812, 626)
    ctx.line_to(786, 652)
    ctx.line_to(660, 652)
    ctx.close_path()
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill()
    # faint shading near the curl (outside the writing area)
    g = cairo.LinearGradient(790, 652, 812, 626)
    g.add_color_stop_rgba(0, 0, 0, 0, 0.0)
    ctx.move_to(812, 626)
    ctx.line_to(786, 652)
    ctx.curve_to(790, 640, 800, 630, 812, 626)
    ctx.close_path()
    ctx.set_source_rgba(0.3, 0.25, 0.2, 0.25)
    ctx.fill()
    # the curled flap (back of the page)
    ctx.move_to(812, 626)
    ctx.curve_to(800, 628, 789, 630, 783, 624)
    ctx.curve_to(786, 636, 787, 646, 786, 652)
    ctx.close_path()
    g = cairo.LinearGradient(812, 626, 786, 640)
    g.add_color_stop_rgb(0, *rgb((250, 248, 240)))
    g.add_color_stop_rgb(0.6, *rgb((222, 216, 204)))
    g.add_color_stop_rgb(1, *rgb((186, 178, 164)))
    ctx.set_source(g)
    ctx.fill()
    # yellow binding strip with its rings
    shadow(ctx, lambda c: (c.rectangle(652, 468, 168, 7), c.fill()), 2, 1, 2, 0.45)
    ctx.rectangle(652, 468, 168, 7)
    g = cairo.LinearGradient(0, 468, 0, 475)
    g.add_color_stop_rgb(0, *rgb((255, 232, 90)))
    g.add_color_stop_rgb(0.5, *rgb((236, 196, 30)))
    g.add_color_stop_rgb(1, *rgb((170, 130, 10)))
    ctx.set_source(g)
    ctx.fill()
    for i in range(14):
        x = 668 + i * 10.6
        ctx.move_to(x, 463)
        ctx.curve_to(x + 3, 461, x + 4, 470, x + 2, 482)
        ctx.set_source_rgba(0.1, 0.1, 0.1, 0.7)
        ctx.set_line_width(2.2)
        ctx.stroke()
        ctx.move_to(x, 463)
        ctx.curve_to(x + 3, 461, x + 4, 470, x + 2, 481)
        ctx.set_source_rgba(0.85, 0.85, 0.85, 0.9)
        ctx.set_line_width(1.0)
        ctx.stroke()


# -- tree ---------------------------------------------------------------------


def tree_half_width(y):
    t = max(0.0, (y - TREE_TOP) / (TREE_BASE - TREE_TOP))
    return 14 + (TREE_HALF - 14) * t ** 0.92


TIERS = [(232, 330), (292, 420), (374, 520), (470, 625), (572, 730), (672, 820), (760, 900)]

NEEDLE_DARK = np.array((16, 46, 28))
NEEDLE_MID = np.array((32, 88, 46))
NEEDLE_LIGHT = np.array((74, 134, 64))
NEEDLE_TIP = np.array((122, 170, 92))


def needle_colour(depth, t, jitter):
    """depth 0 = deep inside the tree, 1 = front tips."""
    d = min(1.0, max(0.0, depth * 0.75 + t * 0.35 + jitter))
    if d < 0.5:
        c = NEEDLE_DARK + (NEEDLE_MID - NEEDLE_DARK) * (d / 0.5)
    elif d < 0.85:
        c = NEEDLE_MID + (NEEDLE_LIGHT - NEEDLE_MID) * ((d - 0.5) / 0.35)
    else:
        c = NEEDLE_LIGHT + (NEEDLE_TIP - NEEDLE_LIGHT) * ((d - 0.85) / 0.15)
    return tuple(c / 255.0)


def bough(ctx, x0, y0, x1, y1, droop, depth, rng, scale=1.0):
    """One drooping bough from (x0,y0) to its tip (x1,y1)."""
    mx, my = (x0 + x1) / 2, (y0 + y1) / 2 - droop
    length = math.hypot(x1 - x0, y1 - y0)

    def pt(t):
        a = (1 - t) ** 2
        b = 2 * (1 - t) * t
        c = t * t
        return (a * x0 + b * mx + c * x1, a * y0 + b * my + c * y1)

    def tangent(t):
        dx = 2 * (1 - t) * (mx - x0) + 2 * t * (x1 - mx)
        dy = 2 * (1 - t) * (my - y0) + 2 * t * (y1 - my)
        n = math.hypot(dx, dy) or 1.0
        return dx / n, dy / n

    # solid body of the bough so that no gaps show between needles
    width = 20 * scale
    pts_l, pts_r = [], []
    for i in range(21):
        t = i / 20
        px, py = pt(t)
        tx, ty = tangent(t)
        w = width * (1 - t) ** 0.7 + 2
        pts_l.append((px - ty * w, py + tx * w * 0.7 + w * 0.35))
        pts_r.append((px + ty * w, py - tx * w * 0.7 + w * 0.35))
    ctx.move_to(*pts_l[0])
    for p in pts_l[1:]:
        ctx.line_to(*p)
    for p in reversed(pts_r):
        ctx.line_to(*p)
    ctx.close_path()
    g = cairo.LinearGradient(x0, y0, x1, y1)
    g.add_color_stop_rgb(0, *needle_colour(depth * 0.5, 0, -0.2))
    g.add_color_stop_rgb(1, *needle_colour(depth * 0.8, 0.5, -0.1))
    ctx.set_source(g)
    ctx.fill()
    # twig
    ctx.move_to(x0, y0)
    ctx.curve_to(lerp(x0, mx, 0.66), lerp(y0, my, 0.66), lerp(x1, mx, 0.66),
                 lerp(y1, my, 0.66), x1, y1)
    ctx.set_source_rgba(0.24, 0.16, 0.08, 0.6)
    ctx.set_line_width(2.2 * scale)
    ctx.stroke()
    # needles in tufts along the twig
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    n = int(length / 3.2)
    for i in range(n):
        t = (i + rng.random()) / n
        px, py = pt(t)
        tx, ty = tangent(t)
        side = 1 if i % 2 == 0 else -1
        spread = rng.uniform(0.55, 1.0)
        ang = math.atan2(ty, tx) + side * spread + rng.uniform(-0.15, 0.15)
        ln = (16 + 10 * (1 - t)) * scale * rng.uniform(0.7, 1.1)
        ex = px + math.cos(ang) * ln
        ey = py + math.sin(ang) * ln + ln * 0.35     # needles sag a little
        col = needle_colour(depth, t, rng.uniform(-0.18, 0.12))
        ctx.move_to(px, py)
        ctx.line_to(ex, ey)
        ctx.set_source_rgb(*col)
        ctx.set_line_width(rng.uniform(1.6, 2.4) * scale)
        ctx.stroke()
    # bright tips on the upper side near the end catch the room light
    for i in range(int(n * 0.35)):
        t = 0.55 + 0.45 * rng.random()
        px, py = pt(t)
        tx, ty = tangent(t)
        ang = math.atan2(ty, tx) + rng.uniform(-0.9, 0.3)
        ln = 9 * scale * rng.uniform(0.7, 1.2)
        ctx.move_to(px, py - 2)
        ctx.line_to(px + math.cos(ang) * ln, py - 2 + math.sin(ang) * ln)
        ctx.set_source_rgba(*needle_colour(1.0, 1.0, rng.uniform(-0.1, 0.0)), 0.8)
        ctx.set_line_width(1.4 * scale)
        ctx.stroke()


def tier_scallops(top, bottom):
    """Low points (x, y) of the drooping bough tips along a tier's lower edge."""
    hw = tree_half_width(bottom)
    n = max(3, int(2 * hw / 62))
    pts = []
    for i in range(n):
        u = (i + 0.5) / n * 2 - 1
        wobble = 5 * math.sin(i * 2.7 + top * 0.05)
        pts.append((TREE_CX + u * hw, bottom + 10 - 12 * u * u + wobble))
    return pts


def tier_outline(c, top, bottom):
    hw = tree_half_width(bottom)
    hwt = tree_half_width(top)
    c.move_to(TREE_CX - hwt * 0.3, top)
    c.line_to(TREE_CX + hwt * 0.3, top)
    c.curve_to(TREE_CX + hw * 0.6, top + (bottom - top) * 0.4, TREE_CX + hw, bottom - 20,
               TREE_CX + hw, bottom - 4)
    lows = tier_scallops(top, bottom)
    n = len(lows)
    span = 2 * hw / n
    x_prev, y_prev = TREE_CX + hw, bottom - 4
    for (lx, ly) in reversed(lows):
        # each tuft hangs down to its low point and curls back up between tufts
        xe = lx - span / 2
        ye = ly - 12 if xe > TREE_CX - hw + 1 else bottom - 4
        c.curve_to(x_prev - span * 0.1, ly, lx + span * 0.3, ly + 6, lx, ly + 4)
        c.curve_to(lx - span * 0.3, ly + 2, xe + span * 0.05, ye + 6, xe, ye)
        x_prev, y_prev = xe, ye
    c.curve_to(TREE_CX - hw, bottom - 20, TREE_CX - hw * 0.6, top + (bottom - top) * 0.4,
               TREE_CX - hwt * 0.3, top)
    c.close_path()


def draw_tree(ctx):
    rng = random.Random(2024)
    # shadow on the wall behind
    def silhouette(c):
        for top, bottom in TIERS:
            tier_outline(c, top, bottom)
        c.fill()
    shadow(ctx, silhouette, 22, 34, 14, 0.45)
    # trunk
    ctx.rectangle(TREE_CX - 15, 820, 30, 90)
    g = cairo.LinearGradient(TREE_CX - 15, 0, TREE_CX + 15, 0)
    g.add_color_stop_rgb(0, *rgb((60, 36, 18)))
    g.add_color_stop_rgb(0.4, *rgb((112, 74, 40)))
    g.add_color_stop_rgb(1, *rgb((46, 28, 14)))
    ctx.set_source(g)
    ctx.fill()
    # tiers from the bottom up, each one back boughs first then front boughs
    for ti in range(len(TIERS) - 1, -1, -1):
        top, bottom = TIERS[ti]
        hw = tree_half_width(bottom)
        # shadow of this tier's fringe on the tier below
        if ti < len(TIERS) - 1:
            shadow(ctx, lambda c, t=top, b=bottom: (tier_outline(c, t, b), c.fill()),
                   10, 0, 12, 0.55)
        # dark mass that fills the inside of the tier
        tier_outline(ctx, top, bottom)
        g = cairo.LinearGradient(0, top, 0, bottom)
        g.add_color_stop_rgb(0, *rgb((12, 34, 20)))
        g.add_color_stop_rgb(1, *rgb((22, 58, 34)))
        ctx.set_source(g)
        ctx.fill()
        count = 5 + ti * 2
        # back boughs, sweeping out to both sides
        for k in range(count):
            side = -1 if k % 2 == 0 else 1
            frac = 0.55 + 0.45 * ((k // 2) / max(1, count // 2 - 1) if count > 2 else 1)
            reach = hw * min(1.0, frac) * rng.uniform(0.92, 1.04)
            sy = top + (bottom - top) * rng.uniform(0.05, 0.3)
            ey = bottom - (bottom - top) * rng.uniform(0.0, 0.2) * (1 - frac)
            bough(ctx, TREE_CX + side * rng.uniform(0, 10), sy, TREE_CX + side * reach, ey,
                  (bottom - top) * rng.uniform(0.25, 0.4), 0.35, rng,
                  0.8 + 0.2 * ti / len(TIERS))
        # front boughs coming towards the viewer: shorter, lighter, droop lower
        for k in range(count):
            u = (k + 0.5) / count * 2 - 1
            reach = hw * u * rng.uniform(0.7, 0.9)
            sy = top + (bottom - top) * rng.uniform(0.15, 0.35)
            ey = bottom + rng.uniform(-8, 4) - abs(u) * 10
            bough(ctx, TREE_CX + u * 12, sy, TREE_CX + reach, ey,
                  (bottom - top) * rng.uniform(0.15, 0.3), 0.6, rng,
                  0.7 + 0.2 * ti / len(TIERS))
        # tufts hanging at the lower edge, the nearest and brightest needles
        for (lx, ly) in tier_scallops(top, bottom):
            sy = top + (bottom - top) * rng.uniform(0.35, 0.55)
            sx = TREE_CX + (lx - TREE_CX) * rng.uniform(0.45, 0.6)
            bough(ctx, sx, sy, lx + rng.uniform(-6, 6), ly,
                  (bottom - top) * rng.uniform(0.15, 0.3), 0.75, rng,
                  0.75 + 0.2 * ti / len(TIERS))
    # the string of bulbs: wire first (bulbs are added per frame)
    for swag in bulb_swags():
        pts = swag["points"]
        ctx.move_to(*pts[0])
        for p in pts[1:]:
            ctx.line_to(*p)
        ctx.set_source_rgba(0.05, 0.12, 0.06, 0.9)
        ctx.set_line_width(2.0)
        ctx.stroke()
    # gold baubles
    brng = random.Random(99)
    spots = [(212, 370), (330, 395), (262, 470), (158, 520), (370, 545), (236, 600),
             (94, 680), (318, 660), (440, 700), (190, 745), (380, 800), (62, 832),
             (262, 830), (480, 850), (140, 880)]
    for (bx, by) in spots:
        r = brng.uniform(14, 20) + (by - 360) / 60
        shadow(ctx, lambda c, bx=bx, by=by, r=r: (c.arc(bx, by, r, 0, 2 * math.pi), c.fill()),
               4, 3, 5, 0.5)
        ctx.move_to(bx, by - r)
        ctx.line_to(bx + brng.uniform(-3, 3), by - r - 16)
        ctx.set_source_rgba(0.85, 0.7, 0.3, 0.9)
        ctx.set_line_width(1.2)
        ctx.stroke()
        gold_ball(ctx, bx, by, r)
        ctx.rectangle(bx - r * 0.28, by - r - 4, r * 0.56, 6)
        ctx.set_source(gold_gradient(bx - r * 0.3, 0, bx + r * 0.3, 0))
        ctx.fill()
    draw_star(ctx, TREE_CX, 200)


def draw_star(ctx, cx, cy):
    g = cairo.RadialGradient(cx, cy, 10, cx, cy, 90)
    g.add_color_stop_rgba(0, 1, 0.9, 0.5, 0.45)
    g.add_color_stop_rgba(1, 1, 0.9, 0.5, 0.0)
    ctx.arc(cx, cy, 90, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()
    shadow(ctx, lambda c: (star_path(c, cx, cy, 46, 19), c.fill()), 5, 5, 6, 0.45)
    r_out, r_in = 46, 19
    for i in range(5):
        a = -math.pi / 2 + i * 2 * math.pi / 5
        tip = (cx + r_out * math.cos(a), cy + r_out * math.sin(a))
        for side in (-1, 1):
            b = a + side * math.pi / 5
            v = (cx + r_in * math.cos(b), cy + r_in * math.sin(b))
            ctx.move_to(cx, cy)
            ctx.line_to(*tip)
            ctx.line_to(*v)
            ctx.close_path()
            lit = 0.5 + 0.5 * math.cos(a + side * 0.5 + 2.2)
            col = mix((214, 150, 10), (255, 236, 90), lit)
            ctx.set_source_rgb(*rgb(col))
            ctx.fill()
    star_path(ctx, cx, cy, r_out, r_in)
    ctx.set_source_rgba(0.6, 0.38, 0.0, 0.8)
    ctx.set_line_width(1.5)
    ctx.stroke()
    g = cairo.RadialGradient(cx - 4, cy - 5, 0, cx, cy, 14)
    g.add_color_stop_rgba(0, 1, 1, 0.9, 0.9)
    g.add_color_stop_rgba(1, 1, 1, 0.9, 0.0)
    ctx.arc(cx, cy, 14, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()


def draw_tub_and_presents(ctx):
    # wooden tub
    x0, x1, y0, y1 = 196, 348, 884, 992
    shadow(ctx, lambda c: (c.rectangle(x0 + 6, y1 - 10, x1 - x0, 14), c.fill()), 8, 10, 4, 0.6)

    def tub(c):
        c.move_to(x0, y0)
        c.line_to(x1, y0)
        c.line_to(x1 - 14, y1)
        c.line_to(x0 + 14, y1)
        c.close_path()
    tub(ctx)
    ctx.save()
    ctx.clip()
    ctx.set_source_surface(rgb_surface(wood_texture(H, W, 61, base=(150, 92, 48), vertical=True,
                                                    ring=0.09)), 0, 0)
    ctx.paint()
    for i in range(9):
        xx = lerp(x0, x1, i / 8)
        ctx.move_to(xx, y0)
        ctx.line_to(lerp(x0 + 14, x1 - 14, i / 8), y1)
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.set_line_width(1.5)
    ctx.stroke()
    g = cairo.LinearGradient(x0, 0, x1, 0)
    g.add_color_stop_rgba(0, 0, 0, 0, 0.45)
    g.add_color_stop_rgba(0.35, 1, 0.9, 0.7, 0.12)
    g.add_color_stop_rgba(1, 0, 0, 0, 0.55)
    ctx.set_source(g)
    ctx.paint()
    for yy in (y0 + 16, y1 - 22):
        ctx.rectangle(x0 - 5, yy, x1 - x0 + 10, 9)
        ctx.set_source(gold_gradient(0, yy, 0, yy + 9))
        ctx.fill()
    ctx.restore()
    # presents
    boxes = [
        (22, 922, 150, 84, (170, 24, 30), (236, 196, 70)),
        (380, 936, 128, 70, (30, 92, 52), (206, 36, 40)),
        (138, 952, 96, 56, (40, 70, 150), (240, 226, 200)),
    ]
    for (bx, by, bw, bh, col, ribbon) in boxes:
        shadow(ctx, lambda c, a=(bx, by, bw, bh): (c.rectangle(a[0] + 4, a[1] + a[3] - 8, a[2], 12),
                                                   c.fill()), 6, 8, 4, 0.6)
        g = cairo.LinearGradient(bx, by, bx + bw, by + bh)
        g.add_color_stop_rgb(0, *rgb(mix(col, (255, 255, 255), 0.18)))
        g.add_color_stop_rgb(1, *rgb(mix(col, (0, 0, 0), 0.35)))
        ctx.rectangle(bx, by, bw, bh)
        ctx.set_source(g)
        ctx.fill()
        # lid
        ctx.rectangle(bx - 4, by - 4, bw + 8, 16)
        g = cairo.LinearGradient(0, by - 4, 0, by + 12)
        g.add_color_stop_rgb(0, *rgb(mix(col, (255, 255, 255), 0.3)))
        g.add_color_stop_rgb(1, *rgb(mix(col, (0, 0, 0), 0.2)))
        ctx.set_source(g)
        ctx.fill()
        ctx.rectangle(bx - 4, by + 11, bw + 8, 2)
        ctx.set_source_rgba(0, 0, 0, 0.3)
        ctx.fill()
        # ribbon and bow
        rx = bx + bw * 0.55
        ctx.rectangle(rx - 6, by - 4, 12, bh + 4)
        ctx.set_source(cairo.LinearGradient(rx - 6, 0, rx + 6, 0))
        g = cairo.LinearGradient(rx - 6, 0, rx + 6, 0)
        g.add_color_stop_rgb(0, *rgb(mix(ribbon, (0, 0, 0), 0.3)))
        g.add_color_stop_rgb(0.5, *rgb(mix(ribbon, (255, 255, 255), 0.3)))
        g.add_color_stop_rgb(1, *rgb(mix(ribbon, (0, 0, 0), 0.3)))
        ctx.set_source(g)
        ctx.fill()
        for side in (-1, 1):
            ctx.move_to(rx, by - 4)
            ctx.curve_to(rx + side * 30, by - 30, rx + side * 36, by + 2, rx, by - 4)
            ctx.set_source_rgb(*rgb(ribbon))
            ctx.fill_preserve()
            ctx.set_source_rgba(0, 0, 0, 0.3)
            ctx.set_line_width(1.2)
            ctx.stroke()
        ctx.arc(rx, by - 4, 5, 0, 2 * math.pi)
        ctx.set_source_rgb(*rgb(mix(ribbon, (0, 0, 0), 0.2)))
        ctx.fill()


# -- the string of bulbs ------------------------------------------------------


def bulb_swags():
    """Wire points and bulb positions of each loop of the light string."""
    rng = random.Random(12)
    swags = []
    loops = [(430, 468, 48), (520, 566, 56), (622, 664, 62), (716, 760, 64), (806, 848, 60)]
    for i, (ya, yb, sag) in enumerate(loops):
        left_y, right_y = (ya, yb) if i % 2 == 0 else (yb, ya)
        xl = TREE_CX - tree_half_width(left_y) * 0.86
        xr = TREE_CX + tree_half_width(right_y) * 0.86
        pts = []
        for k in range(61):
            t = k / 60
            x = lerp(xl, xr, t)
            y = lerp(left_y, right_y, t) + sag * 4 * t * (1 - t)
            pts.append((x, y))
        bulbs = []
        nb = int((xr - xl) / 44)
        for k in range(nb):
            t = (k + 0.5) / nb
            x = lerp(xl, xr, t)
            y = lerp(left_y, right_y, t) + sag * 4 * t * (1 - t)
            bulbs.append((x, y, rng.uniform(-0.35, 0.35)))
        swags.append({"points": pts, "bulbs": bulbs})
    return swags


def all_bulbs():
    out = []
    n = 0
    for swag in bulb_swags():
        for (x, y, tilt) in swag["bulbs"]:
            out.append((x, y, tilt, "red" if n % 2 == 0 else "green"))
            n += 1
    return out


def draw_bulbs(ctx, red_lit):
    bx0, by0, bx1, by1 = TREE_BOX
    ctx.save()
    ctx.rectangle(bx0, by0, bx1 - bx0, by1 - by0)
    ctx.clip()
    bulbs = all_bulbs()
    # glow of the lit bulbs first, so that every bulb sits on top of it
    for (x, y, tilt, colour) in bulbs:
        lit = (colour == "red") == red_lit
        if not lit:
            continue
        cx, cy = x, y + 9
        g = cairo.RadialGradient(cx, cy, 2, cx, cy, 36)
        if colour == "red":
            g.add_color_stop_rgba(0, 1, 0.25, 0.15, 0.75)
            g.add_color_stop_rgba(0.35, 1, 0.1, 0.05, 0.28)
            g.add_color_stop_rgba(1, 1, 0.0, 0.0, 0.0)
        else:
            g.add_color_stop_rgba(0, 0.35, 1, 0.3, 0.75)
            g.add_color_stop_rgba(0.35, 0.1, 1, 0.1, 0.28)
            g.add_color_stop_rgba(1, 0.0, 1, 0.0, 0.0)
        ctx.arc(cx, cy, 36, 0, 2 * math.pi)
        ctx.set_source(g)
        ctx.fill()
    for (x, y, tilt, colour) in bulbs:
        lit = (colour == "red") == red_lit
        if colour == "red":
            body = (255, 0, 0) if lit else (100, 0, 0)
        else:
            body = (0, 255, 0) if lit else (0, 100, 0)
        ctx.save()
        ctx.translate(x, y)
        ctx.rotate(tilt)
        # socket
        ctx.rectangle(-3.5, -2, 7, 7)
        ctx.set_source_rgb(*rgb((30, 50, 30)))
        ctx.fill()
        # bulb body, a rounded drop
        ctx.move_to(-4.5, 5)
        ctx.curve_to(-8, 10, -6.5, 20, 0, 22)
        ctx.curve_to(6.5, 20, 8, 10, 4.5, 5)
        ctx.close_path()
        ctx.set_source_rgb(*rgb(body))
        ctx.fill()
        if lit:
            g = cairo.RadialGradient(-1.5, 12, 0, 0, 13, 6)
            g.add_color_stop_rgba(0, 1, 1, 0.9, 0.95)
            g.add_color_stop_rgba(1, 1, 1, 0.9, 0.0)
            ctx.arc(0, 13, 6, 0, 2 * math.pi)
            ctx.set_source(g)
            ctx.fill()
        else:
            ctx.arc(-2.2, 11, 1.8, 0, 2 * math.pi)
            ctx.set_source_rgba(1, 1, 1, 0.45)
            ctx.fill()
        ctx.restore()
    ctx.restore()


def draw_room_base():
    surf = draw_wall()
    ctx = cairo.Context(surf)
    draw_floor(ctx)
    draw_window(ctx)
    draw_glass(ctx)
    draw_cross(ctx)
    draw_curtains(ctx)
    draw_pelmet(ctx)
    draw_calendar(ctx)
    draw_tree(ctx)
    draw_tub_and_presents(ctx)
    surf.flush()
    return surf


def room_frames():
    base = draw_room_base()
    frames = []
    for red_lit in (True, False):
        s = new_surface(W, H)
        c = cairo.Context(s)
        c.set_source_surface(base, 0, 0)
        c.set_operator(cairo.OPERATOR_SOURCE)
        c.paint()
        c.set_operator(cairo.OPERATOR_OVER)
        draw_bulbs(c, red_lit)
        frames.append(surface_rgba(s))
    # the soft edges of the glass must not reach the wall
    return frames


# ---------------------------------------------------------------------------
# Night backdrop (palette image)
# ---------------------------------------------------------------------------

BAYER8 = np.array([
    [0, 32, 8, 40, 2, 34, 10, 42],
    [48, 16, 56, 24, 50, 18, 58, 26],
    [12, 44, 4, 36, 14, 46, 6, 38],
    [60, 28, 52, 20, 62, 30, 54, 22],
    [3, 35, 11, 43, 1, 33, 9, 41],
    [51, 19, 59, 27, 49, 17, 57, 25],
    [15, 47, 7, 39, 13, 45, 5, 37],
    [63, 31, 55, 23, 61, 29, 53, 21]]) / 64.0 + 1 / 128.0


def dither_threshold(h, w):
    return np.tile(BAYER8, (h // 8 + 1, w // 8 + 1))[:h, :w]


def coverage(draw, w, h):
    m = mask_from(draw, w, h)
    stride = m.get_stride()
    return np.frombuffer(m.get_data(), np.uint8).reshape(h, stride)[:, :w] / 255.0


SKY_TOP = np.array((24, 48, 128))
SKY_MID = np.array((50, 100, 200))
SKY_LOW = np.array((92, 142, 222))
NAVY = (28, 34, 71)


def night_backdrop():
    n_sky = 18
    sky_cols = []
    for i in range(n_sky):
        t = i / (n_sky - 1)
        c = SKY_TOP + (SKY_MID - SKY_TOP) * (t / 0.55) if t < 0.55 else \
            SKY_MID + (SKY_LOW - SKY_MID) * ((t - 0.55) / 0.45)
        sky_cols.append(tuple(int(round(v)) for v in c))
    far_cols = [(40, 62, 128), (46, 70, 138), (54, 80, 148)]
    navy_cols = [NAVY, (40, 50, 96), (58, 72, 124)]
    star_cols = [(255, 255, 255), (255, 240, 196), (176, 198, 240)]
    moon_cols = [(255, 251, 230), (234, 228, 200), (206, 200, 176)]
    window_col = [(255, 196, 92)]
    palette = sky_cols + far_cols + navy_cols + star_cols + moon_cols + window_col
    FAR, NAV, STAR, MOON, LAMP = (n_sky, n_sky + 3, n_sky + 6, n_sky + 9, n_sky + 12)

    ys = np.arange(H, dtype=np.float64)[:, None]
    xs = np.arange(W, dtype=np.float64)[None, :]
    thr = dither_threshold(H, W)
    # sky: gradient through the window height plus a halo round the moon
    moon_x, moon_y, moon_r = 1215.0, 372.0, 38.0
    t = np.clip((ys - 150) / 760.0, 0, 1) * np.ones_like(xs)
    dist = np.hypot(xs - moon_x, ys - moon_y)
    halo = 0.33 * np.exp(-((dist - moon_r) / 150.0).clip(0) ** 1.3) * (dist > moon_r - 2)
    level = np.clip(t + halo, 0, 1) * (n_sky - 1)
    index = np.clip(np.floor(level + thr), 0, n_sky - 1).astype(np.int32)

    # distant hills, a slightly lighter blue with a soft gradient
    far = coverage(lambda c: _far_hills(c), W, H)
    far_level = np.clip((ys - 640) / 180.0, 0, 1) * 2
    far_idx = FAR + np.clip(np.floor(far_level + thr), 0, 2).astype(np.int32)
    index = np.where(far > thr, far_idx, index)

    # stars (only in the sky)
    rng = random.Random(77)
    star_mask = np.zeros((H, W), np.int32) - 1
    sky_ok = index < n_sky
    for _ in range(260):
        sx = rng.randint(1000, 1900)
        sy = rng.randint(240, 700)
        if math.hypot(sx - moon_x, sy - moon_y) < 90:
            continue
        kind = rng.random()
        if not sky_ok[sy, sx]:
            continue
        if kind < 0.08:
            for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)):
                star_mask[sy + dy, sx + dx] = STAR + (0 if (dx, dy) == (0, 0) else 2)
            for dx, dy in ((2, 0), (-2, 0), (0, 2), (0, -2)):
                if rng.random() < 0.7:
                    star_mask[sy + dy, sx + dx] = STAR + 2
        elif kind < 0.3:
            star_mask[sy, sx] = STAR + 1
            star_mask[sy, sx + 1] = STAR + 2
        else:
            star_mask[sy, sx] = STAR + (2 if kind < 0.75 else 1)
    index = np.where((star_mask >= 0) & sky_ok, star_mask, index)

    # the moon with a few soft maria
    moon = coverage(lambda c: (c.arc(moon_x, moon_y, moon_r, 0, 2 * math.pi), c.fill()), W, H)
    maria = coverage(lambda c: _maria(c, moon_x, moon_y, moon_r), W, H)
    shade = np.clip((xs - moon_x + ys - moon_y) / (moon_r * 2.2) + 0.2, 0, 1)
    moon_idx = MOON + np.clip(np.floor(shade * 1.3 + maria * 1.5 + 0.2), 0, 2).astype(np.int32)
    index = np.where(moon > thr, moon_idx, index)

    # the hill and the snowman, dark navy with a moonlit rim on the upper left
    sil = coverage(lambda c: (_hill(c), _snowman(c)), W, H)
    off = coverage(lambda c: (c.translate(5, 5), _hill(c), _snowman(c)), W, H)
    rim = np.clip(sil - off, 0, 1)
    off2 = coverage(lambda c: (c.translate(2, 2), _hill(c), _snowman(c)), W, H)
    rim2 = np.clip(sil - off2, 0, 1)
    nav_idx = np.where(rim2 > 0.6, NAV + 2, np.where(rim > 0.5, NAV + 1, NAV))
    index = np.where(sil > thr, nav_idx, index)
    # a far cottage window glowing on the distant hill
    lamp = coverage(lambda c: (c.rectangle(1268, 706, 6, 5), c.rectangle(1282, 706, 6, 5),
                               c.fill()), W, H)
    house = coverage(lambda c: _cottage(c), W, H)
    index = np.where(house > 0.5, NAV, index)
    index = np.where(lamp > 0.5, LAMP, index)
    return index.astype(np.uint8), palette


def _far_hills(c):
    c.move_to(0, 760)
    pts = [(300, 700), (700, 735), (1000, 690), (1150, 712), (1300, 700), (1500, 742),
           (1750, 708), (2048, 735)]
    x0, y0 = 0, 760
    for (x, y) in pts:
        c.curve_to(x0 + (x - x0) * 0.5, y0, x0 + (x - x0) * 0.5, y, x, y)
        x0, y0 = x, y
    c.line_to(2048, 1024)
    c.line_to(0, 1024)
    c.close_path()
    c.fill()
    # a few far fir trees on the ridge
    for (x, y, s) in ((1080, 700, 1.0), (1098, 698, 0.7), (1362, 708, 0.9), (1382, 712, 1.2),
                      (1400, 716, 0.8), (1720, 712, 1.0), (1740, 710, 0.75)):
        c.move_to(x, y - 44 * s)
        for k in range(4):
            yy = y - 44 * s + (k + 1) * 11 * s
            c.line_to(x + (6 + 4 * k) * s, yy)
            c.line_to(x + (2 + 2 * k) * s, yy)
        c.line_to(x + 2 * s, y + 6)
        c.line_to(x - 2 * s, y + 6)
        for k in range(3, -1, -1):
            yy = y - 44 * s + (k + 1) * 11 * s
            c.line_to(x - (2 + 2 * k) * s, yy)
            c.line_to(x - (6 + 4 * k) * s, yy)
        c.close_path()
        c.fill()


def _cottage(c):
    c.move_to(1258, 714)
    c.line_to(1258, 700)
    c.line_to(1278, 686)
    c.line_to(1298, 700)
    c.line_to(1298, 714)
    c.close_path()
    c.rectangle(1288, 682, 4, 10)
    c.fill()


def _maria(c, x, y, r):
    for (dx, dy, rr) in ((-0.3, -0.2, 0.28), (0.2, 0.25, 0.22), (0.3, -0.35, 0.14),
                         (-0.1, 0.45, 0.12)):
        c.arc(x + dx * r, y + dy * r, rr * r, 0, 2 * math.pi)
        c.fill()


def _hill(c):
    c.move_to(876, 1024)
    c.line_to(876, 884)
    c.curve_to(1040, 862, 1200, 838, 1380, 822)
    c.curve_to(1540, 808, 1660, 804, 1760, 812)
    c.curve_to(1860, 820, 1940, 836, 1985, 850)
    c.line_to(1985, 1024)
    c.close_path()
    c.fill()


def _snowman(c):
    c.save()
    c.translate(1652, 826)
    c.scale(0.74, 0.74)
    c.translate(-1640, -786)
    cx, base = 1640, 786
    # three balls
    for (dy, r) in ((-52, 56), (-140, 42), (-208, 31)):
        c.arc(cx, base + dy, r, 0, 2 * math.pi)
        c.fill()
    # top hat
    hy = base - 232
    c.save()
    c.translate(cx + 4, hy)
    c.rotate(0.12)
    c.rectangle(-36, -6, 72, 10)
    c.rectangle(-24, -58, 48, 56)
    c.fill()
    c.restore()
    # stick arms with twigs
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    for (sx, sy, ex, ey, twigs) in (
            (cx - 36, base - 150, cx - 128, base - 208, [(0.7, -0.9, 22), (0.85, 0.5, 18)]),
            (cx + 36, base - 148, cx + 134, base - 176, [(0.75, -1.0, 24), (0.9, 0.6, 16)])):
        c.move_to(sx, sy)
        c.line_to(ex, ey)
        c.set_line_width(6)
        c.stroke()
        ang = math.atan2(ey - sy, ex - sx)
        for (t, da, ln) in twigs:
            px, py = lerp(sx, ex, t), lerp(sy, ey, t)
            c.move_to(px, py)
            c.line_to(px + math.cos(ang + da) * ln, py + math.sin(ang + da) * ln)
            c.set_line_width(4)
            c.stroke()
        # three fingers at the end
        for da in (-0.5, 0.0, 0.5):
            c.move_to(ex, ey)
            c.line_to(ex + math.cos(ang + da) * 14, ey + math.sin(ang + da) * 14)
            c.set_line_width(3)
            c.stroke()
    # scarf: a band round the neck and one end hanging down
    c.move_to(cx - 40, base - 178)
    c.curve_to(cx - 10, base - 166, cx + 10, base - 166, cx + 40, base - 178)
    c.line_to(cx + 42, base - 162)
    c.curve_to(cx + 10, base - 150, cx - 10, base - 150, cx - 42, base - 162)
    c.close_path()
    c.fill()
    c.move_to(cx + 14, base - 164)
    c.curve_to(cx + 26, base - 140, cx + 30, base - 120, cx + 40, base - 100)
    c.line_to(cx + 24, base - 96)
    c.curve_to(cx + 16, base - 118, cx + 6, base - 140, cx + 2, base - 160)
    c.close_path()
    c.fill()
    # carrot nose poking out to the side
    c.move_to(cx + 26, base - 212)
    c.line_to(cx + 62, base - 204)
    c.line_to(cx + 26, base - 202)
    c.close_path()
    c.fill()
    c.restore()


# ---------------------------------------------------------------------------
# Snowflake (4-bit palette, 8 alpha levels)
# ---------------------------------------------------------------------------


def snowflake():
    size = 256
    s = new_surface(size, size)
    c = cairo.Context(s)
    c.translate(128, 128)
    c.set_source_rgb(1, 1, 1)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    R = 110.0

    def diamond(x, y, half_len, half_w):
        c.move_to(x - half_len, y)
        c.line_to(x, y - half_w)
        c.line_to(x + half_len, y)
        c.line_to(x, y + half_w)
        c.close_path()
        c.fill()

    for k in range(6):
        c.save()
        c.rotate(-math.pi / 2 + k * math.pi / 3)     # first arm straight up
        c.move_to(0, 0)
        c.line_to(R, 0)
        c.set_line_width(9)
        c.stroke()
        # diamond at the tip: reaches 124 from the centre
        diamond(R + 1, 0, 13, 8)
        for (r, ln, w) in ((34, 30, 7), (62, 34, 7), (88, 20, 6)):
            for side in (-1, 1):
                a = side * math.pi / 3
                ex, ey = r + math.cos(a) * ln, math.sin(a) * ln
                c.move_to(r, 0)
                c.line_to(ex, ey)
                c.set_line_width(w)
                c.stroke()
                if ln > 25:
                    # small twig on the branch
                    mx, my = r + math.cos(a) * ln * 0.55, math.sin(a) * ln * 0.55
                    c.move_to(mx, my)
                    c.line_to(mx + 12, my + side * 2)
                    c.set_line_width(4.5)
                    c.stroke()
                c.arc(ex, ey, w * 0.7, 0, 2 * math.pi)
                c.fill()
        c.restore()
    # diamond at the centre: a six-pointed star of rhombi with a hexagonal hole
    for k in range(6):
        c.save()
        c.rotate(-math.pi / 2 + k * math.pi / 3)
        diamond(15, 0, 15, 8)
        c.restore()
    c.set_operator(cairo.OPERATOR_DEST_OUT)
    for k in range(6):
        a = k * math.pi / 3
        x, y = 7 * math.cos(a), 7 * math.sin(a)
        if k == 0:
            c.move_to(x, y)
        else:
            c.line_to(x, y)
    c.close_path()
    c.set_source_rgba(0, 0, 0, 0.75)
    c.fill()
    alpha = surface_rgba(s)[..., 3].astype(np.float64) / 255.0
    # soft edges and a faint glow
    soft = np.asarray(Image.fromarray((alpha * 255).astype(np.uint8), "L")
                      .filter(ImageFilter.GaussianBlur(1.1))) / 255.0
    glow = np.asarray(Image.fromarray((alpha * 255).astype(np.uint8), "L")
                      .filter(ImageFilter.GaussianBlur(3.5))) / 255.0
    a = np.maximum(soft, glow * 0.35)
    a[a < 0.06] = 0.0
    levels = 8
    index = np.clip(np.round(a * (levels - 1)), 0, levels - 1).astype(np.uint8)
    palette = [(255, 255, 255)] * levels
    trns = [int(round(i * 255 / (levels - 1))) for i in range(levels)]
    return index, palette, trns


# ---------------------------------------------------------------------------
# Clock face and hands
# ---------------------------------------------------------------------------


def clock_face():
    size = 280
    cx = cy = 140.0
    r_out, r_dial = 103.5, 88.0
    s = new_surface(size, size)
    c = cairo.Context(s)
    shadow(c, lambda k: (k.arc(cx, cy, r_out, 0, 2 * math.pi), k.fill()), 2.6, 4, 4.5, 0.55,
           w=size, h=size)
    # rim: red with a rounded look
    g = cairo.LinearGradient(cx - r_out, cy - r_out, cx + r_out, cy + r_out)
    g.add_color_stop_rgb(0, *rgb((226, 40, 36)))
    g.add_color_stop_rgb(0.5, *rgb((192, 0, 0)))
    g.add_color_stop_rgb(1, *rgb((128, 0, 0)))
    c.arc(cx, cy, r_out, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()
    g = cairo.RadialGradient(cx, cy, r_dial, cx, cy, r_out)
    g.add_color_stop_rgba(0, 0, 0, 0, 0.35)
    g.add_color_stop_rgba(0.25, 0, 0, 0, 0.0)
    g.add_color_stop_rgba(0.6, 1, 0.6, 0.55, 0.18)
    g.add_color_stop_rgba(1, 0, 0, 0, 0.25)
    c.arc(cx, cy, r_out, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()
    # dial
    c.arc(cx, cy, r_dial, 0, 2 * math.pi)
    c.set_source_rgb(*rgb((255, 245, 215)))
    c.fill()
    c.save()
    c.arc(cx, cy, r_dial, 0, 2 * math.pi)
    c.clip()
    shadow(c, lambda k: (k.rectangle(0, 0, size, size),
                         k.arc_negative(cx, cy, r_dial, 0, -2 * math.pi), k.fill()),
           4, 2.5, 3, 0.35, w=size, h=size)
    c.restore()
    # minute ticks and hour dots
    c.set_source_rgb(0, 0, 0)
    for m in range(60):
        a = m * math.pi / 30 - math.pi / 2
        if m % 5 == 0:
            if m % 15 == 0:
                continue
            c.arc(cx + 74 * math.cos(a), cy + 74 * math.sin(a), 4.2, 0, 2 * math.pi)
            c.fill()
        else:
            c.move_to(cx + 82 * math.cos(a), cy + 82 * math.sin(a))
            c.line_to(cx + 85.5 * math.cos(a), cy + 85.5 * math.sin(a))
            c.set_source_rgba(0, 0, 0, 0.55)
            c.set_line_width(1.2)
            c.stroke()
            c.set_source_rgb(0, 0, 0)
    c.select_font_face("DejaVu Serif", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    c.set_font_size(30)
    for text, a in (("12", -math.pi / 2), ("3", 0.0), ("6", math.pi / 2), ("9", math.pi)):
        ext = c.text_extents(text)
        tx = cx + 67 * math.cos(a) - (ext.x_bearing + ext.width / 2)
        ty = cy + 67 * math.sin(a) - (ext.y_bearing + ext.height / 2)
        c.move_to(tx, ty)
        c.set_source_rgb(0, 0, 0)
        c.show_text(text)
    # a soft reflection on the glass
    c.save()
    c.arc(cx, cy, r_dial - 3, 0, 2 * math.pi)
    c.clip()
    g = cairo.LinearGradient(cx - 60, cy - 80, cx + 10, cy)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.28)
    g.add_color_stop_rgba(1, 1, 1, 1, 0.0)
    c.arc(cx - 35, cy - 40, 70, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()
    c.restore()
    return surface_rgba(s)


def clock_hand(kind):
    s = new_surface(40, 140)
    c = cairo.Context(s)
    c.set_source_rgb(0, 0, 0)
    px, py = 20.0, 70.0
    if kind == "hour":
        c.move_to(px, 20)
        c.line_to(px + 8.5, 38)
        c.line_to(px + 3.8, 36)
        c.line_to(px + 3.8, py)
        c.line_to(px - 3.8, py)
        c.line_to(px - 3.8, 36)
        c.line_to(px - 8.5, 38)
        c.close_path()
        c.fill()
        c.arc(px, py, 6.5, 0, 2 * math.pi)
        c.fill()
    elif kind == "minute":
        c.move_to(px, 5)
        c.line_to(px + 6, 20)
        c.line_to(px + 2.6, 19)
        c.line_to(px + 2.6, py)
        c.line_to(px - 2.6, py)
        c.line_to(px - 2.6, 19)
        c.line_to(px - 6, 20)
        c.close_path()
        c.fill()
    else:
        c.rectangle(px - 2, 6, 4, py - 6)
        c.fill()
    hand = surface_rgba(s)
    # the rasteriser samples slightly off-centre; average with the mirror image
    # so the hand is exactly symmetric about its pivot column
    a = hand[..., 3].astype(np.int32)
    hand[..., 3] = (a + a[:, ::-1] + 1) // 2
    hand[..., :3] = 0
    return hand


# ---------------------------------------------------------------------------
# Emblem for the settings dialog: a windmill
# ---------------------------------------------------------------------------


def windmill_logo():
    size = 512
    s = new_surface(size, size)
    c = cairo.Context(s)
    c.set_source_rgb(*rgb((68, 68, 68)))
    hub_x, hub_y = 256.0, 214.0
    # tower: tapered smock mill body
    c.move_to(186, 452)
    c.line_to(210, 226)
    c.line_to(302, 226)
    c.line_to(326, 452)
    c.close_path()
    c.fill()
    # gallery (staging) round the tower
    c.rectangle(160, 352, 192, 10)
    c.fill()
    for x in (166, 346):
        c.rectangle(x - 3, 362, 6, 26)
        c.fill()
    # cap
    c.move_to(196, 232)
    c.curve_to(198, 176, 230, 160, 256, 158)
    c.curve_to(282, 160, 314, 176, 316, 232)
    c.close_path()
    c.fill()
    # ground
    c.move_to(60, 472)
    c.curve_to(140, 446, 372, 446, 451, 472)
    c.close_path()
    c.fill()
    # windows and door cut out of the tower
    c.set_operator(cairo.OPERATOR_DEST_OUT)
    c.set_source_rgba(0, 0, 0, 1)
    c.move_to(238, 452)
    c.line_to(238, 414)
    c.arc(256, 414, 18, math.pi, 2 * math.pi)
    c.line_to(274, 452)
    c.close_path()
    c.fill()
    for (x, y) in ((256, 300), (256, 384)):
        c.move_to(x - 10, y + 12)
        c.line_to(x - 10, y - 4)
        c.arc(x, y - 4, 10, math.pi, 2 * math.pi)
        c.line_to(x + 10, y + 12)
        c.close_path()
        c.fill()
    # plank lines on the tower
    for k in range(5):
        y = 248 + k * 22
        if 280 < y < 316:
            continue
        t = (y - 226) / (452 - 226)
        xl, xr = lerp(210, 186, t), lerp(302, 326, t)
        c.rectangle(xl + 8, y, xr - xl - 16, 2.5)
        c.fill()
    c.set_operator(cairo.OPERATOR_OVER)
    c.set_source_rgb(*rgb((68, 68, 68)))
    # sails, an X of four lattice frames (clear ring round the hub first)
    c.set_operator(cairo.OPERATOR_DEST_OUT)
    c.arc(hub_x, hub_y, 30, 0, 2 * math.pi)
    c.fill()
    c.set_operator(cairo.OPERATOR_OVER)
    L = 218.0
    for k in range(4):
        c.save()
        c.translate(hub_x, hub_y)
        c.rotate(-3 * math.pi / 4 + k * math.pi / 2)
        # a clear gap round the sail so it stands out in front of the tower
        c.set_operator(cairo.OPERATOR_DEST_OUT)
        c.rectangle(30, -9, L - 26, 9 + 46 + 10)
        c.fill()
        c.set_operator(cairo.OPERATOR_OVER)
        # stock (spar)
        c.rectangle(0, -5, L, 10)
        c.fill()
        # lattice frame on one side of the stock
        x0, x1, w = 44.0, L - 4, 46.0
        c.rectangle(x0, 5, x1 - x0, 5)          # inner rail against the stock
        c.rectangle(x0, w, x1 - x0, 6)          # outer rail
        c.rectangle(x0, 5, 5, w + 1)
        c.rectangle(x1 - 5, 5, 5, w + 1)
        n = 9
        for i in range(1, n):
            xx = lerp(x0, x1, i / n)
            c.rectangle(xx - 1.8, 5, 3.6, w)
        c.rectangle(x0, 5 + w * 0.5 - 1.5, x1 - x0, 3)
        c.fill()
        c.restore()
    c.arc(hub_x, hub_y, 20, 0, 2 * math.pi)
    c.fill()
    c.set_operator(cairo.OPERATOR_DEST_OUT)
    c.arc(hub_x, hub_y, 7, 0, 2 * math.pi)
    c.fill()
    alpha = surface_rgba(s)[..., 3].astype(np.float64) / 255.0
    levels = 47
    index = np.clip(np.round(alpha * (levels - 1)), 0, levels - 1).astype(np.uint8)
    palette = [(68, 68, 68)] * levels
    trns = [int(round(i * 255 / (levels - 1))) for i in range(levels - 1)]
    return index, palette, trns


# ---------------------------------------------------------------------------
# Program icon: monitor with an orange screen and yellow stars on a blue stand
# ---------------------------------------------------------------------------


def icon(size):
    s = new_surface(size, size)
    c = cairo.Context(s)
    u = size / 16.0

    def R(v):
        return round(v * u)

    small = size < 32
    # stand: neck and foot, blue
    blue_hi, blue, blue_lo = (92, 150, 240), (36, 96, 206), (18, 54, 140)
    nx0, nx1 = R(6.5), R(9.5)
    ny0, ny1 = R(11), R(13.4)
    if nx1 - nx0 < 2:
        nx0, nx1 = size // 2 - 1, size // 2 + 1
    c.rectangle(nx0, ny0, nx1 - nx0, ny1 - ny0)
    g = cairo.LinearGradient(nx0, 0, nx1, 0)
    g.add_color_stop_rgb(0, *rgb(blue_lo))
    g.add_color_stop_rgb(0.5, *rgb(blue))
    g.add_color_stop_rgb(1, *rgb(blue_lo))
    c.set_source(g)
    c.fill()
    fx0, fx1, fy0, fy1 = R(3.5), R(12.5), R(13.4), R(15.6)
    if small:
        c.rectangle(fx0, fy0, fx1 - fx0, fy1 - fy0)
    else:
        rounded_rect(c, fx0, fy0, fx1 - fx0, fy1 - fy0, (fy1 - fy0) / 2)
    g = cairo.LinearGradient(0, fy0, 0, fy1)
    g.add_color_stop_rgb(0, *rgb(blue_hi))
    g.add_color_stop_rgb(0.5, *rgb(blue))
    g.add_color_stop_rgb(1, *rgb(blue_lo))
    c.set_source(g)
    c.fill()
    # monitor body
    bx0, by0, bx1, by1 = R(0.5), R(1.3), size - R(0.5), R(11.4)
    rad = 0 if small else R(1.0)
    if rad:
        rounded_rect(c, bx0, by0, bx1 - bx0, by1 - by0, rad)
    else:
        c.rectangle(bx0, by0, bx1 - bx0, by1 - by0)
    g = cairo.LinearGradient(0, by0, 0, by1)
    g.add_color_stop_rgb(0, *rgb((110, 116, 128)))
    g.add_color_stop_rgb(1, *rgb((44, 48, 58)))
    c.set_source(g)
    c.fill()
    if not small:
        rounded_rect(c, bx0 + 0.5 * u / 2, by0 + 0.5 * u / 2, bx1 - bx0 - u / 2,
                     by1 - by0 - u / 2, rad)
        c.set_source_rgba(1, 1, 1, 0.25)
        c.set_line_width(max(1, u / 4))
        c.stroke()
    # screen
    inset = max(1, R(1.3))
    sx0, sy0, sx1, sy1 = bx0 + inset, by0 + inset, bx1 - inset, by1 - inset
    c.rectangle(sx0, sy0, sx1 - sx0, sy1 - sy0)
    g = cairo.LinearGradient(sx0, sy0, sx1, sy1)
    g.add_color_stop_rgb(0, *rgb((255, 170, 48)))
    g.add_color_stop_rgb(1, *rgb((226, 96, 8)))
    c.set_source(g)
    c.fill()
    # stars
    yellow = rgb((255, 236, 60))
    if size <= 32:
        # pixel stars: a plus with a bright centre, drawn on whole pixels
        w = sx1 - sx0
        hgt = sy1 - sy0
        pts = [(sx0 + w * 0.3, sy0 + hgt * 0.42, 1 if size < 22 else 2),
               (sx0 + w * 0.72, sy0 + hgt * 0.62, 1 if size < 22 else 2)]
        if size == 32:
            pts = [(sx0 + w * 0.28, sy0 + hgt * 0.42, 3), (sx0 + w * 0.7, sy0 + hgt * 0.3, 2),
                   (sx0 + w * 0.72, sy0 + hgt * 0.72, 1)]
        for (x, y, arm) in pts:
            x, y = int(x), int(y)
            c.rectangle(x - arm, y, 2 * arm + 1, 1)
            c.rectangle(x, y - arm, 1, 2 * arm + 1)
            c.set_source_rgb(*yellow)
            c.fill()
            if size >= 22 and arm >= 2:
                c.rectangle(x - 1, y - 1, 3, 3)
                c.fill()
    else:
        w = sx1 - sx0
        hgt = sy1 - sy0
        for (fx, fy, fr) in ((0.32, 0.45, 0.28), (0.72, 0.32, 0.17), (0.7, 0.74, 0.14),
                             (0.12, 0.14, 0.0)):
            if fr == 0.0:
                continue
            r = fr * hgt
            star_path(c, sx0 + fx * w, sy0 + fy * hgt, r, r * 0.45)
            c.set_source_rgb(*yellow)
            c.fill_preserve()
            c.set_source_rgba(0.6, 0.3, 0.0, 0.6)
            c.set_line_width(max(0.6, size / 128))
            c.stroke()
        # glass sheen
        c.move_to(sx0, sy0)
        c.line_to(sx0 + w * 0.55, sy0)
        c.line_to(sx0, sy0 + hgt * 0.6)
        c.close_path()
        c.set_source_rgba(1, 1, 1, 0.12)
        c.fill()
    return surface_rgba(s)


# ---------------------------------------------------------------------------


def main():
    os.makedirs(IMAGES, exist_ok=True)
    os.makedirs(ICONS, exist_ok=True)

    idx, pal, trns = snowflake()
    save_palette(os.path.join(IMAGES, "SnowflakeImage.png"), idx, pal, trns, bit_depth=4)

    frame_a, frame_b = room_frames()
    save_rgba(os.path.join(IMAGES, "RoomFrameA.png"), frame_a)
    save_rgba(os.path.join(IMAGES, "RoomFrameB.png"), frame_b)

    night_idx, night_pal = night_backdrop()
    save_palette(os.path.join(IMAGES, "NightBackdrop.png"), night_idx, night_pal)

    save_rgba(os.path.join(IMAGES, "ClockFace.png"), clock_face())
    for kind, name in (("hour", "HourHand"), ("minute", "MinuteHand"), ("second", "SecondHand")):
        save_rgba(os.path.join(IMAGES, name + ".png"), clock_hand(kind))

    idx, pal, trns = windmill_logo()
    save_palette(os.path.join(IMAGES, "LogoImage.png"), idx, pal, trns)

    for size in (256, 64, 48, 40, 32, 24, 22, 16):
        save_rgba(os.path.join(ICONS, "icon-%d.png" % size), icon(size))

    # what the scene shows (without snow and clock), for the README
    night_rgb = np.array(night_pal, np.float64)[night_idx] / 255.0
    fa = frame_a.astype(np.float64) / 255.0
    a = fa[..., 3:4]
    comp = fa[..., :3] * a + night_rgb * (1 - a)
    comp8 = np.clip(np.round(comp * 255), 0, 255).astype(np.uint8)
    save_rgb(os.path.join(IMAGES, "composite.png"), comp8)
    small = np.asarray(Image.fromarray(comp8, "RGB").resize((1024, 512), Image.LANCZOS))
    save_rgb(os.path.join(IMAGES, "composite-small.png"), small)


if __name__ == "__main__":
    sys.exit(main())
