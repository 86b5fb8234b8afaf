#!/usr/bin/python3
"""Writes the pictures of the contacts section, drawn at twice their size in points and
antialiased by supersampling (deterministic): NoSelectionContact.png (256 x 256 points: a card
with a person), abook.png (16 x 16 points: the address-book badge) and sign_warning.png (20 x 20
points: a warning triangle)."""
import math

from picture_drawing import render, rounded


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def triangle(ax, ay, bx, by, cx, cy):
    def side(px, py, qx, qy, x, y):
        return (qx - px) * (y - py) - (qy - py) * (x - px)

    def inside(x, y):
        d1 = side(ax, ay, bx, by, x, y)
        d2 = side(bx, by, cx, cy, x, y)
        d3 = side(cx, cy, ax, ay, x, y)
        return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)
    return inside


GREY = (110, 110, 118, 255)
CARD = (232, 232, 236, 255)
INK = (90, 90, 98, 255)

render("NoSelectionContact.png", 256, [
    (rounded(28, 56, 228, 200, 14), GREY),
    (rounded(34, 62, 222, 194, 10), CARD),
    (ellipse(92, 112, 22, 24), INK),
    (lambda x, y: ellipse(92, 176, 42, 34)(x, y) and y <= 182, INK),
    (rounded(140, 96, 204, 104, 3), INK),
    (rounded(140, 120, 196, 126, 3), INK),
    (rounded(140, 142, 184, 148, 3), INK),
], samples=2)
render("abook.png", 16, [
    (rounded(1.5, 1, 14.5, 15, 2), (200, 60, 50, 255)),
    (rounded(3, 2.5, 13, 13.5, 1.2), (250, 246, 240, 255)),
    (ellipse(8, 6.6, 1.9, 2.1), (90, 90, 98, 255)),
    (lambda x, y: ellipse(8, 12.5, 3.6, 3)(x, y) and y <= 12.5, (90, 90, 98, 255)),
], samples=4)
render("sign_warning.png", 20, [
    (triangle(10, 1.5, 19, 18, 1, 18), (200, 130, 20, 255)),
    (triangle(10, 3.6, 17.2, 16.8, 2.8, 16.8), (250, 196, 60, 255)),
    (rounded(9, 7, 11, 12.8, 0.9), (60, 40, 10, 255)),
    (ellipse(10, 14.8, 1.1, 1.1), (60, 40, 10, 255)),
], samples=4)
