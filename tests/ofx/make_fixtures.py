#!/usr/bin/python3
"""Writes the OFX fixtures of tests/ofx/fixtures (fixed seed, so the output never changes).

1.x statements in CHARSET 1252 (with bytes above 127), plain ASCII, UTF-8 and UNICODE (UTF-16
with and without byte-order mark), 2.x and bare bodies; none, one and many STMTTRN; PAYEE,
BANKACCTTO, entities, comma amounts and optional end tags; a profile and an account-list answer.
Dates carry no zone part. Run from the source root: /usr/bin/python3 tests/ofx/make_fixtures.py
With "--statement N" it writes a 1.x statement of N transactions to standard output instead.
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures")

ASCII_NAMES = ["Stadtwerke Nord", "Baeckerei Kunz", "ACME Corp & Sons", "Rent <March>", "Grocer's Market",
               "Payroll", "Insurance Co", "Cafe Blue"]
WIDE_NAMES = ["Bäckerei Müller", "Café Crème", "Straßenbahn GmbH", "Zahnarzt Dr. Özdemir", "Señor Gómez"]
CP1252_EXTRA = ["Preis 5 €", "„Zitat“ – Ende"]
MEMOS = ["Invoice 2041", "Monthly fee", "Card payment", "Transfer to savings", "Refund"]
TYPES = ["DEBIT", "CREDIT", "POS", "ATM", "XFER", "CHECK", "FEE", "INT"]


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def amount(rng, style):
    cents = rng.randint(-250000, 250000)
    sign = "-" if cents < 0 else ""
    whole, frac = divmod(abs(cents), 100)
    if style == "comma":
        return "%s%d,%02d" % (sign, whole, frac)
    return "%s%d.%02d" % (sign, whole, frac)


class Writer:
    """One element a line; `closed` closes every element (2.x), `optional_ends` closes some (1.x)."""

    def __init__(self, closed, rng=None, optional_ends=False):
        self.lines = []
        self.closed = closed
        self.rng = rng
        self.optional_ends = optional_ends

    def open(self, name):
        self.lines.append("<%s>" % name)

    def end(self, name):
        self.lines.append("</%s>" % name)

    def elem(self, name, value):
        close = self.closed or (self.optional_ends and self.rng.random() < 0.3)
        self.lines.append("<%s>%s%s" % (name, esc(value), "</%s>" % name if close else ""))

    def text(self):
        return "\n".join(self.lines) + "\n"


def status(w, code="0", severity="INFO", message=None):
    w.open("STATUS")
    w.elem("CODE", code)
    w.elem("SEVERITY", severity)
    if message:
        w.elem("MESSAGE", message)
    w.end("STATUS")


def signon(w):
    w.open("SIGNONMSGSRSV1")
    w.open("SONRS")
    status(w, message="Signon ok")
    w.elem("DTSERVER", "20150123132246")
    w.elem("LANGUAGE", "ENG")
    w.open("FI")
    w.elem("ORG", "KAVBANK")
    w.elem("FID", "10898")
    w.end("FI")
    w.end("SONRS")
    w.end("SIGNONMSGSRSV1")


def transaction(w, rng, index, names, amount_style):
    w.open("STMTTRN")
    w.elem("TRNTYPE", rng.choice(TYPES))
    day = 1 + index % 28
    w.elem("DTPOSTED", "201501%02d" % day if index % 3 else "201501%02d%02d%02d%02d.000" % (day, rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)))
    if index % 4 == 1:
        w.elem("DTUSER", "201501%02d" % day)
    w.elem("TRNAMT", amount(rng, amount_style if index % 2 == 0 else "dot"))
    w.elem("FITID", "FIT%06d" % (index * 7919 % 1000003))
    if index % 5 == 2:
        w.elem("CHECKNUM", str(1000 + index))
    name = rng.choice(names)
    if index % 6 == 3:
        w.open("PAYEE")
        w.elem("NAME", name)
        w.elem("ADDR1", "%d Main Street" % (10 + index))
        w.elem("CITY", "Springfield")
        w.elem("STATE", "IL")
        w.elem("POSTALCODE", "62701")
        w.elem("PHONE", "555-0100")
        w.end("PAYEE")
    else:
        w.elem("NAME", name)
    if index % 7 == 4:
        w.open("BANKACCTTO")
        w.elem("BANKID", "121000248")
        w.elem("ACCTID", "99887766")
        w.elem("ACCTTYPE", "SAVINGS")
        w.end("BANKACCTTO")
    if index % 3 != 1:
        w.elem("MEMO", rng.choice(MEMOS) + (" & more" if index % 8 == 5 else ""))
    w.end("STMTTRN")


def statement_body(w, rng, count, names, amount_style="dot", currency="USD"):
    w.open("OFX")
    signon(w)
    w.open("BANKMSGSRSV1")
    w.open("STMTTRNRS")
    w.elem("TRNUID", "1001")
    status(w)
    w.open("STMTRS")
    w.elem("CURDEF", currency)
    w.open("BANKACCTFROM")
    w.elem("BANKID", "121000248")
    w.elem("ACCTID", "123456789")
    w.elem("ACCTTYPE", "CHECKING")
    w.end("BANKACCTFROM")
    w.open("BANKTRANLIST")
    w.elem("DTSTART", "20150101")
    w.elem("DTEND", "20150131")
    for i in range(count):
        transaction(w, rng, i, names, amount_style)
    w.end("BANKTRANLIST")
    w.open("LEDGERBAL")
    w.elem("BALAMT", amount(rng, amount_style))
    w.elem("DTASOF", "20150131120000")
    w.end("LEDGERBAL")
    w.open("AVAILBAL")
    w.elem("BALAMT", amount(rng, "dot"))
    w.elem("DTASOF", "20150131120000")
    w.end("AVAILBAL")
    w.end("STMTRS")
    w.end("STMTTRNRS")
    w.end("BANKMSGSRSV1")
    w.end("OFX")
    return w.text()


def header_1x(version, encoding, charset):
    return ("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:%d\r\nSECURITY:NONE\r\nENCODING:%s\r\nCHARSET:%s\r\n"
            "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n" % (version, encoding, charset))


def header_2x(version):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n'
            '<?OFX OFXHEADER="200" VERSION="%d" SECURITY="NONE" OLDFILEUID="NONE" NEWFILEUID="NONE"?>\n' % version)


def profile_body(w):
    w.open("OFX")
    signon(w)
    w.open("PROFMSGSRSV1")
    w.open("PROFTRNRS")
    w.elem("TRNUID", "2001")
    status(w)
    w.open("PROFRS")
    w.open("MSGSETLIST")
    for name, extra in (("SIGNONMSGSET", None), ("BANKMSGSET", "bank"), ("PROFMSGSET", None)):
        w.open(name)
        w.open(name + "V1")
        w.open("MSGSETCORE")
        w.elem("VER", "1")
        w.elem("URL", "https://ofx.example.test/ofx")
        w.elem("OFXSEC", "NONE")
        w.elem("TRANSPSEC", "Y")
        w.elem("SIGNONREALM", "DEFAULT")
        w.elem("LANGUAGE", "ENG")
        w.elem("SYNCMODE", "LITE")
        w.elem("RESPFILEER", "N")
        w.end("MSGSETCORE")
        if extra == "bank":
            w.elem("CLOSINGAVAIL", "N")
            w.open("EMAILPROF")
            w.elem("CANEMAIL", "N")
            w.elem("CANNOTIFY", "N")
            w.end("EMAILPROF")
        w.end(name + "V1")
        w.end(name)
    w.end("MSGSETLIST")
    w.open("SIGNONINFOLIST")
    for realm, chartype in (("DEFAULT", "ALPHAANDNUMERIC"), ("PIN", "NUMERICONLY")):
        w.open("SIGNONINFO")
        w.elem("SIGNONREALM", realm)
        w.elem("MIN", "4")
        w.elem("MAX", "32")
        w.elem("CHARTYPE", chartype)
        w.elem("CASESEN", "Y")
        w.elem("SPECIAL", "N")
        w.elem("SPACES", "N")
        w.elem("PINCH", "Y")
        w.elem("CHGPINFIRST", "N")
        w.end("SIGNONINFO")
    w.end("SIGNONINFOLIST")
    w.elem("DTPROFUP", "20150101")
    w.elem("FINAME", "Kavaro Test Bank")
    w.elem("ADDR1", "1 Test Plaza")
    w.elem("CITY", "Springfield")
    w.elem("STATE", "IL")
    w.elem("POSTALCODE", "62701")
    w.elem("COUNTRY", "USA")
    w.end("PROFRS")
    w.end("PROFTRNRS")
    w.end("PROFMSGSRSV1")
    w.end("OFX")
    return w.text()


def accounts_body(w):
    w.open("OFX")
    signon(w)
    w.open("SIGNUPMSGSRSV1")
    w.open("ACCTINFOTRNRS")
    w.elem("TRNUID", "3001")
    status(w)
    w.open("ACCTINFORS")
    w.elem("DTACCTUP", "20150101")
    for acct, kind in (("123456789", "CHECKING"), ("555000111", "SAVINGS")):
        w.open("ACCTINFO")
        w.elem("DESC", "Account %s" % acct[-4:])
        w.open("BANKACCTINFO")
        w.open("BANKACCTFROM")
        w.elem("BANKID", "121000248")
        w.elem("ACCTID", acct)
        w.elem("ACCTTYPE", kind)
        w.end("BANKACCTFROM")
        w.elem("SUPTXDL", "Y")
        w.elem("XFERSRC", "Y")
        w.elem("XFERDEST", "Y")
        w.elem("SVCSTATUS", "ACTIVE")
        w.end("BANKACCTINFO")
        w.end("ACCTINFO")
    w.end("ACCTINFORS")
    w.end("ACCTINFOTRNRS")
    w.end("SIGNUPMSGSRSV1")
    w.end("OFX")
    return w.text()


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = random.Random(50)
    write("stmt_102_ascii.ofx", (header_1x(102, "USASCII", "1252") +
                                 statement_body(Writer(False, rng, True), rng, 14, ASCII_NAMES, "comma")).encode("ascii"))
    write("stmt_102_one.ofx", (header_1x(102, "USASCII", "1252") +
                               statement_body(Writer(False, rng, True), rng, 1, ASCII_NAMES)).encode("ascii"))
    write("stmt_102_zero.ofx", (header_1x(102, "USASCII", "NONE") +
                                statement_body(Writer(False, rng), rng, 0, ASCII_NAMES)).encode("ascii"))
    write("stmt_102_1252.ofx", (header_1x(102, "USASCII", "1252") +
                                statement_body(Writer(False, rng, True), rng, 9, WIDE_NAMES + CP1252_EXTRA, "comma", "EUR")).encode("cp1252"))
    write("stmt_151_utf8.ofx", (header_1x(151, "UTF-8", "NONE") +
                                statement_body(Writer(False, rng, True), rng, 7, WIDE_NAMES, "dot", "EUR")).encode("utf-8"))
    body = statement_body(Writer(False, rng), rng, 5, WIDE_NAMES, "dot", "EUR")
    write("stmt_160_unicode_bom.ofx", header_1x(160, "UNICODE", "NONE").encode("ascii") + body.encode("utf-16"))
    body = statement_body(Writer(False, rng), rng, 5, WIDE_NAMES, "dot", "EUR")
    write("stmt_160_unicode_nobom.ofx", header_1x(160, "UNICODE", "NONE").encode("ascii") + body.encode("utf-16-be"))
    write("stmt_211.ofx", (header_2x(211) + statement_body(Writer(True), rng, 6, ASCII_NAMES)).encode("ascii"))
    write("stmt_211_utf8.ofx", (header_2x(211) + statement_body(Writer(True), rng, 4, WIDE_NAMES, "dot", "EUR")).encode("utf-8"))
    write("stmt_bare.ofx", statement_body(Writer(False, rng, True), rng, 3, ASCII_NAMES).encode("ascii"))
    write("profile_102.ofx", (header_1x(102, "USASCII", "1252") + profile_body(Writer(False, rng, True))).encode("ascii"))
    write("acctinfo_102.ofx", (header_1x(102, "USASCII", "1252") + accounts_body(Writer(False, rng, True))).encode("ascii"))


def long_statement(count):
    """A 1.x statement of `count` transactions (the benchmark's input), the same on every run."""
    rng = random.Random(51)
    return (header_1x(102, "USASCII", "1252") +
            statement_body(Writer(False, rng, True), rng, count, ASCII_NAMES, "comma")).encode("ascii")


if __name__ == "__main__":
    import sys
    if len(sys.argv) == 3 and sys.argv[1] == "--statement":
        sys.stdout.buffer.write(long_statement(int(sys.argv[2])))
    else:
        main()
