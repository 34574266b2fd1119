"""Readers and threads: one reader shared by two threads, two readers at once."""

from __future__ import annotations

import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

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


def test_closing_waits_for_a_call_in_flight(start_sim):
    reader = velmora.open(start_sim("--fault", "cmd=0x4C,silent").uri)
    started = threading.Event()
    outcome = []

    def call() -> None:
        started.set()
        try:
            reader.serial_number()
        except velmora.Error as error:
            outcome.append(type(error))

    thread = threading.Thread(target=call)
    thread.start()
    started.wait()
    time.sleep(0.05)  # let the call reach the library
    began = time.monotonic()
    reader.close()  # frees the reader only once the call has returned
    waited = time.monotonic() - began
    thread.join()
    assert outcome == [velmora.NoAnswer]
    assert waited > 0.3  # it waited out the silent call instead of freeing under it
    with pytest.raises(velmora.ReaderClosed):
        reader.serial_number()
