#!/usr/bin/env python3
"""Writes the preference window's toolbar symbols "eye.svg" (display) and "colors.svg"
(colours) into resources/svg. Filled shapes in the main colour only, so the window can tint
them with the theme's font colour. Run from the source root."""

import math
import pathlib

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">\n'
        '  <solidColor xml:id="main_color" solid-color="#555555"/>\n')
TAIL = '</svg>\n'


def eye():
    # Two lid bands (crescents between two quadratic curves) and the iris.
    return (HEAD +
            '  <path d="M4 32 Q32 4 60 32 Q32 14 4 32 Z" fill="url(#main_color)"/>\n'
            '  <path d="M4 32 Q32 60 60 32 Q32 50 4 32 Z" fill="url(#main_color)"/>\n'
            '  <circle cx="32" cy="32" r="10" fill="url(#main_color)"/>\n' + TAIL)


def colors():
    # A colour wheel: six sectors with narrow gaps around a free centre.
    parts = []
    outer, inner, gap = 28.0, 9.0, math.radians(6)
    for i in range(6):
        a0 = math.radians(60 * i - 90) + gap / 2
        a1 = math.radians(60 * (i + 1) - 90) - gap / 2
        pts = [(32 + outer * math.cos(a0), 32 + outer * math.sin(a0)),
               (32 + outer * math.cos(a1), 32 + outer * math.sin(a1)),
               (32 + inner * math.cos(a1), 32 + inner * math.sin(a1)),
               (32 + inner * math.cos(a0), 32 + inner * math.sin(a0))]
        d = ('M{:.2f} {:.2f} A{o} {o} 0 0 1 {:.2f} {:.2f} L{:.2f} {:.2f} '
             'A{i} {i} 0 0 0 {:.2f} {:.2f} Z').format(
                 *pts[0], *pts[1], *pts[2], *pts[3], o=outer, i=inner)
        parts.append('  <path d="%s" fill="url(#main_color)"/>\n' % d)
    return HEAD + ''.join(parts) + TAIL


def main():
    folder = pathlib.Path('resources/svg')
    (folder / 'eye.svg').write_text(eye())
    (folder / 'colors.svg').write_text(colors())


if __name__ == '__main__':
    main()
