#!/usr/bin/env python3
"""Makes the RSA fixtures once with the openssl command line and Python's integers:

  rsa1024.pem, rsa1000.pem   keys from `openssl genrsa` (1000 bits: a modulus of 125 bytes,
                             not a whole number of 64-bit blocks)
  rsa_cases.txt              per key its modulus, public and private exponent; raw RSA
                             results of `openssl pkeyutl -encrypt -pkeyopt rsa_padding_mode:none`;
                             PKCS #1 v1.5 ciphertexts of `openssl pkeyutl -encrypt`
  prime_cases.txt            numbers with their primality (Miller-Rabin with 64 bases, and
                             known primes and composites)

Lines: "key NAME N E D" (N, E, D as big-endian bytes), "raw NAME INPUT OUTPUT", "pkcs1 NAME PLAINTEXT CIPHERTEXT",
"prime N 0|1"; all numbers and byte strings in hexadecimal.
"""
import os
import random
import re
import subprocess

rng = random.Random(4242)


def openssl(*args, data=None):
    return subprocess.run(['openssl', *args], input=data, capture_output=True, check=True).stdout


def key_numbers(pem):
    text = openssl('rsa', '-in', pem, '-noout', '-text').decode()

    def field(name):
        m = re.search(name + r':\s*((?:\s+[0-9a-f:]+)+)', text)
        return int(re.sub(r'[\s:]', '', m.group(1)), 16)

    e = int(re.search(r'publicExponent: (\d+)', text).group(1))
    return field('modulus'), e, field('privateExponent')


lines = []
for name, bits in (('rsa1024.pem', 1024), ('rsa1000.pem', 1000)):
    if not os.path.exists(name):
        openssl('genrsa', '-out', name, str(bits))
    n, e, d = key_numbers(name)
    k = (n.bit_length() + 7) // 8
    assert pow(pow(12345, e, n), d, n) == 12345
    def octets(x):
        return x.to_bytes((x.bit_length() + 7) // 8, 'big').hex()

    lines.append(f'key {name} {octets(n)} {octets(e)} {octets(d)}')
    for m in (1, 2, n - 1, rng.randrange(n), rng.randrange(n)):
        block = m.to_bytes(k, 'big')
        out = openssl('pkeyutl', '-encrypt', '-inkey', name, '-pkeyopt', 'rsa_padding_mode:none', data=block)
        assert int.from_bytes(out, 'big') == pow(m, e, n) and len(out) == k
        lines.append(f'raw {name} {block.hex()} {out.hex()}')
    for length in (1, 16, k - 11):
        plain = bytes(rng.randrange(256) for _ in range(length))
        out = openssl('pkeyutl', '-encrypt', '-inkey', name, '-pkeyopt', 'rsa_padding_mode:pkcs1', data=plain)
        lines.append(f'pkcs1 {name} {plain.hex()} {out.hex()}')

with open('rsa_cases.txt', 'w') as f:
    f.write('\n'.join(lines) + '\n')

SMALL = [p for p in range(2, 400) if all(p % q for q in range(2, p))]


def is_prime(n):
    if n < 2:
        return False
    for p in SMALL[:30]:
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    for a in SMALL[:64]:
        if a % n == 0:
            continue
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


numbers = [1, 2, 3, 7, 71, 73, 79, 91, 561, 2047, 3277, 4033, 4681, 8321, 41041, 825265, 321197185,
           5394826801, 232250619601, 9746347772161, 3215031751, 3825123056546413051,
           (1 << 61) - 1, (1 << 89) - 1, (1 << 127) - 1, (1 << 255) - 19, (1 << 64) - 59,
           ((1 << 61) - 1) * ((1 << 89) - 1), ((1 << 127) - 1) * ((1 << 127) - 1), (1 << 128) + 1,
           65537, 65539, 65541, 257, 251 * 241]
known_primes = {(1 << 61) - 1, (1 << 89) - 1, (1 << 127) - 1, (1 << 255) - 19, (1 << 64) - 59}
for _ in range(20):
    bits = rng.choice([16, 24, 32, 64, 100, 128, 160, 256])
    x = rng.getrandbits(bits) | 1 | (1 << (bits - 1))
    while not is_prime(x):
        x += 2
    numbers.append(x)
    numbers.append(x * (x + 2))
with open('prime_cases.txt', 'w') as f:
    for x in numbers:
        prime = is_prime(x)
        assert x not in known_primes or prime
        f.write(f'prime {x:x} {int(prime)}\n')
