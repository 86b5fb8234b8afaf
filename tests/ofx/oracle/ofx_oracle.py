#!/usr/bin/python3
"""Independent readings of the OFX fixtures, written as JSON beside them.

  <name>.expected.json  the parse dictionary {"ofx_header", "ofx_data"} of the fixture, built
                        from onsgmls' ESIS output with the OFX 1.6 DTD (1.x and bare bodies,
                        decoded by Python's codecs; characters beyond ASCII pass the DTD's SGML
                        declaration as placeholders) or from
                        xml.etree.ElementTree (2.x); no KVOFX_ORIGINAL_STRING entries.
  <name>.ofxparse.json  what ofxparse 0.21 reads from the statement fixtures: account, routing
                        number, currency, balance and per transaction id, type, day, amount,
                        payee and memo.

Usage: ofx_oracle.py <fixtures folder> <output folder>. Exits 77 when onsgmls, the DTD or
ofxparse is missing (the test is then skipped).
"""
import json
import warnings
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

DTD_DIR = "/usr/share/libofx7/libofx/dtd"
CHARSETS = {"1252": "cp1252", "1250": "cp1250", "1251": "cp1251", "1253": "cp1253", "1254": "cp1254"}


def add(parent, name, value):
    """Repeated names become lists in document order; a single one stays plain."""
    if name not in parent:
        parent[name] = value
    elif isinstance(parent[name], list) and getattr(parent[name], "repeated", False):
        parent[name].append(value)
    else:
        lst = Repeated([parent[name], value])
        parent[name] = lst


class Repeated(list):
    repeated = True


def unescape_esis(data):
    out = []
    i = 0
    while i < len(data):
        c = data[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        nxt = data[i + 1]
        if nxt == "\\":
            out.append("\\"); i += 2
        elif nxt == "n":
            out.append("\n"); i += 2
        elif nxt == "|":
            i += 2
        elif nxt == "#":
            end = data.index(";", i)
            out.append(chr(int(data[i + 2:end]))); i = end + 1
        elif nxt in "01234567":
            out.append(chr(int(data[i + 1:i + 4], 8))); i += 4
        else:
            out.append(nxt); i += 2
    return "".join(out)


def esis_dict(esis):
    root = {}
    stack = [(None, root, [])]  # name, dict of children, text pieces
    for line in esis.splitlines():
        if not line:
            continue
        kind, rest = line[0], line[1:]
        if kind == "(":
            stack.append((rest, {}, []))
        elif kind == "-":
            stack[-1][2].append(unescape_esis(rest))
        elif kind == ")":
            name, children, texts = stack.pop()
            text = "".join(texts).strip()
            add(stack[-1][1], name, text if text and not children else children)
    return root


def protect(text):
    """The DTD's SGML declaration knows only ASCII: other characters travel as "~uXXXXXX~"."""
    return "".join(c if ord(c) < 128 else "~u%06X~" % ord(c) for c in text)


def restore(value):
    if isinstance(value, str):
        return re.sub(r"~u([0-9A-F]{6})~", lambda m: chr(int(m.group(1), 16)), value)
    if isinstance(value, list):
        return Repeated(restore(v) for v in value)
    return {k: restore(v) for k, v in value.items()}


def onsgmls(text):
    result = subprocess.run(["onsgmls", os.path.join(DTD_DIR, "opensp.dcl"), os.path.join(DTD_DIR, "ofx160.dtd"), "-"],
                            input=protect(text).encode("ascii"), capture_output=True, check=False)
    if result.returncode != 0:
        raise SystemExit("onsgmls refused the body: " + result.stderr.decode("utf-8", "replace"))
    return restore(esis_dict(result.stdout.decode("ascii")))


def sgml_fixture(data):
    at = data.find(b"<OFX>")
    wide = False
    if at < 0:
        # A big-endian "<OFX>" holds the little-endian pattern one byte later: the first one wins.
        found = [p for p in (data.find(b"<\0O\0F\0X\0>\0"), data.find(b"\0<\0O\0F\0X\0>")) if p >= 0]
        at = min(found)
        wide = True
    header = {}
    for line in re.split(r"[\r\n]", data[:at].decode("latin-1")):
        parts = line.split(":")
        if len(parts) == 2 and parts[0]:
            header[parts[0]] = parts[1]
    body = data[at:]
    if wide:
        if data[at - 2:at] in (b"\xff\xfe", b"\xfe\xff"):
            body = data[at - 2:]
            text = body.decode("utf-16")
        else:
            text = body.decode("utf-16-be" if body[0] == 0 else "utf-16-le")
    elif header.get("ENCODING") == "UTF-8":
        text = body.decode("utf-8")
    else:
        text = body.decode(CHARSETS.get(header.get("CHARSET"), "ascii"))
    return {"ofx_header": header, "ofx_data": onsgmls(text)}


def etree_dict(element):
    children = {}
    for child in element:
        add(children, child.tag, etree_dict(child))
    text = (element.text or "").strip()
    return text if text and not children else children


def xml_fixture(data):
    text = data.decode("utf-8")
    header = {}
    decl = re.match(r"\s*<\?xml[^?]*encoding=[\"']([^\"']*)[\"']", text)
    if decl:
        header["ENCODING"] = decl.group(1)
    pi = re.search(r"<\?OFX(.*?)\?>", text, re.S)
    for name, value in re.findall(r'(\w+)="([^"]*)"', pi.group(1)):
        header[name] = value
    root = ET.fromstring(data)
    return {"ofx_header": header, "ofx_data": {root.tag: etree_dict(root)}}


def ofxparse_reading(path):
    from ofxparse import OfxParser
    with open(path, "rb") as f:
        ofx = OfxParser.parse(f)
    account = ofx.account
    statement = account.statement
    return {
        "account": account.account_id,
        "routing": account.routing_number,
        "currency": statement.currency.upper(),
        "balance": str(statement.balance),
        "transactions": [{
            "id": t.id, "type": t.type, "day": t.date.strftime("%Y-%m-%d"), "amount": str(t.amount),
            "payee": t.payee, "memo": t.memo} for t in statement.transactions],
    }


def main():
    warnings.filterwarnings("ignore")  # ofxparse reads 2.x through an HTML parser and says so
    if not shutil.which("onsgmls") or not os.path.isdir(DTD_DIR):
        sys.exit(77)
    try:
        import ofxparse  # noqa: F401
    except ImportError:
        sys.exit(77)
    source, target = sys.argv[1], sys.argv[2]
    for name in sorted(os.listdir(source)):
        if not name.endswith(".ofx"):
            continue
        path = os.path.join(source, name)
        with open(path, "rb") as f:
            data = f.read()
        stem = os.path.join(target, name[:-4])
        if data.lstrip().startswith(b"<?xml"):
            expected = xml_fixture(data)
        elif data.lstrip().startswith(b"<OFX>"):
            expected = {"ofx_header": {}, "ofx_data": onsgmls(data.decode("utf-8"))}
        else:
            expected = sgml_fixture(data)
        with open(stem + ".expected.json", "w", encoding="utf-8") as f:
            json.dump(expected, f, ensure_ascii=False, indent=1, sort_keys=True)
            f.write("\n")
        # ofxparse misreads UTF-8 2.x and does not know the 1.x CHARSET NONE of UNICODE files.
        if name.startswith("stmt_") and name != "stmt_211_utf8.ofx" and "unicode" not in name:
            try:
                reading = ofxparse_reading(path)
            except LookupError:  # it takes CHARSET NONE for a code page "cpNONE"
                continue
            with open(stem + ".ofxparse.json", "w", encoding="utf-8") as f:
                json.dump(reading, f, ensure_ascii=False, indent=1, sort_keys=True)
                f.write("\n")


if __name__ == "__main__":
    main()
