#!/usr/bin/python3
"""Writes seeded, real-world-shaped MT940 statement files (German dialect) for the parser's
oracle test and benchmark.

  make_mt940_statements.py OUT --transactions N [--seed S] [--atat] [--features agree|all]

Several statements per file with :20:, :21:, :25:, :28C:, :60F:/:60M:, :61:, :86:, :62F:/:62M:,
:64: and :65:. :86: fields carry ?00-?34 and ?60-?63, broken at 65 characters (also inside
keys), Latin-1 text, year-end entry dates, RC/RD marks and EREF+/SVWZ+ purposes. With
"--features all" the file also holds the shapes on which the reference importer is known to
differ (30 February, "999" free text, IBAN-only :25:, lower-case keywords, :61: supplementary
details). The file is Latin-1 with CR LF line breaks, or "@@" with --atat, and begins with a
line break as FinTS answers do."""
import argparse
import random

WORDS = ["Miete", "Strom", "Gehalt", "Rechnung", "Einkauf", "Versicherung", "Beitrag", "Kaution",
         "Müller", "Größe", "Übertrag", "Rückzahlung", "Bäckerei", "Straße", "Januar", "Dezember",
         "Kunden-Nr", "12345", "RE 2015/17", "Abschlag", "Wasser", "Telefon", "Spende", "Zinsen"]
NAMES = ["Max Mustermann", "Erika Müller", "Stadtwerke Köln GmbH", "Jürgen Weiß", "ACME Handel AG",
         "Bäckerei Schäfer", "Dr. Hans-Peter Groß", "Versicherungsverein a.G."]
POSTING = ["GUTSCHRIFT", "LASTSCHRIFT", "DAUERAUFTRAG", "UEBERWEISUNG", "KARTENZAHLUNG", "ENTGELT"]
CODES = ["166", "105", "116", "152", "177", "806", "835"]


def wrap65(line):
    """Breaks one field line into MT940 lines of at most 65 characters."""
    out = []
    while len(line) > 65:
        out.append(line[:65])
        line = line[65:]
    out.append(line)
    return "\r\n".join(out)


def text(rng, max_len):
    words = []
    while True:
        w = rng.choice(WORDS)
        if len(" ".join(words + [w])) > max_len:
            break
        words.append(w)
        if rng.random() < 0.3:
            break
    return " ".join(words) or "X"


def amount(rng):
    cents = rng.randint(1, 500000)
    text = "%d,%02d" % (cents // 100, cents % 100)
    if rng.random() < 0.2:
        text = text.rstrip("0")  # "12,5", "12,"
    return text


def purpose_subfields(rng, sepa, lower_keywords):
    """The purpose as ?20... sub-fields (and ?60... when long)."""
    if sepa:
        eref = "E2E-%d" % rng.randint(1, 10**9)
        svwz = text(rng, 100)
        kw_e, kw_s = ("eref+", "svwz+") if lower_keywords else ("EREF+", "SVWZ+")
        # Lower-case keywords only stand next to an upper-case one, so the text is split.
        if lower_keywords:
            kw_s = "SVWZ+"
        full = kw_e + eref + " " + kw_s + svwz
    else:
        full = text(rng, 80)
    pieces = [full[i:i + 27] for i in range(0, len(full), 27)]
    keys = ["2%d" % i for i in range(10)] + ["6%d" % i for i in range(4)]
    return list(zip(keys, pieces[:14]))


def field86(rng, sepa, lower_keywords, free_text):
    code = rng.choice(CODES)
    if free_text:
        lines = [text(rng, 27) for _ in range(rng.randint(1, 3))]
        if rng.random() < 0.5:
            lines.insert(1, "KTO/BLZ %d/%d" % (rng.randint(10**5, 10**9), rng.randint(10**7, 10**8 - 1)))
        return "999" + "\r\n".join(lines)
    subs = [("00", rng.choice(POSTING)), ("10", str(rng.randint(100, 9999)))]
    subs += purpose_subfields(rng, sepa, lower_keywords)
    if rng.random() < 0.85:
        subs.append(("30", rng.choice(["TESTDEFFXXX", "COBADEFF", "10020030", "GENODEF1S04"])))
        subs.append(("31", rng.choice(["DE%020d" % rng.randint(0, 10**20 - 1), str(rng.randint(10**6, 10**10))])))
        name = rng.choice(NAMES)
        subs.append(("32", name[:27]))
        if len(name) > 27 or rng.random() < 0.3:
            subs.append(("33", (name[27:] or "und Partner")[:27]))
    if rng.random() < 0.3:
        subs.append(("34", "%03d" % rng.randint(0, 999)))
    body = code + "".join("?" + k + v for k, v in subs)
    return body


def day_text(year, month, day):
    return "%02d%02d%02d" % (year % 100, month, day)


def field61(rng, year, month, day, year_end, thirtieth_feb, supplementary):
    if thirtieth_feb:
        valuta = day_text(year, 2, 30)
        entry = "0302"
    elif year_end:
        # Value date in one year, entry in the next or the year before.
        if rng.random() < 0.5:
            valuta, entry = day_text(year, 12, 31), "0102"
        else:
            valuta, entry = day_text(year + 1, 1, 2), "1231"
    else:
        valuta = day_text(year, month, day)
        entry = "%02d%02d" % (month, day) if rng.random() < 0.8 else ""
    mark = rng.choice(["C", "D", "C", "D", "RC", "RD"] if rng.random() < 0.1 else ["C", "D"])
    funds = "R" if rng.random() < 0.2 else ""
    key = rng.choice(["TRF", "MSC", "DDT", "CHK", "STO"])
    ref = rng.choice(["NONREF", "KREF%d" % rng.randint(1, 99999)])
    line = valuta + entry + mark + funds + amount(rng) + "N" + key + ref
    if rng.random() < 0.5:
        line += "//" + "B%d" % rng.randint(1, 10**8)
    if supplementary:
        line += "\r\n/OCMT/EUR%s/" % amount(rng)
    return line


def statement(rng, index, count, features):
    year = rng.choice([2014, 2015, 2016])
    month = rng.randint(1, 12)
    day = rng.randint(1, 28)
    iban_only = features and rng.random() < 0.3
    if iban_only:
        account = ":25:DE%020d" % rng.randint(0, 10**20 - 1)
    elif rng.random() < 0.5:
        account = ":25:10020030/%d" % rng.randint(10**6, 10**9)
    else:
        account = ":25:TESTDEFFXXX/DE%020d" % rng.randint(0, 10**20 - 1)
    lines = [":20:STARTUMS%d" % index]
    if rng.random() < 0.3:
        lines.append(":21:NONREF")
    lines += [account, ":28C:%d/1" % (index + 1)]
    opening = rng.choice(["60F", "60M"])
    lines.append(":%s:C%sEUR%s" % (opening, day_text(year, month, day), amount(rng)))
    for _ in range(count):
        year_end = rng.random() < 0.1
        thirtieth = features and rng.random() < 0.05
        supplementary = features and rng.random() < 0.05
        lower = features and rng.random() < 0.05
        free_text = features and rng.random() < 0.05
        sepa = rng.random() < 0.6
        lines.append(wrap65(":61:" + field61(rng, year, month, day, year_end, thirtieth, supplementary)))
        lines.append(wrap65(":86:" + field86(rng, sepa, lower, free_text)))
    closing = rng.choice(["62F", "62M"])
    lines.append(":%s:D%sEUR%s" % (closing, day_text(year, month, day), amount(rng)))
    if rng.random() < 0.7:
        lines.append(":64:C%sEUR%s" % (day_text(year, month, day), amount(rng)))
    if rng.random() < 0.4:
        lines.append(":65:C%sEUR%s" % (day_text(year, month, min(day + 1, 28)), amount(rng)))
    lines.append("-")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--transactions", type=int, default=200)
    parser.add_argument("--seed", type=int, default=940)
    parser.add_argument("--atat", action="store_true")
    parser.add_argument("--features", choices=["agree", "all"], default="agree")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    lines = []
    left = args.transactions
    index = 0
    while left > 0:
        count = min(left, rng.randint(1, 40))
        lines += statement(rng, index, count, args.features == "all")
        left -= count
        index += 1
    data = ("\r\n" + "\r\n".join(lines) + "\r\n").encode("latin-1")
    if args.atat:
        data = data.replace(b"\r\n", b"@@")
    with open(args.out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
