#!/usr/bin/python3
"""The test bank's domestic order lists: HIDAB (version 5) and HITUB (version 3) lay each held
order out element by element as FinTS 3.0 has them, and an empty list is answered with 3010."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testbank  # noqa: E402

ACCOUNT = {"number": "1234567", "iban": "DE02120300000000202051", "bic": "BYLADEM1001", "jobs": []}
STANDING = {"id": "DA-1", "name": "SPORTVEREIN", "account": "7654321", "blz": "10090000",
            "amount": "12,5", "purpose": "BEITRAG", "first": "20260115", "day": 15, "last": "20271215"}
SCHEDULED = {"id": "TU-1", "name": "AUTO+HAUS", "account": "1111111", "blz": "10090000",
             "amount": "1234,56", "purpose": "RECHNUNG 117", "date": "20271231"}


def segment(data):
    return testbank.split_segments(data.replace(b"#", b"5", 1) + b"'")[0]


class DomesticOrderLists(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.bank = testbank.Bank({"bank_code": "12030000", "accounts": [ACCOUNT],
                                   "domestic_standing_orders": [STANDING],
                                   "domestic_scheduled_transfers": [SCHEDULED]},
                                  os.path.join(self.tmp.name, "record.json"))

    def tearDown(self):
        self.tmp.cleanup()

    def test_segments_element_by_element(self):
        request = segment(b"HKDAB:3:5+1234567::280:12030000")
        answer = self.bank.domestic_order_list(request, b"HIDAB", [STANDING])
        self.assertEqual(answer[0], b"HIRMS:#:2:3+0020::Bestand uebermittelt.")
        hidab = segment(answer[1])
        expected = [[b"HIDAB", b"5", b"5", b"3"], [b"1234567", b"", b"280", b"12030000"],
                    [b"7654321", b"", b"280", b"10090000"], [b"SPORTVEREIN"], [b""],
                    [b"12,5", b"EUR"], [b"52"], [b""], [b"BEITRAG"], [b""], [b"DA-1"],
                    [b"20260115", b"M", b"1", b"15", b"20271215"], [b""], [b"J"], [b"N"], [b"J"]]
        self.assertEqual(hidab, expected)
        hitub = segment(self.bank.domestic_order_list(request, b"HITUB", [SCHEDULED])[1])
        self.assertEqual(hitub[0], [b"HITUB", b"5", b"3", b"3"])
        # The name's "+" is escaped and read back whole.
        self.assertEqual(hitub[3:], [[b"AUTO+HAUS"], [b""], [b"1234,56", b"EUR"], [b"52"], [b""],
                                     [b"RECHNUNG 117"], [b"20271231"], [b"TU-1"]])

    def test_an_empty_list_is_answered_with_3010(self):
        request = segment(b"HKTUB:4:3+1234567::280:12030000")
        self.assertEqual(self.bank.domestic_order_list(request, b"HITUB", []),
                         [b"HIRMS:#:2:4+3010::Keine Eintraege vorhanden."])


if __name__ == "__main__":
    unittest.main()
