#!/usr/bin/python3
"""The test bank's DDV envelope, against messages built here by the FinTS rules with hashlib and
the openssl command: a sound message is opened and answered in an envelope the card key opens;
a wrong MAC, a sequence counter used twice, an unknown user and broken padding are refused with
HIRMG 9110 naming the fault, and recorded."""
import hashlib
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testbank  # noqa: E402

CARD_KEY = bytes.fromhex("0123456789abcdeffedcba9876543210")


def des(key, data, decrypt=False, ecb=False):
    command = ["openssl", "enc", "-des-ede" if ecb else "-des-ede-cbc", "-K", key.hex(), "-nopad"]
    if not ecb:
        command += ["-iv", "0" * 16]
    return subprocess.run(command + (["-d"] if decrypt else []), input=data, capture_output=True,
                          check=True).stdout


def binary(data):
    return b"@%d@" % len(data) + data


def with_length(message):
    return message[:10] + b"%012d" % len(message) + message[22:]


def ddv_message(counter, user=b"testuser", mac=None, bad_padding=False, dialog=b"0", number=1):
    """An initialisation as a DDV customer sends it: signed by the card's MAC, enciphered with a
    random message key that travels enciphered under the card key."""
    signed = (b"HNSHK:2:4+DDV:1+2+4711+1+1+1::CID+%d+1:20240101:120000+1:999:1+6:1:999+280:12030000:"
              % counter + user + b":S:0:0'HKIDN:3:2+280:12030000+" + user + b"+0+0'"
              b"HKVVB:4:3+0+0+0+Kavaro+4.2'")
    digest = hashlib.new("ripemd160", signed).digest()
    card_mac = des(CARD_KEY, digest + bytes(4))[-8:]
    plain = signed + b"HNSHA:5:2+4711+" + binary(mac if mac is not None else card_mac) + b"'"
    pad = 8 - len(plain) % 8
    # ANSI X9.23: zeros and the count; a broken one claims more than a block.
    plain += bytes([9]) * pad if bad_padding else bytes(pad - 1) + bytes([pad])
    message_key = os.urandom(16)
    sent_key = des(CARD_KEY, message_key, ecb=True)
    message = (b"HNHBK:1:3+000000000000+300+" + dialog + b"+%d'" % number +
               b"HNVSK:998:3+DDV:1+4+1+1::CID+1:20240101:120000+2:2:13:" + binary(sent_key) +
               b":5:1+280:12030000:" + user + b":V:0:0+0'HNVSD:999:1+" +
               binary(des(message_key, plain)) + b"'HNHBS:6:1+%d'" % number)
    return with_length(message)


def open_answer(answer):
    """The answer's content: its HNVSK key enciphered under the card key is the message key."""
    segments = testbank.split_segments(answer)
    by_code = {s[0][0]: s for s in segments}
    message_key = des(CARD_KEY, by_code[b"HNVSK"][6][3], ecb=True)
    return des(message_key, by_code[b"HNVSD"][1][0], decrypt=True)


class DdvEnvelope(unittest.TestCase):
    def setUp(self):
        testbank.DDV_COUNTERS.clear()
        with open(os.path.join(os.path.dirname(__file__), "scenarios", "statement.json")) as f:
            self.bank = testbank.Bank(json.load(f), None)

    def test_a_sound_message_is_answered_in_the_envelope(self):
        answer = self.bank.handle_ddv(ddv_message(5))
        self.assertTrue(answer.startswith(b"HNHBK:1:3+%012d+300+dlg1+1+" % len(answer)))
        self.assertIn(b"'HNVSK:998:3+DDV:1+4+", answer)
        content = open_answer(answer)
        self.assertIn(b"HIRMG:2:2+0010", content)
        self.assertIn(b"HIUPD:", content)
        self.assertNotIn(b"HISYN", content)
        record = self.bank.records[-1]
        self.assertEqual((record["note"], record["transport"]), ("ok", "ddv"))
        self.assertIn("'HKIDN:3:2+280:12030000+testuser+0+0'", record["request"])

    def test_faults_are_refused_and_named(self):
        cases = [
            (ddv_message(7, mac=bytes(8)), "MAC in HNSHA does not match"),
            (ddv_message(7, user=b"nobody"), "HNVSK names no DDV user"),
            (ddv_message(7, bad_padding=True), "HNVSD padding is not ANSI X9.23"),
            (ddv_message(7)[:-1] + b"x", "HNHBK length"),
            (ddv_message(6), "sequence counter 6 used before"),
        ]
        self.bank.handle_ddv(ddv_message(6))
        for message, reason in cases:
            with self.subTest(reason):
                if reason == "HNHBK length":
                    message = message[:10] + b"%012d" % (len(message) + 3) + message[22:]
                answer = self.bank.handle_ddv(message)
                self.assertIn(b"HIRMG:2:2+9110::", answer)
                self.assertNotIn(b"'HNVSD:", answer)
                self.assertIn(reason, self.bank.records[-1]["note"])


if __name__ == "__main__":
    unittest.main()
