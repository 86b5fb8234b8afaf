#!/usr/bin/python3
"""Writes category files of the previous version (XML) for the category import's tests, and
prints this script's own reading of each as JSON.

  make_category_files.py OUT_FOLDER

Files: nested.kvo3cat (nested subcategories, colours, key words in several text pieces, an
element the import ignores), outside.kvo3cat (categories outside any "categories" element),
standard.kvo3cat (standard names in English and German, any letter case). The printed reading
follows the file format: elements after the first "categories" start tag, "category" with its
"name", "subcategories" holding children, "color_…red/green/blue" components (0 when absent),
"keywords" text pieces joined as written (pieces of only whitespace dropped)."""
import json
import os
import sys
import xml.etree.ElementTree as ET


def category(parent, name, rgb=None, keywords=None, children=None):
    element = ET.SubElement(parent, "category", {"name": name})
    if rgb:
        for component, value in zip(("red", "green", "blue"), rgb):
            ET.SubElement(element, "color_" + component).text = value
    if keywords:
        words = ET.SubElement(element, "keywords")
        words.text = keywords[0]
        for piece in keywords[1:]:
            # A comment splits the text into pieces, as a parser reports them.
            comment = ET.Comment(" piece ")
            words.append(comment)
            comment.tail = piece
    if children:
        subs = ET.SubElement(element, "subcategories")
        for child in children:
            category(subs, *child)
    return element


def nested(root):
    ET.SubElement(root, "info", {"version": "3"}).text = "ignored"
    cats = ET.SubElement(root, "categories")
    category(cats, "Food", ("0.5", "0.25", "1"), ["bread ", "\n   ", "\"whole milk\" cheese"], [
        ("Bakery", ("0.1", "0.2", "0.3"), ["cake"], [
            ("Cakes", None, ["torte", " pie"], [("Birthday", ("1.5", "-2", "nan"), None, None)]),
        ]),
        ("Market", None, None, None),
    ])
    category(cats, "Car", ("  0.75abc", "", "7e-1"), ["garage"], None)
    category(cats, "Ö-Bahn & Co", None, ["ticket"], None)


def outside(root):
    category(root, "Lost", ("1", "0", "0"), ["none"], None)
    ET.SubElement(root, "other")


def standard(root):
    cats = ET.SubElement(root, "categories")
    for name in ("ELECTRICITY", "Rent", "travel", "Strom", "Miete"):
        category(cats, name, None, None, [("fuel", None, None, None)] if name == "Rent" else None)


def number(text):
    """The number at the start of the text (leading whitespace skipped, single precision), 0
    when none; kept within 0…1."""
    import re
    import struct
    match = re.match(r"\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)", text or "")
    value = struct.unpack("f", struct.pack("f", float(match.group(1))))[0] if match else 0.0
    return min(max(value, 0.0), 1.0)


def reading(path):
    tree = ET.parse(path, parser=ET.XMLParser(target=ET.TreeBuilder(insert_comments=True)))
    root = tree.getroot()
    cats = root if root.tag == "categories" else root.find("categories")
    if cats is None:
        return []

    def read(element):
        colour = [0.0, 0.0, 0.0]
        for index, component in enumerate(("red", "green", "blue")):
            child = element.find("color_" + component)
            if child is not None and (child.text or "").strip():
                colour[index] = number(child.text)
        words = ""
        kw = element.find("keywords")
        if kw is not None:
            pieces = [kw.text] + [c.tail for c in kw if c.tag is ET.Comment]
            words = "".join(p for p in pieces if p and p.strip())
        subs = element.find("subcategories")
        children = [read(c) for c in subs.findall("category")] if subs is not None else []
        return {"name": element.get("name", ""), "color": colour, "keywords": words, "children": children}

    return [read(c) for c in cats.findall("category")]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    readings = {}
    for name, build in (("nested", nested), ("outside", outside), ("standard", standard)):
        root = ET.Element("kavaro_category_file")
        build(root)
        path = os.path.join(out, name + ".kvo3cat")
        ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)
        readings[name] = reading(path)
    json.dump(readings, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
