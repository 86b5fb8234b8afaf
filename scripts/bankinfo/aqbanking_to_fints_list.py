#!/usr/bin/python3
"""Turns a bank data file of the form of /usr/share/aqbanking/bankinfo/de/banks.data (records of
key="percent-encoded UTF-8 value" lines with nested services) into the ';'-separated FinTS
institutes list that kavaro-bankinfo-import reads, in ISO Latin-1:

  1 number; 2 bank code; 3 name; 4 city; 5; 6; 7 host of the chip-card/RDH services; 8;
  9 HBCI version of those ("3.0"); 10 DDV flag; 11-20 RDH-1 to RDH-10 flags;
  21 PIN/TAN URL; 22 PIN/TAN version ("FinTS V3.0")

Banks without any service are left out. PIN/TAN addresses that are not https are dropped with a
line on stderr.

usage: aqbanking_to_fints_list.py BANKS_DATA OUTPUT
"""
import re
import sys
import urllib.parse

LINE = re.compile(r'^\s*(\w+)="(.*)"\s*$')


def records(text):
    bank, service, services = None, None, None
    for raw in text.splitlines():
        line = raw.strip()
        match = LINE.match(raw)
        if match:
            key, value = match.group(1), urllib.parse.unquote(match.group(2))
            if service is not None:
                service[key] = value
            else:
                if bank is None:
                    bank, services = {}, []
                bank[key] = value
        elif line == "element {":
            service = {}
        elif line == "}" and service is not None:
            services.append(service)
            service = None
        elif line == "" and bank is not None:
            bank["services"] = services
            yield bank
            bank = None
    if bank is not None:
        bank["services"] = services
        yield bank


def clean(text):
    return text.replace(";", ",").replace("\r", " ").replace("\n", " ")


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    out = []
    for number, bank in enumerate(records(text), 1):
        host, flags, url = "", [""] * 11, ""
        for service in bank["services"]:
            if service.get("type") != "HBCI":
                continue
            address, mode = service.get("address", ""), service.get("mode", "")
            if mode == "PINTAN":
                if not address.lower().startswith("https://"):
                    sys.stderr.write("not https, left out: %s %s\n" % (bank.get("bankId", ""), address))
                elif not url:
                    url = address
                continue
            kind = 0 if mode == "DDV" else (int(mode[3:]) if mode.startswith("RDH") and mode[3:].isdigit() else -1)
            if 0 <= kind <= 10 and (not host or host == address):
                host = address
                flags[kind] = "1"
        if not host and not url:
            continue
        fields = [str(number), bank.get("bankId", ""), clean(bank.get("bankName", "")),
                  clean(bank.get("city", bank.get("location", ""))), "", "", host, "",
                  "3.0" if host else ""] + flags + [url, "FinTS V3.0" if url else ""]
        out.append(";".join(fields))
    with open(sys.argv[2], "wb") as f:
        f.write(("\n".join(out) + "\n").encode("latin-1", errors="replace"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
