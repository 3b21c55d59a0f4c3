#!/usr/bin/env python3
"""A stand-in rotator or rig daemon for TRACK's tests, on 127.0.0.1 only.

standin.py PORTFILE LOG [--hang-after N] [--slew DEG_PER_S] [--offset S]

Listens at a free port of 127.0.0.1 and writes it to PORTFILE. Each
command line that arrives is logged to LOG as "<time> <line>", with the
time of the system clock plus S seconds (faketime's offset, so that the
log's times are those of a velmor running under it). "P az el" moves the rotator towards the
position at the slew and is answered "RPRT 0"; "p" answers the position
reached; "F hz" and "I hz" answer "RPRT 0"; anything else "RPRT -1". With
--hang-after N, the commands after the first N are read but never
answered, on every connection, as a hung daemon does.
"""
import argparse
import select
import socket
import time

ap = argparse.ArgumentParser()
ap.add_argument("portfile")
ap.add_argument("log")
ap.add_argument("--hang-after", type=int, default=-1)
ap.add_argument("--slew", type=float, default=6.0)
ap.add_argument("--offset", type=float, default=0.0)
a = ap.parse_args()

srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(8)
with open(a.portfile + ".tmp", "w") as f:
    f.write(str(srv.getsockname()[1]))
import os
os.rename(a.portfile + ".tmp", a.portfile)

log = open(a.log, "a", buffering=1)
az = el = 0.0
target = (0.0, 0.0)
moved_at = time.time()
count = 0
clients = {}


def position():
    global az, el, moved_at
    now = time.time()
    step = a.slew * (now - moved_at)
    moved_at = now
    az += max(-step, min(step, target[0] - az))
    el += max(-step, min(step, target[1] - el))
    return az, el


def answer(line):
    global target, count
    count += 1
    log.write("%.4f %s\n" % (time.time() + a.offset, line))
    if 0 <= a.hang_after < count:
        return None
    w = line.split()
    if w and w[0] == "P" and len(w) == 3:
        position()
        target = (float(w[1]), float(w[2]))
        return "RPRT 0\n"
    if w == ["p"]:
        x, y = position()
        return "%.2f\n%.2f\n" % (x, y)
    if w and w[0] in ("F", "I") and len(w) == 2:
        return "RPRT 0\n"
    return "RPRT -1\n"


while True:
    r, _, _ = select.select([srv] + list(clients), [], [], 0.5)
    for s in r:
        if s is srv:
            c, _ = srv.accept()
            clients[c] = b""
            log.write("%.4f CONNECT\n" % (time.time() + a.offset))
            continue
        data = s.recv(4096)
        if not data:
            del clients[s]
            s.close()
            continue
        clients[s] += data
        while b"\n" in clients[s]:
            line, clients[s] = clients[s].split(b"\n", 1)
            reply = answer(line.decode(errors="replace").strip())
            if reply:
                s.sendall(reply.encode())
