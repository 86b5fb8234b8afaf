#!/usr/bin/python3
"""Writes the pictures of the organizer's placeholders and chip-card rows, drawn at twice their
size in points and antialiased by supersampling (deterministic):
NoSelectionFinance.png, NoSelectionSettings.png, NoSelectionCategory.png and NoSelectionAnalyses.png
(256 x 256 points: a ledger sheet with a coin, a gear, a small category tree, a bar chart beside a
pie), partial_top_shadow20.png and partial_bottom_shadow20.png (black fading out over 20
points, stretched by the views), hbci_card.png (40 x 40 points: a chip card) and geldkarte.png
(16 x 16 points: the purse sign)."""
import math

from picture_drawing import render, rounded, write_png


def ring(cx, cy, r_out, r_in=0.0):
    return lambda x, y: r_in ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out ** 2


def bar(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def gear(cx, cy, r_body, r_teeth, r_hole, teeth):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if d < r_hole or d > r_teeth:
            return False
        if d <= r_body:
            return True
        phase = (math.atan2(y - cy, x - cx) / (2 * math.pi) * teeth) % 1.0
        return 0.25 <= phase <= 0.75
    return inside


SHEET, LINE, COIN, COIN_EDGE = (150, 165, 190, 255), (95, 110, 140, 255), (205, 180, 110, 255), (
    160, 130, 60, 255)
render("NoSelectionFinance.png", 256, [
    (rounded(40, 40, 196, 216, 14), SHEET),
    (bar(62, 76, 174, 84), LINE), (bar(62, 104, 174, 112), LINE),
    (bar(62, 132, 150, 140), LINE), (bar(62, 160, 130, 168), LINE),
    (ring(184, 180, 46), COIN_EDGE), (ring(184, 180, 40), COIN),
    (ring(184, 180, 26, 21), COIN_EDGE),
])
render("NoSelectionSettings.png", 256, [
    (gear(128, 128, 78, 100, 40, 10), SHEET),
    (ring(128, 128, 40, 24), LINE),
])
# The category editor's placeholder: a small category tree, a root disc with two children.
render("NoSelectionCategory.png", 256, [
    (bar(66, 92, 74, 196), LINE), (bar(66, 124, 150, 132), LINE), (bar(66, 188, 150, 196), LINE),
    (ring(70, 70, 34), SHEET), (ring(70, 70, 16, 0), LINE),
    (ring(176, 128, 28), SHEET), (ring(176, 128, 13), COIN),
    (ring(176, 192, 28), SHEET), (ring(176, 192, 13), COIN_EDGE),
])
# The analyses section's placeholder: three bars on a base line and a pie with a slice taken out.


def pie(cx, cy, r, start, end):
    def inside(x, y):
        if (x - cx) ** 2 + (y - cy) ** 2 > r ** 2:
            return False
        angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return not (start <= angle <= end)
    return inside


render("NoSelectionAnalyses.png", 256, [
    (bar(36, 204, 220, 212), LINE),
    (rounded(48, 136, 80, 204, 4), SHEET), (rounded(92, 96, 124, 204, 4), LINE),
    (rounded(136, 156, 168, 204, 4), SHEET),
    (pie(176, 84, 44, 290, 350), COIN), (ring(176, 84, 14), COIN_EDGE),
])
CARD, CARD_EDGE, CHIP, CHIP_EDGE = (205, 215, 235, 255), (70, 90, 130, 255), (225, 185, 70, 255), (
    150, 110, 30, 255)
render("hbci_card.png", 40, [
    (rounded(1, 8, 39, 32, 3), CARD_EDGE), (rounded(2, 9, 38, 31, 2.2), CARD),
    (rounded(6, 15, 15, 23, 1.5), CHIP_EDGE), (rounded(6.6, 15.6, 14.4, 22.4, 1.1), CHIP),
    (bar(10.3, 15.6, 10.7, 22.4), CHIP_EDGE), (bar(6.6, 18.8, 14.4, 19.2), CHIP_EDGE),
    (bar(6, 12, 30, 13), CARD_EDGE),
], samples=4)
render("geldkarte.png", 16, [
    (rounded(0.5, 3, 15.5, 13, 1.6), (40, 110, 200, 255)),
    (ring(8, 8, 3.2), (230, 190, 60, 255)),
], samples=4)


def shadow(name, top_dark):
    width, height = 4, 40
    rows = []
    for py in range(height):
        t = (py + 0.5) / height
        alpha = round(255 * ((1 - t) if top_dark else t) ** 2)
        rows.append(bytes([0, 0, 0, alpha]) * width)
    write_png(name, width, height, rows)


shadow("partial_top_shadow20.png", True)
shadow("partial_bottom_shadow20.png", False)
