#!/usr/bin/python3
"""Writes the small status pictures, drawn at twice their size in points: red_lamp.png (16 points,
the WLAN pane's lamp for a conflict: a red disc with a darker rim and a highlight),
ok_symbol.png and not_ok_symbol.png (20 points, the set-up summary's test result: a white tick
on a green disc, a white cross on a red disc), sign_info.png (32 points, an alert's information
sign where its SVG is missing: a white "i" on a blue disc)."""
import math

from picture_drawing import render


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def stroke(points, half_width):
    """Inside a polyline of the given half width, with round ends and joins."""
    def inside(x, y):
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
            if math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= half_width:
                return True
        return False
    return inside


WHITE = (255, 255, 255, 255)

render("red_lamp.png", 16, [
    (disc(8, 8, 6.5), (150, 20, 20, 255)),
    (disc(8, 8, 5.6), (222, 44, 38, 255)),
    (disc(6.6, 6.4, 1.8), (255, 255, 255, 110)),
])

render("ok_symbol.png", 20, [
    (disc(10, 10, 9.2), (46, 158, 72, 255)),
    (stroke([(5.8, 10.4), (8.8, 13.4), (14.4, 6.8)], 1.2), WHITE),
])

render("not_ok_symbol.png", 20, [
    (disc(10, 10, 9.2), (208, 2, 27, 255)),
    (stroke([(6.6, 6.6), (13.4, 13.4)], 1.2), WHITE),
    (stroke([(13.4, 6.6), (6.6, 13.4)], 1.2), WHITE),
])

render("sign_info.png", 32, [
    (disc(16, 16, 15), (38, 110, 210, 255)),
    (disc(16, 9, 2.3), WHITE),
    (stroke([(16, 14.5), (16, 24)], 2.0), WHITE),
])
