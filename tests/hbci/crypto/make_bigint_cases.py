#!/usr/bin/env python3
"""Writes bigint_cases.txt: expected results of big-integer operations, computed with
Python's own integers. Run once; the output is committed beside the tests.

Each line is an operation name followed by its operands and expected results, separated by
blanks. Numbers are hexadecimal with an optional leading '-'; shift amounts, bases and
comparison results are decimal; '!' means the operation fails. Radix lines hold the base,
the value in hexadecimal and the expected text.
"""
import math
import random

rng = random.Random(20261213)
B = 1 << 64


def hx(x):
    return ('-' if x < 0 else '') + format(abs(x), 'x')


def rand_blocks(n):
    """A random number of exactly n blocks (top block non-zero)."""
    if n == 0:
        return 0
    x = rng.getrandbits(64 * n)
    return x | (1 << (64 * n - 1 - rng.randrange(64)))


def special():
    return [0, 1, 2, B - 1, B, B + 1, B * B - 1, B * B, (1 << 127), (1 << 63), (1 << 63) - 1,
            B ** 3 - 1, B ** 3 + B, 0xFFFFFFFF, 0x100000000]


def patterned(max_blocks):
    """Blocks drawn from 0, 1, all ones and a few others: equal blocks in both operands and
    long runs of all-ones blocks make carries and borrows ripple far."""
    n = rng.randrange(1, max_blocks)
    choices = [0, 1, B - 1, B - 1, B - 2, 1 << 63, None]
    x = 0
    for i in range(n):
        block = rng.choice(choices)
        x |= (rng.getrandbits(64) if block is None else block) << (64 * i)
    return x


def sample(max_blocks=8):
    kind = rng.randrange(8)
    if kind >= 6:
        return patterned(max_blocks)
    if kind == 0:
        return rng.choice(special())
    if kind == 1:
        # Block boundaries: 2^(64k) plus or minus a little.
        k = rng.randrange(1, max_blocks)
        return max(0, (1 << (64 * k)) + rng.randrange(-3, 4))
    if kind == 2:
        # Dense ones and sparse bits, which stress carries and borrows.
        k = rng.randrange(1, max_blocks)
        return (1 << (64 * k)) - 1 - (1 << rng.randrange(64 * k))
    return rand_blocks(rng.randrange(0, max_blocks))


def pairs(count):
    out = []
    for a in special():
        for b in (0, 1, B - 1, B):
            out.append((a, b))
    for _ in range(count):
        out.append((sample(), sample()))
    # Very unequal sizes.
    for _ in range(count // 4):
        out.append((rand_blocks(rng.randrange(16, 24)), rand_blocks(rng.randrange(1, 3))))
        out.append((rand_blocks(rng.randrange(1, 3)), rand_blocks(rng.randrange(16, 24))))
    return out


lines = []
for a, b in pairs(24):
    lines.append(f'add {hx(a)} {hx(b)} {hx(a + b)}')
    lines.append(f'sub {hx(a)} {hx(b)} ' + (hx(a - b) if a >= b else '!'))
    lines.append(f'mul {hx(a)} {hx(b)} {hx(a * b)}')
    if b:
        lines.append(f'divmod {hx(a)} {hx(b)} {hx(a // b)} {hx(a % b)}')
    else:
        lines.append(f'divmod {hx(a)} 0 0 {hx(a)}')
    lines.append(f'and {hx(a)} {hx(b)} {hx(a & b)}')
    lines.append(f'or {hx(a)} {hx(b)} {hx(a | b)}')
    lines.append(f'xor {hx(a)} {hx(b)} {hx(a ^ b)}')
    lines.append(f'cmp {hx(a)} {hx(b)} {(a > b) - (a < b)}')

# Operands that agree in most blocks: borrows through equal blocks, carries through all ones.
for _ in range(40):
    a = patterned(8)
    k = rng.randrange(0, 3)
    b = (a >> (64 * k) << (64 * k)) | patterned(k + 1) % (1 << (64 * k)) if k else a
    b ^= 1 << rng.randrange(max(a.bit_length(), 1))
    for x, y in ((a, b), (b, a)):
        lines.append(f'add {hx(x)} {hx(y)} {hx(x + y)}')
        lines.append(f'sub {hx(x)} {hx(y)} ' + (hx(x - y) if x >= y else '!'))
        lines.append(f'mul {hx(x)} {hx(y)} {hx(x * y)}')
        if y:
            lines.append(f'divmod {hx(x)} {hx(y)} {hx(x // y)} {hx(x % y)}')

# Division with quotients close to a power of two and remainders close to the divisor.
for _ in range(30):
    b = rand_blocks(rng.randrange(1, 6))
    q = rand_blocks(rng.randrange(1, 6))
    r = b - 1 - rng.randrange(min(b, 5))
    a = q * b + r
    lines.append(f'divmod {hx(a)} {hx(b)} {hx(q)} {hx(r)}')

for _ in range(40):
    a = sample()
    n = rng.choice([0, 1, 63, 64, 65, 127, 128, 129, rng.randrange(0, 700)])
    lines.append(f'shl {hx(a)} {n} {hx(a << n)}')
    lines.append(f'shr {hx(a)} {n} {hx(a >> n)}')
    lines.append(f'shl {hx(a)} -{n} {hx(a >> n)}')
    lines.append(f'bitlen {hx(a)} {a.bit_length()}')

for _ in range(60):
    a = sample() * rng.choice([1, 1, -1])
    b = sample() * rng.choice([1, -1])
    lines.append(f'iadd {hx(a)} {hx(b)} {hx(a + b)}')
    lines.append(f'isub {hx(a)} {hx(b)} {hx(a - b)}')
    lines.append(f'imul {hx(a)} {hx(b)} {hx(a * b)}')
    if b:
        q, r = divmod(a, b)  # floor division, remainder with the divisor's sign
        lines.append(f'idivmod {hx(a)} {hx(b)} {hx(q)} {hx(r)}')
    lines.append(f'icmp {hx(a)} {hx(b)} {(a > b) - (a < b)}')

for _ in range(40):
    g = rand_blocks(rng.randrange(0, 3))
    a = sample(6) * max(g, 1)
    b = sample(6) * max(g, 1)
    lines.append(f'gcd {hx(a)} {hx(b)} {hx(math.gcd(a, b))}')
    m = a * rng.choice([1, -1])
    n = b * rng.choice([1, -1])
    lines.append(f'egcd {hx(m)} {hx(n)} {hx(math.gcd(m, n))}')

for _ in range(40):
    n = sample(6)
    if n < 2:
        n += 2
    x = sample(8) * rng.choice([1, -1])
    if math.gcd(x, n) == 1:
        lines.append(f'modinv {hx(x)} {hx(n)} {hx(pow(x, -1, n))}')
    else:
        lines.append(f'modinv {hx(x)} {hx(n)} !')

for _ in range(40):
    m = rand_blocks(rng.randrange(1, 9)) | 1 if rng.randrange(3) else rand_blocks(rng.randrange(1, 9))
    base = sample(10) * rng.choice([1, -1])
    e = rng.choice([0, 1, 2, 3, 65537, rand_blocks(rng.randrange(1, 9))])
    lines.append(f'modexp {hx(base)} {hx(e)} {hx(m)} {hx(pow(base, e, m))}')
lines.append(f'modexp 5 0 1 1')


def to_base(x, base):
    if x == 0:
        return '0'
    digits = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'
    out = []
    while x:
        x, d = divmod(x, base)
        out.append(digits[d])
    return ''.join(reversed(out))


for base in range(2, 37):
    for x in (0, 1, base - 1, B, sample(), rand_blocks(rng.randrange(1, 8))):
        text = to_base(x, base)
        # Cross-checked against Python's own parser.
        assert int(text, base) == x
        lines.append(f'radix {base} {hx(x)} {text}')

with open('bigint_cases.txt', 'w') as f:
    f.write('\n'.join(lines) + '\n')
print(len(lines), 'cases')
