#!/usr/bin/python3
"""Draws the application's icons and animations.

The generated files are committed next to this script, so the build never
runs it. Run it again (it needs Pillow: apt-get install python3-pil) after
changing a picture:

    /usr/bin/python3 resources/draw_resources.py

Everything is drawn at four times the final size and scaled down, which
keeps the edges smooth at the 24 px the buttons show.
"""

import math
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, 'Icons', 'NewIcons')
SCALE = 4

# Button backgrounds the icons sit on (their style sheets).
BLUE_BG = (221, 249, 255)
SAND_BG = (248, 242, 218)

INK = (52, 64, 84)
WHITE = (255, 255, 255)
GREEN = (46, 160, 67)
RED = (214, 48, 49)


class Canvas:
    """A drawing surface addressed in final-size units."""

    def __init__(self, size, background, mode='RGB'):
        self.size = size
        self.image = Image.new(mode, (size * SCALE, size * SCALE), background)
        self.draw = ImageDraw.Draw(self.image)

    @staticmethod
    def s(v):
        return v * SCALE

    def pts(self, points):
        return [(self.s(x), self.s(y)) for x, y in points]

    def box(self, x0, y0, x1, y1):
        return [self.s(x0), self.s(y0), self.s(x1), self.s(y1)]

    def circle(self, cx, cy, r, fill=None, outline=None, width=0):
        self.draw.ellipse(self.box(cx - r, cy - r, cx + r, cy + r), fill=fill,
                          outline=outline, width=int(self.s(width)))

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=0, radius=0):
        self.draw.rounded_rectangle(self.box(x0, y0, x1, y1), radius=self.s(radius),
                                    fill=fill, outline=outline, width=int(self.s(width)))

    def polygon(self, points, fill=None, outline=None, width=0):
        self.draw.polygon(self.pts(points), fill=fill)
        if outline and width:
            self.stroke(points + [points[0]], width, outline)

    def stroke(self, points, width, color):
        """A polyline with round caps and joints."""
        self.draw.line(self.pts(points), fill=color, width=int(self.s(width)), joint='curve')
        for x, y in points:
            self.circle(x, y, width / 2.0, fill=color)

    def arc_arrow(self, cx, cy, r, start, end, width, color, head=None):
        """A clockwise arc from start to end degrees (0 = 3 o'clock) with an
        arrow head at its end."""
        head = head or width * 1.9
        # Stop the arc a little early so that its square end hides under the head.
        self.draw.arc(self.box(cx - r, cy - r, cx + r, cy + r), start, end - 8,
                      fill=color, width=int(self.s(width)))
        a = math.radians(start)
        self.circle(cx + r * math.cos(a), cy + r * math.sin(a), width / 2.0, fill=color)
        a = math.radians(end - 12)
        bx, by = cx + r * math.cos(a), cy + r * math.sin(a)
        tx, ty = -math.sin(a), math.cos(a)      # clockwise tangent
        nx, ny = math.cos(a), math.sin(a)        # outward normal
        tip = (bx + tx * head * 1.2, by + ty * head * 1.2)
        self.polygon([tip, (bx + nx * head, by + ny * head), (bx - nx * head, by - ny * head)],
                     fill=color)

    def result(self):
        return self.image.resize((self.size, self.size), Image.LANCZOS)


def save_jpeg(canvas, name):
    canvas.result().save(os.path.join(ICONS, name), 'JPEG', quality=95, subsampling=0)


# ---------------------------------------------------------------- pictograms

def round_plus(bg, fill, rim, name):
    c = Canvas(64, bg)
    c.circle(32, 32, 25, fill=fill, outline=rim, width=2.5)
    c.stroke([(32, 19), (32, 45)], 8, WHITE)
    c.stroke([(19, 32), (45, 32)], 8, WHITE)
    save_jpeg(c, name)


def round_minus(bg, fill, rim, name):
    c = Canvas(64, bg)
    c.circle(32, 32, 25, fill=fill, outline=rim, width=2.5)
    c.stroke([(19, 32), (45, 32)], 8, WHITE)
    save_jpeg(c, name)


def cross(name, bg):
    c = Canvas(64, bg)
    c.stroke([(19, 19), (45, 45)], 9, RED)
    c.stroke([(45, 19), (19, 45)], 9, RED)
    save_jpeg(c, name)


def transformed(points, angle, ox, oy):
    a = math.radians(angle)
    ca, sa = math.cos(a), math.sin(a)
    return [(ox + x * ca - y * sa, oy + x * sa + y * ca) for x, y in points]


def pencil(name, bg):
    c = Canvas(64, bg)
    # Laid out along the x axis, tip at the left, then turned so that the tip
    # points to the lower left.
    angle, ox, oy = -45, 32, 32
    half = 6.5

    def part(points, fill):
        c.polygon(transformed(points, angle, ox, oy), fill=fill)

    part([(-27, 0), (-15, -half), (-15, half)], (244, 205, 150))            # wood
    part([(-27, 0), (-22.5, -2.4), (-22.5, 2.4)], INK)                      # graphite
    part([(-15, -half), (12, -half), (12, half), (-15, half)], (250, 190, 40))
    part([(-15, -half), (12, -half), (12, -2), (-15, -2)], (255, 214, 90))  # light facet
    part([(12, -half), (18, -half), (18, half), (12, half)], (176, 184, 196))
    part([(18, -half), (25, -half), (25, half), (18, half)], (236, 112, 138))
    outline = transformed([(-27, 0), (-15, -half), (25, -half), (25, half), (-15, half)],
                          angle, ox, oy)
    c.stroke(outline + [outline[0]], 2.2, INK)
    save_jpeg(c, name)


def sheet(c, x0, y0, x1, y1, lines):
    fold = 8
    c.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], fill=WHITE)
    c.stroke([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1), (x0, y0)],
             2.8, (40, 96, 160))
    c.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], fill=(190, 214, 238))
    c.stroke([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], 2.2, (40, 96, 160))
    if lines:
        for i in range(3):
            y = y0 + 14 + i * 7
            c.stroke([(x0 + 6, y), (x1 - 6, y)], 2.4, (150, 170, 196))


def copy_sheets(name, bg):
    c = Canvas(64, bg)
    sheet(c, 13, 9, 39, 43, lines=False)
    sheet(c, 25, 21, 51, 55, lines=True)
    save_jpeg(c, name)


def sync(name, bg):
    c = Canvas(64, bg)
    c.arc_arrow(32, 32, 18, 200, 345, 6, GREEN)
    c.arc_arrow(32, 32, 18, 20, 165, 6, GREEN)
    save_jpeg(c, name)


def refresh(name, bg):
    c = Canvas(64, bg)
    c.arc_arrow(32, 32, 18, 300, 580, 6.5, (33, 118, 200))
    save_jpeg(c, name)


def check_box(name, bg, state):
    c = Canvas(64, bg)
    c.rect(13, 13, 51, 51, fill=WHITE, outline=INK, width=3.5, radius=6)
    if state == 'checked':
        c.stroke([(20, 33), (28.5, 41.5), (44, 22)], 6.5, GREEN)
    elif state == 'partial':
        c.rect(22, 22, 42, 42, fill=(60, 120, 190), radius=3)
    save_jpeg(c, name)


def number_sign(name, bg):
    c = Canvas(64, bg)
    color = (44, 70, 120)
    c.stroke([(28, 14), (23, 50)], 5.5, color)
    c.stroke([(42, 14), (37, 50)], 5.5, color)
    c.stroke([(16, 25.5), (49, 25.5)], 5.5, color)
    c.stroke([(14, 38.5), (47, 38.5)], 5.5, color)
    save_jpeg(c, name)


def magnifier(name, bg):
    c = Canvas(64, bg)
    c.stroke([(38, 38), (49, 49)], 9, (128, 84, 44))
    c.circle(27, 27, 15, fill=(205, 232, 250), outline=INK, width=5)
    c.draw.arc(c.box(17, 17, 37, 37), 190, 260, fill=WHITE, width=c.s(3))
    save_jpeg(c, name)


def printer(c, x, y, k, light=True):
    """A printer whose body spans x..x+60k, y..y+60k."""
    def P(px, py):
        return x + px * k, y + py * k

    def box(x0, y0, x1, y1):
        return (*P(x0, y0), *P(x1, y1))

    paper_ink = (40, 96, 160)
    c.rect(*box(14, 2, 46, 22), fill=WHITE, outline=paper_ink, width=2.4 * k)
    c.rect(*box(2, 18, 58, 46), fill=(96, 108, 126), outline=INK, width=2.4 * k, radius=6 * k)
    c.rect(*box(5, 21, 55, 28), fill=(128, 140, 158), radius=3 * k)
    c.rect(*box(12, 38, 48, 42), fill=(36, 44, 58), radius=1.5 * k)
    c.rect(*box(14, 40, 46, 58), fill=WHITE, outline=paper_ink, width=2.4 * k)
    for i in range(2):
        yy = 46 + i * 6
        c.stroke([P(19, yy), P(41, yy)], 2.2 * k, (150, 170, 196))
    if light:
        c.circle(*P(50, 33), 2.8 * k, fill=(80, 220, 100))


def print_icon(name, bg):
    c = Canvas(84, bg)
    printer(c, 14, 14, 56 / 60.0)
    save_jpeg(c, name)


def clear_queue_icon(name, bg):
    c = Canvas(64, bg)
    printer(c, 3, 3, 48 / 60.0, light=False)
    c.circle(46, 46, 14, fill=RED, outline=WHITE, width=2.5)
    c.stroke([(40.5, 40.5), (51.5, 51.5)], 4.5, WHITE)
    c.stroke([(51.5, 40.5), (40.5, 51.5)], 4.5, WHITE)
    save_jpeg(c, name)


def checklist(name, bg):
    c = Canvas(64, bg)
    c.rect(14, 10, 50, 57, fill=(170, 118, 64), outline=(110, 72, 36), width=2.2, radius=4)
    c.rect(18, 16, 46, 53, fill=WHITE)
    c.rect(25, 6, 39, 15, fill=(150, 160, 176), outline=INK, width=2, radius=3)
    for i in range(3):
        y = 25 + i * 10
        c.stroke([(21.5, y), (24.5, y + 3), (29.5, y - 3)], 3, GREEN)
        c.stroke([(33, y), (42, y)], 3, (120, 134, 156))
    save_jpeg(c, name)


# ------------------------------------------------------------ application logo

def logo(size=256):
    c = Canvas(size, (0, 0, 0, 0), mode='RGBA')
    k = size / 256.0
    angle, ox, oy = -30, 128 * k, 128 * k

    def T(points):
        return transformed([(x * k, y * k) for x, y in points], angle, ox, oy)

    body = [(-112, 0), (-62, -58), (104, -58), (104, 58), (-62, 58)]
    rim = (18, 92, 128)
    c.polygon(T(body), fill=(38, 156, 196))
    c.stroke(T(body + [body[0]]), 12 * k, rim)
    # Lighter upper half gives the tag some depth.
    c.polygon(T([(-104, -6), (-58, -50), (96, -50), (96, -6)]), fill=(72, 182, 218))
    hx, hy = T([(-72, 0)])[0]
    c.circle(hx, hy, 15 * k, fill=(0, 0, 0, 0), outline=rim, width=7 * k)
    # Barcode stripes.
    x = -38
    for w in (6, 3, 9, 3, 6, 12, 3, 6, 3, 9, 6, 3, 12, 3):
        c.polygon(T([(x, -36), (x + w, -36), (x + w, 36), (x, 36)]), fill=WHITE)
        x += w + 4
    return c.result()


def save_logo():
    img = logo()
    img.save(os.path.join(HERE, 'icon.png'))
    img.save(os.path.join(HERE, 'icon.ico'), sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])


# --------------------------------------------------------------- animations

FRAMES = 12
SPINNER_BG = (240, 240, 240)   # the waiting window's usual background


def gif(frames, name):
    """Saves RGBA frames as a looping GIF with a transparent background.

    GIF has no partial transparency, so half-covered edge pixels are mixed
    with a light grey and the rest is cut away."""
    flat = []
    for f in frames:
        base = Image.new('RGBA', f.size, SPINNER_BG + (255,))
        mixed = Image.alpha_composite(base, f).convert('RGB')
        flat.append((mixed, f.getchannel('A')))
    mosaic = Image.new('RGB', (64 * len(flat), 64))
    for i, (m, _) in enumerate(flat):
        mosaic.paste(m, (64 * i, 0))
    palette_image = mosaic.quantize(colors=255, method=Image.MEDIANCUT)
    palette = palette_image.getpalette()[:255 * 3]
    palette += [0] * (255 * 3 - len(palette)) + [255, 255, 255]
    palette_image.putpalette(palette)
    out = []
    for m, alpha in flat:
        q = m.quantize(palette=palette_image, dither=Image.NONE)
        pixels = q.load()
        a = alpha.load()
        for yy in range(64):
            for xx in range(64):
                if a[xx, yy] < 128:
                    pixels[xx, yy] = 255
        q.putpalette(palette)
        q.info['transparency'] = 255
        out.append(q)
    out[0].save(os.path.join(HERE, name), save_all=True, append_images=out[1:], duration=80,
                loop=0, transparency=255, disposal=2, optimize=False)


def dots_frames():
    frames = []
    for f in range(FRAMES):
        c = Canvas(64, (0, 0, 0, 0), mode='RGBA')
        for i in range(FRAMES):
            # The head dot is darkest and largest; the tail fades out.
            age = (f - i) % FRAMES
            t = age / float(FRAMES - 1)
            color = tuple(int(a + (b - a) * t) for a, b in zip((28, 120, 190), (200, 222, 238)))
            a = math.radians(i * 360.0 / FRAMES - 90)
            c.circle(32 + 23 * math.cos(a), 32 + 23 * math.sin(a), 5.2 - 1.8 * t,
                     fill=color + (255,))
        frames.append(c.result())
    return frames


def arc_frames():
    frames = []
    for f in range(FRAMES):
        c = Canvas(64, (0, 0, 0, 0), mode='RGBA')
        start = f * 360.0 / FRAMES - 90
        c.circle(32, 32, 24, outline=(205, 226, 240, 255), width=7)
        steps = 24
        for s in range(steps):
            t = s / float(steps - 1)
            color = tuple(int(a + (b - a) * t) for a, b in zip((190, 218, 238), (24, 116, 190)))
            a0 = start + s * 270.0 / steps
            c.draw.arc(c.box(8.5, 8.5, 55.5, 55.5), a0, a0 + 270.0 / steps + 1,
                       fill=color + (255,), width=c.s(7))
        a = math.radians(start + 270)
        c.circle(32 + 23.5 * math.cos(a), 32 + 23.5 * math.sin(a), 3.5,
                 fill=(24, 116, 190, 255))
        frames.append(c.result())
    return frames


def main():
    os.makedirs(ICONS, exist_ok=True)
    round_plus(BLUE_BG, (41, 128, 214), (26, 92, 160), 'add_b.jpg')
    round_plus(SAND_BG, (245, 166, 35), (204, 124, 16), 'add_y.jpg')
    round_minus(SAND_BG, (226, 96, 62), (180, 64, 40), 'remove.jpg')
    pencil('edit.jpg', BLUE_BG)
    cross('delete.jpg', BLUE_BG)
    copy_sheets('copy.jpg', BLUE_BG)
    sync('1485985599_Sync.jpg', SAND_BG)
    refresh('refresh.jpg', SAND_BG)
    check_box('check.jpg', SAND_BG, 'checked')
    check_box('uncheck.jpg', SAND_BG, 'empty')
    check_box('partially_checked.jpg', SAND_BG, 'partial')
    number_sign('number.jpg', SAND_BG)
    magnifier('preview.jpg', SAND_BG)
    print_icon('print.jpg', SAND_BG)
    clear_queue_icon('clear_print_queue.jpg', SAND_BG)
    checklist('test.jpg', SAND_BG)
    save_logo()
    gif(dots_frames(), 'loading.gif')
    gif(arc_frames(), 'loading2.gif')


if __name__ == '__main__':
    main()
