#!/usr/bin/python3
"""Writes the category symbols offered by the symbol chooser (KvSymbolSelectorView::categorySymbols),
the chooser's placeholder and the category bar icons. Each category symbol is a disc in the main
colour ("main_color") with a simple pictogram in the border colour ("border_color"), 32 x 32, using
only elements the application's SVG reader draws (path with M/L/H/V/C/Z, rect, circle, ellipse,
polygon, line). Deterministic; run it after changing a drawing."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
B = 'url(#border_color)'
M = 'url(#main_color)'


def rect(x, y, w, h, c=B, rx=0):
    r = f' rx="{rx}" ry="{rx}"' if rx else ''
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}"{r} fill="{c}"/>'


def circ(cx, cy, r, c=B):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{c}"/>'


def ell(cx, cy, rx, ry, c=B):
    return f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="{c}"/>'


def poly(points, c=B):
    return f'<polygon points="{points}" fill="{c}"/>'


def path(d, c=B):
    return f'<path d="{d}" fill="{c}"/>'


def stroke(d, w=2, c=B):
    return (f'<path d="{d}" fill="none" stroke="{c}" stroke-width="{w}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


def ring(cx, cy, r, w=2, c=B):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="{c}" stroke-width="{w}"/>'


SYMBOLS = {
    'watch': [ring(16, 16, 6.5), rect(13, 6, 6, 3.5), rect(13, 22.5, 6, 3.5), stroke('M16 12.5 V16 L18.5 18', 1.6)],
    'money': [rect(7, 11, 18, 10, rx=1.5), circ(16, 16, 3, M), circ(16, 16, 1.5)],
    'shopping': [path('M8 12 H24 L22.5 25 H9.5 Z'), stroke('M12.5 12 V10 C12.5 6.5 19.5 6.5 19.5 10 V12', 1.6)],
    'jewelry': [poly('10,13 13,9 19,9 22,13 16,24'), poly('13,13 19,13 16,21', M)],
    'shirt': [path('M12 7 L7 10 L9 14 L11 13 V25 H21 V13 L23 14 L25 10 L20 7 C19 9 13 9 12 7 Z')],
    'shoe': [path('M7 12 L11 12 L13 16 L22 18 C25 19 26 21 25 23 H7 Z')],
    'shield': [path('M16 6 L24 9 V15 C24 20 20 24 16 26 C12 24 8 20 8 15 V9 Z')],
    'computer': [rect(7, 8, 18, 12, rx=1), rect(9, 10, 14, 8, M), rect(13, 21, 6, 2), rect(10, 23, 12, 2)],
    'service': [circ(16, 16, 6), circ(16, 16, 2.5, M), rect(15, 6, 2, 20), rect(6, 15, 20, 2), circ(16, 16, 2.5, M)],
    'gift': [rect(8, 13, 16, 12), rect(7, 10, 18, 4), rect(15, 10, 2, 15, M), stroke('M16 10 C13 5 9 8 16 10 C23 8 19 5 16 10', 1.4)],
    'cigarette': [rect(6, 17, 17, 4), rect(23, 17, 3, 4), stroke('M22 14 C22 11 25 11 25 8', 1.4)],
    'scissor': [ring(11, 21, 3, 1.8), ring(21, 21, 3, 1.8), stroke('M13 19 L21 7 M19 19 L11 7', 1.8)],
    'tree': [poly('16,5 24,17 8,17'), poly('16,10 25,22 7,22'), rect(14.5, 22, 3, 5)],
    'tooth': [path('M9 9 C9 5 14 6 16 7 C18 6 23 5 23 9 C23 14 21 16 21 20 C21 26 18 26 17.5 20 H14.5 C14 26 11 26 11 20 C11 16 9 14 9 9 Z')],
    'photo': [rect(6, 10, 20, 14, rx=2), rect(11, 8, 6, 3), circ(16, 17, 5, M), circ(16, 17, 3)],
    'music': [ell(11, 22, 3.5, 2.6), ell(21, 20, 3.5, 2.6), rect(13.2, 8, 1.8, 14), rect(23.2, 6, 1.8, 14), poly('13.2,8 25,6 25,9 13.2,11')],
    'target': [ring(16, 16, 9), ring(16, 16, 5), circ(16, 16, 2)],
    'toothbrush': [rect(7, 17, 19, 3, rx=1.5), rect(7, 12, 7, 5), stroke('M8 12 V10 M10 12 V10 M12 12 V10', 1.2)],
    'rent': [poly('16,6 26,15 23,15 23,25 9,25 9,15 6,15'), rect(14, 18, 4, 7, M)],
    'couch': [rect(8, 11, 16, 8, rx=2), rect(5, 14, 5, 9, rx=1.5), rect(22, 14, 5, 9, rx=1.5), rect(8, 18, 16, 5), rect(7, 23, 2, 3), rect(23, 23, 2, 3)],
    'trash': [rect(9, 11, 14, 15, rx=1), rect(7, 8, 18, 2.5), rect(13, 6, 6, 2.5), rect(12, 13, 1.6, 11, M), rect(15.2, 13, 1.6, 11, M), rect(18.4, 13, 1.6, 11, M)],
    'water': [path('M16 5 C20 11 24 15 24 19 C24 24 20 27 16 27 C12 27 8 24 8 19 C8 15 12 11 16 5 Z')],
    'thunder': [poly('18,5 9,18 15,18 13,27 23,13 17,13 20,5')],
    'light': [circ(16, 13, 7), rect(13, 19, 6, 4), rect(13.5, 24, 5, 2, rx=1)],
    'fire': [path('M16 5 C19 10 24 13 24 19 C24 24 20 27 16 27 C12 27 8 24 8 19 C8 15 11 13 12 9 C14 12 14 14 15 15 C17 12 16 8 16 5 Z'), path('M16 17 C18 19 20 21 20 23 C20 25 18 26 16 26 C14 26 12 25 12 23 C12 21 14 20 16 17 Z', M)],
    'wood': [rect(6, 10, 20, 5, rx=2.5), rect(6, 17, 20, 5, rx=2.5), circ(24, 12.5, 1.6, M), circ(24, 19.5, 1.6, M)],
    'baby_bottle': [rect(11, 12, 10, 14, rx=3), rect(12, 9, 8, 3), path('M14 9 C14 5 18 5 18 9 Z'), rect(13, 16, 6, 1.4, M), rect(13, 20, 6, 1.4, M)],
    'baby_pacifier': [ring(16, 12, 4, 2), ell(16, 19, 8, 3), circ(16, 24, 2.5)],
    'teddy': [circ(11, 9, 3), circ(21, 9, 3), circ(16, 14, 6), ell(16, 23, 7, 5), circ(16, 15.5, 1.8, M)],
    'balloons': [ell(12, 12, 5, 6), ell(21, 13, 4.5, 5.5), stroke('M12 18 L16 26 M21 18.5 L16 26', 1.2)],
    'phone': [path('M9 7 L13 7 L14.5 12 L12 14 C13 17 15 19 18 20 L20 17.5 L25 19 V23 C25 24.5 24 25 22.5 25 C14 24 8 18 7 9.5 C7 8 7.5 7 9 7 Z')],
    'smartphone': [rect(10, 5, 12, 22, rx=2), rect(11.5, 8, 9, 14, M), circ(16, 24.5, 1.2, M)],
    'health': [rect(13, 7, 6, 18), rect(7, 13, 18, 6)],
    'health2': [path('M16 25 C10 20 6 17 6 12 C6 8 9 6 11.5 6 C13.5 6 15 7 16 9 C17 7 18.5 6 20.5 6 C23 6 26 8 26 12 C26 17 22 20 16 25 Z'), rect(14.8, 10, 2.4, 9, M), rect(11.5, 13.3, 9, 2.4, M)],
    'wheelchair': [circ(13, 7, 2.3), ring(14, 20, 5.5, 1.8), stroke('M13 10 V17 H20 L22 23 H24', 2)],
    'pets': [ell(16, 20, 5.5, 4.5), ell(9.5, 14, 2.2, 2.8), ell(13, 9.5, 2.2, 2.8), ell(19, 9.5, 2.2, 2.8), ell(22.5, 14, 2.2, 2.8)],
    'cat': [poly('8,8 13,12 19,12 24,8 24,20 8,20'), ell(16, 20, 8, 5), circ(13, 17, 1.2, M), circ(19, 17, 1.2, M)],
    'dog': [ell(16, 17, 6.5, 7.5), ell(9, 14, 2.5, 5), ell(23, 14, 2.5, 5), circ(13.5, 15, 1.1, M), circ(18.5, 15, 1.1, M), ell(16, 20, 2, 1.4, M)],
    'fish': [ell(14, 16, 8, 5), poly('20,16 27,10 27,22'), circ(10, 15, 1.2, M)],
    'horse': [path('M10 26 L12 17 C10 15 9 12 11 9 L14 6 L15 9 C19 9 24 12 24 17 L22 18 L19 15 L18 26 Z')],
    'mouse': [ell(17, 18, 8, 5.5), circ(11, 12, 3), circ(9.5, 18, 1, M), stroke('M25 18 C28 18 28 23 24 24', 1.2)],
    'rabbit': [ell(13, 9, 2, 5.5), ell(19, 9, 2, 5.5), ell(16, 20, 7, 6.5), circ(13.5, 18, 1.1, M), circ(18.5, 18, 1.1, M)],
    'education': [poly('16,8 27,13 16,18 5,13'), path('M10 15.5 V21 C13 24 19 24 22 21 V15.5 L16 18.5 Z'), rect(25, 13, 1.5, 8)],
    'book': [path('M6 9 C10 8 13 8 15.2 10 V25 C13 23 10 23 6 24 Z'), path('M26 9 C22 8 19 8 16.8 10 V25 C19 23 22 23 26 24 Z')],
    'calculator': [rect(9, 5, 14, 22, rx=2), rect(11, 7, 10, 5, M)] + [rect(11 + 3.6 * i, 14 + 3.6 * j, 2.6, 2.6, M) for i in range(3) for j in range(3)],
    'case': [rect(6, 11, 20, 14, rx=2), stroke('M12.5 11 V8.5 H19.5 V11', 1.8), rect(6, 16, 20, 1.5, M)],
    'plane': [path('M15 5 C15 4 17 4 17 5 V13 L26 18 V20 L17 17 V23 L20 25 V26.5 L16 25.5 L12 26.5 V25 L15 23 V17 L6 20 V18 L15 13 Z')],
    'vacation': [path('M7 16 C7 10 12 7 16 7 C20 7 25 10 25 16 Z'), rect(15.2, 15, 1.6, 11), rect(8, 25, 16, 1.6)],
    'train': [rect(9, 6, 14, 16, rx=3), rect(11, 9, 10, 5, M), circ(12.5, 18, 1.4, M), circ(19.5, 18, 1.4, M), stroke('M12 22 L9 26 M20 22 L23 26', 1.6)],
    'barbell': [rect(7, 15, 18, 2), rect(8, 10, 3, 12, rx=1), rect(21, 10, 3, 12, rx=1), rect(5, 12, 2, 8, rx=1), rect(25, 12, 2, 8, rx=1)],
    'football': [ell(16, 16, 10, 6.5), stroke('M11 16 H21 M13.5 14 V18 M16 14 V18 M18.5 14 V18', 1.2, M)],
    'running': [circ(19, 7, 2.4), stroke('M18 11 L14 17 L18 20 L16 26 M14 17 L9 17 M17 11 L22 15 L25 14 M14 17 L11 23 L7 23', 2)],
    'soccer': [ring(16, 16, 8.5, 2), poly('16,12 19.8,14.8 18.4,19.2 13.6,19.2 12.2,14.8')],
    'baseball': [ring(16, 16, 8.5, 2), stroke('M11 9.5 C13 13 13 19 11 22.5 M21 9.5 C19 13 19 19 21 22.5', 1.4)],
    'dance': [ell(11, 22, 3.5, 2.6), rect(13.2, 7, 1.8, 15), path('M15 7 C18 9 22 9 22 14 C20 12 17 12 15 12 Z')],
    'apple': [path('M16 11 C12 8 7 10 7 16 C7 22 11 26 13.5 26 C15 26 15.5 25 16 25 C16.5 25 17 26 18.5 26 C21 26 25 22 25 16 C25 10 20 8 16 11 Z'), path('M16 10 C16 7 18 5 20 5 C20 8 18 10 16 10 Z')],
    'carrot': [path('M9 23 L19 11 C21 9 23 11 21 13 Z'), stroke('M20 10 L23 6 M21 11 L26 9 M20 10 L21 5', 1.5)],
    'bottle': [rect(12, 12, 8, 15, rx=2), rect(14, 6, 4, 7), rect(13.5, 5, 5, 2), rect(12, 17, 8, 5, M)],
    'cocktail': [poly('7,8 25,8 16,18'), rect(15.2, 17, 1.6, 7), rect(11, 24, 10, 1.8, rx=0.9), circ(22, 8, 2.5)],
    'fork_and_knife': [stroke('M10 6 V12 C10 14 13 14 13 12 V6 M11.5 6 V26', 1.6), path('M20 6 C24 9 24 15 21.5 16 V26 H19.5 V6 Z')],
    'steak': [path('M9 10 C13 6 21 6 24 10 C27 14 24 20 20 22 C16 24 10 25 8 20 C6 16 7 12 9 10 Z'), ell(19, 13, 3, 2.5, M)],
    'car': [path('M7 17 L9.5 11 C10 10 11 9.5 12 9.5 H20 C21 9.5 22 10 22.5 11 L25 17 V22 H7 Z'), rect(11, 11.5, 10, 4.5, M), circ(11, 22, 2.5), circ(21, 22, 2.5)],
    'sports_car': [path('M5 19 L9 15 L14 12.5 H19 L23 15 L27 16.5 V21 H5 Z'), path('M14.5 13.8 H18.5 L21 15.5 H12 Z', M), circ(10, 21, 2.5), circ(22, 21, 2.5)],
    'pickup': [path('M5 14 H15 V10 H21 L24 14 H27 V21 H5 Z'), rect(16.5, 11.3, 3.8, 3, M), circ(10, 21, 2.5), circ(22, 21, 2.5)],
    'bus': [rect(8, 6, 16, 18, rx=2.5), rect(10, 9, 12, 7, M), circ(12, 20, 1.3, M), circ(20, 20, 1.3, M), rect(10, 24, 3, 2.5), rect(19, 24, 3, 2.5)],
    'motorcycle': [ring(9.5, 21, 3.5, 1.8), ring(22.5, 21, 3.5, 1.8), path('M9.5 21 L14 15 H19 L22.5 21 L20 15 L22 12 H19 L18 15 Z')],
    'fuel': [rect(8, 7, 11, 19, rx=1.5), rect(10, 9, 7, 5, M), stroke('M19 12 H21 C22.5 12 22.5 13 22.5 14 V21 C22.5 23 25 23 25 21 V11 L23 9', 1.4)],
    'gamepad': [path('M9 11 H23 C26 11 27.5 14 27 18 C26.5 22 24 23 22 21 L20 19 H12 L10 21 C8 23 5.5 22 5 18 C4.5 14 6 11 9 11 Z'), rect(9, 14.2, 5, 1.6, M), rect(10.7, 12.5, 1.6, 5, M), circ(20, 14.5, 1.2, M), circ(22.5, 16.5, 1.2, M)],
    'video': [rect(6, 10, 14, 12, rx=2), poly('20,16 26,11 26,21')],
    'cinema': [rect(7, 12, 18, 13, rx=1), poly('7,8 24,6 25,10 8,12'), poly('10,7.5 13,11 15.5,10.7 12.5,7.2', M), poly('16,6.8 19,10.3 21.5,10 18.5,6.5', M)],
    'hammer': [rect(15, 12, 3, 14, rx=1), path('M9 7 H20 L24 9 V12 H9 Z')],
    'at': [ring(16, 16, 4, 2.2), stroke('M20 13 V18 C20 21 25 21 25 16 C25 10.5 21 7 16 7 C11 7 7 11 7 16 C7 21 11 25 16 25 C18 25 20 24.5 21.5 23.5', 2)],
    'club': [circ(16, 10.5, 4), circ(11, 17, 4), circ(21, 17, 4), poly('16,14 18.5,25 13.5,25')],
    'diamonds': [poly('16,5 24,16 16,27 8,16')],
    'heart': [path('M16 26 C10 21 6 17 6 12 C6 8.5 9 6.5 11.5 6.5 C13.5 6.5 15 7.5 16 9.5 C17 7.5 18.5 6.5 20.5 6.5 C23 6.5 26 8.5 26 12 C26 17 22 21 16 26 Z')],
    'spade': [path('M16 5 C20 10 25 13 25 18 C25 21 22 23 19 21 C17.5 20 16.5 19 16 18 C15.5 19 14.5 20 13 21 C10 23 7 21 7 18 C7 13 12 10 16 5 Z'), poly('16,17 18.5,27 13.5,27')],
    'law': [rect(15.2, 7, 1.6, 17), rect(10, 24, 12, 2, rx=1), rect(8, 9, 16, 1.6), path('M6 17 L9 10 L12 17 C11 19 7 19 6 17 Z'), path('M20 17 L23 10 L26 17 C25 19 21 19 20 17 Z')],
    'question': [stroke('M11.5 11.5 C11.5 8 14 6.5 16 6.5 C19 6.5 20.5 8.5 20.5 11 C20.5 14.5 16 15 16 19', 3), circ(16, 24, 2)],
    'percent': [ring(10.5, 10.5, 3, 2), ring(21.5, 21.5, 3, 2), stroke('M23 8 L9 24', 2.4)],
    'wlan': [circ(16, 23, 2.2), stroke('M11.5 18.5 C14 16 18 16 20.5 18.5', 2.2), stroke('M8 15 C12.5 10.5 19.5 10.5 24 15', 2.2), stroke('M4.8 11.5 C10.5 5.5 21.5 5.5 27.2 11.5', 2.2)],
}

HEADER = ('<?xml version="1.0" encoding="UTF-8"?>\n'
          '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32" width="32" height="32">\n'
          '  <solidColor xml:id="main_color" solid-color="#7f7f7f"/>\n'
          '  <solidColor xml:id="border_color" solid-color="#ffffff"/>\n')


def write(name, elements, disc=True):
    body = ([f'  <circle cx="16" cy="16" r="15.5" fill="{M}"/>'] if disc else []) + ['  ' + e for e in elements]
    with open(os.path.join(HERE, name), 'w') as out:
        out.write(HEADER + '\n'.join(body) + '\n</svg>\n')


for symbol, shapes in SYMBOLS.items():
    write(symbol + '.svg', shapes)

# The chooser's placeholder while a symbol is being drawn: a disc outline.
write('category_placeholder.svg', [
    f'<circle cx="16" cy="16" r="14.5" fill="none" stroke="{M}" stroke-width="2"/>'],
    disc=False)

# Bar icons in the style of add.svg and delete.svg (24 x 24, one colour).
ICON = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">\n'
        '  <solidColor xml:id="main_color" solid-color="#555555"/>\n'
        '  <solidColor xml:id="border_color" solid-color="#555555"/>\n')
with open(os.path.join(HERE, 'add_subcat.svg'), 'w') as out:
    out.write(ICON + f'  <path d="M5 4 V15 H10" fill="none" stroke="{M}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>\n'
              f'  <path d="M17 10 V20 M12 15 H22" fill="none" stroke="{M}" stroke-width="2.2" stroke-linecap="round"/>\n</svg>\n')
with open(os.path.join(HERE, 'merge_category.svg'), 'w') as out:
    out.write(ICON + f'  <path d="M6 4 V9 C6 12 12 12 12 15 V20 M18 4 V9 C18 12 12 12 12 15" fill="none" stroke="{M}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>\n'
              f'  <path d="M9 17 L12 20.5 L15 17" fill="none" stroke="{M}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>\n</svg>\n')

assert len(SYMBOLS) == 80, len(SYMBOLS)
