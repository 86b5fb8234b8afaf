#!/usr/bin/python3
"""A FinTS 3.0 test bank on loopback, written from the FinTS standard with the standard library.

  testbank.py --scenario S.json --certs DIR --record REC.json

Serves PIN/TAN messages by HTTPS POST at "/fints" (Base64 or plain bodies) on 127.0.0.1 and
prints "PORT n" on stdout; exits when stdin closes. Every request is checked strictly (HNHBK
length, message and segment numbers, dialog ID, PIN in HNSHA, HKSYN only without system ID); a
violation is answered with HIRMG 9xxx naming it, and so is an HKTAN that breaks the rules of its
segment version (5, 6, 7). Faults can be injected per message number of a dialog ("faults":
{"2": "html500"}) or of one dialog ("faults": {"2:1": "9210"}); "split" sends a sound answer in
pieces of a few bytes; "fail_statement_page": n answers the n-th statement request (HKKAZ, each
page counts) with 9010, or with the fault "statement_page_fault" names (html500, cut,
closed). With "close_after_answer" every answer is HTTP/1.1 without "Connection: close" and the
connection is closed right behind it (as load balancers and idle limits do). With
"close_kept_connections" every answer keeps the connection, and a message that comes on a
connection already used is never read: the connection ends (as when a server's idle limit closes
it while the message is on its way), and the record notes it "dropped unread". "cut_answer_to"
({"HKTAN2": "reset"}, codes or HKTAN2 for the HKTAN of process 2) carries the message out and
then loses its answer: "reset" closes the connection after half the answer's bytes, "short" sends
only the first half of the FinTS message, "http504" answers with a gateway's HTTP 504 page,
"page" with a gateway's HTML page under HTTP 200, "garbage" with bytes that are no message,
"withhold" sends nothing until the file the scenario's "release_file" names exists, then closes
the connection; "withhold_nth" ({"HKIDN": 2}) does so for the n-th message with that code
only. With
"duplicate_answers" ([least, most] milliseconds) the connection is kept and every answer is sent
once more on it, unasked, that long after the first. With "honour_dates" the statement holds only the days from HKKAZ's from
date to its to date and to "booked_until". HKCSB and HKCDB are answered with the scenario's "scheduled_transfers" and
"standing_orders", each carrying a pain.001.003.03 document ("orders_per_page" pages them by
3040). HKCSE, HKCDE and HKCDN (named in "pin_tan_jobs" with their parameter segments in
"extra_parameters") are checked and answered like HKCCS; so are the deletes HKCSL and HKCDL, which
take the order their identification names off the held list once the TAN confirmed them. HKTUB and
HKDAB are answered with "domestic_scheduled_transfers" and "domestic_standing_orders" (HITUB 3,
HIDAB 5); their deletes HKTUL and HKDAL (TAN process 4, then 2) take them off likewise. With --record every request and answer is
written as JSON, each pain.001 received as REC.painN.xml and each one sent as REC.answerN.xml.

DDV customers (users with a "card_key", the two-key triple-DES key of their card) are served on a
plain TCP port, printed as "DDVPORT m" after "PORT n": each message is opened with the card key,
its MAC and sequence counter checked, and the answer sent back enciphered (see ddv_open).
"""
import argparse
import base64
import hashlib
import http.server
import json
import os
import random
import re
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
from xml.sax.saxutils import escape as xml_escape

HERE = os.path.dirname(os.path.abspath(__file__))
MT940_MAKER = os.path.join(HERE, "..", "formats", "make_mt940_statements.py")


def split_segments(data, raw=None):
    """Splits a message into segments; each segment into data elements and groups, unescaped.
    Binary elements (@n@) are kept whole. With `raw`, each segment's bytes as sent are
    appended to it."""
    segments, elements, group, cur = [], [], [], bytearray()
    i = 0
    begin = 0
    while i < len(data):
        c = data[i:i + 1]
        if c == b"?":
            cur += data[i + 1:i + 2]
            i += 2
            continue
        if c == b"@" and not cur:
            end = data.index(b"@", i + 1)
            n = int(data[i + 1:end])
            cur += data[end + 1:end + 1 + n]
            i = end + 1 + n
            continue
        if c == b":":
            group.append(bytes(cur)); cur = bytearray()
        elif c == b"+":
            group.append(bytes(cur)); elements.append(group); group, cur = [], bytearray()
        elif c == b"'":
            group.append(bytes(cur)); elements.append(group); segments.append(elements)
            elements, group, cur = [], [], bytearray()
            if raw is not None:
                raw.append(data[begin:i + 1])
            begin = i + 1
        else:
            cur += c
        i += 1
    return segments


def esc(text):
    if isinstance(text, str):
        text = text.encode("latin-1")
    for a, b in ((b"?", b"??"), (b"'", b"?'"), (b"+", b"?+"), (b":", b"?:"), (b"@", b"?@")):
        text = text.replace(a, b)
    return text


def binary(data):
    return b"@%d@" % len(data) + data


PAIN_001_003_03 = "urn:iso:std:iso:20022:tech:xsd:pain.001.003.03"


def pain001(account, order, message_id):
    """One credit transfer as a pain.001.003.03 document, built from the schema's required
    elements: what a bank's order list carries for each scheduled transfer or standing order."""
    x = lambda v: xml_escape(str(v))
    amount = x(order["amount"])
    execution = order.get("date", order.get("first", "1999-01-01"))
    if len(execution) == 8:  # the FinTS form YYYYMMDD
        execution = "%s-%s-%s" % (execution[:4], execution[4:6], execution[6:])
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<Document xmlns="%s"><CstmrCdtTrfInitn>'
            '<GrpHdr><MsgId>%s</MsgId><CreDtTm>2024-01-01T12:00:00</CreDtTm><NbOfTxs>1</NbOfTxs>'
            '<CtrlSum>%s</CtrlSum><InitgPty><Nm>Max Muster</Nm></InitgPty></GrpHdr>'
            '<PmtInf><PmtInfId>%s-1</PmtInfId><PmtMtd>TRF</PmtMtd><NbOfTxs>1</NbOfTxs>'
            '<CtrlSum>%s</CtrlSum><PmtTpInf><SvcLvl><Cd>SEPA</Cd></SvcLvl></PmtTpInf>'
            '<ReqdExctnDt>%s</ReqdExctnDt><Dbtr><Nm>Max Muster</Nm></Dbtr>'
            '<DbtrAcct><Id><IBAN>%s</IBAN></Id></DbtrAcct>'
            '<DbtrAgt><FinInstnId><BIC>%s</BIC></FinInstnId></DbtrAgt><ChrgBr>SLEV</ChrgBr>'
            '<CdtTrfTxInf><PmtId><EndToEndId>NOTPROVIDED</EndToEndId></PmtId>'
            '<Amt><InstdAmt Ccy="EUR">%s</InstdAmt></Amt>'
            '<CdtrAgt><FinInstnId><BIC>%s</BIC></FinInstnId></CdtrAgt><Cdtr><Nm>%s</Nm></Cdtr>'
            '<CdtrAcct><Id><IBAN>%s</IBAN></Id></CdtrAcct><RmtInf><Ustrd>%s</Ustrd></RmtInf>'
            '</CdtTrfTxInf></PmtInf></CstmrCdtTrfInitn></Document>'
            % (PAIN_001_003_03, x(message_id), amount, x(message_id), amount, x(execution),
               x(account["iban"]), x(account["bic"]), amount, x(order["bic"]), x(order["name"]),
               x(order["iban"]), x(order.get("purpose", "")))).encode("utf-8")


ENVELOPE = {"on": True, "bank": b"", "user": b""}


def answer(segments, number, dialog_id, ref_number, plain=None):
    """An answer message; PIN/TAN answers of a signed dialog come in the envelope banks use
    (HNVSK, HNVSD holding a signature pair around the segments)."""
    if plain is None:
        plain = not ENVELOPE["on"]
    if plain:
        body = b"".join(s.replace(b"#", str(n + 2).encode(), 1) + b"'" for n, s in enumerate(segments))
        tail = b"HNHBS:%d:1+%d'" % (len(segments) + 2, number)
    else:
        kik = b"280:" + ENVELOPE["bank"] + b":" + esc(ENVELOPE["user"])
        inner = [b"HNSHK:2:4+PIN:2+999+9876543+1+1+2::0+1+1:20240101:120000+1:999:1+6:10:16+" + kik + b":S:0:0"]
        inner += [s.replace(b"#", str(n + 3).encode(), 1) for n, s in enumerate(segments)]
        inner.append(b"HNSHA:%d:2+9876543" % (len(segments) + 3))
        signed = b"".join(s + b"'" for s in inner)
        body = (b"HNVSK:998:3+PIN:2+998+1+2::0+1:20240101:120000+2:2:13:@8@00000000:5:1+" + kik +
                b":V:0:0+0'HNVSD:999:1+" + binary(signed) + b"'")
        tail = b"HNHBS:%d:1+%d'" % (len(segments) + 4, number)
    for size in range(10 ** 6):
        head = b"HNHBK:1:3+%012d+300+%s+%d+%s:%d'" % (size, esc(dialog_id), number, esc(dialog_id),
                                                   ref_number)
        if len(head) + len(body) + len(tail) == size:
            return head + body + tail


class Bank:
    def __init__(self, scenario, record):
        self.s = scenario
        self.record_path = record
        self.records = []
        self.dialogs = {}
        self.next_dialog = 1
        self.lock = threading.Lock()
        self.mt940 = None
        self.statement_answers = 0
        self.pains = []
        self.answered_pains = []
        self.orders = []  # the code of each order whose pain.001 was received, in order
        self.deleted = []  # the identifications of the held orders deleted
        self.domestic_deletes = []  # what each domestic delete request named

    def statement(self):
        if self.mt940 is None:
            out = os.path.join(os.path.dirname(self.record_path or "/tmp/x"), "statement.mt940")
            subprocess.run(["/usr/bin/python3", MT940_MAKER, out, "--transactions",
                            str(self.s.get("mt940_size", 20)), "--seed",
                            str(self.s.get("mt940_seed", 940))] + self.s.get("mt940_args", []),
                           check=True)
            with open(out, "rb") as f:
                self.mt940 = f.read()
        return self.mt940

    def statement_between(self, since, until):
        """The statement as asked for: with "honour_dates", only the days booked from `since` to
        `until` (YYYYMMDD, either may be empty) and none after "booked_until", the day the bank
        has booked up to. Whole day statements are kept, so each keeps its opening and closing
        balance and the closing of one day stays the opening of the next one sent."""
        whole = self.statement()
        if not self.s.get("honour_dates"):
            return whole
        bounds = [d for d in (until, self.s.get("booked_until", "")) if d]
        last = min(bounds) if bounds else ""
        kept = []
        for block in re.findall(rb":20:.*?\r\n-\r\n", whole, re.S):
            day = "20" + re.search(rb":60[FM]:[CD](\d{6})", block).group(1).decode()
            if (not since or day >= since) and (not last or day <= last):
                kept.append(block)
        return b"\r\n" + b"".join(kept)

    def bpd(self):
        s = self.s
        bank = s["bank_code"].encode()
        segs = [b"HIBPA:#:3:4+12+280:" + bank + b"+Testbank+3+1+300+0",
                b"HIKOM:#:4:4+280:" + bank + b"+1+3:" + esc("localhost/fints"),
                b"HIPINS:#:1:4+1+1+0+5:20:6:Benutzer ID::" + s.get("pin_tan_jobs", "HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J").encode(),
                b"HISPAS:#:1:4+1+1+0+J:N:N:" + esc("urn:iso:std:iso:20022:tech:xsd:pain.001.003.03"),
                b"HICCSS:#:1:4+1+1+0",
                b"HISALS:#:5:4+3+1",
                b"HIKAZS:#:5:4+1+1+360:J:N",
                b"HICSBS:#:1:4+1+1+0+J:J",
                b"HICDBS:#:1:4+1+1+0+J"]
        # Parameter segments a scenario adds as they are ("HIUEBS:#:5:4+1+1+0+14:51"), for the
        # jobs it names among the PIN/TAN jobs and the accounts' jobs.
        segs.extend(seg.encode("latin-1") for seg in s.get("extra_parameters", []))
        # A bank that lets its users change their PIN (HKPAE) names it among the PIN/TAN jobs.
        if "HKPAE" in s.get("pin_tan_jobs", ""):
            segs.append(b"HIPAES:#:1:4+1+1+0")
        method = s.get("tan_method", "942").encode()
        process, hash_procedure = (b"1", b"1") if method == b"920" else (b"2", b"0")
        # With "tan_media" both procedures need the name of a TAN medium (mobile and generator).
        media = s.get("tan_media", False)
        for version in s.get("hitans_versions", [5]):
            segs.append(b"HITANS:#:%d:4+1+1+1+J:N:" % version + hash_procedure + b":" + method + b":" + process +
                        b":MTAN2:mobileTAN::mobile TAN:6:1:SMS:2048::J:1:0:N:0:2:N:J:00:" +
                        (b"2:1:972:2:HHD1.4:HHD:1.4:Smart-TAN plus:6:1:Challenge:2048::J:1:0:N:0:2:N:J:00:2:1"
                         if media else b"1:1"))
        if media:
            segs.append(b"HITABS:#:4:4+1+1+0+0")
        return segs

    def upd(self, user):
        segs = [b"HIUPA:#:4:4+" + esc(user) + b"+3+0"]
        for a in self.s["accounts"]:
            jobs = b"+".join(j.encode() + b":1" for j in a["jobs"])
            segs.append(b"HIUPD:#:6:4+" + a["number"].encode() + b"::280:" + self.s["bank_code"].encode() +
                        b"+" + a["iban"].encode() + b"+" + esc(user) + b"+1+" +
                        # A bank may leave out the account's currency ("currency": "").
                        a.get("currency", "EUR").encode() + b"+Max Muster++Giro++" + jobs)
        return segs

    def order_list(self, request, reply, orders):
        """HICSB or HICDB: one segment per order held, each carrying its pain.001 document;
        paged by 3040 when the scenario gives "orders_per_page"."""
        n = int(request[0][1])
        account = self.s["accounts"][0]
        points = [e[0] for e in request[1:] if e[0][:1] == b"P" and e[0][1:].isdigit()]
        start = int(points[-1][1:]) if points else 0
        end = min(len(orders), start + int(self.s.get("orders_per_page", len(orders) or 1)))
        if not orders:
            return [b"HIRMS:#:2:%d+3010::Keine Eintraege vorhanden." % n]
        segs = [b"HIRMS:#:2:%d+3040::Weitere Auftraege.:P%d" % (n, end) if end < len(orders)
                else b"HIRMS:#:2:%d+0020::Bestand uebermittelt." % n]
        kti = (account["iban"].encode() + b":" + account["bic"].encode() + b":" + account["number"].encode() +
               b"::280:" + self.s["bank_code"].encode())
        for index in range(start, end):
            order = orders[index]
            document = pain001(account, order, "%s-%s" % (reply.decode(), order["id"]))
            self.answered_pains.append(document)
            if self.record_path:
                with open("%s.answer%d.xml" % (self.record_path, len(self.answered_pains)), "wb") as f:
                    f.write(document)
            seg = (reply + b":#:1:%d+" % n + kti + b"+" + esc(PAIN_001_003_03) + b"+" + binary(document) +
                   b"+" + esc(order["id"]))
            if reply == b"HICDB":
                seg += (b"+" + order["first"].encode() + b":" + order.get("unit", "M").encode() + b":" +
                        str(order.get("turn", 1)).encode() + b":" + str(order["day"]).encode())
                if order.get("last"):
                    seg += b":" + order["last"].encode()
                seg += b"++J+N+J"
            else:
                seg += b"+J+N"
            segs.append(seg)
        return segs

    def domestic_order_list(self, request, reply, orders):
        """HITUB (version 3) or HIDAB (version 5): one segment per domestic order held, laid out
        as FinTS 3.0 has them: both accounts, names, amount, text key, purpose lines, the
        execution date (HITUB), the order identification, and for HIDAB the rule and the three
        permissions."""
        n = int(request[0][1])
        if not orders:
            return [b"HIRMS:#:2:%d+3010::Keine Eintraege vorhanden." % n]
        account = self.s["accounts"][0]
        segs = [b"HIRMS:#:2:%d+0020::Bestand uebermittelt." % n]
        own = account["number"].encode() + b"::280:" + self.s["bank_code"].encode()
        for order in orders:
            payee = order["account"].encode() + b"::280:" + order["blz"].encode()
            body = (own + b"+" + payee + b"+" + esc(order["name"]) + b"++" +
                    order["amount"].encode() + b":EUR+" + order.get("key", "52").encode() + b"++" +
                    esc(order["purpose"]))
            if reply == b"HITUB":
                segs.append(b"HITUB:#:3:%d+" % n + body + b"+" + order["date"].encode() + b"+" +
                            esc(order["id"]))
            else:
                rule = (order["first"].encode() + b":" + order.get("unit", "M").encode() + b":" +
                        str(order.get("turn", 1)).encode() + b":" + str(order["day"]).encode())
                if order.get("last"):
                    rule += b":" + order["last"].encode()
                segs.append(b"HIDAB:#:5:%d+" % n + body + b"++" + esc(order["id"]) + b"+" + rule +
                            b"++J+N+J")
        return segs

    def user_of(self, flat):
        """The scenario's user named in the dialog's HKIDN; the first user otherwise."""
        named = flat["HKIDN"][2][0] if "HKIDN" in flat else None
        return next((u for u in self.s["users"] if u["user"].encode() == named), self.s["users"][0])

    def drop(self, body, plain):
        """Notes a message that came on a kept connection, which ended unread."""
        data = body if plain else base64.b64decode(body)
        with self.lock:
            self.records.append({"request": data.decode("latin-1"), "answer": None,
                                 "note": "dropped unread"})
            if self.record_path:
                with open(self.record_path, "w") as f:
                    json.dump(self.records, f, indent=1)

    def handle(self, body, plain):
        data = body if plain else base64.b64decode(body, validate=True)
        with self.lock:
            reply, note = self.respond(data)
            self.records.append({"request": data.decode("latin-1"),
                                 "answer": reply.decode("latin-1") if isinstance(reply, bytes) else reply,
                                 "note": note})
            if self.record_path:
                with open(self.record_path, "w") as f:
                    json.dump(self.records, f, indent=1)
        return reply

    def respond(self, data, ddv_user=None):
        """The answer to one message. `ddv_user`: the DDV customer whose message was opened and
        whose MAC was checked (ddv_open); the answer then goes out plain for ddv_seal."""
        segs = message_segments(data)
        head = segs[0]
        number = int(head[4][0])
        dialog = head[3][0].decode("latin-1")
        codes = [s[0][0].decode() for s in segs]
        flat = {s[0][0].decode(): s for s in segs}
        violation = None
        if int(head[1][0]) != len(data):
            violation = "HNHBK length %s is not %d" % (head[1][0].decode(), len(data))
        nums = [int(s[0][1]) for s in segs]
        if codes[-1] != "HNHBS" or int(segs[-1][1][0]) != number:
            violation = violation or "HNHBS does not close message %d" % number
        inner = [n for n, c in zip(nums, codes) if c not in ("HNHBK", "HNVSK", "HNVSD", "HNHBS")]
        if inner != list(range(2, 2 + len(inner))):
            violation = violation or "segment numbers %s" % inner
        anonymous = "HKIDN" in flat and flat["HKIDN"][2][0] == b"9999999999"
        if dialog == "0":
            if number != 1:
                violation = violation or "a new dialog starts with message 1"
            state = {"id": "dlg%d" % self.next_dialog, "index": self.next_dialog, "next": 1,
                     "anonymous": anonymous, "user": self.user_of(flat)}
            self.next_dialog += 1
            self.dialogs[state["id"]] = state
        else:
            state = self.dialogs.get(dialog)
            if state is None:
                return answer([b"HIRMG:#:2+9800::Dialog unbekannt."], number, dialog, number), "unknown dialog"
        if number != state["next"]:
            violation = violation or "message number %d, expected %d" % (number, state["next"])
        state["next"] = number + 1
        user = ddv_user or state["user"]
        ENVELOPE["on"] = not state["anonymous"] and ddv_user is None
        ENVELOPE["bank"] = self.s["bank_code"].encode()
        ENVELOPE["user"] = user["user"].encode()
        if not state["anonymous"] and ddv_user is None:
            if "HNSHA" not in flat:
                violation = violation or "HNSHA missing"
            elif flat["HNSHA"][3][0].decode("latin-1") != user["pin"]:
                violation = violation or "PIN in HNSHA"
            if "HKSYN" in flat and flat["HKIDN"][3][0] not in (b"0", b""):
                violation = violation or "HKSYN with a system ID"
        if "HKTAN" in flat:
            method_process = 1 if self.s.get("tan_method", "942") == "920" else 2
            violation = violation or hktan_violation(flat["HKTAN"], self.s.get("hitans_versions", [5]),
                                                     method_process)
        faults = self.s.get("faults", {})
        fault = faults.get("%d:%d" % (state["index"], number), faults.get(str(number)))
        did = state["id"].encode()
        if violation == "PIN in HNSHA":
            # As a bank does: a wrong PIN is refused as such.
            return answer([b"HIRMG:#:2+9942::PIN falsch."], number, state["id"], number), violation
        if violation:
            return answer([b"HIRMG:#:2+9050::" + esc(violation[:80])], number, state["id"], number), violation
        if fault == "badlength":
            good = answer([b"HIRMG:#:2+0010::Nachricht entgegengenommen."], number, state["id"], number)
            return good.replace(b"HNHBK:1:3+%012d" % len(good), b"HNHBK:1:3+%012d" % (len(good) + 7), 1), fault
        if fault in ("html500", "empty", "nonbase64", "cut", "closed"):
            return fault, fault
        seg_answers = [b"HIRMG:#:2+0010::Nachricht entgegengenommen."]
        if fault in ("9010", "9340", "9942", "9931", "9800", "3938"):
            text = {"9340": b"PIN ungueltig.", "9942": b"PIN falsch.", "9931": b"Sperrung wegen PIN-Fehlern.",
                    "9010": b"Verarbeitung nicht moeglich.", "9800": b"Dialog abgebrochen.",
                    "3938": b"Zugang gesperrt."}[fault]
            seg_answers = [b"HIRMG:#:2+" + fault.encode() + b"::" + text]
            return answer(seg_answers, number, state["id"], number), fault
        if fault == "9210" and "HKIDN" in flat:
            return answer([b"HIRMG:#:2+9210::Kundensystem-ID ungueltig.+9800::Dialog abgebrochen."],
                          number, state["id"], number), fault
        reply_id = "other" if fault == "otherdialog" else state["id"]
        if "HKIDN" in flat:
            seg_answers += [b"HIRMS:#:2:4+3920::Zugelassene Verfahren.:" + self.s.get("tan_method", "942").encode() +
                            (b":972" if self.s.get("tan_media", False) else b"") +
                            b"+0020::Ausgefuehrt."]
            seg_answers += self.bpd()
            if not state["anonymous"]:
                seg_answers += self.upd(user["user"])
                if "HKSYN" in flat:
                    seg_answers.append(b"HISYN:#:4:5+sysid1")
        if "HKSAL" in flat:
            n = int(flat["HKSAL"][0][1])
            seg_answers += [b"HIRMS:#:2:%d+0020::Saldo." % n,
                            b"HISAL:#:5:%d+" % n + self.s["accounts"][0]["number"].encode() + b"::280:" +
                            self.s["bank_code"].encode() + b"+Giro+EUR+C:" + self.s["balance"].encode() + b":EUR:20240101"]
        if "HKKAZ" in flat:
            n = int(flat["HKKAZ"][0][1])
            self.statement_answers += 1
            if self.statement_answers == self.s.get("fail_statement_page"):
                kind = self.s.get("statement_page_fault", "9010")
                note = "%s statement page %d" % (kind, self.statement_answers)
                if kind in ("html500", "cut", "closed"):
                    return kind, note
                return answer([b"HIRMG:#:2+9010::Verarbeitung nicht moeglich."], number, state["id"],
                              number), note
            hkkaz = flat["HKKAZ"]
            since = hkkaz[3][0].decode() if len(hkkaz) > 3 else ""
            until = hkkaz[4][0].decode() if len(hkkaz) > 4 else ""
            whole = self.statement_between(since, until)
            if not whole.strip():
                seg_answers += [b"HIRMS:#:2:%d+3010::Keine Umsaetze im Zeitraum." % n]
                whole = None
        if "HKKAZ" in flat and whole is not None:
            page_size = int(self.s.get("page_bytes", 4000))
            point = flat["HKKAZ"][-1][0].decode() if len(flat["HKKAZ"]) > 5 else ""
            start = int(point[1:]) if point.startswith("P") else 0
            # Pages end at a statement end so each page is whole MT940.
            end = whole.find(b"\r\n-", start + page_size)
            end = len(whole) if end < 0 else end + 3
            if end < len(whole):
                seg_answers += [b"HIRMS:#:2:%d+3040::Weitere Umsaetze.:P%d" % (n, end)]
            else:
                seg_answers += [b"HIRMS:#:2:%d+0020::Umsaetze." % n]
            seg_answers += [b"HIKAZ:#:5:%d+" % n + binary(whole[start:end])]
        if "HKTAB" in flat:
            n = int(flat["HKTAB"][0][1])
            seg_answers += [b"HIRMS:#:2:%d+0020::TAN-Medien." % n, b"HITAB:#:4:%d+0" % n]
        if "HKSPA" in flat:
            n = int(flat["HKSPA"][0][1])
            a = self.s["accounts"][0]
            seg_answers += [b"HIRMS:#:2:%d+0020::SEPA-Kontoverbindungen." % n,
                            b"HISPA:#:1:%d+J:" % n + a["iban"].encode() + b":" + a["bic"].encode() + b":" +
                            a["number"].encode() + b"::280:" + self.s["bank_code"].encode()]
        for code, reply, key in (("HKCSB", b"HICSB", "scheduled_transfers"),
                                 ("HKCDB", b"HICDB", "standing_orders")):
            if code in flat:
                seg_answers += self.order_list(flat[code], reply, self.s.get(key, []))
        for code, reply, key in (("HKTUB", b"HITUB", "domestic_scheduled_transfers"),
                                 ("HKDAB", b"HIDAB", "domestic_standing_orders")):
            if code in flat:
                seg_answers += self.domestic_order_list(flat[code], reply, self.s.get(key, []))
        raw = {s[0][0].decode(): r for s, r in zip(segs, RAW)}
        if "HKTAN" in flat and flat["HKTAN"][1][0] == b"1":
            hktan = flat["HKTAN"]
            hashes = [e[0] for e in hktan[2:] if len(e[0]) == 20]
            if not hashes:
                return answer([b"HIRMG:#:2+9050::HKTAN Prozess 1 ohne Hashwert."], number, state["id"], number), \
                    "HKTAN process 1 without hash"
            state["hash"] = hashes[0]
            seg_answers = [b"HIRMG:#:2+3060::Teilweise liegen Warnungen/Hinweise vor.",
                           b"HIRMS:#:2:%d+0030::Auftrag empfangen - Sicherheitsfreigabe erforderlich." % int(hktan[0][1]),
                           b"HITAN:#:%s:%d+1+" % (hktan[0][2], int(hktan[0][1])) + binary(hashes[0]) + b"+REF1+" +
                           esc(self.s.get("challenge", "Bitte geben Sie die TAN ein."))]
            return answer(seg_answers, number, state["id"], number), "ok"
        # The SEPA orders are checked alike: a transfer, a scheduled one, a new standing order
        # and the change of a held one.
        order = next((c for c in ORDER_CODES if c in flat), None)
        domestic_delete = next((c for c in DOMESTIC_DELETES if c in flat), None)
        if domestic_delete:
            hktan = flat.get("HKTAN")
            segment = flat[domestic_delete]
            self.orders.append(domestic_delete)
            if hktan is None or hktan[1][0] != b"4":
                return answer([b"HIRMG:#:2+9075::HKTAN Prozess 4 fehlt."], number, state["id"], number), \
                    "%s without HKTAN process 4" % domestic_delete
            identification = segment[10][0].decode("latin-1") if len(segment) > 10 else ""
            self.domestic_deletes.append({"code": domestic_delete, "id": identification,
                                          "payee": segment[2][0].decode("latin-1"),
                                          "name": segment[3][0].decode("latin-1"),
                                          "amount": segment[5][0].decode("latin-1"),
                                          "date": segment[9][0].decode("latin-1")})
            state["reference"] = b"DEL%d" % len(self.orders)
            state["deletion"] = (domestic_delete, identification)
            seg_answers = [b"HIRMG:#:2+3060::Teilweise liegen Warnungen/Hinweise vor.",
                           b"HIRMS:#:2:%d+0030::Auftrag empfangen - Sicherheitsfreigabe erforderlich." % int(hktan[0][1]),
                           b"HITAN:#:%s:%d+4++" % (hktan[0][2], int(hktan[0][1])) + state["reference"] + b"+" +
                           esc(self.s.get("challenge", "Bitte geben Sie die TAN ein."))]
        elif "HKCCS" in flat and ddv_user is not None:
            seg_answers += self.ddv_order(flat["HKCCS"])
        elif order and state.get("hash") is not None:
            n = int(flat[order][0][1])
            digest = hashlib.new("ripemd160", raw[order]).digest()
            tan = flat["HNSHA"][3][1].decode("latin-1") if len(flat["HNSHA"][3]) > 1 else ""
            self.pains.append(order_document(flat[order]))
            self.orders.append(order)
            if self.record_path:
                with open("%s.pain%d.xml" % (self.record_path, len(self.pains)), "wb") as f:
                    f.write(self.pains[-1])
            if digest != state["hash"]:
                return answer([b"HIRMG:#:2+9050::Hashwert passt nicht zum Auftrag."], number, state["id"], number), \
                    "order hash differs"
            if tan != user["tan"]:
                return answer([b"HIRMG:#:2+9941::TAN ungueltig."], number, state["id"], number), "wrong TAN"
            state["hash"] = None
            seg_answers += [b"HIRMS:#:2:%d+0020::Auftrag ausgefuehrt." % n]
        elif order:
            n = int(flat[order][0][1])
            hktan = flat.get("HKTAN")
            pain = order_document(flat[order])
            self.pains.append(pain)
            self.orders.append(order)
            if self.record_path:
                with open("%s.pain%d.xml" % (self.record_path, len(self.pains)), "wb") as f:
                    f.write(pain)
            if hktan is None or hktan[1][0] != b"4":
                return answer([b"HIRMG:#:2+9075::HKTAN Prozess 4 fehlt."], number, state["id"], number), \
                    "%s without HKTAN process 4" % order
            state["reference"] = b"REF%d" % len(self.pains)
            # A delete takes its order off the held list once the TAN confirmed it.
            state["deletion"] = (order, order_identification(flat[order])) if order in DELETE_LISTS else None
            hitan = (b"HITAN:#:%s:%d+4++" % (hktan[0][2], int(hktan[0][1])) + state["reference"] + b"+" +
                     esc(self.s.get("challenge", "Bitte geben Sie die TAN ein.")))
            # The optical method (972, HHD 1.4) carries the order's flicker challenge, recorded
            # as REC.hhducN.txt.
            if "HNSHK" in flat and flat["HNSHK"][2][0] == b"972":
                challenge = hhd_uc_challenge(pain)
                hitan += b"+" + binary(challenge)
                if self.record_path:
                    with open("%s.hhduc%d.txt" % (self.record_path, len(self.pains)), "wb") as f:
                        f.write(challenge)
            seg_answers = [b"HIRMG:#:2+3060::Teilweise liegen Warnungen/Hinweise vor.",
                           b"HIRMS:#:2:%d+0030::Auftrag empfangen - Sicherheitsfreigabe erforderlich." % int(hktan[0][1]),
                           hitan]
        elif "HKPAE" in flat:
            # The PIN change: checked like an order (HKTAN process 4, then the TAN); the new PIN
            # counts from the end of the dialog, whose messages still carry the old one.
            hktan = flat.get("HKTAN")
            if hktan is None or hktan[1][0] != b"4":
                return answer([b"HIRMG:#:2+9075::HKTAN Prozess 4 fehlt."], number, state["id"], number), \
                    "HKPAE without HKTAN process 4"
            state["reference"] = b"PAE%d" % state["index"]
            state["new_pin"] = flat["HKPAE"][1][0].decode("latin-1")
            seg_answers = [b"HIRMG:#:2+3060::Teilweise liegen Warnungen/Hinweise vor.",
                           b"HIRMS:#:2:%d+0030::Auftrag empfangen - Sicherheitsfreigabe erforderlich." % int(hktan[0][1]),
                           b"HITAN:#:%s:%d+4++" % (hktan[0][2], int(hktan[0][1])) + state["reference"] + b"+" +
                           esc(self.s.get("challenge", "Bitte geben Sie die TAN ein."))]
        elif "HKTAN" in flat and flat["HKTAN"][1][0] == b"2":
            hktan = flat["HKTAN"]
            tan = flat["HNSHA"][3][1].decode("latin-1") if len(flat["HNSHA"][3]) > 1 else ""
            references = [e[0] for e in hktan[1:]]
            if state.get("reference") not in references:
                seg_answers = [b"HIRMG:#:2+9050::Auftragsreferenz unbekannt."]
                note = "unknown order reference"
                return answer(seg_answers, number, state["id"], number), note
            if tan != self.s["users"][0]["tan"]:
                return answer([b"HIRMG:#:2+9941::TAN ungueltig."], number, state["id"], number), "wrong TAN"
            seg_answers += [b"HIRMS:#:2:%d+0020::Auftrag ausgefuehrt." % int(hktan[0][1]),
                            b"HITAN:#:%s:%d+2++" % (hktan[0][2], int(hktan[0][1])) + state["reference"]]
            if state.get("deletion"):
                code, identification = state.pop("deletion")
                held = self.s.get(DELETE_LISTS[code], [])
                self.s[DELETE_LISTS[code]] = [o for o in held if o["id"] != identification]
                self.deleted.append(identification)
            if state.get("new_pin") is not None:
                state["changed_pin"] = state.pop("new_pin")
        if "HKEND" in flat:
            seg_answers = [b"HIRMG:#:2+0100::Dialog beendet."]
            if state.get("changed_pin") is not None:
                user["pin"] = state.pop("changed_pin")
        reply = answer(seg_answers, number, reply_id, number)
        earlier, state["last_reply"] = state.get("last_reply"), reply
        # "withhold_nth" ({"HKIDN": 2}) withholds the answer to the n-th message with that code
        # only, as "withhold" does.
        for code, nth in self.s.get("withhold_nth", {}).items():
            if code in flat:
                seen = self.__dict__.setdefault("withhold_seen", {})
                seen[code] = seen.get(code, 0) + 1
                if seen[code] == nth:
                    return Withheld(reply), "withhold answer to %s #%d" % (code, nth)
        # The message was carried out; its answer is lost on the way back. A scenario's
        # "fault_file", while it exists, names the faults in place of "cut_answer_to" (the test
        # changes them between its orders).
        faults_now = self.s.get("cut_answer_to", {})
        if self.s.get("fault_file") and os.path.exists(self.s["fault_file"]):
            with open(self.s["fault_file"]) as f:
                faults_now = json.load(f)
        for code, kind in faults_now.items():
            if (code == "HKTAN2" and "HKTAN" in flat and flat["HKTAN"][1][0] == b"2") or code in flat:
                cut = reply[:len(reply) // 2]
                note = "%s answer to %s" % (kind, code)
                if kind in ("http504", "page", "garbage"):
                    return kind, note
                if kind == "closed":
                    # Read and carried out, then the connection ends without an answer.
                    return "closed", note
                if kind == "copy":
                    # A late copy of the dialog's previous answer comes in its place.
                    return earlier or reply, note
                if kind == "warnings":
                    # Carried out, but the answer says nothing of the message's segments.
                    return answer([b"HIRMG:#:2+3060::Teilweise liegen Warnungen/Hinweise vor."],
                                  number, reply_id, number), note
                if kind == "waive" and code in flat:
                    # Carried out at once: the bank waives the TAN.
                    return answer([b"HIRMG:#:2+0010::Nachricht entgegengenommen.",
                                   b"HIRMS:#:2:%d+0020::Auftrag ausgefuehrt.+3076::Keine starke "
                                   b"Authentifizierung erforderlich." % int(flat[code][0][1])],
                                  number, reply_id, number), note
                if kind == "withhold":
                    return Withheld(reply), note
                return (Cut(reply) if kind == "reset" else cut), note
        return (Split(reply) if fault == "split" else reply), "ok"

    # --- DDV (chip card, over the plain TCP port) ---

    def ddv_user(self, name):
        for user in self.s["users"]:
            if user.get("card_key") and user["user"].encode("latin-1") == name:
                return user
        return None

    def ddv_order(self, hkccs):
        """An order signed by the card needs no TAN: its MAC was checked when the message was
        opened."""
        self.pains.append(hkccs[-1][0])
        if self.record_path:
            with open("%s.pain%d.xml" % (self.record_path, len(self.pains)), "wb") as f:
                f.write(self.pains[-1])
        return [b"HIRMS:#:2:%d+0020::Auftrag ausgefuehrt." % int(hkccs[0][1])]

    def handle_ddv(self, data):
        """One DDV message from the TCP port: the answer's bytes, or a fault name."""
        with self.lock:
            opened = ddv_open(self, data)
            if isinstance(opened, str):  # refused before the dialog saw it
                reply, note, user, plain = ddv_refusal(data, opened), opened, None, None
            else:
                plain, user = opened
                reply, note = self.respond(plain, user)
                if isinstance(reply, bytes):
                    reply = ddv_seal(reply, user, self.s["bank_code"], type(reply) is Split)
            self.records.append({"request": (plain or data).decode("latin-1"), "transport": "ddv",
                                 "answer": reply.decode("latin-1") if isinstance(reply, bytes) else reply,
                                 "note": note})
            if self.record_path:
                with open(self.record_path, "w") as f:
                    json.dump(self.records, f, indent=1)
        return reply


# Where each field of HKTAN stands, by segment version (1-based data element, header is 1).
HKTAN_FIELDS = {
    5: {"process": 2, "segment": 3, "hash": 5, "reference": 6, "list": 7, "further": 8, "cancel": 9,
        "medium": 13},
    6: {"process": 2, "segment": 3, "hash": 5, "reference": 6, "further": 7, "cancel": 8, "medium": 12},
    7: {"process": 2, "segment": 3, "hash": 5, "reference": 6, "further": 7, "cancel": 8, "medium": 12},
}


def hktan_violation(hktan, offered, method_process):
    """What is wrong with an HKTAN segment under the two-step TAN rules of its version, or None.
    `offered`: the HKTAN versions the bank parameter data list; `method_process`: 1 or 2, the TAN
    process of the user's procedure."""
    version = int(hktan[0][2])
    if version not in HKTAN_FIELDS:
        return "HKTAN version %d is not supported" % version
    if version not in offered:
        return "HKTAN version %d is not offered" % version
    fields = HKTAN_FIELDS[version]
    if len(hktan) > 13:
        return "HKTAN %d has %d data elements, at most 13" % (version, len(hktan))

    def field(name):
        index = fields[name] - 1
        return hktan[index][0] if index < len(hktan) else b""

    process = field("process")
    allowed = (b"1",) if method_process == 1 else (b"4", b"2") + ((b"S",) if version == 7 else ())
    if process not in allowed:
        return "HKTAN %d process %s is not allowed for the TAN procedure" % (version, process.decode("latin-1"))
    for flag in ("further", "cancel"):
        if field(flag) not in (b"", b"J", b"N"):
            return "HKTAN %d %s is not J or N" % (version, flag)
    if process == b"1":
        if not field("segment"):
            return "HKTAN %d process 1 without segment identifier" % version
        if len(field("hash")) != 20:
            return "HKTAN %d process 1 without the order hash in element %d" % (version, fields["hash"])
        if field("reference"):
            return "HKTAN %d process 1 with an order reference" % version
    elif process == b"2":
        if field("segment") or field("hash"):
            return "HKTAN %d process 2 with segment identifier or hash" % version
        if not field("reference"):
            return "HKTAN %d process 2 without order reference in element %d" % (version, fields["reference"])
        if field("further") != b"N":
            return "HKTAN %d process 2 without further TAN N in element %d" % (version, fields["further"])
    elif process == b"4":
        if field("hash") or field("reference"):
            return "HKTAN %d process 4 with hash or order reference" % version
        if version >= 6 and not field("segment"):
            return "HKTAN %d process 4 without segment identifier" % version
    if version == 5 and method_process == 2 and field("list"):
        return "HKTAN 5 TAN list number for a procedure without lists"
    return None


def message_segments(data):
    """The segments of a message with the content of HNVSD walked in its place."""
    out = []
    raw = []
    outer_raw = []
    outer = split_segments(data, outer_raw)
    for s, r in zip(outer, outer_raw):
        if s[0][0] == b"HNVSD":
            inner_raw = []
            out += split_segments(s[1][0], inner_raw)
            raw += inner_raw
        else:
            out.append(s)
            raw.append(r)
    RAW.clear()
    RAW.extend(raw)
    return out


class Split(bytes):
    """An answer sent in pieces of a few bytes, each its own write, headers included."""


class Withheld(bytes):
    """An answer held back until the scenario's release file exists; then the connection closes."""


class Cut(bytes):
    """An answer whose head gives its whole length but whose connection closes after half of it."""


RAW = []  # the bytes of the segments message_segments read last, in its order

# The SEPA order jobs the bank executes after the two-step TAN check.
ORDER_CODES = ("HKCCS", "HKCSE", "HKCDE", "HKCDN", "HKCSL", "HKCDL")

# The deletes of held orders and the scenario list each one takes its order from.
DELETE_LISTS = {"HKCSL": "scheduled_transfers", "HKCDL": "standing_orders",
                "HKTUL": "domestic_scheduled_transfers", "HKDAL": "domestic_standing_orders"}
# The domestic deletes (no pain.001): their order identification is the 11th element.
DOMESTIC_DELETES = ("HKTUL", "HKDAL")


def hhd_uc_challenge(pain):
    """An HHD 1.4 challenge for a SEPA order: three-digit length, the start code's length with the
    control-byte flag, control byte 01, start code "1784011", then the payee's IBAN and the
    amount (comma decimal), each after its two-digit length."""
    iban = re.search(rb"<CdtrAcct>\s*<Id>\s*<IBAN>([^<]+)</IBAN>", pain).group(1)
    amount = re.search(rb"<InstdAmt[^>]*>([^<]+)</InstdAmt>", pain).group(1).replace(b".", b",")
    body = b"8701" + b"1784011" + b"".join(b"%02d" % len(e) + e for e in (iban, amount))
    return b"%03d" % len(body) + body


def order_document(segment):
    """The pain.001 document an order segment carries (HKCDN has its order ID and details after it)."""
    return next((e[0] for e in segment[1:] if e and b"<Document" in e[0][:400]), segment[-1][0])


def order_identification(segment):
    """The order identification of HKCSL (right after the pain.001 document) or of HKCDL (after
    the document and the optional date of the deletion), as FinTS 3.0 lays them out."""
    elements = segment[1:]
    skip = 2 if segment[0][0] == b"HKCDL" else 1
    for i, e in enumerate(elements):
        if e and b"<Document" in e[0][:400]:
            at = i + skip
            return elements[at][0].decode("latin-1") if at < len(elements) else ""
    return ""


# --- DDV: the chip-card envelope over the plain TCP port ---
#
# A DDV customer's message is HNHBK, HNVSK (the message key enciphered under the card key), HNVSD
# (HNSHK, the segments and HNSHA enciphered with two-key triple DES, CBC, zero IV, ANSI X9.23
# padding) and HNHBS. HNSHA holds the card's MAC over the RIPEMD-160 hash of HNSHK and the
# segments; HNSHK's security reference number is the card's sequence counter, which must grow.
# Answers come in the same envelope with zero padding and no signature; their HNVSK carries a
# random key whose encipherment under the card key is the message key.

def ddv_des(key, data, decrypt=False, mode="des-ede-cbc"):
    """Two-key triple DES by the openssl command: CBC with a zero IV, or ECB ("des-ede")."""
    command = ["openssl", "enc", "-" + mode, "-K", key.hex(), "-nopad"]
    if mode.endswith("cbc"):
        command += ["-iv", "0" * 16]
    if decrypt:
        command.append("-d")
    return subprocess.run(command, input=data, capture_output=True, check=True).stdout


def ddv_mac(card_key, digest):
    """The card's MAC of a 20-byte hash: the last block of triple-DES CBC over the hash and four
    zero bytes."""
    return ddv_des(card_key, digest + bytes(4))[-8:]


def ddv_with_length(message):
    """The message with HNHBK's twelve-digit length set to its own size."""
    return message[:10] + b"%012d" % len(message) + message[22:]


DDV_COUNTERS = {}  # the last sequence counter accepted for each DDV user


def ddv_open(bank, data):
    """Opens a DDV message: (the plain message with HNSHK, segments and HNSHA in place of the
    envelope, the user), or the reason for refusing it."""
    outer_raw = []
    try:
        outer = split_segments(data, outer_raw)
    except ValueError:
        return "DDV message cannot be read"
    if not outer or outer[0][0][0] != b"HNHBK" or int(outer[0][1][0]) != len(data):
        return "HNHBK length is not the message's"
    by_code = {s[0][0]: s for s in outer}
    head, body = by_code.get(b"HNVSK"), by_code.get(b"HNVSD")
    if head is None or body is None or outer[-1][0][0] != b"HNHBS":
        return "DDV message without HNVSK and HNVSD"
    if head[1][0] != b"DDV" or head[2][0] != b"4":
        return "HNVSK is not the DDV profile"
    name = head[7] if len(head) > 7 else []
    user = bank.ddv_user(name[2]) if len(name) > 2 else None
    if user is None:
        return "HNVSK names no DDV user"
    card_key = bytes.fromhex(user["card_key"])
    enciphered = head[6][3] if len(head[6]) > 3 else b""
    cipher = body[1][0]
    if len(enciphered) != 16 or not cipher or len(cipher) % 8:
        return "HNVSK key or HNVSD data of a wrong length"
    message_key = ddv_des(card_key, enciphered, decrypt=True, mode="des-ede")
    padded = ddv_des(message_key, cipher, decrypt=True)
    pad = padded[-1]
    if not 1 <= pad <= 8 or padded[-pad:-1] != bytes(pad - 1):
        return "HNVSD padding is not ANSI X9.23"
    plain = padded[:-pad]
    inner_raw = []
    try:
        inner = split_segments(plain, inner_raw)
    except ValueError:
        return "HNVSD content cannot be read"
    if len(inner) < 3 or inner[0][0][0] != b"HNSHK" or inner[-1][0][0] != b"HNSHA":
        return "HNVSD does not hold HNSHK, segments and HNSHA"
    signature_head, signature_tail = inner[0], inner[-1]
    if signature_head[1][0] != b"DDV":
        return "HNSHK is not the DDV profile"
    digest = hashlib.new("ripemd160", b"".join(inner_raw[:-1])).digest()
    if len(signature_tail) < 3 or signature_tail[2][0] != ddv_mac(card_key, digest):
        return "MAC in HNSHA does not match"
    counter = int(signature_head[7][0])
    if counter <= DDV_COUNTERS.get(user["user"], -1):
        return "sequence counter %d used before" % counter
    DDV_COUNTERS[user["user"]] = counter
    return ddv_with_length(outer_raw[0] + plain + outer_raw[-1]), user


def ddv_refusal(data, reason):
    """A plain HIRMG 9xxx for a DDV message that could not be opened."""
    try:
        head = split_segments(data)[0]
        dialog, number = head[3][0].decode("latin-1"), int(head[4][0])
    except (ValueError, IndexError):
        dialog, number = "0", 1
    return answer([b"HIRMG:#:2+9110::" + esc(reason[:80])], number, dialog, number, plain=True)


def ddv_seal(reply, user, bank_code, split):
    """A plain answer put into the DDV envelope under a new message key for the user's card."""
    raw = []
    split_segments(reply, raw)
    content = b"".join(raw[1:-1])
    # The card can only encipher (INTERNAL AUTHENTICATE): the key sent is random and the
    # message key is that key enciphered under the card key, half by half.
    sent_key = os.urandom(16)
    message_key = ddv_des(bytes.fromhex(user["card_key"]), sent_key, mode="des-ede")
    cipher = ddv_des(message_key, content + bytes(-len(content) % 8))
    kik = b"280:" + bank_code.encode() + b":" + esc(user["user"])
    body = (b"HNVSK:998:3+DDV:1+4+1+2::0+1:20240101:120000+2:2:13:" + binary(sent_key) + b":5:1+" +
            kik + b":V:0:0+0'HNVSD:999:1+" + binary(cipher) + b"'")
    sealed = ddv_with_length(raw[0] + body + raw[-1])
    return Split(sealed) if split else sealed


def serve_ddv(bank):
    """The plain TCP port for DDV customers; returns the server, already serving."""

    class DdvHandler(socketserver.BaseRequestHandler):
        def read(self, n):
            data = b""
            while len(data) < n:
                chunk = self.request.recv(n - len(data))
                if not chunk:
                    return None
                data += chunk
            return data

        def handle(self):
            self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            while True:
                head = self.read(22)
                if head is None or not head.startswith(b"HNHBK:1:3+") or not head[10:].isdigit():
                    return
                length = int(head[10:])
                rest = self.read(length - 22) if 22 <= length <= 10 ** 7 else None
                if rest is None:
                    return
                try:
                    reply = bank.handle_ddv(head + rest)
                except Exception:  # a message that cannot be read at all
                    reply = "closed"
                if reply == "cut":
                    self.request.sendall(b"HNHBK:1:3+000000000999+300+dlg1+2+dlg1:2'HIRMG:2:2+0010::Nachr")
                    return
                if not isinstance(reply, bytes):  # "closed" and the faults of HTTP alone
                    return
                if isinstance(reply, Split):
                    # Each piece is its own write, so the reader gets the answer in many reads.
                    for offset in range(0, len(reply), 7):
                        self.request.sendall(reply[offset:offset + 7])
                else:
                    self.request.sendall(reply)

    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), DdvHandler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--scenario", required=True)
    p.add_argument("--certs", required=True)
    p.add_argument("--record")
    args = p.parse_args()
    with open(args.scenario) as f:
        bank = Bank(json.load(f), args.record)

    class Handler(http.server.BaseHTTPRequestHandler):
        if (bank.s.get("close_after_answer") or bank.s.get("close_kept_connections")
                or bank.s.get("duplicate_answers")):
            protocol_version = "HTTP/1.1"
        used = False  # a message was answered on this connection

        def log_message(self, *a):
            pass

        def end_headers(self):
            if bank.s.get("close_after_answer"):
                # Said nowhere in the answer: the connection just ends after it, its end leaving
                # with the answer (held back until the close), so the client finds both at once.
                self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
                self.close_connection = True
            super().end_headers()

        def do_POST(self):
            if self.path != "/fints":
                self.send_error(404)
                return
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            plain = body.startswith(b"HNHBK:")
            if bank.s.get("close_kept_connections") and self.used:
                bank.drop(body, plain)
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            self.used = True
            try:
                reply = bank.handle(body, plain)
            except Exception as e:  # a request that cannot be read at all
                reply = "html500"
            if reply == "closed":
                self.close_connection = True
                self.wfile.flush()
                self.connection.shutdown(2)
                return
            if reply in ("html500", "http504"):
                page = b"<html><body>%d Gateway Error</body></html>" % (500 if reply == "html500" else 504)
                self.send_response(500 if reply == "html500" else 504)
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)
                return
            if reply == "page":
                out = b"<html><head><title>Gateway</title></head><body>Please try again later.</body></html>"
            elif reply == "garbage":
                out = b"\x00\x17garbage: no bank message +:'?"
            elif reply == "empty":
                out = b""
            elif reply == "nonbase64":
                out = b"%%% not base64 %%%"
            elif reply == "cut":
                out = b"HNHBK:1:3+000000000999+300+dlg1+2+dlg1:2'HIRMG:2:2+0010::Nachr"
                out = out if plain else base64.b64encode(out)
            else:
                out = reply if plain else base64.b64encode(reply)
            if isinstance(reply, Withheld):
                release = bank.s.get("release_file", "")
                while not os.path.exists(release):
                    time.sleep(0.02)
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if isinstance(reply, Cut):
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(out)))
                self.end_headers()
                self.wfile.write(out[:len(out) // 2])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if isinstance(reply, Split):
                head = (self.protocol_version.encode() + b" 200 OK\r\nContent-Type: application/octet-stream\r\n"
                        b"Content-Length: %d\r\n\r\n" % len(out))
                # Each write goes out as its own TLS record, so the reader gets the answer in
                # many small reads; the header is split too, once inside a line.
                for piece in (head[:9], head[9:30], head[30:]):
                    self.wfile.write(piece)
                    self.wfile.flush()
                for offset in range(0, len(out), 7):
                    self.wfile.write(out[offset:offset + 7])
                    self.wfile.flush()
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(out)))
            self.end_headers()
            self.wfile.write(out)
            late = bank.s.get("duplicate_answers")
            if late:
                # An unasked copy on the same connection; a request sent meanwhile waits unread.
                time.sleep(random.uniform(late[0], late[1]) / 1000.0)
                self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                 b"Content-Length: %d\r\n\r\n" % len(out) + out)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(args.certs, "server.pem"), os.path.join(args.certs, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    ddv = serve_ddv(bank)
    print("PORT %d" % server.server_address[1], flush=True)
    print("DDVPORT %d" % ddv.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
