"""Readers and threads: one reader shared by two threads, two readers at once."""

from __future__ import annotations

import threading
import time
from concurrent.futures import ThreadPoolExecutor

import velmora


def test_one_reader_used_from_two_threads(reader):
    expected_info = reader.info()
    expected_epcs = sorted(tag.epc for tag in reader.inventory())

    def work(_: int) -> None:
        for _ in range(25):
            assert reader.info() == expected_info
            assert sorted(tag.epc for tag in reader.inventory()) == expected_epcs

    with ThreadPoolExecutor(2) as pool:
        list(pool.map(work, range(2)))  # re-raises any failure of a thread


def test_a_silent_reader_does_not_hold_up_another(start_sim):
    silent = velmora.open(start_sim("--fault", "cmd=0x4C,silent").uri)
    good = velmora.open(start_sim().uri)
    with silent, good:
        waiting = threading.Event()
        outcome = {}

        def wait_for_silence() -> None:
            began = time.monotonic()
            waiting.set()
            try:
                silent.serial_number()
            except velmora.NoAnswer:
                outcome["silent"] = time.monotonic() - began

        thread = threading.Thread(target=wait_for_silence)
        thread.start()
        waiting.wait()
        began = time.monotonic()
        for _ in range(20):
            good.info()
        outcome["good"] = time.monotonic() - began
        thread.join()
    # While one thread waits out the silent reader's time limit (with the GIL released), the
    # other reader's twenty exchanges are done long before that limit.
    assert outcome["silent"] > 0.3
    assert outcome["good"] < outcome["silent"] / 2
