"""Watches (iterated and with a callback), their tag table, and callbacks that raise or outlive
every reference the caller kept."""

from __future__ import annotations

import gc
import json
import os
import subprocess
import sys
import threading
import time
import weakref

import pytest

import velmora

from .support import SAMPLE_TAGS, SOURCE_DIR, wait_until

GEN2 = json.loads(SAMPLE_TAGS.read_text())["gen2"]
KILLABLE = GEN2[2]


@pytest.fixture
def sim_reader():
    with velmora.open("sim:") as reader:
        yield reader


def visible(reader) -> set:
    mask = reader.info().antenna_mask
    return {tag["epc"] for tag in GEN2 if mask >> (tag.get("antenna", 1) - 1) & 1}


def test_an_iterated_watch_reports_each_tag_once_then_its_reads(sim_reader):
    watch = sim_reader.watch(duration=0.4, interval=0.02)
    events = list(watch)
    assert events[0].type == "connected"
    appeared = [e.epc for e in events if e.type == "appeared"]
    assert sorted(appeared) == sorted(visible(sim_reader))
    seen = [e for e in events if e.type == velmora.EventType.SEEN]
    assert len(seen) >= 2 * len(appeared)  # at least two rounds
    for event in seen:
        assert event.tag.epc == event.record.epc and event.tag.rssi > 0
        assert event.record.first_seen <= event.record.last_seen and event.record.present
    assert not watch.running and watch.stop_reason is None
    table = {record.epc: record for record in watch.tags()}
    assert set(table) == set(appeared)
    last_count = {}
    for event in seen:
        last_count[event.epc] = event.record.count
    assert {epc: record.count for epc, record in table.items()} == last_count
    counters = watch.counters()
    assert counters.rounds >= 2 and counters.failed_rounds == 0
    sim_reader.close()
    assert len(watch.tags()) == len(table)  # the table outlives the reader
    watch.close()
    with pytest.raises(velmora.ReaderClosed):
        watch.tags()


def test_leaving_the_loop_stops_the_watch(sim_reader):
    watch = sim_reader.watch(interval=0.01)
    for event in watch:
        if event.type == "seen":
            break
    began = time.monotonic()
    assert wait_until(lambda: not watch.running, 2)
    assert time.monotonic() - began < 1.0
    rounds = watch.counters().rounds
    time.sleep(0.1)
    assert watch.counters().rounds == rounds  # no more rounds: it really stopped
    with pytest.raises(KeyError):
        for event in sim_reader.watch(interval=0.01):  # an exception in the loop body stops too
            raise KeyError(event.type)
    assert list(sim_reader.watch(rounds=1))  # and the reader takes a new watch


def test_gone_events_and_reader_calls_from_the_callback(sim_reader):
    events = []
    tids = {}
    gone = threading.Event()

    def on_event(event: velmora.TagEvent) -> None:
        events.append(event)
        if event.type == "appeared" and event.epc == KILLABLE["epc"]:
            tids[event.epc] = sim_reader.read(epc=event.epc, bank="tid", words=6)
            sim_reader.kill(epc=event.epc, password=KILLABLE["kill_password"])
        if event.type == "gone" and event.epc == KILLABLE["epc"]:
            gone.set()

    watch = sim_reader.watch(callback=on_event, gone_after=0.2, interval=0.02, duration=10)
    assert gone.wait(5)
    watch.stop()
    assert events[-1].type == "stopped" and not watch.running
    assert tids == {KILLABLE["epc"]: bytes.fromhex(KILLABLE["tid"])}
    (gone_event,) = [e for e in events if e.type == "gone"]
    assert gone_event.record.present is False
    table = {record.epc: record for record in watch.tags()}
    assert table[KILLABLE["epc"]].present is False
    assert all(r.present for epc, r in table.items() if epc != KILLABLE["epc"])
    with pytest.raises(TypeError):
        iter(watch)  # a watch with a callback is not iterated


@pytest.mark.parametrize("served", ["sim", "tcp"])
def test_a_scenario_drives_appeared_and_gone(start_sim, tmp_path, served):
    first, second = "300000000000000000000001", "300000000000000000000002"
    scenario = tmp_path / "door.json"
    scenario.write_text(json.dumps({
        "seed": 3,
        "radio": {"rssi_noise": 0, "range": 50, "edge": 1},
        "antennas": {"1": [0, 0]},
        "tags": [{"epc": first, "at": [1, 0], "leave": 1.0},
                 {"epc": second, "at": [1, 0], "enter": 0.5}],
    }))
    if served == "sim":
        reader = velmora.sim(scenario=str(scenario))
    else:
        reader = velmora.open(start_sim("--scenario", str(scenario)).uri)
    with reader:
        timeline = [(e.type, e.epc) for e in reader.watch(duration=2.0, interval=0.02,
                                                           gone_after=0.25, report_seen=False)]
    tags = [entry for entry in timeline if entry[1]]
    assert tags.index(("appeared", first)) < tags.index(("appeared", second))
    assert tags.index(("appeared", second)) < tags.index(("gone", first))
    assert ("gone", second) not in tags


def test_a_raising_callback_stops_the_watch_and_the_caller_gets_the_exception(sim_reader):
    calls = []

    def on_event(event: velmora.TagEvent) -> None:
        calls.append(event.type)
        if event.type == "seen":
            raise ValueError("boom")

    watch = sim_reader.watch(callback=on_event, interval=0.01)
    with pytest.raises(ValueError, match="boom"):
        watch.wait(5)
    assert not watch.running
    assert calls.count("seen") == 1 and calls[-1] == "seen"  # never called again
    watch.stop()  # raised once, not twice


def test_an_exception_nobody_collected_is_reported_not_dropped(sim_reader, monkeypatch):
    reported = []
    monkeypatch.setattr("sys.unraisablehook", lambda unraisable: reported.append(unraisable))

    def on_event(event: velmora.TagEvent) -> None:
        if event.type == "seen":
            raise RuntimeError("nobody waits for me")

    watch = sim_reader.watch(callback=on_event, interval=0.01)
    assert wait_until(lambda w=watch: not w.running, 5)
    del watch
    gc.collect()
    assert wait_until(lambda: reported, 5)
    assert isinstance(reported[0].exc_value, RuntimeError)


def test_a_raising_trace_callback_reaches_the_call(sim_reader):
    def trace(direction: str, data: bytes, masked: bool) -> None:
        raise LookupError(direction)

    sim_reader.set_trace(trace)
    with pytest.raises(LookupError, match="sent"):
        sim_reader.info()
    sim_reader.set_trace(None)
    assert sim_reader.info().firmware == "3.1"
    # The library holds the reader's lock around its trace: calling the reader from there is
    # refused, not left to wait for itself.
    sim_reader.set_trace(lambda *frame: sim_reader.serial_number())
    with pytest.raises(velmora.Error, match="trace callback cannot call its own reader"):
        sim_reader.info()


def test_callbacks_stay_alive_while_the_library_may_call_them():
    count = [0]
    stopped = threading.Event()

    def start() -> "weakref.ref[velmora.Reader]":
        reader = velmora.open("sim:")

        def on_event(event: velmora.TagEvent) -> None:
            count[0] += 1
            if event.type == "stopped":
                stopped.set()

        reader.watch(callback=on_event, duration=0.5, interval=0.01, gone_after=0.05)
        return weakref.ref(reader)  # neither the reader nor the watch is kept

    reader_ref = start()
    for _ in range(20):
        gc.collect()
        time.sleep(0.01)
    assert stopped.wait(5)
    assert count[0] > 20
    # Once the watch has ended, the reader goes too (closed and freed, no crash).
    assert wait_until(lambda: gc.collect() is not None and reader_ref() is None, 5)


def test_a_lost_link_ends_the_watch_once_reconnects_run_out(start_sim):
    sim = start_sim()
    types = []
    with velmora.open(sim.uri) as reader:
        with pytest.raises(velmora.LinkError):
            for event in reader.watch(interval=0.02, reconnect_initial=0.05, reconnect_max=0.1,
                                      reconnect_limit=2, lost_after_no_answers=1):
                types.append(event.type)
                if event.type == "seen":
                    sim.stop()
        assert "lost" in types and types.count("reconnecting") == 2
        assert reader.link_state in (velmora.LinkState.LOST, velmora.LinkState.RECONNECTING)


def test_the_interpreter_exits_cleanly_with_watches_running():
    code = ("import velmora\n"
            "velmora.open('sim:').watch(callback=lambda event: None, interval=0.001)\n"
            "kept = velmora.open('sim:').watch(interval=0.001)\n")
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            timeout=30,
                            env={**os.environ, "PYTHONPATH": str(SOURCE_DIR / "python")})
    assert (result.returncode, result.stderr) == (0, "")
