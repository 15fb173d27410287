#!/usr/bin/python3
"""Checks the generated pictures against what the program relies on.

Run after tools/make_art.py:  /usr/bin/python3 tools/check_art.py
Prints one line per file and a list of failures; exits non-zero on failure.
"""

import os
import struct
import sys
import zlib

import numpy as np
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IMAGES = os.path.join(ROOT, "assets", "images")
ICONS = os.path.join(ROOT, "assets", "icon")

MAX_BYTES = 10_000_000

# name: (width, height, colour type, bit depth, palette entries (lo, hi) or None,
#        tRNS entries (lo, hi) or None for "no tRNS chunk")
EXPECTED = {
    "SnowflakeImage.png": (256, 256, 3, 4, (8, 8), (8, 8)),
    "RoomFrameA.png": (2048, 1024, 6, 8, None, None),
    "RoomFrameB.png": (2048, 1024, 6, 8, None, None),
    "NightBackdrop.png": (2048, 1024, 3, 8, (24, 40), None),
    "ClockFace.png": (280, 280, 6, 8, None, None),
    "HourHand.png": (40, 140, 6, 8, None, None),
    "MinuteHand.png": (40, 140, 6, 8, None, None),
    "SecondHand.png": (40, 140, 6, 8, None, None),
    "LogoImage.png": (512, 512, 3, 8, (32, 64), (1, 64)),
}
ICON_SIZES = (256, 64, 48, 40, 32, 24, 22, 16)

failures = []


def fail(msg):
    failures.append(msg)


def read_chunks(path):
    """Walks the chunk list; returns [(type, data)] or records why it is malformed."""
    data = open(path, "rb").read()
    name = os.path.basename(path)
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("%s: bad signature" % name)
        return data, []
    pos, chunks = 8, []
    while pos < len(data):
        if pos + 8 > len(data):
            fail("%s: truncated chunk header at %d" % (name, pos))
            break
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc_at = pos + 8 + length
        if crc_at + 4 > len(data):
            fail("%s: truncated chunk %r" % (name, tag))
            break
        crc = struct.unpack(">I", data[crc_at:crc_at + 4])[0]
        if crc != zlib.crc32(tag + body) & 0xFFFFFFFF:
            fail("%s: CRC mismatch in %r" % (name, tag))
        chunks.append((tag, body))
        pos = crc_at + 4
        if tag == b"IEND":
            break
    if not chunks or chunks[-1][0] != b"IEND":
        fail("%s: no IEND chunk" % name)
    elif chunks[-1][1]:
        fail("%s: IEND carries data" % name)
    if pos != len(data):
        fail("%s: %d bytes after IEND" % (name, len(data) - pos))
    if len(data) >= MAX_BYTES:
        fail("%s: %d bytes, limit is %d" % (name, len(data), MAX_BYTES))
    if chunks and chunks[0][0] != b"IHDR":
        fail("%s: first chunk is not IHDR" % name)
    for tag, _ in chunks:
        if tag in (b"tIME", b"tEXt", b"zTXt", b"iTXt"):
            fail("%s: carries a %s chunk" % (name, tag.decode()))
    return data, chunks


def check_structure(path, width, height, ctype, depth, plte_range, trns_range):
    name = os.path.basename(path)
    data, chunks = read_chunks(path)
    if not chunks:
        return "unreadable"
    w, h, bd, ct, comp, filt, inter = struct.unpack(">IIBBBBB", chunks[0][1])
    if (w, h) != (width, height):
        fail("%s: %dx%d, expected %dx%d" % (name, w, h, width, height))
    if (ct, bd) != (ctype, depth):
        fail("%s: colour type %d depth %d, expected %d/%d" % (name, ct, bd, ctype, depth))
    if inter != 0:
        fail("%s: interlaced" % name)
    tags = {t: b for t, b in chunks}
    summary = "%dx%d type %d/%d" % (w, h, ct, bd)
    if plte_range is not None:
        n = len(tags.get(b"PLTE", b"")) // 3
        if not plte_range[0] <= n <= plte_range[1]:
            fail("%s: %d palette entries, expected %d..%d" % (name, n, *plte_range))
        summary += ", %d colours" % n
    if trns_range is None:
        if b"tRNS" in tags:
            fail("%s: has a tRNS chunk" % name)
    elif ctype == 3:
        n = len(tags.get(b"tRNS", b""))
        if not trns_range[0] <= n <= trns_range[1]:
            fail("%s: %d tRNS entries, expected %d..%d" % (name, n, *trns_range))
        summary += ", %d alphas" % n
    return summary + ", %d bytes" % len(data)


def rgba(path):
    return np.asarray(Image.open(path).convert("RGBA")).astype(np.int32)


def bbox(mask):
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return None
    return xs.min(), ys.min(), xs.max(), ys.max()


def check_room():
    a = rgba(os.path.join(IMAGES, "RoomFrameA.png"))
    b = rgba(os.path.join(IMAGES, "RoomFrameB.png"))
    if a.shape != b.shape:
        fail("room frames differ in size")
        return
    if not np.array_equal(a[..., 3], b[..., 3]):
        fail("room frames: alpha channels differ")
    diff = np.any(a != b, axis=2)
    box = bbox(diff)
    if box is None:
        fail("room frames are identical: the bulbs do not blink")
    elif box[0] < 0 or box[2] > 555 or box[1] < 371 or box[3] > 1023:
        fail("room frames differ outside x 0..555, y 371..1023: %s" % (box,))
    # lit and dark bulb colours present in the right frame
    def has(img, colour):
        return np.any(np.all(img[..., :3] == colour, axis=2) & (img[..., 3] == 255))
    for img, name, present in ((a, "A", [(255, 0, 0), (0, 100, 0)]),
                               (b, "B", [(0, 255, 0), (100, 0, 0)])):
        for colour in present:
            if not has(img, colour):
                fail("RoomFrame%s: no bulb pixels of %s" % (name, colour))
    for img, name in ((a, "A"), (b, "B")):
        page = img[485:485 + 139, 660:660 + 151]
        if not np.all(page == 255):
            fail("RoomFrame%s: calendar rectangle (660,485) 151x139 is not plain white" % name)
    alpha = a[..., 3]
    clear = bbox(alpha == 0)
    partial = bbox((alpha > 0) & (alpha < 255))
    if clear is None:
        fail("room frames: no transparent window pixels")
    elif clear[0] < 1056 or clear[2] > 1844 or clear[1] < 275 or clear[3] > 863:
        fail("room frames: transparent pixels outside x 1056..1844, y 275..863: %s" % (clear,))
    if partial is not None and (partial[0] < 1028 or partial[2] > 1851 or partial[1] < 246
                                or partial[3] > 864):
        fail("room frames: partly transparent pixels outside x 1028..1851, y 246..864: %s"
             % (partial,))
    # the night must show through a good part of every pane
    for (x0, y0, x1, y1) in ((1060, 280, 1425, 540), (1460, 280, 1840, 540),
                             (1060, 580, 1425, 855), (1460, 580, 1840, 855)):
        share = np.mean(alpha[y0:y1, x0:x1] == 0)
        if share < 0.5:
            fail("room frames: pane at (%d,%d) only %.0f%% clear" % (x0, y0, share * 100))
    print("  room frames: %d px differ (box %s), %d clear px (box %s), %d partly clear (box %s)"
          % (int(diff.sum()), box, int((alpha == 0).sum()), clear,
             int(((alpha > 0) & (alpha < 255)).sum()), partial))


def check_backdrop():
    img = Image.open(os.path.join(IMAGES, "NightBackdrop.png"))
    px = rgba(os.path.join(IMAGES, "NightBackdrop.png"))
    if np.any(px[..., 3] != 255):
        fail("NightBackdrop: not opaque")
    navy = np.all(np.abs(px[..., :3] - np.array([28, 34, 71])) <= 6, axis=2)
    box = bbox(navy)
    if box is None:
        fail("NightBackdrop: no navy silhouette")
    elif box[0] < 860 or box[2] > 2000 or box[1] < 570 or box[3] > 1023:
        fail("NightBackdrop: silhouette outside the lower right: %s" % (box,))
    behind = px[275:864, 1056:1845, :3]
    mean = behind.reshape(-1, 3).mean(axis=0)
    if not (mean[2] > mean[0] + 40 and mean[2] > 100):
        fail("NightBackdrop: the view through the window is not a blue night (%s)" % mean)
    print("  backdrop: mode %s, silhouette box %s, mean behind window %s"
          % (img.mode, box, tuple(int(v) for v in mean)))


def check_centred(name, px, tol=1.0):
    box = bbox(px[..., 3] > 0)
    h, w = px.shape[:2]
    if box is None:
        fail("%s: empty" % name)
        return None
    cx = (box[0] + box[2] + 1) / 2.0
    cy = (box[1] + box[3] + 1) / 2.0
    if abs(cx - w / 2) > tol or abs(cy - h / 2) > tol:
        fail("%s: drawing centred at (%.1f, %.1f), image centre (%.1f, %.1f)"
             % (name, cx, cy, w / 2, h / 2))
    return box


def check_small_images():
    flake = rgba(os.path.join(IMAGES, "SnowflakeImage.png"))
    box = check_centred("SnowflakeImage", flake)
    if not np.all(flake[..., :3][flake[..., 3] > 0] == 255):
        fail("SnowflakeImage: flake is not white")
    if box and (box[1] > 8 or box[3] < 247):
        fail("SnowflakeImage: flake does not fill the square vertically: %s" % (box,))
    print("  snowflake box %s" % (box,))

    face = rgba(os.path.join(IMAGES, "ClockFace.png"))
    opaque = bbox(face[..., 3] == 255)
    if opaque is None:
        fail("ClockFace: no opaque disc")
    else:
        cx = (opaque[0] + opaque[2] + 1) / 2.0
        cy = (opaque[1] + opaque[3] + 1) / 2.0
        if abs(cx - 140) > 1 or abs(cy - 140) > 1:
            fail("ClockFace: disc centred at (%.1f, %.1f)" % (cx, cy))
        if not (30 <= opaque[0] <= 42 and 236 <= opaque[2] <= 248):
            fail("ClockFace: disc spans %s, expected about 36..242" % (opaque,))
    if face[140, 140, 3] != 255 or tuple(face[0, 0]) [3] != 0:
        fail("ClockFace: centre not opaque or corner not clear")
    dial = face[100:180, 100:180, :3].reshape(-1, 3)
    if not np.any(np.all(dial == (255, 245, 215), axis=1)):
        fail("ClockFace: no cream dial colour")
    print("  clock face opaque box %s, any-alpha box %s" % (opaque, bbox(face[..., 3] > 0)))

    spans = {"HourHand": (20, 76), "MinuteHand": (5, 69), "SecondHand": (6, 69)}
    for name, (top, bottom) in spans.items():
        hand = rgba(os.path.join(IMAGES, name + ".png"))
        box = bbox(hand[..., 3] > 0)
        if box is None:
            fail("%s: empty" % name)
            continue
        if abs(box[1] - top) > 1 or abs(box[3] - bottom) > 1:
            fail("%s: spans y %d..%d, expected %d..%d" % (name, box[1], box[3], top, bottom))
        if not np.all(hand[..., :3][hand[..., 3] > 0] == 0):
            fail("%s: not black" % name)
        # upright and centred on x = 20: the alpha is mirror-symmetric
        if np.abs(hand[..., 3] - hand[:, ::-1, 3]).max() > 2:
            fail("%s: not symmetric about x = 20" % name)
        if np.any(hand[78:, :, 3] > 0):
            fail("%s: drawn below the hub" % name)
        print("  %s box %s" % (name, box))

    logo = rgba(os.path.join(IMAGES, "LogoImage.png"))
    box = bbox(logo[..., 3] > 0)
    if box is None or box[0] < 56 or box[2] > 451 or box[1] < 22 or box[3] > 472:
        fail("LogoImage: emblem outside x 56..451, y 22..472: %s" % (box,))
    if not np.all(logo[..., :3][logo[..., 3] > 0] == 68):
        fail("LogoImage: emblem is not dark grey (68, 68, 68)")
    print("  logo box %s" % (box,))

    for size in ICON_SIZES:
        ic = rgba(os.path.join(ICONS, "icon-%d.png" % size))
        hsv = np.asarray(Image.open(os.path.join(ICONS, "icon-%d.png" % size))
                         .convert("RGB").convert("HSV")).astype(np.int32)
        visible = ic[..., 3] > 200
        hue = hsv[..., 0] * 360 // 255
        orange = visible & (hue >= 15) & (hue <= 40) & (hsv[..., 1] > 150)
        blue = visible & (hue >= 200) & (hue <= 235) & (hsv[..., 1] > 120)
        yellow = visible & (hue >= 45) & (hue <= 65) & (hsv[..., 1] > 120)
        if orange.sum() < size * size * 0.15 or blue.sum() == 0 or yellow.sum() == 0:
            fail("icon-%d: expected an orange screen, yellow stars and a blue stand" % size)


def main():
    print("Structure:")
    for name, expected in EXPECTED.items():
        print("  %-20s %s" % (name, check_structure(os.path.join(IMAGES, name), *expected)))
    for size in ICON_SIZES:
        name = "icon-%d.png" % size
        print("  %-20s %s" % (name, check_structure(os.path.join(ICONS, name), size, size, 6, 8,
                                                      None, None)))
    for name in ("composite.png", "composite-small.png"):
        read_chunks(os.path.join(IMAGES, name))
    print("Content:")
    check_room()
    check_backdrop()
    check_small_images()
    if failures:
        print("FAILED (%d):" % len(failures))
        for f in failures:
            print("  - " + f)
        return 1
    print("All checks passed.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
