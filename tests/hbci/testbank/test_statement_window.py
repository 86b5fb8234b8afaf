#!/usr/bin/python3
"""The test bank's statement window: only whole day statements from the from date to the to date
and to the last booked day are sent, and their balances still chain."""
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testbank  # noqa: E402

HISTORY = {"mt940_size": 120, "mt940_seed": 5, "mt940_args": ["--days", "30", "--end", "20260615"],
           "honour_dates": True}


def days_and_balances(data):
    """Each day statement's date with its opening and closing balance, in order."""
    out = []
    for block in re.findall(rb":20:.*?\r\n-\r\n", data, re.S):
        opening = re.search(rb":60F:([CD])(\d{6})EUR([\d,]+)", block)
        closing = re.search(rb":62F:([CD])(\d{6})EUR([\d,]+)", block)
        out.append(("20" + opening.group(2).decode(), opening.group(1) + opening.group(3),
                     closing.group(1) + closing.group(3)))
    return out


class StatementWindow(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.record = os.path.join(self.tmp.name, "record.json")

    def tearDown(self):
        self.tmp.cleanup()

    def bank(self, **changes):
        return testbank.Bank(dict(HISTORY, **changes), self.record)

    def test_windows(self):
        whole = days_and_balances(self.bank().statement())
        all_days = [d for d, _, _ in whole]
        cases = [
            # from, to, booked until: the days expected
            ("", "", None, all_days),
            ("20260601", "", None, [d for d in all_days if d >= "20260601"]),
            ("", "20260520", None, [d for d in all_days if d <= "20260520"]),
            ("20260525", "20260605", None, [d for d in all_days if "20260525" <= d <= "20260605"]),
            ("20260525", "", "20260603", [d for d in all_days if "20260525" <= d <= "20260603"]),
            ("20260525", "20260610", "20260603", [d for d in all_days if "20260525" <= d <= "20260603"]),
            ("20260701", "", None, []),
        ]
        for since, until, booked, expected in cases:
            with self.subTest(since=since, until=until, booked=booked):
                changes = {"booked_until": booked} if booked else {}
                got = days_and_balances(self.bank(**changes).statement_between(since, until))
                self.assertEqual([d for d, _, _ in got], expected)
                # Each day keeps its own balances: the window is a run of the whole list.
                start = all_days.index(expected[0]) if expected else 0
                self.assertEqual(got, whole[start:start + len(got)])
                for before, after in zip(got, got[1:]):
                    self.assertEqual(before[2], after[1])

    def test_without_honour_dates_the_whole_statement_is_sent(self):
        bank = testbank.Bank(dict(HISTORY, honour_dates=False), self.record)
        self.assertEqual(bank.statement_between("20260610", "20260611"), bank.statement())


if __name__ == "__main__":
    unittest.main()
