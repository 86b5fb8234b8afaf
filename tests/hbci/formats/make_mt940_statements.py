#!/usr/bin/python3
"""Writes seeded, real-world-shaped MT940 statement files (German dialect) for the parser's
oracle test and benchmark.

  make_mt940_statements.py OUT --transactions N [--seed S] [--atat] [--features agree|all]
  make_mt940_statements.py OUT --transactions N --days D --end YYYYMMDD --json LIST [--seed S]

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


def account_history(rng, transactions, days, end):
    """One account's statements, one per day with bookings over `days` days up to `end`: the
    closing balance of each day is the next day's opening balance, several bookings a day, and one
    booking sent twice on one day. Returns the MT940 lines and the list the import must yield."""
    import datetime
    last = datetime.date(int(end[:4]), int(end[4:6]), int(end[6:8]))
    first = last - datetime.timedelta(days=days - 1)
    per_day = [0] * days
    for _ in range(transactions):
        per_day[rng.randrange(days)] += 1
    twice = max(range(days), key=lambda i: per_day[i])
    balance = 500000 * 100
    lines, bookings, closings = [], [], []
    index = 0
    for offset in range(days):
        count = per_day[offset]
        if count == 0:
            continue
        day = first + datetime.timedelta(days=offset)
        date = day_text(day.year, day.month, day.day)
        lines += [":20:STARTUMS%d" % index, ":25:12030000/1234567", ":28C:%d/1" % (index + 1),
                  ":60F:C%sEUR%d,%02d" % (date, balance // 100, balance % 100)]
        index += 1
        day_bookings = []
        for _ in range(count):
            cents = rng.randint(1, 500000)
            mark = rng.choice(["C", "D"])
            purpose = [text(rng, 27) for _ in range(rng.randint(1, 3))]
            name = rng.choice(NAMES)[:27]
            bank = rng.choice(["10020030", "20030040", "50010517"])
            number = str(rng.randint(10**6, 10**10))
            ref = "KREF%d" % rng.randint(1, 10**8)
            day_bookings.append((cents, mark, purpose, name, bank, number, ref))
        if offset == twice:
            day_bookings.append(day_bookings[0])
        for cents, mark, purpose, name, bank, number, ref in day_bookings:
            balance += cents if mark == "C" else -cents
            line61 = "%s%02d%02d%s%d,%02dNTRF%s" % (date, day.month, day.day, mark, cents // 100,
                                                   cents % 100, ref)
            subs = [("00", "UEBERWEISUNG"), ("10", "999")]
            subs += [("2%d" % i, p) for i, p in enumerate(purpose)]
            subs += [("30", bank), ("31", number), ("32", name)]
            lines.append(":61:" + line61)
            lines.append(wrap65(":86:166" + "".join("?" + k + v for k, v in subs)))
            signed = cents if mark == "C" else -cents
            bookings.append({"date": day.isoformat(),
                             "amount": "%s%d.%02d" % ("-" if signed < 0 else "", abs(signed) // 100,
                                                      abs(signed) % 100),
                             "purpose": purpose, "names": [name], "bank": bank, "account": number})
        lines.append(":62F:%s%sEUR%d,%02d" % ("C" if balance >= 0 else "D", date, abs(balance) // 100,
                                             abs(balance) % 100))
        lines.append("-")
        closings.append({"date": day.isoformat(), "balance": "%s%d.%02d" % (
            "-" if balance < 0 else "", abs(balance) // 100, abs(balance) % 100)})
    final = "%d,%02d" % (balance // 100, balance % 100)
    return lines, {"bookings": bookings, "closings": closings, "balance": final}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--transactions", type=int, default=200)
    parser.add_argument("--seed", type=int, default=940)
    parser.add_argument("--atat", action="store_true")
    parser.add_argument("--features", choices=["agree", "all"], default="agree")
    parser.add_argument("--days", type=int, default=0)
    parser.add_argument("--end", default="")
    parser.add_argument("--json", default="")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    lines = []
    if args.days > 0:
        import json
        lines, expected = account_history(rng, args.transactions, args.days, args.end)
        if args.json:
            with open(args.json, "w", encoding="utf-8") as f:
                json.dump(expected, f, ensure_ascii=False)
        args.transactions = 0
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
