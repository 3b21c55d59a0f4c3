#!/usr/bin/python3
"""Compares the deep-space model with Debian's python3-sgp4 (used as a test
oracle through its API only) on random deep-space element sets over 30
days either side of the epoch, in order from the earliest moment. Run by hand with Debian's python: /usr/bin/python3 tools/deep_compare.py [sets] [seed]
Builds the core library and tools/deep_positions.cpp in build-compare/."""
import math
import os
import random
import subprocess
import sys

from sgp4.api import Satrec, WGS72

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-compare")
SPAN, STEP = 43200.0, 20.0     # minutes: 30 days each way, every 20 minutes
LIMIT = 0.1                    # km


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DVELMOR_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j8", "--target", "velmor_core"],
                   check=True, stdout=subprocess.DEVNULL)
    exe = os.path.join(BUILD, "deep_positions")
    subprocess.run(["g++", "-std=c++20", "-O2", "-I", os.path.join(ROOT, "src"),
                    os.path.join(ROOT, "tools", "deep_positions.cpp"),
                    os.path.join(BUILD, "libvelmor_core.a"), "-ledit", "-o", exe], check=True)
    return exe


def checksum(line):
    return sum(int(c) if c.isdigit() else c == "-" for c in line) % 10


def expfield(v):
    if v == 0:
        return " 00000-0"
    e = math.floor(math.log10(abs(v))) + 1
    digits = round(abs(v) / 10 ** e * 1e5)
    if digits >= 100000:
        digits //= 10
        e += 1
    return ("-" if v < 0 else " ") + "%05d" % digits + ("-" if e < 0 else "+") + str(abs(e))


def tle(n, yy, day, ndot, bstar, incl, raan, ecc, argp, ma, mm):
    nd = ("-" if ndot < 0 else " ") + (".%08d" % round(abs(ndot) * 1e8))
    l1 = "1 %05dU 26001A   %02d%012.8f %s  00000-0 %s 0  999" % (n, yy, day, nd, expfield(bstar))
    l2 = "2 %05d %8.4f %8.4f %07d %8.4f %8.4f %11.8f%5d" % (
        n, incl, raan, round(ecc * 1e7), argp, ma, mm, 1)
    return l1 + str(checksum(l1)), l2 + str(checksum(l2))


def random_set(rng, n):
    kind = rng.choice(["gps", "molniya", "geo", "general", "general", "decaying"])
    bstar = rng.choice([0.0, rng.uniform(-1e-4, 5e-4)])
    if kind == "gps":
        mm, ecc, incl = rng.uniform(1.95, 2.05), rng.uniform(0, 0.02), rng.uniform(50, 65)
    elif kind == "molniya":
        mm, ecc, incl = rng.uniform(1.95, 2.05), rng.uniform(0.5, 0.75), rng.uniform(60, 66)
    elif kind == "geo":
        mm, ecc, incl = rng.uniform(0.98, 1.02), rng.uniform(0, 0.01), rng.uniform(0, 15)
    elif kind == "decaying":
        # Perigee 90 to 200 km with strong drag: the domain ends within days.
        mm, incl = rng.uniform(2, 6.3), rng.uniform(0, 180)
        a = (8681663.653 / mm) ** (2 / 3)
        ecc = 1 - rng.uniform(6468.0, 6578.0) / a
        bstar = rng.uniform(1e-3, 2e-2)
    else:
        mm, incl = rng.uniform(0.3, 6.3), rng.uniform(0, 180)
        # Perigee at least 200 km above the surface.
        a = (8681663.653 / mm) ** (2 / 3)   # km, from the period
        ecc = rng.uniform(0, max(0.0, min(0.9, 1 - 6578.0 / a)))
    return kind, tle(n, rng.randint(0, 30), rng.uniform(1, 365), rng.uniform(-1e-6, 1e-6),
                     bstar, incl, rng.uniform(0, 360),
                     ecc, rng.uniform(0, 360), rng.uniform(0, 360), mm)


def main():
    nsets = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 13)
    exe = build()
    sets = [random_set(rng, 10000 + i) for i in range(nsets)]
    feed = "".join("%s\n%s\n%g %g %g\n" % (l1, l2, -SPAN, SPAN, STEP) for _, (l1, l2) in sets)
    out = subprocess.run([exe], input=feed, capture_output=True, text=True, check=True).stdout
    blocks = out.split("set ")[1:]
    counts = dict(sets=0, deep_agree=0, moments=0, within=0, beyond=0, both_refuse=0,
                  only_ours_refuse=0, only_oracle_refuses=0)
    worst = (0.0, None)
    kinds = {}
    for (kind, (l1, l2)), block in zip(sets, blocks):
        lines = block.strip().split("\n")
        sat = Satrec.twoline2rv(l1, l2, WGS72)
        counts["sets"] += 1
        kinds[kind] = kinds.get(kind, 0) + 1
        ours_deep = lines[0].split()[1] == "1"
        counts["deep_agree"] += ours_deep == (sat.method == "d")
        for row in lines[1:]:
            f = row.split()
            t = float(f[0])
            e, r, _ = sat.sgp4_tsince(t)
            counts["moments"] += 1
            ours_ok = f[1] != "refused"
            if not ours_ok or e != 0:
                key = ("both_refuse" if not ours_ok and e != 0 else
                       "only_ours_refuse" if not ours_ok else "only_oracle_refuses")
                counts[key] += 1
                continue
            d = math.dist([float(x) for x in f[1:4]], r)
            counts["within" if d <= LIMIT else "beyond"] += 1
            if d > worst[0]:
                worst = (d, (l1, l2, t))
    print("kinds:", kinds)
    for k, v in counts.items():
        print("%-20s %d" % (k, v))
    print("worst distance km: %.6f" % worst[0], worst[1] or "")
    return 0 if counts["beyond"] == 0 and counts["only_ours_refuse"] == 0 \
        and counts["only_oracle_refuses"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
