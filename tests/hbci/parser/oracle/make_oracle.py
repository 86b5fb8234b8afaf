#!/usr/bin/python3
"""Writes the hbci4java oracle answers and dumps for the FinTS parser tests.

For every answer segment and version that both hbci4java's syntax files (hbci-300.xml and
hbci-220.xml inside the jar) and our parser know, values are drawn with a fixed seed from the
element types of the syntax file: texts with '+', ':', "'", '?', '@' and umlauts, binaries holding
apostrophes, maximum lengths, values from the valid lists. Each message type is drawn three ways:
full (every optional element and group present), sparse (each present or left out at random) and
minimal (every optional element and group left empty or absent); the account-limit answers add one
account per limit kind, with and without days and amount. hbci4java generates the plain signed
message (FinTSOracle.java gen); this script puts it into the PIN/TAN frame as banks send it
(HNVSK:998, HNVSD:999 holding the signed segments, new message size) and hbci4java parses the framed
answer back (FinTSOracle.java parse), which gives the committed dumps. A few fixed scenario
answers (return codes with parameters, a dialog initialisation for the interpreter) are added.

Run from anywhere: /usr/bin/python3 make_oracle.py [--jar JAR]. Needs java.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "answers")
SEED = 20240611

# Answer segments our parser reads, with the versions it accepts (the credit-card segments DIKKS and
# DIKKU are a bank-specific extension hbci4java does not know).
SUPPORTED = {
    "HIRMG": None, "HIRMS": None, "HIKIM": None, "HIBPA": (2, 3), "HIKOM": (2, 4), "HISHV": (2, 3),
    "HIPINS": (1, 1), "DIPINS": (1, 1), "HITANS": (1, 5), "HIISA": (2, 3), "HIUPA": (2, 4),
    "HIUPD": (3, 6), "HISAL": (3, 7), "HISALS": (3, 7), "HISYN": (3, 4), "HITAN": (1, 5),
    "HIKAZ": (3, 7), "HIKAZS": (3, 7), "HIUEBS": (2, 5), "HIDAES": (2, 5), "HIDANS": (2, 5),
    "HIDAB": (2, 5), "HIDABS": (1, 5), "HIDALS": (1, 5), "HITUES": (2, 4), "HITUAS": (2, 4),
    "HITUE": (2, 4), "HITUBS": (1, 4), "HITUB": (1, 4), "HITULS": (1, 3), "HISPAS": (1, 3),
    "HISPA": (1, 3), "HIUMBS": (1, 2), "HICCSS": (1, 1), "HICSES": (1, 1), "HICSLS": (1, 1),
    "HICSBS": (1, 1), "HICSAS": (1, 1), "HICDES": (1, 1), "HICDNS": (1, 1), "HICDBS": (1, 1),
    "HICDLS": (1, 1), "HICUMS": (1, 1), "HICSB": (1, 1), "HICDB": (1, 1), "HITAB": (1, 4),
    "HITABS": (1, 4),
}
# Elements the standard lets fall away are drawn empty or absent like every other optional one;
# none is forced any more.
FORCED = {}
NEEDS_REQUEST = set()
# Segments left out of the answers, with the reason.
EXCLUDED = {"TANMediaListRes1": "hbci4java's version 1 has no validity dates; our parser reads them "
                                "between the card sequence number and the TAN list number"}
PAIN = "B<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\"/>"
# Values our parser needs in a given form, by segment type and relative path (a list: one is drawn):
# the SEPA order lists carry a pain document, which our parser reads as XML.
OVERRIDES = {"DauerSEPAListRes1": {"sepapain": [PAIN]}, "TermUebSEPAListRes1": {"sepapain": [PAIN]}}
# Elements left out: after the allowed transactions the account extension is recognised only behind
# all 999 transaction slots (hbci4java writes it straight after the last transaction).
LEFT_OUT = {"KInfo6": ("accountdata",), "KInfo5": ("accountdata",)}
# The account-limit answers: every kind, with and without days, with and without amount where the
# syntax lets the amount fall away (it is required in HBCI 2.2).
LIMIT_KINDS = ("E", "T", "W", "M", "Z")
PERIODS = {"turnusmonths": (1, 12, 2), "dayspermonth": (1, 31, 2), "turnusweeks": (1, 52, 2), "daysperweek": (1, 7, 1)}
# Where each kind of segment stands: the message type and its container path.

UMLAUTS = "\xe4\xf6\xfc\xc4\xd6\xdc\xdf"
DTAUS_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,&-/+*$%\xc4\xd6\xdc"
TEXT_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-/+:'?@" + UMLAUTS


def load_syntax(jar, version):
    with zipfile.ZipFile(jar) as z:
        text = z.read("hbci-%s.xml" % version).decode("iso-8859-1")
    entities = dict(re.findall(r"<!ENTITY\s+(\w+)\s+'(.*?)'\s*>", text, re.S))
    text = re.sub(r"<!DOCTYPE.*?\]>", "", text, count=1, flags=re.S)
    for _ in range(3):
        text = re.sub(r"&(\w+);", lambda m: entities.get(m.group(1), m.group(0)), text)
    root = ET.fromstring(text)
    defs = {}
    for tag in ("DEGdef", "SEGdef", "SFdef", "MSGdef"):
        for node in root.iter(tag):
            defs[node.get("id")] = node
    return defs


def seg_code_version(defn):
    code = version = None
    for v in defn.findall("value"):
        if v.get("path") == "SegHead.code":
            code = v.text
        if v.get("path") == "SegHead.version":
            version = int(v.text)
    return code, version


class Drawer:
    def __init__(self, defs, rng, full):
        self.defs = defs
        self.rng = rng
        self.full = full

    def text(self, maxsize, minsize=1):
        rng = self.rng
        if maxsize > 0 and rng.random() < 0.15:
            n = maxsize
        else:
            n = rng.randint(max(1, minsize), max(minsize, min(maxsize or 16, 16)))
        s = list(rng.choice(TEXT_CHARS) for _ in range(n))
        if s[0] == " ":
            s[0] = "x"
        if s[-1] == " ":
            s[-1] = "y"
        return "".join(s)

    def wire_text(self, maxsize, minsize=1):
        """A text whose escaped form fits maxsize: our parser checks maximum lengths on the wire,
        escape characters included, where hbci4java counts the characters."""
        s = self.text(maxsize, minsize)
        while maxsize and len(s) + sum(s.count(c) for c in "+:'?@") > maxsize:
            s = s[:-1] if len(s) > max(minsize, 1) else s.replace("?", "q").replace("+", "p").replace(":", "c").replace("'", "a").replace("@", "t")
        return s if s[-1] != " " else s[:-1] + "z"

    def leaf(self, typ, minsize, maxsize, valids):
        rng = self.rng
        if valids:
            return rng.choice(valids)
        if typ in ("AN", "ID"):
            return self.wire_text(maxsize if typ == "AN" else min(maxsize or 30, 30), minsize or 1)
        if typ == "Num":
            n = rng.randint(1, min(maxsize or 6, 6))
            return str(rng.randint(1 if n == 1 else 10 ** (n - 1), 10 ** n - 1))
        if typ in ("Dig", "Code"):
            n = maxsize or 3
            if typ == "Code":
                n = rng.randint(max(minsize, 1), n)
            else:
                n = rng.randint(max(minsize, 1), min(n, 12))
            return "".join(rng.choice("0123456789") for _ in range(n))
        if typ == "JN":
            return rng.choice("JN")
        if typ == "Date":
            return "%04d-%02d-%02d" % (rng.randint(1990, 2035), rng.randint(1, 12), rng.randint(1, 28))
        if typ == "Time":
            return "%02d:%02d:%02d" % (rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))
        if typ == "Wrt":
            return "%d.%02d" % (rng.choice([0, 1, 12, 1234, 999999999]), rng.randint(0, 99))
        if typ == "Cur":
            return rng.choice(["EUR", "USD", "CHF"])
        if typ == "Ctr":
            return "DE"
        if typ == "DTAUS":
            n = rng.randint(1, min(maxsize or 27, 27))
            return "".join(rng.choice(DTAUS_CHARS) for _ in range(n)).strip() or "X"
        if typ == "Bin":
            n = rng.randint(1, min(maxsize or 16, 16))
            data = "".join(chr(rng.choice([0, 10, 13, 39, 43, 58, 63, 64, 65, 200, 255])) for _ in range(n))
            return "B" + data
        raise ValueError("unknown element type " + typ)

    def count(self, node, forced=False):
        minnum = max(int(node.get("minnum", "1")), 1 if forced else 0)
        maxnum = int(node.get("maxnum", "1"))
        top = 2 if maxnum == 0 else min(maxnum, 2)
        if self.full == "minimal":
            # every optional element and group left empty (or, at the end, absent)
            return minnum
        if self.full:
            return max(minnum, top)
        return self.rng.randint(minnum, max(minnum, top)) if self.rng.random() < 0.6 else minnum

    def walk(self, defn, prefix, scopes, out, force=()):
        """Draws values for the children of defn; scopes: (relative prefix, valids, fixed) of each
        enclosing definition."""
        valids = {v.get("path"): [x.text or "" for x in v.findall("validvalue")] for v in defn.findall("valids")}
        fixed = {v.get("path") for v in defn.findall("value")}
        scopes = [(rel, va, fx) for rel, va, fx in scopes] + [("", valids, fixed)]
        for child in defn:
            if child.tag not in ("DE", "DEG"):
                continue
            name = child.get("name") or child.get("type")
            # hbci4java reads "_n" in a path as the n-th occurrence, so an element whose own name holds
            # an underscore (challenge_hhd_uc) cannot be set; it stays empty when optional.
            if name == "SegHead" or ("_" in name and child.get("minnum") == "0"):
                continue
            for k in range(self.count(child, name in force)):
                local = name if k == 0 else "%s_%d" % (name, k + 1)
                sub = [(rel + local + ".", va, fx) for rel, va, fx in scopes]
                if child.tag == "DE":
                    rels = [rel + local for rel, _, _ in scopes]
                    if any(r in fx for r, (_, _, fx) in zip(rels, scopes)):
                        continue
                    vals = None
                    for r, (_, va, _) in zip(rels, scopes):
                        if r in va or r.split("_")[0] in va:
                            vals = va.get(r, va.get(r.split("_")[0]))
                    if name in PERIODS and not vals:
                        # standing-order periods: two-digit numbers (one digit for weekdays) in a row
                        lo, hi, width = PERIODS[name]
                        picks = sorted(self.rng.sample(range(lo, hi + 1), self.rng.randint(1, min(6, hi - lo + 1))))
                        vals = ["".join("%0*d" % (width, v) for v in picks)]
                    if name == "secfunc" and not vals:
                        # security functions are three-digit codes; the two-step ones are 900 to 999
                        vals = ["9%02d" % self.rng.randint(0, 99)]
                    out.append((prefix + local, self.leaf(child.get("type"), int(child.get("minsize", "0")),
                                                          int(child.get("maxsize", "0")), vals)))
                else:
                    inner = tuple(f[len(name) + 1:] for f in force if f.startswith(name + "."))
                    self.walk(self.defs[child.get("type")], prefix + local + ".",
                              [(rel + local + ".", va, fx) for rel, va, fx in scopes], out, inner)


FRAME_300 = {
    "SigHead.SecProfile.method": "PIN", "SigHead.SecProfile.version": "2", "SigHead.secfunc": "999",
    "SigHead.seccheckref": "9876543", "SigHead.range": "1", "SigHead.role": "1",
    "SigHead.SecIdnDetails.func": "2", "SigHead.SecIdnDetails.sysid": "sysid1", "SigHead.secref": "1",
    "SigHead.SecTimestamp.type": "1", "SigHead.SecTimestamp.date": "2024-01-01",
    "SigHead.SecTimestamp.time": "12:00:00", "SigHead.HashAlg.usage": "1", "SigHead.HashAlg.alg": "999",
    "SigHead.HashAlg.parname": "1", "SigHead.SigAlg.usage": "6", "SigHead.SigAlg.alg": "10",
    "SigHead.SigAlg.mode": "16", "SigHead.KeyName.KIK.country": "DE", "SigHead.KeyName.KIK.blz": "12030000",
    "SigHead.KeyName.userid": "user1", "SigHead.KeyName.keytype": "S", "SigHead.KeyName.keynum": "0",
    "SigHead.KeyName.keyversion": "0", "SigTail.seccheckref": "9876543",
}


def fixed_paths(defs, defn, prefix=""):
    """The element paths below defn whose value the syntax file fixes."""
    out = {prefix + v.get("path") for v in defn.findall("value")}
    for child in defn:
        if child.tag == "DEG":
            out |= fixed_paths(defs, defs[child.get("type")], prefix + (child.get("name") or child.get("type")) + ".")
    return out


def frame_values(version, dialog, number, defs=None):
    values = {"MsgHead.dialogid": dialog, "MsgHead.msgnum": str(number), "MsgHead.MsgRef.dialogid": dialog,
              "MsgHead.MsgRef.msgnum": str(number), "MsgTail.msgnum": str(number)}
    values.update(FRAME_300)
    if version == "220":
        # HBCI 2.2 has no security profile, and its syntax file knows only the signature functions
        # 1 and 2 (PIN/TAN came with the 2.2 extension hbci4java keeps apart).
        del values["SigHead.SecProfile.method"], values["SigHead.SecProfile.version"]
        values["SigHead.secfunc"] = "1"
    if defs is not None:
        fixed = {"SigHead." + p for p in fixed_paths(defs, defs["SigHeadInst"])}
        values = {k: v for k, v in values.items() if k not in fixed}
    return values


def wrap(plain, version):
    """The PIN/TAN frame of a plain hbci4java message: head, encryption head 998, the signed
    segments as binary content of HNVSD 999, trailer; message size recomputed."""
    segments = split_segments(plain)
    head, inner, tail = segments[0], b"".join(segments[1:-1]), segments[-1]
    hnvsk_version = b"3" if version == "300" else b"2"
    profile = b"PIN:2+" if version == "300" else b""
    hnvsk = (b"HNVSK:998:" + hnvsk_version + b"+" + profile + b"998+1+1::sysid1+1:20240101:120000+2:2:13:@8@" +
             b"\0" * 8 + b":5:1+280:12030000:user1:V:0:0+0'")
    if version == "220":
        hnvsk = (b"HNVSK:998:2+998+1+1::sysid1+1:20240101:120000+2:2:13:@8@" + b"\0" * 8 +
                 b":5:1+280:12030000:user1:V:0:0+0'")
    hnvsd = b"HNVSD:999:1+@%d@" % len(inner) + inner + b"'"
    body = hnvsk + hnvsd + tail
    size_pos = head.index(b"+") + 1
    old = head[size_pos:size_pos + 12]
    assert old.isdigit()
    total = len(head) + len(body)
    return head[:size_pos] + b"%012d" % total + head[size_pos + 12:] + body


def split_segments(data):
    """Splits a message at the segment ends, honouring '?' escapes and '@n@' binaries."""
    out, i, start = [], 0, 0
    while i < len(data):
        c = data[i:i + 1]
        if c == b"?":
            i += 2
            continue
        if c == b"@":
            m = re.match(rb"@(\d+)@", data[i:])
            if m:
                i += len(m.group(0)) + int(m.group(1))
                continue
        if c == b"'":
            out.append(data[start:i + 1])
            start = i + 1
        i += 1
    assert start == len(data), "trailing bytes"
    return out


# hbci4java's SEPA parser needs the XML binding runtime beside its jar (Debian: libjaxb-java).
JAXB = ["jaxb-api.jar", "jaxb-runtime.jar", "jaxb-core.jar", "javax.activation.jar", "istack-commons-runtime.jar"]


def run_java(jar, args, cwd):
    source = os.path.join(HERE, "FinTSOracle.java")
    cp = ":".join([jar] + [os.path.join("/usr/share/java", j) for j in JAXB])
    r = subprocess.run(["java", "-cp", cp, source] + args, cwd=cwd, capture_output=True)
    return r


def segment_catalogue(defs_by_version):
    """(hbci version, code, version, hbci4java segment type, container path, message type)."""
    result = []
    for hv, defs in defs_by_version.items():
        places = {}
        def collect(defn, prefix, msg):
            for child in defn:
                if child.tag == "SEG":
                    name = child.get("name") or child.get("type")
                    places.setdefault(child.get("type"), (prefix + name, msg))
                elif child.tag == "SF":
                    collect(defs[child.get("type")], prefix + (child.get("name") or child.get("type")) + ".", msg)
        for msg in ("DialogInitAnonRes", "CustomMsgRes", "SynchRes", "TanMediaRes"):
            if msg in defs:
                collect(defs[msg], "", msg)
        for seg_type, (path, msg) in places.items():
            if defs[seg_type].get("needsRequestTag") == "1":
                code, ver = seg_code_version(defs[seg_type])
                if code in SUPPORTED:
                    NEEDS_REQUEST.add("%s %s %s" % (hv, code, ver))
                continue  # hbci4java reads these only together with the request they answer
            if seg_type in EXCLUDED:
                continue
            code, ver = seg_code_version(defs[seg_type])
            if code not in SUPPORTED or code in ("HIRMG", "HIRMS"):
                continue
            rng_v = SUPPORTED[code]
            if rng_v and not rng_v[0] <= ver <= rng_v[1]:
                continue
            result.append((hv, code, ver, seg_type, path, msg))
    result.sort()
    return result


PAIN_VERSIONS = ("001.001.03", "001.002.03", "001.003.03")
# The German banks' SEPA repertoire (the only one their schemas allow); the international version
# takes any text, so its documents also carry the characters XML and FinTS escape.
PAIN_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/-?:().,'+ "
PAIN_CHARS_ANY = PAIN_CHARS + "&<>\"@"


def iban(rng):
    bban = "%08d%010d" % (rng.randint(10000000, 99999999), rng.randint(0, 9999999999))
    digits = "".join(str(int(c, 36)) for c in bban + "DE00")
    return "DE%02d%s" % (98 - int(digits) % 97, bban)


def pain_text(rng, maxsize, chars=PAIN_CHARS):
    n = rng.randint(1, maxsize)
    s = "".join(rng.choice(chars) for _ in range(n)).strip()
    return s or "x"


def xml_text(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def pain_document(rng, version, dated):
    """A pain.001 credit transfer of one payment with one to three transactions, as a bank would
    return it in an order list, drawn from rng; laid out compactly or indented."""
    ns = "urn:iso:std:iso:20022:tech:xsd:pain." + version
    chars = PAIN_CHARS_ANY if version == "001.001.03" else PAIN_CHARS
    debtor = (pain_text(rng, 70, chars), iban(rng), rng.choice(["BYLADEM1001", "COBADEFFXXX", "GENODEF1S04"]))
    date = "%04d-%02d-%02d" % (rng.randint(2020, 2030), rng.randint(1, 12), rng.randint(1, 28)) if dated else "1999-01-01"
    txs = []
    total = 0
    for i in range(rng.randint(1, 3)):
        cents = rng.choice([1, 99, 100, 12345, rng.randint(1, 99999999999)])
        total += cents
        # The creditor's bank may be left out from version 003.03 on.
        bic = rng.choice(["", "DEUTDEFF", "INGDDEFFXXX", "BELADEBEXXX"][version == "001.002.03":])
        txs.append((pain_text(rng, 35, chars), "%d.%02d" % divmod(cents, 100), pain_text(rng, 70, chars),
                    iban(rng), bic, pain_text(rng, 140, chars)))
    ind = rng.random() < 0.5
    nl = "\n" if ind else ""
    def e(depth, name, body):
        pad = "  " * depth if ind else ""
        return "%s<%s>%s</%s>%s" % (pad, name, body, name, nl)
    def block(depth, name, inner):
        pad = "  " * depth if ind else ""
        return "%s<%s>%s%s%s</%s>%s" % (pad, name, nl, "".join(inner), pad, name, nl)
    ctrl = "%d.%02d" % divmod(total, 100)
    msg = "MSG%06d" % rng.randint(0, 999999)
    head = block(2, "GrpHdr", [e(3, "MsgId", msg), e(3, "CreDtTm", "2024-02-29T10:11:12"),
                               e(3, "NbOfTxs", str(len(txs))), e(3, "CtrlSum", ctrl),
                               block(3, "InitgPty", [e(4, "Nm", xml_text(debtor[0]))])])
    rows = []
    for end_to_end, amount, name, acct, bic, usage in txs:
        row = [block(4, "PmtId", [e(5, "EndToEndId", xml_text(end_to_end))]),
               block(4, "Amt", ['%s<InstdAmt Ccy="EUR">%s</InstdAmt>%s' % ("  " * 5 if ind else "", amount, nl)])]
        if bic:
            row.append(block(4, "CdtrAgt", [block(5, "FinInstnId", [e(6, "BIC", bic)])]))
        row += [block(4, "Cdtr", [e(5, "Nm", xml_text(name))]),
                block(4, "CdtrAcct", [block(5, "Id", [e(6, "IBAN", acct)])]),
                block(4, "RmtInf", [e(5, "Ustrd", xml_text(usage))])]
        rows.append(block(3, "CdtTrfTxInf", row))
    payment = block(2, "PmtInf", [e(3, "PmtInfId", "P" + msg), e(3, "PmtMtd", "TRF"), e(3, "NbOfTxs", str(len(txs))),
                                  e(3, "CtrlSum", ctrl),
                                  block(3, "PmtTpInf", [block(4, "SvcLvl", [e(5, "Cd", "SEPA")])]),
                                  e(3, "ReqdExctnDt", date),
                                  block(3, "Dbtr", [e(4, "Nm", xml_text(debtor[0]))]),
                                  block(3, "DbtrAcct", [block(4, "Id", [e(5, "IBAN", debtor[1])])]),
                                  block(3, "DbtrAgt", [block(4, "FinInstnId", [e(5, "BIC", debtor[2])])]),
                                  e(3, "ChrgBr", "SLEV")] + rows)
    doc = ('<?xml version="1.0" encoding="UTF-8"?>%s<Document xmlns="%s" '
           'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">%s%s%s</Document>'
           % (nl, ns, nl, block(1, "CstmrCdtTrfInitn", [head, payment]), ""))
    return "B" + doc, ns


def sepa_orders(rng, message, hbci):
    """Values of the SEPA order lists in message: a real pain document per list, and its descriptor
    where the list carries one. A generator of its own keeps the other draws as they were."""
    out = {}
    for k in list(message):
        if k.endswith(".sepapain"):
            base = k[: -len("sepapain")]
            version = rng.choice(PAIN_VERSIONS)
            doc, ns = pain_document(rng, version, "TermUeb" in k)
            out[k] = doc
            if base + "sepadescr" in message:
                out[base + "sepadescr"] = ns
    message.update(out)
    return message


def draw_message(defs, hv, msg, members, rng, full, number):
    """Values (path -> value) for one message holding the given catalogue members."""
    values = dict(frame_values(hv, "dlg?+%d" % number, number, defs))
    drawer = Drawer(defs, rng, full)
    ret = []
    drawer.walk(defs["RetGlob"], "RetGlob.", [], ret)
    # A global return code refers to no element: the standard leaves HIRMG's reference empty,
    # while hbci4java's syntax would take one.
    values.update((k, v) for k, v in ret if not re.match(r"RetGlob\.RetVal(_\d+)?\.ref$", k))
    if msg == "DialogInitAnonRes":
        bpa = "BPA3" if "BPA3" in defs else "BPA2"
        if not any(m[3] == bpa for m in members):
            out = []
            drawer.walk(defs[bpa], "BPD.BPA.", [], out)
            values.update(out)
    for _, _, _, seg_type, path, _ in members:
        out = []
        drawer.walk(defs[seg_type], path + ".", [], out, FORCED.get(seg_type, ()))
        base = path + "."
        out = [(k, v) for k, v in out if k[len(base):] not in LEFT_OUT.get(seg_type, ())]
        for rel, choices in OVERRIDES.get(seg_type, {}).items():
            out = [(k, rng.choice(choices) if k[len(base):] == rel else v) for k, v in out]
        values.update(out)
    return sepa_orders(random.Random("%s-%s-%d-%s" % (hv, msg, number, full)), values, hv)


def limit_answers(defs_by_version, catalogue, ok, rng):
    """One dialog initialisation per account-information version holding one account per limit
    kind, with and without days, with and without amount (where the amount may fall away): name ->
    (hbci version, values, segment types left out)."""
    result = {}
    number = 900
    for hv, defs in sorted(defs_by_version.items()):
        members = [m for m in catalogue if m[0] == hv and m in ok]
        upa = [m for m in members if m[1] == "HIUPA"][-1]
        for kinfo in [m for m in members if m[1] == "HIUPD"]:
            seg = defs[kinfo[3]]
            klimit = next(c for c in seg if c.get("type") == "KLimit")
            btg = next(c for c in defs["KLimit"] if c.tag == "DEG")
            amounts = (True, False) if btg.get("minnum") == "0" else (True,)
            values = draw_message(defs, hv, "DialogInitAnonRes", [upa], rng, True, number)
            combos = [(k, days, amount) for k in LIMIT_KINDS for days in (True, False) for amount in amounts]
            for i, (kind, days, amount) in enumerate(combos):
                base = kinfo[4] + ("" if i == 0 else "_%d" % (i + 1)) + "."
                out = []
                Drawer(defs, rng, False).walk(seg, base, [], out, ("KTV", "KTV.number", "KTV.KIK.blz"))
                out = [(k, v) for k, v in out if not k[len(base):].startswith(klimit.get("type") + ".")
                       and k[len(base):] not in LEFT_OUT.get(kinfo[3], ())]
                values.update(out)
                values[base + "KLimit.limittype"] = kind
                if amount:
                    values[base + "KLimit.BTG.value"] = "%d.%02d" % (rng.randint(0, 99999), rng.randint(0, 99))
                    values[base + "KLimit.BTG.curr"] = "EUR"
                if days:
                    values[base + "KLimit.limitdays"] = str(rng.randint(1, 999))
            drop = sorted(m[3] for m in catalogue if m[0] == hv and m[4] in (upa[4], kinfo[4]) and m not in (upa, kinfo))
            result["DialogInitAnonRes-%s-limits%d" % (hv, kinfo[2])] = (hv, values, drop)
            number += 1
    return result


def slots(members):
    """Splits the members of one message so that no two share a path (several versions of a
    segment stand at one path, e.g. UPD.UPA): (members, segment types to leave out) per message."""
    by_path = {}
    for m in members:
        by_path.setdefault(m[4], []).append(m)
    count = max((len(v) for v in by_path.values()), default=0)
    result = []
    for k in range(count):
        chosen = [v[k] for v in by_path.values() if len(v) > k and (k == 0 or len(v) > 1)]
        drop = sorted(m[3] for v in by_path.values() if len(v) > 1 for m in v if m is not v[min(k, len(v) - 1)])
        result.append((chosen, drop))
    return result


def write_spec(path, hv, msg, values, drop=()):
    with open(path, "w", encoding="iso-8859-1") as f:
        f.write(" ".join([hv, msg] + list(drop)) + "\n")
        for k, v in values.items():
            f.write("%s\t%s\n" % (k, v.encode("iso-8859-1").hex()))


def scenarios(jar):
    """Fixed answers: (name, hbci version, message type, values)."""
    defs = load_syntax(jar, "300")
    base = lambda n: frame_values("300", "dlg1", n, defs)
    init = base(1)
    init.update({
        "RetGlob.RetVal.code": "0010", "RetGlob.RetVal.text": "Nachricht entgegengenommen.",
        "RetGlob.RetVal_2.code": "3060", "RetGlob.RetVal_2.text": "Bitte beachten Sie die enthaltenen Warnungen/Hinweise.",
        "RetSeg.SegHead.ref": "4", "RetSeg.RetVal.code": "3050", "RetSeg.RetVal.text": "UPD nicht mehr aktuell.",
        "RetSeg.RetVal_2.code": "3920", "RetSeg.RetVal_2.text": "Zugelassene Zwei-Schritt-Verfahren f\xfcr den Benutzer.",
        "RetSeg.RetVal_2.parm": "942", "RetSeg.RetVal_2.parm_2": "944",
        "RetSeg.RetVal_3.code": "0020", "RetSeg.RetVal_3.text": "Der Auftrag wurde ausgef\xfchrt.",
        "BPD.BPA.version": "12", "BPD.BPA.KIK.country": "DE", "BPD.BPA.KIK.blz": "12030000",
        "BPD.BPA.kiname": "Testbank + Co: KG '\xdcber'", "BPD.BPA.numgva": "3", "BPD.BPA.SuppLangs.lang": "1",
        "BPD.BPA.SuppVersions.version": "220", "BPD.BPA.SuppVersions.version_2": "300",
        "BPD.BPA.maxmsgsize": "0", "BPD.BPA.timeout_min": "5", "BPD.BPA.timeout_max": "300",
        "BPD.CommListRes.KIK.country": "DE", "BPD.CommListRes.KIK.blz": "12030000", "BPD.CommListRes.deflang": "1",
        "BPD.CommListRes.CommParam.dienst": "3", "BPD.CommListRes.CommParam.addr": "banking.example/fints",
        "BPD.Params.PinTanPar2.maxnum": "1", "BPD.Params.PinTanPar2.minsigs": "1", "BPD.Params.PinTanPar2.secclass": "0",
        "BPD.Params.PinTanPar2.ParPinTan.PinTanGV.segcode": "HKTAN", "BPD.Params.PinTanPar2.ParPinTan.PinTanGV.needtan": "N",
        "BPD.Params.PinTanPar2.ParPinTan.PinTanGV_2.segcode": "HKSAL", "BPD.Params.PinTanPar2.ParPinTan.PinTanGV_2.needtan": "J",
        "BPD.Params.SaldoPar7.maxnum": "3", "BPD.Params.SaldoPar7.minsigs": "1", "BPD.Params.SaldoPar7.secclass": "1",
        "BPD.Params.SEPAInfoPar1.maxnum": "1", "BPD.Params.SEPAInfoPar1.minsigs": "1", "BPD.Params.SEPAInfoPar1.secclass": "0",
        "BPD.Params.SEPAInfoPar1.ParSEPAInfo.cansingleaccquery": "J", "BPD.Params.SEPAInfoPar1.ParSEPAInfo.cannationalacc": "N",
        "BPD.Params.SEPAInfoPar1.ParSEPAInfo.canstructusage": "N",
        "BPD.Params.SEPAInfoPar1.ParSEPAInfo.suppformats": "urn:iso:std:iso:20022:tech:xsd:pain.001.001.03",
        "BPD.Params.TAN2StepPar5.maxnum": "1", "BPD.Params.TAN2StepPar5.minsigs": "1",
        "BPD.Params.TAN2StepPar5.secclass": "1", "BPD.Params.TAN2StepPar5.ParTAN2Step.can1step": "J",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.canmultitangvs": "N", "BPD.Params.TAN2StepPar5.ParTAN2Step.orderhashmode": "0",
"BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.secfunc": "942",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.secfunc": "944",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.process": "2",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.process": "2",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.id": "MTAN2",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.id": "SECUREGO",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.name": "mobile TAN",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.name": "SecureGo",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.maxlentan2step": "6",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.maxlentan2step": "6",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.tanformat": "1",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.tanformat": "1",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.inputinfo": "SMS",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.inputinfo": "TAN",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.maxleninput2step": "2048",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.maxleninput2step": "2048",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.canmultitan": "J",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.canmultitan": "J",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.cantandelay": "1",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.cantandelay": "2",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.needtanlistidx": "0",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.needtanlistidx": "0",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.canstorno": "N",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.canstorno": "N",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.needsmsaccount": "2",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.needsmsaccount": "0",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.needorderaccount": "0",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.needorderaccount": "0",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.needchallengeklass": "N",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.needchallengeklass": "N",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.ischallengestructured": "J",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.ischallengestructured": "N",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.initmode": "00",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.initmode": "00",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.needtanmedia": "1",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.needtanmedia": "2",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams.nofactivetanmedia": "1",
        "BPD.Params.TAN2StepPar5.ParTAN2Step.TAN2StepParams_2.nofactivetanmedia": "1",
        "UPD.UPA.userid": "user1", "UPD.UPA.version": "3", "UPD.UPA.usage": "0", "UPD.UPA.username": "Max M\xfcller",
        "UPD.KInfo.KTV.number": "1234567", "UPD.KInfo.KTV.KIK.country": "DE", "UPD.KInfo.KTV.KIK.blz": "12030000",
        "UPD.KInfo.iban": "DE02120300000000202051", "UPD.KInfo.customerid": "user1", "UPD.KInfo.acctype": "1",
        "UPD.KInfo.cur": "EUR", "UPD.KInfo.name1": "Max M\xfcller", "UPD.KInfo.konto": "Girokonto",
        "UPD.KInfo.AllowedGV.code": "HKSAL", "UPD.KInfo.AllowedGV.reqSigs": "1",
        "UPD.KInfo.AllowedGV_2.code": "HKKAZ", "UPD.KInfo.AllowedGV_2.reqSigs": "1",
    })
    cont = base(2)
    cont.update({
        "RetGlob.RetVal.code": "3060", "RetGlob.RetVal.text": "Teilweise liegen Warnungen/Hinweise vor.",
        "RetSeg.SegHead.ref": "3", "RetSeg.RetVal.code": "3040",
        "RetSeg.RetVal.text": "Es liegen weitere Informationen vor.", "RetSeg.RetVal.parm": "4711:12?'+@",
        "RetSeg.RetVal_2.code": "9942", "RetSeg.RetVal_2.ref": "1", "RetSeg.RetVal_2.text": "PIN falsch.",
        "GVRes.SaldoRes7.KTV.iban": "DE02120300000000202051", "GVRes.SaldoRes7.KTV.bic": "BYLADEM1001",
        "GVRes.SaldoRes7.kontobez": "Girokonto", "GVRes.SaldoRes7.curr": "EUR",
        "GVRes.SaldoRes7.booked.CreditDebit": "D", "GVRes.SaldoRes7.booked.BTG.value": "1234.56",
        "GVRes.SaldoRes7.booked.BTG.curr": "EUR", "GVRes.SaldoRes7.booked.date": "2024-02-29",
        "GVRes.SaldoRes7.booked.time": "23:59:58",
    })
    sepa = base(3)
    sepa.update({
        "RetGlob.RetVal.code": "0010", "RetGlob.RetVal.text": "Nachricht entgegengenommen.",
        "GVRes.SEPAInfoRes1.Acc.sepa": "J", "GVRes.SEPAInfoRes1.Acc.iban": "DE02120300000000202051",
        "GVRes.SEPAInfoRes1.Acc.bic": "BYLADEM1001", "GVRes.SEPAInfoRes1.Acc.number": "1234567",
        "GVRes.SEPAInfoRes1.Acc.KIK.country": "DE", "GVRes.SEPAInfoRes1.Acc.KIK.blz": "12030000",
        "GVRes.SEPAInfoRes1.Acc_2.sepa": "N", "GVRes.SEPAInfoRes1.Acc_2.iban": "DE44500105175407324931",
        "GVRes.SEPAInfoRes1.Acc_2.number": "7654321", "GVRes.SEPAInfoRes1.Acc_2.KIK.country": "DE",
        "GVRes.SEPAInfoRes1.Acc_2.KIK.blz": "12030000",
    })
    media = base(4)
    media.update({
        "RetGlob.RetVal.code": "0010", "RetGlob.RetVal.text": "Nachricht entgegengenommen.",
        "TANMediaListRes4.tanoption": "1",
        "TANMediaListRes4.MediaInfo.mediacategory": "M", "TANMediaListRes4.MediaInfo.status": "1",
        "TANMediaListRes4.MediaInfo.medianame": "Handy +:'?@", "TANMediaListRes4.MediaInfo.mobilenumber_secure": "0170***",
        "TANMediaListRes4.MediaInfo.lastuse": "2024-02-29",
        "TANMediaListRes4.MediaInfo_2.mediacategory": "G", "TANMediaListRes4.MediaInfo_2.status": "2",
        "TANMediaListRes4.MediaInfo_2.cardnumber": "5109472", "TANMediaListRes4.MediaInfo_2.medianame": "Generator",
        "TANMediaListRes4.MediaInfo_2.freetans": "99",
    })
    orders = base(5)
    orders.update({"RetGlob.RetVal.code": "0020", "RetGlob.RetVal.text": "Auftrag ausgef\xfchrt."})
    for i in range(1, 17):
        path = "GVRes%s.%s." % ("" if i == 1 else "_%d" % i, "TermUebSEPAListRes1" if i % 2 else "DauerSEPAListRes1")
        orders[path + "sepadescr"] = "-"
        orders[path + "sepapain"] = "B-"
        orders[path + "orderid"] = "ORDER%d" % i
        if i % 2 == 0:
            orders.update({path + "DauerDetails.firstdate": "2024-03-01", path + "DauerDetails.timeunit": "M",
                           path + "DauerDetails.turnus": "1", path + "DauerDetails.execday": str(i)})
    sepa_orders(random.Random(SEED + 5), orders, "300")
    return [("scenario_dialoginit", "300", "DialogInitAnonRes", init, ["CommListRes2", "CommListRes3", "UPA2", "UPA3", "KInfo5"]),
            ("scenario_sepaorders", "300", "CustomMsgRes", orders, []),
            ("scenario_continuation", "300", "CustomMsgRes", cont, []),
            ("scenario_sepa", "300", "CustomMsgRes", sepa, []),
            ("scenario_tanmedia", "300", "TanMediaRes", media, [])]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jar", default="/usr/share/java/hbci4j-core.jar")
    args = ap.parse_args()
    if not shutil.which("java"):
        sys.exit("java is needed")
    rng = random.Random(SEED)
    defs_by_version = {hv: load_syntax(args.jar, hv) for hv in ("300", "220")}
    catalogue = segment_catalogue(defs_by_version)
    work = tempfile.mkdtemp(prefix="fintsoracle")
    try:
        # Pass 1: every segment alone, to drop what hbci4java cannot generate or read back.
        specs = {}
        for i, member in enumerate(catalogue):
            hv, code, ver, seg_type, path, msg = member
            values = draw_message(defs_by_version[hv], hv, msg, [member], random.Random(SEED + i), True, 2)
            name = "%s-%s-probe%03d" % (msg, hv, i)
            siblings = [m[3] for m in catalogue if m[0] == hv and m[4] == path and m != member]
            write_spec(os.path.join(work, name + ".spec"), hv, msg, values, siblings)
            specs[name] = member
        ok = probe(args.jar, work, specs)
        # Pass 2: the committed answers, a full, a sparse and a minimal message per hbci version and type.
        # A draw that hbci4java cannot read back as it wrote it is drawn again.
        if os.path.isdir(OUT):
            shutil.rmtree(OUT)
        os.makedirs(OUT)
        pending = []
        number = 2
        for hv in ("300", "220"):
            for msg in ("DialogInitAnonRes", "CustomMsgRes", "SynchRes", "TanMediaRes"):
                members = [m for m in catalogue if m[0] == hv and m[5] == msg and m in ok]
                for slot, (chosen, drop) in enumerate(slots(members)):
                    # full: every optional element drawn; sparse: each drawn or left out at random;
                    # minimal: every optional element and group left empty or absent.
                    for full in (True, False, "minimal"):
                        kind = {True: "full", False: "sparse", "minimal": "minimal"}[full]
                        name = "%s-%s-%s%d" % (msg, hv, kind, slot + 1)
                        pending.append((name, hv, msg, chosen, full, number, drop))
                        number += 1
        fixed = {"%s-%s-%s" % (msg, hv, name): (hv, values, drop)
                 for name, hv, msg, values, drop in scenarios(args.jar)}
        fixed.update(limit_answers(defs_by_version, catalogue, ok, random.Random(SEED + 1)))
        for attempt in range(8):
            gen_dir = tempfile.mkdtemp(dir=work)
            drawn = {}
            for name, hv, msg, members, full, number, drop in pending:
                values = draw_message(defs_by_version[hv], hv, msg, members, rng, full, number)
                drawn[name] = (hv, values, drop)
            if attempt == 0:
                drawn.update(fixed)
            for name, (hv, values, drop) in drawn.items():
                write_spec(os.path.join(gen_dir, name + ".spec"), hv, name.split("-")[0], values, drop)
            run_java(args.jar, ["gen"] + [n + ".spec" for n in drawn], gen_dir)
            for name, (hv, values, _) in drawn.items():
                plain = os.path.join(gen_dir, name + ".plain")
                if os.path.exists(plain):
                    with open(plain, "rb") as f:
                        data = f.read()
                    with open(os.path.join(OUT, name + ".fints"), "wb") as f:
                        f.write(wrap(data, hv))
            names = [n for n in drawn if os.path.exists(os.path.join(OUT, n + ".fints"))]
            run_java(args.jar, ["parse", "-o", gen_dir] + [os.path.join(OUT, n + ".fints") for n in names], OUT)
            done = set()
            for name in names:
                dump = os.path.join(gen_dir, name + ".dump")
                if os.path.exists(dump) and round_trips(drawn[name][1], dump, name):
                    shutil.copy(dump, os.path.join(OUT, name + ".dump"))
                    done.add(name)
                else:
                    os.remove(os.path.join(OUT, name + ".fints"))
            missing = [n for n in fixed if n in drawn and n not in done]
            if missing:
                sys.exit("fixed answers hbci4java does not read back: %s" % missing)
            pending = [p for p in pending if p[0] not in done]
            if not pending:
                break
        if pending:
            sys.exit("no readable draw for %s" % [p[0] for p in pending])
        with open(os.path.join(OUT, "segments.txt"), "w") as f:
            f.write("# hbci version, segment code, segment version, hbci4java type: segments in the answers\n")
            for m in catalogue:
                f.write("%s %s %d %s%s\n" % (m[0], m[1], m[2], m[3], "" if m in ok else " (hbci4java cannot generate)"))
            for seg_type, why in sorted(EXCLUDED.items()):
                f.write("# left out: %s: %s\n" % (seg_type, why))
            for item in sorted(NEEDS_REQUEST):
                f.write("# left out: %s: hbci4java reads it only together with its request\n" % item)
            have = {(m[1], m[2]) for m in catalogue}
            for code, versions in sorted(SUPPORTED.items()):
                if versions is None:
                    continue
                missing = [v for v in range(versions[0], versions[1] + 1) if (code, v) not in have]
                if missing:
                    f.write("# not in hbci4java's syntax files: %s %s\n" % (code, ",".join(map(str, missing))))
    finally:
        shutil.rmtree(work)


def round_trips(values, dump_path, name):
    """True when hbci4java reads every drawn value back at its path."""
    dump = {}
    raw = {}
    with open(dump_path, encoding="iso-8859-1") as f:
        for line in f:
            k, _, v = line.rstrip("\n").partition("=")
            if v.startswith("hex:"):
                v = bytes.fromhex(v[4:]).decode("iso-8859-1")
            raw[k] = v
            dump[re.sub(r"^(BPD\.Params|GVRes|UPD\.KInfo)_\d+", r"\1", k)] = v
    bad = []
    for k, v in values.items():
        # Several segments at one path (the accounts of the limit answers) keep their numbers.
        got = raw[k] if k in raw else dump.get(k)
        if got is not None and got.startswith("B") and v.startswith("B"):
            got, v = got[1:], v[1:]
        if got != v and not (got is not None and v.startswith("B") and got == v[1:]):
            bad.append((k, v, got))
    for k, v, got in bad[:3]:
        print("%s: %s drawn %r, read back %r" % (name, k, v, got))
    return not bad


def probe(jar, work, specs):
    run_java(jar, ["gen"] + [n + ".spec" for n in specs], work)
    ok = set()
    for name, member in specs.items():
        if os.path.exists(os.path.join(work, name + ".plain")):
            ok.add(member)
        elif os.path.exists(os.path.join(work, name + ".error")):
            with open(os.path.join(work, name + ".error"), encoding="iso-8859-1") as f:
                print("skip %s %s %d %s: %s" % (member[:4] + (f.read().strip()[:300],)))
    return ok


if __name__ == "__main__":
    main()
