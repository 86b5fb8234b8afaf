#!/usr/bin/python3
"""Writes the pictures of the chip-card windows, each painted at twice its size in points:
cardreader.png (116 x 134, a card reader with its slot, display and keypad), cardreaderPressedNums.png
(50 x 55, the keypad's twelve keys lit, laid exactly over the reader's keys) and chipcard.png
(103 x 129, a banking chip card standing upright, chip first). Deterministic."""
from picture_drawing import rounded, write_png

# The keypad in the reader's points (y down): the lit-keys picture covers x 20..70, y 50..105.
PAD_X, PAD_Y = 20.0, 50.0
KEY_W, KEY_H = 14.0, 11.0
KEY_XS = (2.0, 18.0, 34.0)
KEY_YS = (2.0, 15.5, 29.0, 42.5)


def keys(dx, dy, grow=0.0):
    return [rounded(dx + kx - grow, dy + ky - grow, dx + kx + KEY_W + grow, dy + ky + KEY_H + grow,
                    2.5 + grow) for kx in KEY_XS for ky in KEY_YS]


def render(name, width, height, shapes, samples=3):
    rows = []
    for py in range(height * 2):
        row = bytearray()
        for px in range(width * 2):
            acc = [0.0, 0.0, 0.0, 0.0]
            for i in range(samples):
                for j in range(samples):
                    x = (px + (i + 0.5) / samples) / 2
                    y = (py + (j + 0.5) / samples) / 2
                    c = [0.0, 0.0, 0.0, 0.0]
                    for inside, (r, g, b, a) in shapes:
                        if inside(x, y):
                            k = a / 255.0
                            c = [r * k + c[0] * (1 - k), g * k + c[1] * (1 - k),
                                 b * k + c[2] * (1 - k), 255 * k + c[3] * (1 - k)]
                    acc = [acc[n] + c[n] for n in range(4)]
            n = samples * samples
            alpha = acc[3] / n
            if alpha <= 0:
                row += bytes(4)
            else:
                row += bytes([min(255, round(acc[0] / n * 255 / alpha)),
                              min(255, round(acc[1] / n * 255 / alpha)),
                              min(255, round(acc[2] / n * 255 / alpha)), round(alpha)])
        rows.append(row)
    write_png(name, width * 2, height * 2, rows)


reader = [(rounded(4, 2, 112, 132, 12), (62, 66, 76, 255)),
          (rounded(6, 4, 110, 130, 10), (78, 83, 95, 255)),
          (rounded(18, 7, 98, 13, 2), (20, 22, 26, 255)),
          (rounded(18, 20, 98, 44, 3), (140, 186, 156, 255)),
          (rounded(22, 24, 94, 40, 2), (160, 204, 174, 255))]
reader += [(k, (205, 207, 214, 255)) for k in keys(PAD_X, PAD_Y)]
reader += [(rounded(78, PAD_Y + 2, 100, PAD_Y + 13, 2.5), (214, 74, 64, 255)),
           (rounded(78, PAD_Y + 15.5, 100, PAD_Y + 26.5, 2.5), (236, 196, 64, 255)),
           (rounded(78, PAD_Y + 42.5, 100, PAD_Y + 53.5, 2.5), (74, 170, 92, 255))]
render("cardreader.png", 116, 134, reader)

lit = [(k, (255, 206, 84, 110)) for k in keys(0, 0, 1.0)]
lit += [(k, (255, 224, 120, 255)) for k in keys(0, 0)]
render("cardreaderPressedNums.png", 50, 55, lit)

card = [(rounded(1, 1, 102, 128, 8), (44, 92, 178, 255)),
        (rounded(1, 1, 102, 40, 8), (60, 118, 208, 255)),
        (rounded(1, 30, 102, 40, 0), (60, 118, 208, 255)),
        (rounded(34, 82, 66, 106, 4), (214, 178, 86, 255)),
        (rounded(37, 85, 63, 103, 2), (236, 204, 112, 255)),
        (rounded(49, 82, 51, 106, 0), (176, 142, 62, 255)),
        (rounded(34, 93, 66, 95, 0), (176, 142, 62, 255)),
        (rounded(12, 12, 58, 20, 2), (230, 236, 248, 255))]
render("chipcard.png", 103, 129, card)
