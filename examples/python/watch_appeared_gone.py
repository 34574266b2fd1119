#!/usr/bin/python3
"""Watch a reader and print each tag as it appears and goes, with the times.

    watch_appeared_gone.py tcp://192.168.1.190:6000            # until Ctrl-C
    watch_appeared_gone.py sim: --duration 10 --gone-after 2
"""

import argparse
import datetime
import sys

import velmora


def clock(seconds: float) -> str:
    return datetime.datetime.fromtimestamp(seconds).strftime("%H:%M:%S.%f")[:-3]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("uri", nargs="?", default="sim:", help="the reader (default: sim:)")
    parser.add_argument("--duration", type=float, help="seconds to watch (default: until Ctrl-C)")
    parser.add_argument("--gone-after", type=float, default=3.0,
                        help="seconds unseen before a tag counts as gone (default 3)")
    args = parser.parse_args()

    try:
        with velmora.open(args.uri) as reader:
            watch = reader.watch(duration=args.duration, gone_after=args.gone_after,
                                 report_seen=False)
            for event in watch:
                if event.type == "appeared" and event.tag is not None:
                    print(f"{clock(event.time)} appeared {event.epc} "
                          f"(antenna {event.tag.antenna}, rssi {event.tag.rssi})", flush=True)
                elif event.type == "gone" and event.record is not None:
                    record = event.record
                    print(f"{clock(event.time)} gone     {event.epc} (first seen "
                          f"{clock(record.first_seen)}, last seen {clock(record.last_seen)}, "
                          f"{record.count} reads)", flush=True)
                elif event.type in ("lost", "reconnected"):
                    print(f"{clock(event.time)} reader {event.type}"
                          + (f": {event.error}" if event.error else ""), flush=True)
            print(f"{len(watch.tags())} tags in {watch.counters().rounds} rounds")
    except KeyboardInterrupt:
        return 130
    except velmora.Error as error:
        print(f"watch_appeared_gone: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
