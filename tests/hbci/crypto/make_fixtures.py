#!/usr/bin/env python3
"""Writes the known-answer fixtures of the crypto tests with the openssl command line.

Run once from this folder; the tests read the committed files and never call openssl.
  cipher_vectors.txt  DES, two- and three-key triple DES, ECB and CBC, paddings 0, 1, 2, 7
  aes_vectors.txt     AES-128/192/256-CBC with a zero IV and PKCS#7 padding
  digest_vectors.txt  RIPEMD-160, SHA-1, SHA-256, SHA-512 of messages around block limits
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


def write(name, header, rows):
    with open(name, "w") as f:
        f.write("# " + header + "\n")
        f.write("\n".join(rows) + "\n")


write("cipher_vectors.txt",
      "cipher mode keys iv padding plaintext padded-plaintext ciphertext (hex, - for empty)",
      cipher_rows())
write("aes_vectors.txt", "key plaintext ciphertext (hex, - for empty)", aes_rows())
write("digest_vectors.txt", "message ripemd160 sha1 sha256 sha512 (hex, - for empty)",
      digest_rows())
