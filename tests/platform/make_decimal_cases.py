#!/usr/bin/env python3
"""Writes decimal_cases.tsv, the expected results of kvp::Decimal, computed with python's decimal
module. Run once when the cases change; the tests read the committed table.

The context models kvp::Decimal exactly: 38 digits, exponents of the integer mantissa from -128
to 127 (Emin -91 and Emax 164 in python's adjusted-exponent terms, clamp on).

Columns: op, mode, a, b, expected, error
  op: add sub mul div round parse compare fromdouble todouble
  mode: Plain Down Up Bankers
  expected: normalised result as <sign><digits>E<exponent>, NaN, -1/0/1 (compare), or a double
            in hex (todouble)
  error: none inexact underflow overflow divzero
"""
import decimal
import random
from decimal import Decimal, Context

MODES = {
    "Plain": decimal.ROUND_HALF_UP,
    "Down": decimal.ROUND_FLOOR,
    "Up": decimal.ROUND_CEILING,
    "Bankers": decimal.ROUND_HALF_EVEN,
}

rng = random.Random(20261213)


def context(mode):
    return Context(prec=38, Emax=164, Emin=-91, clamp=1, rounding=MODES[mode], traps=[])


def text(d):
    sign, digits, exp = d.as_tuple()
    ds = "".join(map(str, digits))
    return ("-" if sign else "") + ds + "E" + str(exp)


def norm(d):
    if d.is_nan() or d.is_infinite():
        return "NaN"
    sign, digits, exp = d.as_tuple()
    ds = "".join(map(str, digits)).lstrip("0")
    if not ds:
        return "0E0"
    while ds.endswith("0"):
        ds = ds[:-1]
        exp += 1
    return ("-" if sign else "") + ds + "E" + str(exp)


def error_of(ctx):
    f = ctx.flags
    if f[decimal.DivisionByZero] or f[decimal.InvalidOperation]:
        return "divzero"
    if f[decimal.Overflow]:
        return "overflow"
    if f[decimal.Underflow]:
        return "underflow"
    if f[decimal.Inexact]:
        return "inexact"
    return "none"


def rand_num(kind=None):
    kind = kind or rng.choice(["amount", "amount", "small", "wide", "huge", "tiny", "zero", "int"])
    sign = rng.choice(["", "-"])
    if kind == "amount":
        return Decimal(sign + str(rng.randint(0, 10**9)) + "E-2")
    if kind == "small":
        return Decimal(sign + str(rng.randint(1, 999)) + "E" + str(rng.randint(-6, 3)))
    if kind == "int":
        return Decimal(sign + str(rng.randint(1, 10**12)))
    if kind == "wide":
        return Decimal(sign + str(rng.randint(10**30, 10**38 - 1)) + "E" + str(rng.randint(-60, 20)))
    if kind == "huge":
        return Decimal(sign + str(rng.randint(1, 10**38 - 1)) + "E" + str(rng.randint(100, 127)))
    if kind == "tiny":
        return Decimal(sign + str(rng.randint(1, 10**38 - 1)) + "E" + str(rng.randint(-128, -100)))
    return Decimal(sign + "0E" + str(rng.randint(-5, 2)))


rows = []


def binary(op, a, b, mode):
    ctx = context(mode)
    fn = {"add": ctx.add, "sub": ctx.subtract, "mul": ctx.multiply, "div": ctx.divide}[op]
    r = fn(a, b)
    err = error_of(ctx)
    exp = "NaN" if err in ("divzero", "overflow") else norm(r)
    rows.append((op, mode, text(a), text(b), exp, err))


for op in ["add", "sub", "mul", "div"]:
    for _ in range(90):
        mode = rng.choice(list(MODES))
        binary(op, rand_num(), rand_num(), mode)

# Hand-picked cases where the rounding, the exponent range or the alignment matter.
specials = [
    ("add", "1E127", "1E-128"), ("sub", "1E127", "1E-128"), ("add", "-1E100", "5E-100"),
    ("add", "99999999999999999999999999999999999999E127", "1E127"),
    ("add", "99999999999999999999999999999999999999", "1"),
    ("add", "99999999999999999999999999999999999999", "0.5"),
    ("add", "99999999999999999999999999999999999999", "0.4999"),
    ("sub", "1", "1E-40"), ("sub", "1E-128", "1E-128"), ("add", "0.1", "0.2"),
    ("mul", "1E-100", "1E-100"), ("mul", "123E-120", "1E-12"),
    ("mul", "1E100", "1E100"), ("mul", "12345678901234567890", "98765432109876543210"),
    ("mul", "-0.005", "0.5"), ("div", "1", "3"), ("div", "2", "3"), ("div", "-2", "3"),
    ("div", "1", "0"), ("div", "0", "0"), ("div", "0", "5"), ("div", "100", "4"),
    ("div", "1E127", "1E-128"), ("div", "1E-128", "3"), ("div", "1E-120", "7E10"),
    ("div", "10", "0.5"), ("div", "1", "7"), ("div", "-1", "7"), ("div", "123456789", "1000"),
]
for op, a, b in specials:
    for mode in MODES:
        binary(op, Decimal(a), Decimal(b), mode)

# Rounding to a scale.
round_inputs = ["1.2345", "-1.2345", "1.235", "-1.235", "2.5", "-2.5", "3.5", "0.125", "0.135",
                "-0.005", "0.005", "99.995", "-99.995", "123.456", "1E-128", "1234", "0"]
for a in round_inputs:
    for scale in [0, 2, 3]:
        for mode in MODES:
            d = Decimal(a)
            ctx = context(mode)
            r = d if d.as_tuple().exponent >= -scale else ctx.quantize(d, Decimal(1).scaleb(-scale))
            rows.append(("round", mode, text(d), str(scale), norm(r), "none"))
for _ in range(60):
    d = rand_num(rng.choice(["amount", "small", "wide"]))
    scale = rng.randint(-2, 6)
    mode = rng.choice(list(MODES))
    ctx = context(mode)
    r = d if d.as_tuple().exponent >= -scale else ctx.quantize(d, Decimal(1).scaleb(-scale))
    if ctx.flags[decimal.InvalidOperation]:
        continue
    rows.append(("round", mode, text(d), str(scale), norm(r), "none"))

# Reading text: more digits than fit are rounded plainly.
parse_inputs = ["0", "-0", "12.50", "+7", "  3.25  ", "0.000001", "1e5", "-2.5E-3", "1E127",
                "1E165", "1E-128", "1E-129", "5E-129", "123456789012345678901234567890123456789",
                "0.123456789012345678901234567890123456789",
                "99999999999999999999999999999999999999.5", "1" + "0" * 164]
for a in parse_inputs:
    ctx = context("Plain")
    r = ctx.create_decimal(a.strip())
    err = error_of(ctx)
    rows.append(("parse", "Plain", a, "", "NaN" if err == "overflow" else norm(r), err))
for a in ["", "abc", "1.2.3", "1e", "--1", "1,5", ".", "e5"]:
    rows.append(("parse", "Plain", a, "", "NaN", "none"))

# Comparison.
for _ in range(60):
    a, b = rand_num(), rand_num()
    if rng.random() < 0.2:
        sign, digits, exp = a.as_tuple()
        b = Decimal((sign, digits + (0,), exp - 1)) if exp > -128 and len(digits) < 38 else a
    rows.append(("compare", "Plain", text(a), text(b), str((a > b) - (a < b)), "none"))
rows.append(("compare", "Plain", "1.5", "1.50", "0", "none"))
rows.append(("compare", "Plain", "0", "-0E-5", "0", "none"))

# Doubles: from a double its shortest text, to a double the nearest one.
for x in [0.1, 0.2, 0.3, 1 / 3, 1e-7, 123456.789, -2.5, 1e22, 5e-324, 1.7976931348623157e308,
          100.0, 0.30000000000000004, 12.34, -0.0]:
    ctx = context("Plain")
    r = ctx.create_decimal(repr(x))
    err = error_of(ctx)
    rows.append(("fromdouble", "Plain", x.hex(), "", "NaN" if err == "overflow" else norm(r), "none"))
for a in ["0.1", "1234.56", "-0.000123", "1E127", "1E-128", "99999999999999999999999999999999999999",
          "0.30000000000000004", "2.675"]:
    rows.append(("todouble", "Plain", a, "", float(Decimal(a)).hex(), "none"))

with open(__file__.replace("make_decimal_cases.py", "decimal_cases.tsv"), "w") as out:
    for row in rows:
        out.write("\t".join(row) + "\n")
print(len(rows), "cases")
