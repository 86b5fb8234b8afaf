#!/usr/bin/env python3
"""Writes the preference window's toolbar symbols "eye.svg" (display) and "colors.svg"
(colours) into resources/svg. Filled shapes in the main colour only, so the window can tint
them with the theme's font colour; curves are cubic Béziers (M, L, C, Z), the path commands
the program's SVG reader draws. Run from the source root."""

import math
import pathlib

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">\n'
        '  <solidColor xml:id="main_color" solid-color="#555555"/>\n')
TAIL = '</svg>\n'


def quad(p0, q, p2):
    """The cubic control points of the quadratic curve p0 → p2 around q."""
    c1 = (p0[0] + 2 / 3 * (q[0] - p0[0]), p0[1] + 2 / 3 * (q[1] - p0[1]))
    c2 = (p2[0] + 2 / 3 * (q[0] - p2[0]), p2[1] + 2 / 3 * (q[1] - p2[1]))
    return 'C{:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f}'.format(*c1, *c2, *p2)


def eye():
    # Two lid bands (crescents between two curves) and the iris.
    def band(outer_y, inner_y):
        return 'M4 32 %s %s Z' % (quad((4, 32), (32, outer_y), (60, 32)),
                                  quad((60, 32), (32, inner_y), (4, 32)))
    return (HEAD +
            '  <path d="%s" fill="url(#main_color)"/>\n' % band(4, 14) +
            '  <path d="%s" fill="url(#main_color)"/>\n' % band(60, 50) +
            '  <circle cx="32" cy="32" r="10" fill="url(#main_color)"/>\n' + TAIL)


def arc(r, a0, a1):
    """A cubic Bézier of the circle arc of radius r around (32, 32) from angle a0 to a1."""
    k = 4 / 3 * math.tan((a1 - a0) / 4)
    p0 = (32 + r * math.cos(a0), 32 + r * math.sin(a0))
    p3 = (32 + r * math.cos(a1), 32 + r * math.sin(a1))
    c1 = (p0[0] - k * r * math.sin(a0), p0[1] + k * r * math.cos(a0))
    c2 = (p3[0] + k * r * math.sin(a1), p3[1] - k * r * math.cos(a1))
    return 'C{:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f}'.format(*c1, *c2, *p3)


def colors():
    # A colour wheel: six sectors with narrow gaps around a free centre.
    parts = []
    outer, inner, gap = 28.0, 9.0, math.radians(6)
    for i in range(6):
        a0 = math.radians(60 * i - 90) + gap / 2
        a1 = math.radians(60 * (i + 1) - 90) - gap / 2
        start = (32 + outer * math.cos(a0), 32 + outer * math.sin(a0))
        inner_end = (32 + inner * math.cos(a1), 32 + inner * math.sin(a1))
        d = 'M{:.2f} {:.2f} {} L{:.2f} {:.2f} {} Z'.format(
            *start, arc(outer, a0, a1), *inner_end, arc(inner, a1, a0))
        parts.append('  <path d="%s" fill="url(#main_color)"/>\n' % d)
    return HEAD + ''.join(parts) + TAIL


def main():
    folder = pathlib.Path('resources/svg')
    (folder / 'eye.svg').write_text(eye())
    (folder / 'colors.svg').write_text(colors())


if __name__ == '__main__':
    main()
