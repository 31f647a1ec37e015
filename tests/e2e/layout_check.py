#!/usr/bin/env python3
"""Checks a screenshot of the widget window for clipped or misplaced content, from its pixels.

Usage: layout_check.py <png> <scale> <full|widget|started>. Prints one line per finding and exits 1
when something does not fit. Colours are the stylesheet's own; the checks:
- the clock's text lies inside the inner edge of the ring's track;
- full view: the four statistic cells are equally wide, evenly spaced, centred in the window and
  within the separator line above them; no value text lies outside its cell; the footer (idle
  counter, version) is drawn below the cells with room to spare above the window's bottom edge;
  the screen-time total ends within the separator line;
- widget view: the widget total row ends inside the window;
- started: the full view's footer shows the version, which the page draws only once its start
  (the session restarted with the settings' length, the first snapshot drawn) is done.
"""
import subprocess
import sys

CARD = (0x1A, 0x21, 0x29)
BORDER = (0x2C, 0x39, 0x46)
TRACK = (0x28, 0x34, 0x42)
TEXT = (0xE6, 0xED, 0xF3)
ACTIVE = (0x3F, 0xB6, 0xA8)


def load(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    # P6\n<w> <h>\n255\n<data>
    parts = raw.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    data = parts[4] if len(parts[4]) == w * h * 3 else raw[-w * h * 3:]
    return w, h, data


class Image:
    def __init__(self, path):
        self.w, self.h, self.data = load(path)

    def px(self, x, y):
        i = (y * self.w + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def where(self, colour, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        target = bytes(colour)
        for y in range(y0, y1):
            row = self.data[(y * self.w + x0) * 3:(y * self.w + x1) * 3]
            start = 0
            while True:
                i = row.find(target, start)
                if i < 0:
                    break
                if i % 3 == 0:
                    yield x0 + i // 3, y
                    start = i + 3
                else:
                    start = i + 1

    def bbox(self, colour, box=None):
        xs, ys = [], []
        for x, y in self.where(colour, box):
            xs.append(x)
            ys.append(y)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) + 1, max(ys) + 1

    def runs(self, colour, y, min_len):
        out, start = [], None
        for x in range(self.w + 1):
            hit = x < self.w and self.px(x, y) == colour
            if hit and start is None:
                start = x
            elif not hit and start is not None:
                if x - start >= min_len:
                    out.append((start, x))
                start = None
        return out

    def ink(self, x, y):
        return max(self.px(x, y)) > 90


def main():
    path, scale, view = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    img = Image(path)
    s = scale
    problems = []

    def expect(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            problems.append(what)

    # The ring (track and progress) lies above the longest border-coloured line: the statistics'
    # separator in the full view, the widget total's in the widget view.
    longest = (0, img.h)
    for y in range(img.h):
        for a, b in img.runs(BORDER, y, int(100 * s)):
            if b - a > longest[0]:
                longest = (b - a, y)
    above = (0, 0, img.w, longest[1])
    boxes = [b for b in (img.bbox(TRACK, above), img.bbox(ACTIVE, above)) if b]
    expect(bool(boxes), "ring found")
    if not boxes:
        return 1
    ring = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))
    cx, cy = (ring[0] + ring[2]) / 2, (ring[1] + ring[3]) / 2
    outer = (ring[2] - ring[0]) / 2
    inner = outer * 104 / 116
    clock = list(img.where(TEXT, tuple(map(int, ring))))
    expect(len(clock) > 40 * s * s, f"clock text drawn ({len(clock)} px)")
    worst = max(((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5 for x, y in clock) if clock else 0
    expect(worst < inner - 1, f"clock text inside the ring (farthest {worst:.1f} px from the centre, inner edge {inner:.1f})")

    if view == "widget":
        total = img.bbox(ACTIVE, (0, ring[3] + 2, img.w, img.h))
        expect(total is not None, "widget total drawn")
        if total:
            expect(total[2] <= img.w - 4 * s, f"widget total ends inside the window (right edge {total[2]} of {img.w})")
            expect(total[3] <= img.h - 4 * s, f"widget total above the bottom edge (bottom {total[3]} of {img.h})")
        return 1 if problems else 0

    cells = img.bbox(CARD, (0, ring[3], img.w, img.h))
    expect(cells is not None, "statistic cells found")
    if cells is None:
        return 1
    if view == "started":
        expect(footer_ink(img, cells)[2], "footer shows the version")
        return 1 if problems else 0
    probe_y = cells[1] + int(3 * s)
    runs = img.runs(CARD, probe_y, int(20 * s))
    expect(len(runs) == 4, f"four cells in a row (runs at y={probe_y}: {runs})")
    if len(runs) == 4:
        widths = [b - a for a, b in runs]
        expect(max(widths) - min(widths) <= 2, f"cells equally wide ({widths})")
        gaps = [runs[i + 1][0] - runs[i][1] for i in range(3)]
        expect(max(gaps) - min(gaps) <= 2, f"cells evenly spaced ({gaps})")
        left, right = runs[0][0], img.w - runs[3][1]
        expect(abs(left - right) <= 2, f"cells centred (left margin {left}, right margin {right})")
        # The separator: the longest border-coloured line between the ring and the cells.
        best = (0, None)
        for y in range(ring[3], cells[1]):
            for a, b in img.runs(BORDER, y, int(100 * s)):
                if b - a > best[0]:
                    best = (b - a, (a, b, y))
        sep = best[1]
        expect(sep is not None, "separator line found")
        if sep:
            expect(runs[0][0] - 1 >= sep[0] - 1 and runs[3][1] + 1 <= sep[1] + 1,
                   f"cells within the separator line ({runs[0][0]}..{runs[3][1]} in {sep[0]}..{sep[1]})")
            head = img.bbox(ACTIVE, (0, sep[2], img.w, cells[1]))
            expect(head is not None and head[2] <= sep[1] + 1,
                   f"screen-time total within the separator line ({head} vs {sep[1]})")
        stray = [(x, y) for x, y in img.where(TEXT, (0, cells[1], img.w, cells[3]))
                 if not any(a + 1 <= x < b - 1 for a, b in runs)]
        expect(not stray, f"every value inside its cell ({len(stray)} text pixels outside, e.g. {stray[:3]})")
    footer_rows, left_ink, right_ink = footer_ink(img, cells)
    expect(bool(footer_rows), "footer drawn below the cells")
    if footer_rows:
        bottom = max(footer_rows) + 1
        expect(bottom <= img.h - 8 * s, f"footer clear of the bottom edge (ink down to {bottom} of {img.h})")
        expect(left_ink and right_ink, "footer shows the idle counter (left) and the version (right)")
    return 1 if problems else 0


def footer_ink(img, cells):
    """The rows with ink below the statistic cells, and whether the left and the right half of
    that band hold ink."""
    rows = [y for y in range(cells[3] + 1, img.h) if any(img.ink(x, y) for x in range(0, img.w))]
    if not rows:
        return rows, False, False
    band = range(min(rows), max(rows) + 1)
    left = any(img.ink(x, y) for y in band for x in range(0, img.w // 2))
    right = any(img.ink(x, y) for y in band for x in range(img.w // 2, img.w))
    return rows, left, right


if __name__ == "__main__":
    sys.exit(main())
