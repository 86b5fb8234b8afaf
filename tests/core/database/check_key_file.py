#!/usr/bin/python3
"""Reads a key file of a database package with independent tools: the key is derived with
hashlib's PBKDF2-HMAC-SHA256 from the salt and count in the file's "KVKF" header, or, for the
older headerless form, with the openssl command line (MD5 of password + salt, then 20 more MD5
rounds); the cipher text is decrypted with `openssl enc -aes-128-ecb`, the check marker and
padding are checked by hand, and the keyed archive is read with plistlib. Prints the key
dictionary as JSON; with --form, prints "salted <count>" or "older" instead.

usage: check_key_file.py [--form] <key file> <password>
"""
import hashlib
import json
import plistlib
import subprocess
import sys

SALT = b"Morvakelindrop Ltdx"
MARKER = b"KvrCheck9"


def md5(data):
    return subprocess.run(["openssl", "dgst", "-md5", "-binary"], input=data, capture_output=True,
                          check=True).stdout


def derive(password):
    key = md5(password.encode("utf-8") + SALT)
    for _ in range(20):
        key = md5(key)
    return key


def salted_header(data):
    if data[:4] == b"KVKF" and data[4] == 2 and len(data) > 25 and (len(data) - 25) % 16 == 0:
        return int.from_bytes(data[5:9], "big"), data[9:25]
    return None


def decrypt(data, key):
    clear = subprocess.run(["openssl", "enc", "-d", "-aes-128-ecb", "-nopad", "-K", key.hex()],
                           input=data, capture_output=True, check=True).stdout
    body = clear.rstrip(b"\x00")
    if not body.endswith(b"\x01"):
        raise SystemExit("bad padding")
    body = body[:-1]
    if not body.endswith(MARKER):
        raise SystemExit("check marker missing: wrong password")
    return body[:-len(MARKER)]


def resolve(archive):
    objects = archive["$objects"]

    def value(ref):
        item = objects[ref.data] if isinstance(ref, plistlib.UID) else ref
        if isinstance(item, dict) and "NS.keys" in item:
            return {value(k): value(v) for k, v in zip(item["NS.keys"], item["NS.objects"])}
        return item

    return value(archive["$top"]["root"])


def main():
    form = sys.argv[1] == "--form"
    path, password = sys.argv[-2], sys.argv[-1]
    with open(path, "rb") as f:
        data = f.read()
    header = salted_header(data)
    if form:
        print("salted %d" % header[0] if header else "older")
        return
    if header:
        iterations, salt = header
        key = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, iterations, 16)
        archive = plistlib.loads(decrypt(data[25:], key))
    else:
        archive = plistlib.loads(decrypt(data, derive(password)))
    if archive.get("$archiver") != "NSKeyedArchiver":
        raise SystemExit("not a keyed archive")
    print(json.dumps(resolve(archive), sort_keys=True))


if __name__ == "__main__":
    main()
