#!/usr/bin/python3
"""Inventory to CSV: one line per tag read, for a spreadsheet or a script.

    inventory_csv.py tcp://192.168.1.190:6000 --rounds 5 --output tags.csv
    inventory_csv.py sim:                    # the simulated reader, to standard output
"""

import argparse
import csv
import sys

import velmora


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("uri", nargs="?", default="sim:", help="the reader (default: sim:)")
    parser.add_argument("--rounds", type=int, default=1, help="inventory rounds (default 1)")
    parser.add_argument("--output", help="CSV file to write (default: standard output)")
    args = parser.parse_args()

    out = open(args.output, "w", newline="") if args.output else sys.stdout
    try:
        with velmora.open(args.uri) as reader:
            writer = csv.writer(out)
            writer.writerow(["time", "round", "epc", "pc", "rssi", "antenna"])
            for round_number in range(1, args.rounds + 1):
                for tag in reader.inventory():
                    pc = f"{tag.pc:04X}" if tag.pc is not None else ""
                    writer.writerow([tag.datetime.isoformat(timespec="milliseconds"),
                                     round_number, tag.epc, pc, tag.rssi, tag.antenna])
    except velmora.Error as error:
        print(f"inventory_csv: {error}", file=sys.stderr)
        return 1
    finally:
        if out is not sys.stdout:
            out.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
