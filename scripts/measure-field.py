#!/usr/bin/python3
"""How long the tool's and the gateway's defaults take to read a large simulated field whole.

    /usr/bin/python3 scripts/measure-field.py [--build build] [--tags 1000 3000]

For each field (sim/scenarios/field_N.json: N tags that stay, all within the range of antenna
1) it serves the simulated reader on loopback TCP (`velmora sim --scenario`, the reader's own
pace), then
  - runs `velmora --tcp ... inventory --json` (the tool's defaults: Q 4, session 0, the
    reader's scan time of 1 s) and notes when the last of the N EPCs first appeared, and
  - runs `velmora serve --reader field=tcp://...` (the gateway's defaults) and polls
    /api/v1/tags until the merged table holds all N.
It prints each figure beside what one Gen2 inventory of N tags needs at the best Q: about
e x N slots (N reads, and as many empty and collided slots again, less a quarter), at the
simulator's slot times.
"""
import argparse
import json
import math
import os
import socket
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# sim/inventory_timing.h: a read 2.5 ms, an empty slot 0.4 ms, a collided one 0.7 ms.
READ_MS, EMPTY_MS, COLLIDED_MS = 2.5, 0.4, 0.7


def ideal_seconds(n):
    """A Gen2 inventory at Q = log2(n): per tag e slots: 1 read, 1 empty, e - 2 collided."""
    return n * (READ_MS + EMPTY_MS + (math.e - 2) * COLLIDED_MS) / 1000


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_sim(tool, scenario):
    sim = subprocess.Popen([tool, "sim", "--scenario", scenario, "--tcp", "0"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = sim.stdout.readline().split()  # "tcp 127.0.0.1:PORT"
    return sim, line[1]


def tool_figure(tool, where, n, most):
    started = time.monotonic()
    inventory = subprocess.Popen([tool, "--tcp", where, "inventory", "--json",
                                  "--duration", str(most)],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    seen, rounds = set(), 0
    try:
        for line in inventory.stdout:
            record = json.loads(line)
            if "epc" not in record:
                continue
            seen.add(record["epc"])
            rounds = record.get("round", rounds)
            if len(seen) == n:
                return time.monotonic() - started, rounds
    finally:
        inventory.kill()
        inventory.wait()
    return None, rounds


def gateway_figure(tool, where, n, most):
    port = free_port()
    started = time.monotonic()
    serve = subprocess.Popen([tool, "serve", "--listen", f"127.0.0.1:{port}",
                              "--reader", f"field=tcp://{where}"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - started < most:
            time.sleep(0.25)
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/v1/tags") as answer:
                    count = json.load(answer)["count"]
            except OSError:
                continue
            if count >= n:
                return time.monotonic() - started
    finally:
        serve.terminate()
        serve.wait()
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--tags", type=int, nargs="+", default=[1000, 3000])
    parser.add_argument("--most", type=int, default=600, help="give up after this many seconds")
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "velmora")
    for n in args.tags:
        scenario = os.path.join(ROOT, "sim", "scenarios", f"field_{n}.json")
        for what in ("tool", "gateway"):
            sim, where = start_sim(tool, scenario)
            try:
                if what == "tool":
                    took, rounds = tool_figure(tool, where, n, args.most)
                    extra = f", {rounds} rounds"
                else:
                    took, extra = gateway_figure(tool, where, n, args.most), ""
            finally:
                sim.terminate()
                sim.wait()
            shown = "not whole" if took is None else f"{took:.1f} s"
            print(f"{n} tags, {what}: whole after {shown}{extra}; one Gen2 inventory of "
                  f"{n} tags needs about {math.e * n:.0f} slots, {ideal_seconds(n):.1f} s",
                  flush=True)


if __name__ == "__main__":
    sys.exit(main())
