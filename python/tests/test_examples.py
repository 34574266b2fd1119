"""The examples in examples/python run against the simulated reader."""

from __future__ import annotations

import csv
import io
import os
import subprocess
import sys

from .support import SOURCE_DIR

EXAMPLES = SOURCE_DIR / "examples" / "python"


def run(script: str, *args: str) -> subprocess.CompletedProcess:
    environment = {**os.environ, "PYTHONPATH": str(SOURCE_DIR / "python")}
    return subprocess.run([sys.executable, str(EXAMPLES / script), *args], capture_output=True,
                          text=True, env=environment, timeout=60)


def test_inventory_to_csv():
    result = run("inventory_csv.py", "sim:", "--rounds", "2")
    assert result.returncode == 0, result.stderr
    rows = list(csv.DictReader(io.StringIO(result.stdout)))
    assert {row["round"] for row in rows} == {"1", "2"}
    assert all(len(row["epc"]) >= 24 and int(row["rssi"]) > 0 for row in rows)
    failed = run("inventory_csv.py", "bogus:")
    assert failed.returncode == 1 and failed.stderr.startswith("inventory_csv: ")


def test_watch_prints_appeared_with_times():
    result = run("watch_appeared_gone.py", "sim:", "--duration", "0.5")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    appeared = [line for line in lines if " appeared " in line]
    assert appeared and all(line[2] == ":" and line[8] == "." for line in appeared)
    assert lines[-1].endswith("rounds") and lines[-1].startswith(f"{len(appeared)} tags")
