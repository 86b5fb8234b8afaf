#!/usr/bin/python3
"""Writes the FinTS answers the hostile-input test and the fuzzer start from.

Each answer is a PIN/TAN message as banks send it: head (with the reference message), the
encryption head, the encrypted-data segment holding a signature pair around the answer segments,
and the trailer; sizes, numbering and '@n@' lengths are computed here. Run from this folder.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def binary(data):
    return b"@%d@" % len(data) + data


MT940 = b"\r\n:20:STARTUMS\r\n:25:12030000/1234567\r\n:28C:0\r\n:60F:C240101EUR1,00\r\n:62F:C240102EUR1,00\r\n-"


def message(inner_segments, number=2):
    signed = [b"HNSHK:2:4+PIN:2+999+9876543+1+1+2::sysid1+1+1:20240101:120000+1:999:1+6:10:16+280:12030000:user1:S:0:0"]
    signed += inner_segments
    signed.append(b"HNSHA:%d:2+9876543" % (len(inner_segments) + 3))
    numbered = []
    for segment in signed:
        numbered.append(segment + b"'")
    body = b"".join(numbered)
    hnvsk = b"HNVSK:998:3+PIN:2+998+1+1::sysid1+1:20240101:120000+2:2:13:@8@\x00\x00\x00\x00\x00\x00\x00\x00:5:1+280:12030000:user1:V:0:0+0'"
    hnvsd = b"HNVSD:999:1+@%d@" % len(body) + body + b"'"
    trailer = b"HNHBS:%d:1+%d'" % (len(inner_segments) + 4, number)
    rest = hnvsk + hnvsd + trailer
    for size in range(0, 10**12):
        head = b"HNHBK:1:3+%012d+300+dlg?+1+%d+dlg?+1:%d'" % (size, number, number)
        if len(head) + len(rest) == size:
            return head + rest
    raise AssertionError


def main():
    os.makedirs(os.path.join(HERE, "answers"), exist_ok=True)
    answers = {
        "dialog_init": [
            b"HIRMG:3:2+0010::Nachricht entgegengenommen.+3060::Bitte beachten Sie die enthaltenen Warnungen/Hinweise.",
            b"HIRMS:4:2:4+3050::UPD nicht mehr aktuell, aktuelle Version enthalten.+3920::Zugelassene Zwei-Schritt-Verfahren f\xfcr den Benutzer.:942:944+0020::Der Auftrag wurde ausgef\xfchrt.",
            b"HIBPA:5:3:4+12+280:12030000+Testbank ?+ Co?: KG+3+1+300+0",
            b"HIKOM:6:4:4+280:12030000+1+3:banking.example/fints",
            b"HISHV:7:3:4+N+PIN:1",
            b"HIPINS:8:1:4+1+1+0+5:20:6:Benutzer ID::HKTAN:N:HKSAL:J:HKKAZ:J:HKSPA:N",
            b"HITANS:9:5:4+1+1+1+J:N:0:942:2:MTAN2:mobileTAN::mobile TAN:6:1:SMS:2048::J:1:0:N:0:2:N:J:00:1:1",
            b"HITANS:10:6:4+1+1+1+J:N:0:944:2:SECUREGO:::SecureGo:6:1:TAN:2048:J:2:N:0:0:N:N:00:2:N:1:00:*:*",
            b"HISALS:11:7:4+3+1+1",
            b"HIKAZS:12:7:4+1+1+1+360:J:N",
            b"HISPAS:13:1:4+1+1+0+J:N:N:urn?:iso?:std?:iso?:20022?:tech?:xsd?:pain.001.003.03",
            b"HIUPA:14:4:4+user1+3+0++PERSNEU",
            b"HIUPD:15:6:4+1234567::280:12030000+DE02120300000000202051+user1+1+EUR+Max M\xfcller++Girokonto++HKSAL:1+HKKAZ:1+HKSPA:1",
            b"HISYN:16:4:5+sysid1",
        ],
        "statement": [
            b"HIRMG:3:2+0010::Nachricht entgegengenommen.",
            b"HIRMS:4:2:3+0020::Auftrag ausgef\xfchrt.",
            b"HIKAZ:5:7:3+" + binary(MT940) + b"+" + binary(b"\r\n:20:X'+?\r\n"),
        ],
        "tan": [
            b"HIRMG:3:2+3060::Teilweise liegen Warnungen/Hinweise vor.",
            b"HIRMS:4:2:4+0030::Auftrag empfangen - Sicherheitsfreigabe erforderlich.",
            b"HITAN:5:5:4+4++76ma3j/MKH0BAABsRcJNhG?+owAQA+Bitte geben Sie die TAN ein.",
            b"HITAN:6:5:4+4+@20@01234567890123456789+ref1+Challenge?:?+??+@5@\x00\x01'\x02++20240101:120000+++Handy",
            b"HITAB:7:4:4+1+M:1::::::::::Handy:0170***::::::::::20240101",
        ],
        "orders": [
            b"HIRMS:3:2:3+3040::Es liegen weitere Informationen vor.:ref?:42",
            b"HISAL:4:5:3+1234567::280:12030000+Giro+EUR+C:1234,56:EUR:20240101:120000+D:3,:EUR:20240102+1000,:EUR",
            b"HISPA:5:1:3+J:DE02120300000000202051:BYLADEM1001:1234567::280:12030000+N:DE88100900001234567892:BEVODEBB:1234567892::280:10090000",
            b"HITUB:6:2:3+1234::280:10020030+5678::280:10020040+Empf 1++100,00:EUR+51++Zweck1::Zweck3+20240105+ID1",
            b"HIDAB:7:3:3+1234::280:10020030+5678::280:10020040+Empf++100,00:EUR+51++Z+x+ID+20240101:M:1:15+J:20240101:20240201:2:5,:EUR+J+N+J",
            b"DIKKU:8:2:3+4711+4712+C:12,5:EUR:20240101+++Max:20240102:20240103::::12,00:EUR:D:Grund1::::::::DE:J+Eva:20240104:20240105:20240106:10,00:USD:D:1,2:9,00:EUR:D:G1:Z1:G2:Z2:G3:Z3:G4:Z4",
        ],
    }
    for name, segments in answers.items():
        with open(os.path.join(HERE, "answers", name + ".fints"), "wb") as out:
            out.write(message(segments))


if __name__ == "__main__":
    main()
