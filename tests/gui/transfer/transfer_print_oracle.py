#!/usr/bin/python3
"""Where the texts of a printed transfer form must stand, checked against the PDF.

Usage: transfer_print_oracle.py PDF TEMPLATE_DATA ALIGNMENT  (field texts as a JSON list on stdin)

The template (a property list read with plistlib) gives the elements; those with all four of
x, y, width and height become the fields, in reading order (larger y first, then smaller x). For
each field with a text the script computes its rectangle on the paper independently: the unit
rule (centimetres only for "unit" == "cm" for elements; inches only for "inch" for the form),
the flip inside the form (y from the top), the quarter turn when "printer_right" is missing or
true (page x = form y, page y = form width - form x), and the offset d across the paper for the
alignment (-1 left, 0 centre, 1 right). pdftotext -bbox gives each printed word's box. A plain
field's text must begin (left), end (right) or be centred (center) at its rectangle's edge along
the writing direction within 0.5 pt and overlap the rectangle across it; a field with boxes
must show each character centred in its box within 0.5 pt. Prints one line per failure and
exits 1 when there is any; prints "d=<offset>" first.
"""
import html
import json
import plistlib
import re
import subprocess
import sys

TOLERANCE = 0.5


def words_of(pdf):
    out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], check=True, capture_output=True,
                         text=True).stdout
    page = re.search(r'<page width="([\d.]+)" height="([\d.]+)"', out)
    words = []
    for m in re.finditer(r'<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" '
                         r'yMax="([\d.-]+)">(.*?)</word>', out):
        words.append((html.unescape(m.group(5)), *map(float, m.group(1, 2, 3, 4))))
    return float(page.group(1)), float(page.group(2)), words


def main():
    pdf, data, alignment = sys.argv[1], sys.argv[2], int(sys.argv[3])
    texts = json.load(sys.stdin)
    with open(data, "rb") as f:
        template = plistlib.load(f)
    in_cm = template.get("unit") == "cm"
    form_in_inch = template.get("unit") == "inch"
    form_scale = 72.0 if form_in_inch else 72.0 / 2.54
    tw = template["document_width"] * form_scale
    th = template["document_height"] * form_scale
    turned = template.get("printer_right", True)
    elements = [e for e in template.get("text_elements", [])
                if all(k in e for k in ("x", "y", "width", "height"))]
    elements.sort(key=lambda e: (-e["y"], e["x"]))
    paper_w, _paper_h, words = words_of(pdf)
    extent = th if turned else tw
    d = {1: paper_w - extent, 0: paper_w / 2 - extent / 2}.get(alignment, 0.0)
    print("d=%.2f" % d)
    scale = 72.0 / 2.54 if in_cm else 72.0
    # The typewriter font's advance: the length of a one-character word along its line.
    singles = sorted((y1 - y0) if turned else (x1 - x0)
                     for t, x0, y0, x1, y1 in words if len(t) == 1)
    advance = singles[len(singles) // 2] if singles else 11 * 0.6
    failures = []
    for element, text in zip(elements, texts):
        if not text:
            continue
        x, w, h = element["x"] * scale, element["width"] * scale, element["height"] * scale
        y = th - element["y"] * scale - h
        if turned:
            # The form's x runs up the page from tw, its y across the page from d.
            along_start, along_len, across_lo = tw - x, w, y + d
            direction = -1
        else:
            along_start, along_len, across_lo = x + d, w, y
            direction = 1
        across_hi = across_lo + h

        def along(word):  # (start, end) of a word along the writing direction
            _, x0, y0, x1, y1 = word
            return (x0, x1) if direction == 1 else (y1, y0)

        def inside(word):
            # Across the writing direction pdftotext's boxes of these fonts reach below the
            # baseline by the font's height: the word must overlap the rectangle.
            _, x0, y0, x1, y1 = word
            lo, hi = (y0, y1) if direction == 1 else (x0, x1)
            return lo <= across_hi + TOLERANCE and hi >= across_lo - TOLERANCE

        boxes = element.get("num_boxes", 0) if element.get("use_boxes") else 0
        if boxes and len(text) <= boxes:
            bw = w / boxes
            first = {"right": boxes - len(text),
                     "center": (boxes - len(text)) // 2}.get(element.get("alignment"), 0)
            centres = [along_start + direction * (first + k + 0.5) * bw
                       for k in range(len(text))]
            found = [ch == " " for ch in text]
            # pdftotext joins characters whose boxes stand close into one word: a word's first
            # and last characters (half an advance inside its ends) must be centred in the
            # boxes of a run of the text it matches.
            for wd in words:
                if not inside(wd):
                    continue
                start, stop = sorted(along(wd))
                if direction == -1:
                    start, stop = stop, start
                head = start + direction * advance / 2
                tail = stop - direction * advance / 2
                for k in range(len(text) - len(wd[0]) + 1):
                    if (text[k:k + len(wd[0])] == wd[0] and
                            abs(head - centres[k]) <= TOLERANCE and
                            abs(tail - centres[k + len(wd[0]) - 1]) <= TOLERANCE):
                        for j in range(k, k + len(wd[0])):
                            found[j] = True
            for k, ch in enumerate(text):
                if not found[k]:
                    failures.append("%r: %r not centred at %.2f" % (text, ch, centres[k]))
            continue
        end = along_start + direction * along_len
        align = element.get("alignment")
        first_word = text.split(" ")[0] if align != "right" else text.split(" ")[-1]
        candidates = [wd for wd in words if wd[0] == first_word and inside(wd)]
        if align == "right":
            ok = [wd for wd in candidates if abs(along(wd)[1] - end) <= TOLERANCE]
            where = end
        elif align == "center" and " " not in text:
            mid = (along_start + end) / 2
            ok = [wd for wd in candidates if abs(sum(along(wd)) / 2 - mid) <= TOLERANCE]
            where = mid
        else:
            ok = [wd for wd in candidates if abs(along(wd)[0] - along_start) <= TOLERANCE]
            where = along_start
        if not ok:
            failures.append("%r not at %.2f (found %r)" % (text, where, candidates))
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


main()
