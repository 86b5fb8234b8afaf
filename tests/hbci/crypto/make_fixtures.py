#!/usr/bin/env python3
"""Writes the known-answer fixtures of the crypto tests with the openssl command line.

Run once from this folder; the tests read the committed files and never call openssl.
  cipher_vectors.txt  DES, two- and three-key triple DES, ECB and CBC, paddings 0, 1, 2, 7
  aes_vectors.txt     AES-128/192/256-CBC with a zero IV and PKCS#7 padding
  digest_vectors.txt  RIPEMD-160, SHA-1, SHA-256, SHA-512 of messages around block limits
  des_kat_vectors.txt single-block DES: the variable-plaintext and variable-key tables and the
                      published substitution-table rows of the DES validation tests (each
                      published row is checked against openssl before it is written)
Padding mode 0 is left to openssl's own PKCS#7 padding; the other modes are padded here and
enciphered with -nopad.
"""
import subprocess

LEGACY = ["-provider", "legacy", "-provider", "default"]


def openssl(args, data):
    return subprocess.run(["openssl"] + args, input=data, check=True,
                          capture_output=True).stdout


def pattern(length, seed):
    return bytes((seed + 7 * i + (i >> 3)) & 0xFF for i in range(length))


def pad(data, mode):
    n = (8 - len(data) % 8) % 8
    if mode == 1:
        return data + b"\0" * n
    if n == 0:
        n = 8
    if mode == 2:
        return data + b"\0" * (n - 1) + bytes([n])
    return data + b"\0" * n  # any other mode: zeros, no count byte


KEYS = ["0123456789ABCDEF", "FEDCBA9876543210", "89ABCDEF01234567"]
ALT_KEYS = ["133457799BBCDFF1", "0E329232EA6D0D73", "A2B3C4D5E6F70819"]
IVS = ["0000000000000000", "1234567890ABCDEF"]
LENGTHS = [0, 1, 5, 7, 8, 9, 16, 23, 64]


def cipher_rows():
    rows = []
    for cipher, name, nkeys in (("des", "des", 1), ("des-ede", "tdes2", 2), ("des-ede3", "tdes3", 3)):
        for keyset in (KEYS, ALT_KEYS):
            keys = keyset[:nkeys]
            for mode in (0, 1):
                for iv in IVS:
                    if mode == 0 and iv != IVS[0]:
                        continue
                    for padding in (0, 1, 2, 7):
                        for length in LENGTHS:
                            plain = pattern(length, length + padding)
                            if name == "tdes2" and length == 0:
                                continue  # no result for empty data
                            algo = "-" + cipher + ("-cbc" if mode == 1 else "")
                            if cipher == "des" and mode == 0:
                                algo = "-des-ecb"
                            if cipher == "des-ede3" and mode == 0:
                                algo = "-des-ede3"
                            args = ["enc", algo, "-K", "".join(keys)] + LEGACY
                            if mode == 1:
                                args += ["-iv", iv]
                            if padding == 0:
                                padded = plain + bytes([8 - len(plain) % 8]) * (8 - len(plain) % 8)
                                out = openssl(args, plain)
                            else:
                                padded = pad(plain, padding)
                                out = openssl(args + ["-nopad"], padded)
                            if padded and len(out) != len(padded):
                                raise SystemExit("length mismatch")
                            rows.append(" ".join([name, str(mode), ",".join(keys),
                                                  iv if mode == 1 else IVS[0], str(padding),
                                                  plain.hex().upper() or "-", padded.hex().upper() or "-",
                                                  out.hex().upper() or "-"]))
    return rows


def aes_rows():
    rows = []
    for bits in (128, 192, 256):
        key = pattern(bits // 8, bits).hex().upper()
        for length in (0, 1, 15, 16, 17, 33, 64):
            plain = pattern(length, length)
            out = openssl(["enc", "-aes-%d-cbc" % bits, "-K", key, "-iv", "00" * 16], plain)
            rows.append(" ".join([key, plain.hex().upper() or "-", out.hex().upper()]))
    return rows


def digest_rows():
    rows = []
    for length in (0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000):
        data = pattern(length, 11)
        digests = []
        for algo in ("ripemd160", "sha1", "sha256", "sha512"):
            out = openssl(["dgst", "-" + algo, "-binary"] + LEGACY, data)
            digests.append(out.hex().upper())
        rows.append(" ".join([data.hex().upper() or "-"] + digests))
    return rows


# The substitution-table rows of the published DES validation tests: key, plaintext, ciphertext.
SBOX_ROWS = """7CA110454A1A6E57 01A1D6D039776742 690F5B0D9A26939B
0131D9619DC1376E 5CD54CA83DEF57DA 7A389D10354BD271
07A1133E4A0B2686 0248D43806F67172 868EBB51CAB4599A
3849674C2602319E 51454B582DDF440A 7178876E01F19B2A
04B915BA43FEB5B6 42FD443059577FA2 AF37FB421F8C4095
0113B970FD34F2CE 059B5E0851CF143A 86A560F10EC6D85B
0170F175468FB5E6 0756D8E0774761D2 0CD3DA020021DC09
43297FAD38E373FE 762514B829BF486A EA676B2CB7DB2B7A
07A7137045DA2A16 3BDD119049372802 DFD64A815CAF1A0F
04689104C2FD3B2F 26955F6835AF609A 5C513C9C4886C088
37D06BB516CB7546 164D5E404F275232 0A2AEEAE3FF4AB77
1F08260D1AC2465E 6B056E18759F5CCA EF1BF03E5DFA575A
584023641ABA6176 004BD6EF09176062 88BF0DB6D70DEE56
025816164629B007 480D39006EE762F2 A1F9915541020B56
49793EBC79B3258F 437540C8698F3CFA 6FBF1CAFCFFD0556
4FB05E1515AB73A7 072D43A077075292 2F22E49BAB7CA1AC
49E95D6D4CA229BF 02FE55778117F12A 5A6B612CC26CCE4A
018310DC409B26D6 1D9D5C5018F728C2 5F4C038ED12B2E41
1C587F1C13924FEF 305532286D6F295A 63FAC0D034D9F793"""


def des_block(key, plain):
    return openssl(["enc", "-des-ecb", "-K", key, "-nopad"] + LEGACY,
                   bytes.fromhex(plain)).hex().upper()


def des_kat_rows():
    rows = []
    for bit in range(64):  # variable plaintext under the all-0x01 key
        plain = "%016X" % (1 << (63 - bit))
        rows.append(" ".join(["0101010101010101", plain, des_block("0101010101010101", plain)]))
    for bit in range(64):  # variable key, parity bits skipped, zero plaintext
        if bit % 8 == 7:
            continue
        key = "%016X" % (0x0101010101010101 | (1 << (63 - bit)))
        rows.append(" ".join([key, "0000000000000000", des_block(key, "0000000000000000")]))
    for row in SBOX_ROWS.split("\n"):
        key, plain, cipher = row.split()
        if des_block(key, plain) != cipher:
            raise SystemExit("openssl disagrees with the published row " + row)
        rows.append(row)
    return rows


def write(name, header, rows):
    with open(name, "w") as f:
        f.write("# " + header + "\n")
        f.write("\n".join(rows) + "\n")


write("cipher_vectors.txt",
      "cipher mode keys iv padding plaintext padded-plaintext ciphertext (hex, - for empty)",
      cipher_rows())
write("des_kat_vectors.txt", "key plaintext ciphertext (hex)", des_kat_rows())
write("aes_vectors.txt", "key plaintext ciphertext (hex, - for empty)", aes_rows())
write("digest_vectors.txt", "message ripemd160 sha1 sha256 sha512 (hex, - for empty)",
      digest_rows())
