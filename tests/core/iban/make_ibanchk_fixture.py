#!/usr/bin/env python3
"""Writes ibanchk_verdicts.txt: generated IBANs with the verdict of ibanchk (package ktoblzcheck).

Run once after changing the generation; the test reads only the committed file.
Each line, tab-separated: the IBAN; ibanchk's verdict ("ok" or "bad") and message; and python's own
verdict ("ok" or "bad": remainder 1 modulo 97, 5 to 34 characters, and the registered length for the
countries that have one here), which the test uses for countries ibanchk does not know.
"""
import random
import subprocess
from pathlib import Path

LENGTHS = {
    "AD": 24, "AL": 28, "AT": 20, "BA": 20, "BE": 16, "BG": 22, "CH": 21, "CY": 28, "CZ": 24, "DE": 22,
    "DK": 18, "EE": 20, "ES": 24, "FI": 18, "FO": 18, "FR": 27, "GB": 22, "GE": 22, "GI": 23, "GL": 18,
    "GR": 27, "HR": 21, "HU": 28, "IE": 22, "IL": 23, "IS": 26, "IT": 27, "KZ": 20, "LB": 28, "LI": 21,
    "LT": 20, "LU": 20, "LV": 21, "MC": 27, "ME": 22, "MK": 19, "MT": 31, "MU": 30, "NL": 18, "NO": 15,
    "PL": 28, "PT": 25, "RO": 24, "RS": 22, "SA": 24, "SE": 24, "SI": 19, "SK": 24, "SM": 27, "TN": 24,
    "TR": 26,
}
# Countries outside that table, with the lengths their IBANs have.
OTHERS = {"AE": 23, "AZ": 28, "BH": 22, "BR": 29, "CR": 22, "DO": 28, "GT": 28, "JO": 30, "KW": 30,
          "PK": 24, "PS": 29, "QA": 29, "UA": 29, "XK": 20, "ZZ": 12}


def check_digits(country, bban):
    number = int("".join(str(int(c, 36)) for c in bban + country + "00"))
    return "%02d" % (98 - number % 97)


def make(country, bban):
    return country + check_digits(country, bban) + bban


def random_bban(rng, length):
    chars = []
    for i in range(length):
        if i < 4 and rng.random() < 0.3:
            chars.append(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        else:
            chars.append(rng.choice("0123456789"))
    return "".join(chars)


def main():
    rng = random.Random(20261213)
    ibans = []
    for country, length in list(LENGTHS.items()) + list(OTHERS.items()):
        for _ in range(3):
            bban = random_bban(rng, length - 4)
            valid = make(country, bban)
            ibans.append(valid)
            # One character changed.
            i = rng.randrange(4, length)
            digit = str((int(valid[i], 36) + 1) % 10)
            ibans.append(valid[:i] + digit + valid[i + 1:])
            # Two neighbours swapped.
            i = rng.randrange(4, length - 1)
            if valid[i] != valid[i + 1]:
                ibans.append(valid[:i] + valid[i + 1] + valid[i] + valid[i + 2:])
            # Check digits wrong by one.
            ibans.append(valid[:2] + "%02d" % ((int(valid[2:4]) + 1) % 100) + valid[4:])
        # One character too many or too few, with correct check digits.
        ibans.append(make(country, random_bban(rng, length - 3)))
        ibans.append(make(country, random_bban(rng, length - 5)))
    lines = []
    for iban in ibans:
        result = subprocess.run(["ibanchk", iban], capture_output=True, text=True)
        message = (result.stdout + result.stderr).strip().split(": ")[-1]
        number = int("".join(str(int(c, 36)) for c in iban[4:] + iban[:4]))
        own = number % 97 == 1 and 5 <= len(iban) <= 34 and LENGTHS.get(iban[:2], len(iban)) == len(iban)
        lines.append("%s\t%s\t%s\t%s" % (iban, "ok" if result.returncode == 0 else "bad", message,
                                          "ok" if own else "bad"))
    Path(__file__).with_name("ibanchk_verdicts.txt").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
