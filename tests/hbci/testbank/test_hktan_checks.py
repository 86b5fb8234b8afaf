#!/usr/bin/python3
"""The test bank's HKTAN rules by segment version: each broken segment is named, each sound one
passes, and a message carrying a broken one is answered with HIRMG 9050 and recorded."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testbank  # noqa: E402

HASH = b"@20@" + bytes(range(20))


def hktan(text):
    return testbank.split_segments(text + b"'")[0]


class HktanRules(unittest.TestCase):
    def test_table(self):
        cases = [
            # segment, offered versions, TAN process of the procedure, expected part of the complaint
            (b"HKTAN:4:5+4", [5, 6, 7], 2, None),
            (b"HKTAN:4:6+4+HKIDN", [5, 6, 7], 2, None),
            (b"HKTAN:4:7+4+HKCCS", [7], 2, None),
            (b"HKTAN:4:7+S++++REF1+N", [7], 2, None),
            (b"HKTAN:4:5+2++++REF1++N", [5], 2, None),
            (b"HKTAN:4:6+2++++REF1+N", [6], 2, None),
            (b"HKTAN:4:5+1+HKCCS++" + HASH, [5], 1, None),
            (b"HKTAN:4:4+4", [4, 5], 2, "version 4 is not supported"),
            (b"HKTAN:4:6+4+HKIDN", [5], 2, "version 6 is not offered"),
            (b"HKTAN:4:6+4", [6], 2, "process 4 without segment identifier"),
            (b"HKTAN:4:5+4+++" + HASH, [5], 2, "process 4 with hash or order reference"),
            (b"HKTAN:4:6+4+HKCCS+++REF1", [6], 2, "process 4 with hash or order reference"),
            (b"HKTAN:4:5+2++++REF1", [5], 2, "process 2 without further TAN N in element 8"),
            # Version 5's further-TAN flag where version 6 has it is version 5's list number.
            (b"HKTAN:4:5+2++++REF1+N", [5], 2, "process 2 without further TAN N in element 8"),
            (b"HKTAN:4:6+2++++REF1+N+X", [6], 2, "cancel is not J or N"),
            (b"HKTAN:4:6+2++++REF1++N", [6], 2, "process 2 without further TAN N in element 7"),
            (b"HKTAN:4:5+2++++++N", [5], 2, "process 2 without order reference in element 6"),
            (b"HKTAN:4:5+2+HKCCS+++REF1++N", [5], 2, "process 2 with segment identifier or hash"),
            (b"HKTAN:4:5+1+HKCCS++" + HASH, [5], 2, "process 1 is not allowed"),
            (b"HKTAN:4:5+4", [5], 1, "process 4 is not allowed"),
            (b"HKTAN:4:6+S++++REF1+N", [6], 2, "process S is not allowed"),
            (b"HKTAN:4:5+1++++", [5], 1, "process 1 without segment identifier"),
            (b"HKTAN:4:5+1+HKCCS++@3@abc", [5], 1, "process 1 without the order hash in element 5"),
            (b"HKTAN:4:5+1+HKCCS++" + HASH + b"+REF1", [5], 1, "process 1 with an order reference"),
            (b"HKTAN:4:5+4++++++++++++", [5], 2, "has 14 data elements"),
            (b"HKTAN:4:5+4+++++L1", [5], 2, "TAN list number"),
        ]
        for segment, offered, process, expected in cases:
            with self.subTest(segment=segment, offered=offered, process=process):
                found = testbank.hktan_violation(hktan(segment), offered, process)
                if expected is None:
                    self.assertIsNone(found)
                else:
                    self.assertIsNotNone(found)
                    self.assertIn(expected, found)


def message(segments, pin=b"Pa?:5??"):
    """A plain PIN/TAN message 1 of a new dialog around the given segments."""
    inner = [b"HNSHK:2:4+PIN:2+999+1+1+1+2::0+1+1:20240101:120000+1:999:1+6:10:16+280:12030000:user1:S:0:0"]
    inner += [b"HKIDN:3:2+280:12030000+user1+0+1", b"HKVVB:4:3+0+0+0+Kavaro+4.2"]
    inner += [s.replace(b"HKTAN:4", b"HKTAN:5", 1) for s in segments]
    inner.append(b"HNSHA:%d:2+1++%s" % (len(inner) + 2, pin))
    body = b"".join(s + b"'" for s in inner)
    tail = b"HNHBS:%d:1+1'" % (len(inner) + 2)
    for size in range(10 ** 5):
        head = b"HNHBK:1:3+%012d+300+0+1'" % size
        if len(head) + len(body) + len(tail) == size:
            return head + body + tail


class BankAnswers(unittest.TestCase):
    def test_broken_hktan_is_answered_and_recorded(self):
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenarios", "statement.json")) as f:
            scenario = json.load(f)
        with tempfile.TemporaryDirectory() as tmp:
            record = os.path.join(tmp, "record.json")
            bank = testbank.Bank(scenario, record)
            good = bank.handle(message([b"HKTAN:4:5+4"]), True)
            self.assertIn(b"HIRMG:3:2+0010::", good)
            bad = bank.handle(message([b"HKTAN:4:6+4"]), True)
            self.assertIn(b"HIRMG:3:2+9050::HKTAN 6 process 4 without segment identifier", bad)
            with open(record) as f:
                notes = [entry["note"] for entry in json.load(f)]
            self.assertEqual(notes, ["ok", "HKTAN 6 process 4 without segment identifier"])


if __name__ == "__main__":
    unittest.main()
