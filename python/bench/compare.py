#!/usr/bin/python3
"""Python against C on the same reader calls, over loopback TCP to `velmora sim`.

    /usr/bin/python3 python/bench/compare.py [--build build] [--rounds 7]

Two figures: reader.info() against velmora_get_info(), and inventory() of a 200-tag field
against velmora_inventory(). Each round runs one batch of each side, in alternating order,
against the same simulator process; every batch opens its own connection, warms up with ten
calls and times the rest. The figure of a side is its median batch; the ratio is Python / C.
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]


def c_batch(bench: Path, uri: str, what: str, calls: int) -> float:
    out = subprocess.run([str(bench), uri, what, str(calls)], capture_output=True, text=True,
                         check=True).stdout.split()
    return float(out[0])


def python_batch(velmora, uri: str, what: str, calls: int, tags: int) -> float:
    with velmora.open(uri) as reader:
        call = reader.info if what == "info" else reader.inventory
        for _ in range(10):
            result = call()
        began = time.perf_counter()
        for _ in range(calls):
            result = call()
        per_call = (time.perf_counter() - began) / calls * 1e6
    if what == "inventory" and len(result) != tags:
        raise SystemExit(f"inventory gave {len(result)} tags, not {tags}")
    return per_call


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(SOURCE / "build"), help="CMake build folder")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--info-calls", type=int, default=1000)
    parser.add_argument("--inventory-calls", type=int, default=100)
    parser.add_argument("--tags", type=int, default=200)
    args = parser.parse_args()
    build = Path(args.build)
    bench = build / "python" / "velmora_python_c_bench"
    tool = build / "tools" / "velmora"
    for needed in (bench, tool):
        if not needed.exists():
            raise SystemExit(f"{needed} is missing: cmake --build {build}")
    os.environ["VELMORA_LIBRARY"] = str(build / "libvelmora.so")
    sys.path.insert(0, str(SOURCE / "python"))
    import velmora

    with tempfile.TemporaryDirectory() as folder:
        field = Path(folder) / "field.json"
        field.write_text(json.dumps({"gen2": [
            {"epc": f"E2{index:022X}", "rssi": 150 + index % 50} for index in range(args.tags)]}))
        sim = subprocess.Popen([str(tool), "sim", "--tcp", "0", "--tags", str(field)],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            assert sim.stdout is not None
            kind, where = sim.stdout.readline().split()
            uri = f"tcp://{where}"
            rows = []
            for what, calls in (("info", args.info_calls), ("inventory", args.inventory_calls)):
                c_side, python_side = [], []
                for round_number in range(args.rounds):
                    sides = [("c", lambda: c_batch(bench, uri, what, calls)),
                             ("python", lambda: python_batch(velmora, uri, what, calls,
                                                             args.tags))]
                    if round_number % 2:
                        sides.reverse()
                    for name, run in sides:
                        (c_side if name == "c" else python_side).append(run())
                c_median, python_median = statistics.median(c_side), statistics.median(python_side)
                rows.append((what, c_median, python_median, python_median / c_median))
        finally:
            sim.terminate()
            sim.wait()
    label = {"info": "reader.info()", "inventory": f"inventory(), {args.tags} tags"}
    print("| call | C (us) | Python (us) | ratio |")
    print("|---|---|---|---|")
    for what, c_median, python_median, ratio in rows:
        print(f"| {label[what]} | {c_median:.1f} | {python_median:.1f} | {ratio:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
