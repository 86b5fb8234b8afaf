#!/usr/bin/python3
"""Fixture and expected header lists of the transaction list model, computed independently.

  list_oracle.py generate SEED COUNT   -> the fixture (accounts, contacts, categories, entries) as JSON
  list_oracle.py expect DUMP.json      -> for every case, the expected header lines as JSON

The dump is what the store holds after the test inserted the fixture (one object per entry, in
object-ID order). Texts fold with unicodedata (NFD, marks dropped, casefold), amounts compare with
decimal, titles collate with ICU (icu.Collator, secondary strength) in the dump's locale.
"""
import json
import random
import sys
import unicodedata
from decimal import Decimal

TITLES = ["Ärzte", "apple", "Äpfel", "avocado", " leading space", "", None, "\U0001F600 smile",
          "\U0001F389 party", "Zeitung", "zebra", "Müller GmbH", "MULLER", "mueller", "Öl",
          "olive", "Über", "umbrella", "%@ OR literal", 'say "hi"', "ß street", "éclair",
          "Eclair", "12,50 note", "Bäcker", "baker", "ANY day", "Zoë"]
COMMENTS = ["", None, "paid to müller", "rent", "%@ OR", "ANY thing", "gift", 'quote " here']
TAGS = ["", None, "food", "Müller", "travel"]
CHECKS = [None, "", "100", "0099", "12", "5", "1250", "12,50"]
TRANSFER_TEXTS = [None, "", "Shop", "shop", "SHOP", "Müller", "muller", "Bäckerei", "zeta"]
AMOUNTS = ["11.50", "11.51", "12.50", "13.49", "13.50", "-11.50", "-11.51", "-12.50", "-13.49",
           "-13.50", "-6", "-5.99", "-5", "-4.01", "-4", "4", "4.01", "5", "6", "0", "0.99",
           "-0.99", "1", "-1", "250.00", "-1234.56", "0.01"]
CASES_SEARCH = ["12,50", "-5", "0", "müller", "de89370400", "%@ OR"]
PERIOD = ("2026-03-05", "2026-03-20")


def generate(seed, count):
    rnd = random.Random(seed)
    days = ["2026-01-%02d" % d for d in (10, 20)] + ["2026-03-%02d" % d for d in range(1, 32, 2)]
    days += ["2026-03-05", "2026-03-20"]
    entries = []
    pairs = 0
    while len(entries) < count:
        day = rnd.choice(days)
        base = {
            "day": day,
            "title": rnd.choice(TITLES),
            "comment": rnd.choice(COMMENTS),
            "tags": rnd.choice(TAGS),
            "check_number": rnd.choice(CHECKS),
            "transfer_text": rnd.choice(TRANSFER_TEXTS),
            "flag": rnd.randint(0, 13),
            "reconcile": rnd.randint(0, 5),
            "amount": rnd.choice(AMOUNTS),
            "category": rnd.choice([None, None, 0, 1, 2, 3]),
            "contact": rnd.choice([None, None, None, 0, 1, 2]),
            "account": rnd.randint(0, 1),
            "partner": None,
        }
        entries.append(base)
        if rnd.random() < 0.08 and len(entries) < count:
            # A transfer to the other account on the same day, with the opposite amount.
            other = dict(base)
            other["account"] = 1 - base["account"]
            other["amount"] = str(-Decimal(base["amount"]))
            other["title"] = rnd.choice(TITLES)
            other["transfer_text"] = rnd.choice(TRANSFER_TEXTS)
            other["contact"] = None
            other["partner"] = len(entries) - 1
            entries.append(other)
            pairs += 1
    for index, entry in enumerate(entries):
        entry["id"] = index
    return {
        "accounts": [
            {"title": "Giro", "iban": "DE02100100100006820101", "bank_name": "Postbank"},
            {"title": "Savings", "iban": "DE89370400440532013000", "bank_name": "Commerzbank"},
        ],
        "contacts": [{"company": "Zoë Büro"}, {"company": "anna schmidt"}, {"company": None}],
        "categories": ["Food", "Éducation", "rent", "Zoo"],
        "entries": entries,
    }


def fold(text):
    if text is None:
        return None
    decomposed = unicodedata.normalize("NFD", text)
    stripped = "".join(c for c in decomposed if not unicodedata.combining(c))
    return unicodedata.normalize("NFD", stripped.casefold())


def contains(value, pattern):
    return value is not None and fold(pattern) in fold(value)


def read_amount(text):
    # The amount formatter's reading of the search texts used here (German notation).
    body = text.strip()
    sign = -1 if body.startswith("-") else 1
    body = body.lstrip("+-")
    if not body or any(c not in "0123456789," for c in body) or body.count(",") > 1:
        return None
    if body.startswith(",") or body.endswith(","):
        return None
    return sign * Decimal(body.replace(",", "."))


class Oracle:
    def __init__(self, dump):
        import icu
        self.accounts = dump["accounts"]
        self.entries = dump["entries"]
        self.day_balances = dump["day_balances"]
        self.collator = icu.Collator.createInstance(icu.Locale(dump["locale"]))
        self.collator.setStrength(icu.Collator.SECONDARY)
        self.texts = dump["texts"]

    # ---- Filters ----
    def text_match(self, e, s):
        if any(contains(e[k], s) for k in ("title", "comment", "tags", "check_number")):
            return True
        if not e["has_partner"] and not e["has_contact"] and contains(e["transfer_text"], s):
            return True
        return False

    def amount_match(self, e, s):
        n = read_amount(s)
        if n is None or e["amount"] is None:
            return False
        a = Decimal(e["amount"])
        if n > 0:
            return (n - 1 < a < n + 1) or (-n - 1 < a < -n + 1)
        return n - 1 < a < n + 1

    def in_period(self, e, period):
        return period is None or period[0] <= e["day"] <= period[1]

    def filtered(self, search, period):
        result = [e for e in self.entries if self.in_period(e, period) and
                  (search is None or self.text_match(e, search) or self.amount_match(e, search))]
        if search:
            accounts = {i for i, a in enumerate(self.accounts)
                        if any(contains(a.get(k), search) for k in
                               ("title", "bank_id", "bank_name", "bic", "account_id", "iban"))}
            present = {e["id"] for e in result}
            for e in self.entries:
                if (e["has_partner"] and e["partner_account"] in accounts and
                        self.in_period(e, period) and e["id"] not in present):
                    present.add(e["id"])
                    result.append(e)
        return result

    # ---- Grouping ----
    def split(self, out, entries, title):
        if len(self.accounts) == 1:
            out.append(("H", title, "", [e["id"] for e in entries]))
            return
        for index, account in enumerate(self.accounts):
            mine = [e["id"] for e in entries if e["account"] == index]
            if mine:
                out.append(("H", title, account["title_for_gui"], mine))

    @staticmethod
    def by_date(entries, ascending):
        return sorted(entries, key=lambda e: e["ts"], reverse=not ascending)

    def mode0(self, entries, ascending):
        out = []
        ordered = self.by_date(entries, ascending)
        groups = {}
        for e in ordered:
            key = (e["account"], e["day"])
            if key not in groups:
                groups[key] = []
                out.append(key)
            groups[key].append(e)
        headers = []
        for key in out:
            members = sorted(groups[key], key=lambda e: e["pos"])
            headers.append((key, members))
        headers.sort(key=lambda h: self.accounts[h[0][0]]["title"])
        headers.sort(key=lambda h: h[1][0]["ts"], reverse=not ascending)
        return [("R", self.accounts[k[0]]["title"], k[1], [e["id"] for e in m]) for k, m in headers]

    def mode_days(self, ascending):
        days = sorted(self.day_balances, key=lambda d: self.accounts[d["account"]]["title"])
        days.sort(key=lambda d: d["ts"], reverse=not ascending)
        return [("D", self.accounts[d["account"]]["title"], d["day"], d["entries"]) for d in days]

    def mode1(self, entries, ascending):
        out = []
        order = [(lambda f: f >= 10, "_FLAG_NEW")] + \
                [((lambda v: lambda f: f == v)(v), t) for v, t in enumerate(
                    ["_FLAG_RED", "_FLAG_GREEN", "_FLAG_BLUE", "_FLAG_ORANGE", "_FLAG_YELLOW",
                     "_FLAG_PURPLE", "_FLAG_CYAN", "_FLAG_MAGENTA", "_FLAG_SILVER"], start=1)] + \
                [(lambda f: f <= 0, "_FLAG_NONE")]
        for test, title in order:
            group = sorted([e for e in entries if test(e["flag"])], key=lambda e: e["ts"])
            if group:
                self.split(out, group, self.texts[title])
        if ascending and len(out) >= 2:
            out.reverse()
        return out

    def keyed_groups(self, out, keys, without, without_title, ascending):
        # keys: list of (folded name or None, title, entries) in first-seen order.
        named = [k for k in keys if k[0]]
        missing = [k for k in keys if not k[0]]
        named.sort(key=lambda k: k[0], reverse=ascending)
        newest = lambda es: sorted(es, key=lambda e: e["ts"], reverse=True)
        if ascending and without:
            self.split(out, newest(without), without_title)
        for _, title, members in named + missing:
            self.split(out, newest(members), title)
        if not ascending and without:
            self.split(out, newest(without), without_title)

    def mode2(self, entries, ascending):
        out, keys, index, without = [], [], {}, []
        for e in entries:
            if e["category_key"] is None:
                without.append(e)
                continue
            if e["category_key"] not in index:
                index[e["category_key"]] = len(keys)
                keys.append([fold(e["category"]) or "", e["category"], []])
            keys[index[e["category_key"]]][2].append(e)
        # Every category has a name here; a stable sort keeps first-seen order for equal names.
        out2 = []
        if ascending and without:
            self.split(out2, sorted(without, key=lambda e: e["ts"], reverse=True),
                       self.texts["_NO_CATEGORY"])
        for k in sorted(keys, key=lambda k: k[0], reverse=ascending):
            self.split(out2, sorted(k[2], key=lambda e: e["ts"], reverse=True), k[1])
        if not ascending and without:
            self.split(out2, sorted(without, key=lambda e: e["ts"], reverse=True),
                       self.texts["_NO_CATEGORY"])
        return out2

    def sorted_by(self, entries, key, ascending):
        by_date = sorted(entries, key=lambda e: e["ts"], reverse=not ascending)
        return sorted(by_date, key=key, reverse=not ascending)

    def mode3(self, entries, ascending):
        out = []
        none_first = lambda e: (0, Decimal(0)) if e["amount"] is None else (1, Decimal(e["amount"]))
        self.split(out, self.sorted_by(entries, none_first, ascending), self.texts["_AMOUNT"])
        return out

    def mode7(self, entries, ascending):
        out = []
        # Text order of UTF-16 units; every check number here is ASCII.
        self.split(out, self.sorted_by(entries, lambda e: e["check_number"] or "", ascending),
                   self.texts["_CHECK_NUMBER"])
        return out

    def mode4(self, entries, ascending):
        text_keys, object_keys, index, without = [], [], {}, []
        for e in entries:
            if e["has_partner"] and e["partner_account"] is not None:
                key = ("account", e["partner_account"])
                title = self.accounts[e["partner_account"]]["title_for_gui"]
                target = object_keys
            elif e["has_contact"]:
                key = ("contact", e["contact_key"])
                title = e["contact"] or ""
                target = object_keys
            elif e["transfer_text"]:
                key = ("text", e["transfer_text"])
                title = e["transfer_text"]
                target = text_keys
            else:
                without.append(e)
                continue
            if key not in index:
                index[key] = [fold(title) if title else None, title, []]
                target.append(index[key])
            index[key][2].append(e)
        out = []
        self.keyed_groups(out, text_keys + object_keys, without,
                          self.texts["_TRANSACTION_WITHOUT_CONTACT"], ascending)
        return out

    @staticmethod
    def first_character(text):
        return text[:1] if text else ""

    def header_name(self, key):
        if key == "":
            return self.texts["_NO_TITLE"]
        if key == " ":
            return self.texts["_SPACE_CHARACTER_NAME"]
        upper = key.upper()
        return upper.replace("Ä", "A").replace("Ö", "O").replace("Ü", "U")

    def mode5(self, entries, ascending):
        import functools
        by_date = sorted(entries, key=lambda e: e["ts"], reverse=not ascending)
        cmp = lambda a, b: self.collator.compare(a["title"] or "", b["title"] or "")
        ordered = sorted(by_date, key=functools.cmp_to_key(cmp), reverse=ascending)
        out, group, group_key = [], [], None
        for e in ordered:
            key = self.first_character(e["title"] or "")
            if group and fold(key) != fold(group_key):
                self.split(out, group, self.header_name(group_key))
                group = []
            if not group:
                group_key = key
            group.append(e)
        if group:
            self.split(out, group, self.header_name(group_key))
        return out

    def mode6(self, entries, ascending):
        ordered = self.sorted_by(entries, lambda e: e["reconcile"], ascending)
        resolved = [e for e in ordered if e["reconcile"] == 2]
        pending = [e for e in ordered if e["reconcile"] == 1]
        unresolved = [e for e in ordered if e["reconcile"] not in (1, 2)]
        groups = [(resolved, "_RECONCILE_STATE_RESOLVED"), (pending, "_RECONCILE_STATE_PENDING"),
                  (unresolved, "_RECONCILE_STATE_UNRESOLVED")]
        if not ascending:
            groups.reverse()
        out = []
        for members, title in groups:
            if members:
                self.split(out, members, self.texts[title])
        return out

    def headers(self, mode, ascending, search, period):
        if mode == 0 and search is None and period is None:
            return self.mode_days(ascending)
        entries = self.filtered(search, period)
        if not entries:
            return []
        return {0: self.mode0, 1: self.mode1, 2: self.mode2, 3: self.mode3, 4: self.mode4,
                5: self.mode5, 6: self.mode6, 7: self.mode7}[mode](entries, ascending)


def cases():
    filters = [("none", None, None)] + [("s:" + s, s, None) for s in CASES_SEARCH]
    filters += [("period", None, PERIOD), ("s:de89370400+period", "de89370400", PERIOD)]
    for mode in range(8):
        for ascending in (False, True):
            for name, search, period in filters:
                yield "%d/%d/%s" % (mode, int(ascending), name), mode, ascending, search, period


def expect(dump):
    oracle = Oracle(dump)
    result = {}
    for key, mode, ascending, search, period in cases():
        result[key] = ["%s|%s|%s|%s" % (kind, title, extra, ",".join(str(i) for i in ids))
                       for kind, title, extra, ids in oracle.headers(mode, ascending, search, period)]
    return result


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "generate":
        json.dump(generate(int(sys.argv[2]), int(sys.argv[3])), sys.stdout, ensure_ascii=False)
    elif len(sys.argv) == 3 and sys.argv[1] == "expect":
        with open(sys.argv[2], encoding="utf-8") as f:
            json.dump(expect(json.load(f)), sys.stdout, ensure_ascii=False)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
