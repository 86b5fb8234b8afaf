#!/usr/bin/python3
"""Offline password guessing, one thread: how many guesses per second a key file or a store
file allows. A guess against a key file derives the key and decrypts the last block (padding
and check marker tell a right password); a guess against a store derives SQLCipher's page key
(PBKDF2-HMAC-SHA1 over the 16-byte salt at the start of the file), which is all the check of
page one costs beyond a hash.

usage: password_guessing.py [seconds per measurement]
"""
import hashlib
import os
import sys
import time

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

OLD_SALT = b"Morvakelindrop Ltdx"
LAST_BLOCK = os.urandom(16)


def old_key_file_guess(password, _salt):
    key = hashlib.md5(password + OLD_SALT).digest()
    for _ in range(20):
        key = hashlib.md5(key).digest()
    decryptor = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
    return decryptor.update(LAST_BLOCK)


def salted_key_file_guess(password, salt):
    key = hashlib.pbkdf2_hmac("sha256", password, salt, 600000, 16)
    decryptor = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
    return decryptor.update(LAST_BLOCK)


def store_guess(rounds):
    return lambda password, salt: hashlib.pbkdf2_hmac("sha1", password, salt, rounds, 32)


def rate(guess, seconds):
    salt = os.urandom(16)
    count = 0
    start = time.perf_counter()
    while time.perf_counter() - start < seconds:
        guess(b"guess%d" % count, salt)
        count += 1
    return count / (time.perf_counter() - start)


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0
    for name, guess in (("key file, older form (MD5 x21)", old_key_file_guess),
                        ("key file, salted form (PBKDF2-SHA256 x600,000)", salted_key_file_guess),
                        ("store, kdf_iter 4,000 (PBKDF2-SHA1)", store_guess(4000)),
                        ("store, kdf_iter 256,000 (PBKDF2-SHA1)", store_guess(256000))):
        print("%-50s %12.1f guesses/s" % (name, rate(guess, seconds)))


if __name__ == "__main__":
    main()
