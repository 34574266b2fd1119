"""velmora.History against what `velmora serve` wrote: a SQLite file, and a PostgreSQL server
the test starts (Debian's postgresql, as an unprivileged user when run as root). The rows are
the ones `velmora history --json` shows."""

from __future__ import annotations

import datetime as dt
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.request
from pathlib import Path
from typing import Iterator, List, Tuple

import pytest

import velmora

from .support import tool_path

pytestmark = pytest.mark.no_library


def _child_environment() -> dict[str, str]:
    """The environment of the programs the tests start: without the sanitizer runtimes that a
    sanitizer build preloads into the interpreter. Those programs link what they need
    themselves, and PostgreSQL's never return with them (`postgres -V`, which initdb runs
    first, waits forever)."""
    return {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}


def _tool() -> str:
    path = tool_path()
    if not path.exists():
        pytest.skip(f"no velmora tool at {path} (set VELMORA_TOOL)")
    return str(path)


_ZONES = """
[[zones]]
name = "dock"
antennas = ["sim1"]
[[zones]]
name = "shelf"
antennas = ["sim2"]
"""


def _serve(history: List[str], seconds: float = 2.5) -> None:
    """`velmora serve --sim 2` writing to the history for a while (sim1's power changed to
    20 dBm through the API on the way), then stopped with SIGINT; a zone on each reader, so
    that business events go into the history too."""
    with tempfile.NamedTemporaryFile("w", suffix=".toml", delete=False) as config:
        config.write(_ZONES)
    process = subprocess.Popen([_tool(), "serve", "--sim", "2", "--listen", "127.0.0.1:0",
                                "--config", config.name, "--history-raw",
                                "--history-gateway-id", "pytest", *history],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=_child_environment())
    assert process.stdout is not None
    try:
        # Every wait is bounded: a gateway that neither says where it serves nor stops is a
        # failure with its own words, not a suite that hangs.
        ready, _, _ = select.select([process.stdout], [], [], 60)
        first = process.stdout.readline() if ready else ""
        if not first.startswith("http://127.0.0.1:"):
            raise AssertionError(f"velmora serve did not start: {first!r}")
        time.sleep(seconds / 2)
        change = urllib.request.Request(first.strip().rstrip("/") +
                                        "/api/v1/readers/sim1/settings",
                                        data=b'{"power_dbm": 20}', method="PATCH",
                                        headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(change, timeout=30) as answer:
            assert answer.status == 200
        time.sleep(seconds / 2)
        process.send_signal(signal.SIGINT)
        _, err = process.communicate(timeout=60)
    except BaseException:
        process.kill()
        _, err = process.communicate()
        print(f"velmora serve said: {err}")
        raise
    finally:
        os.unlink(config.name)
    assert process.returncode == 0, err


def _tool_json(*args: str) -> List[dict]:
    done = subprocess.run([_tool(), "history", "--json", *args], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, env=_child_environment(), timeout=60,
                          check=True)
    rows = [json.loads(line) for line in done.stdout.splitlines()]
    # Each line as docs/velmora-json.schema.json describes `velmora history --json`.
    import jsonschema  # type: ignore[import]
    schema = json.loads((Path(__file__).resolve().parents[2] / "docs" /
                         "velmora-json.schema.json").read_text(encoding="utf-8"))
    validator = jsonschema.Draft202012Validator(
        {"$schema": schema["$schema"], "$defs": schema["$defs"], "$ref": "#/$defs/history"})
    for row in rows:
        validator.validate(row)
    return rows


def _postgres_bin() -> Path:
    for version in ("17", "16", "15", "14", "13"):
        path = Path(f"/usr/lib/postgresql/{version}/bin")
        if (path / "initdb").exists():
            return path
    pytest.skip("PostgreSQL's server is not installed (scripts/install-deps.sh build)")
    raise AssertionError


@pytest.fixture(scope="module")
def postgres() -> Iterator[Tuple[str, str]]:
    """A server of the test's own: (URL, password file)."""
    bin_dir = _postgres_bin()
    try:
        import psycopg2  # noqa: F401  # type: ignore[import-untyped]
    except ImportError:
        pytest.skip("python3-psycopg2 is not installed")
    work = Path(tempfile.mkdtemp(prefix="velmora-pytest-pg-"))
    user = ["runuser", "-u", "nobody", "--"] if os.geteuid() == 0 else []
    (work / "password").write_text("pytest-password\n")
    (work / "pg").mkdir()
    (work / "pg" / "superuser").write_text("pytest-password\n")
    if user:
        os.chmod(work, 0o711)
        shutil.chown(work / "pg", "nobody")
        shutil.chown(work / "pg" / "superuser", "nobody")
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    environment = _child_environment()

    def run(*args: str) -> None:
        subprocess.run([*user, *args], check=True, capture_output=True, stdin=subprocess.DEVNULL,
                       env=environment, timeout=120)

    run(str(bin_dir / "initdb"), "-D", str(work / "pg" / "data"), "-U", "postgres",
        "--auth-local=trust", "--auth-host=scram-sha-256",
        f"--pwfile={work / 'pg' / 'superuser'}", "--no-sync")
    run(str(bin_dir / "pg_ctl"), "-D", str(work / "pg" / "data"), "-l", str(work / "pg" / "log"),
        "-w", "-o", f"-p {port} -k {work / 'pg'} -c listen_addresses=127.0.0.1 -c fsync=off",
        "start")
    try:
        for sql in ("CREATE ROLE velmora LOGIN PASSWORD 'pytest-password'",
                    "CREATE DATABASE history OWNER velmora"):
            run(str(bin_dir / "psql"), "-X", "-q", "-h", str(work / "pg"), "-p", str(port),
                "-U", "postgres", "-d", "postgres", "-c", sql)
        yield f"postgresql://velmora@127.0.0.1:{port}/history", str(work / "password")
    finally:
        run(str(bin_dir / "pg_ctl"), "-D", str(work / "pg" / "data"), "-m", "fast", "-w", "stop")
        shutil.rmtree(work, ignore_errors=True)


@pytest.fixture(scope="module")
def sqlite_history() -> Iterator[Tuple[str, List[str]]]:
    work = Path(tempfile.mkdtemp(prefix="velmora-pytest-history-"))
    path = str(work / "history.sqlite")
    _serve(["--history", path])
    yield path, ["--history", path]
    shutil.rmtree(work, ignore_errors=True)


@pytest.fixture(scope="module")
def postgres_history(postgres: Tuple[str, str]) -> Tuple[str, List[str]]:
    url, password = postgres
    args = ["--history", url, "--history-password-file", password]
    _serve(args)
    return url, args


@pytest.fixture(params=["sqlite", "postgresql"])
def history(request: pytest.FixtureRequest) -> Iterator[Tuple[velmora.History, List[str]]]:
    if request.param == "sqlite":
        path, args = request.getfixturevalue("sqlite_history")
        opened = velmora.History(path)
    else:
        url, args = request.getfixturevalue("postgres_history")
        opened = velmora.History(url, password_file=args[-1])
    with opened:
        yield opened, args


def test_visits_are_the_rows_the_tool_shows(history: Tuple[velmora.History, List[str]]) -> None:
    store, args = history
    visits = store.visits(limit=20)
    assert len(visits) == 20
    shown = [row["visit"] for row in _tool_json(*args, "--limit", "20")]
    assert [(v.gateway, v.id, v.epc, v.reader, v.antenna, v.reads, v.peak_rssi)
            for v in visits] == [(s["gateway"], s["id"], s["epc"], s["reader"], s["antenna"],
                                  s["reads"], s["peak_rssi"]) for s in shown]
    for visit, row in zip(visits, shown):
        assert round(visit.mean_rssi, 2) == row["mean_rssi"]
        assert visit.first_seen.isoformat(timespec="milliseconds").replace("+00:00", "Z") == \
            row["first_seen"]
        # The gateway stopped with SIGINT: every visit ended, none is present.
        assert not visit.present and visit.ended == "stopped"


def test_filters_and_pages(history: Tuple[velmora.History, List[str]]) -> None:
    store, _ = history
    everything = store.visits(limit=None)
    assert len(everything) > 20
    assert len({(v.gateway, v.id) for v in everything}) == len(everything)
    assert [v.first_seen for v in everything] == sorted((v.first_seen for v in everything),
                                                        reverse=True)
    at_sim1 = store.visits(reader="sim1", limit=None)
    assert at_sim1 and all(v.reader == "sim1" for v in at_sim1)
    tag = everything[0].epc
    of_tag = store.visits(epc=tag.lower(), limit=None)
    assert of_tag and all(v.epc == tag for v in of_tag)
    assert all(v.epc.startswith(tag[:6]) for v in store.visits(epc_prefix=tag[:6], limit=None))
    middle = everything[len(everything) // 2].first_seen
    window = store.visits(since=middle, until=middle + dt.timedelta(milliseconds=1), limit=None)
    assert window and all(v.first_seen <= middle <= v.last_seen or v.first_seen == middle
                          for v in window)
    reads = store.reads(epc=tag, limit=None)
    assert sum(v.reads for v in of_tag) == len(reads)
    assert all(r.epc == tag for r in reads)
    last = store.last_seen(tag)
    assert last is not None and last.last_seen == max(v.last_seen for v in of_tag)
    assert store.last_seen("FFFF") is None
    events = store.reader_events(reader="sim2", limit=None)
    assert any(event.state == "connected" for event in events)


def test_identity_prefix_and_settings_events(history: Tuple[velmora.History, List[str]]) -> None:
    store, args = history
    prefix = "urn:epc:id:sgtin:0614141."
    everything = store.visits(limit=None)
    sgtins = store.visits(pure_uri_prefix=prefix, limit=None)
    # The simulated readers hold SGTINs of that company and tags of no GS1 scheme.
    assert sgtins and len(sgtins) < len(everything)
    assert all(v.pure_uri is not None and v.pure_uri.startswith(prefix) for v in sgtins)
    assert [(v.gateway, v.id) for v in sgtins] == \
        [(v.gateway, v.id) for v in everything if v.pure_uri and v.pure_uri.startswith(prefix)]
    assert any(v.pure_uri is None and not v.epc.startswith("30") for v in everything)
    shown = [row["visit"] for row in _tool_json(*args, "--identity", prefix, "--limit", "10000")]
    assert [(s["gateway"], s["id"], s["pure_uri"]) for s in shown] == \
        [(v.gateway, v.id, v.pure_uri) for v in sgtins]
    assert store.visits(pure_uri_prefix="urn:epc:id:sscc:", limit=None) == []
    reads = store.reads(pure_uri_prefix=prefix, limit=None)
    assert reads and {r.epc for r in reads} == {v.epc for v in sgtins}

    settings = [e for e in store.reader_events(reader="sim1", limit=None) if e.type == "settings"]
    assert len(settings) == 1
    assert settings[0].changes is not None and settings[0].changes["power_dbm"]["to"] == 20
    assert all(e.changes is None for e in store.reader_events(limit=None) if e.type == "state")
    tool_events = [row["reader_event"] for row in _tool_json(*args, "--events", "--reader", "sim1",
                                                             "--limit", "10000")]
    assert [e["changes"] for e in tool_events if e["type"] == "settings"] == [settings[0].changes]


@pytest.mark.parametrize("arguments, message", [
    ({"epc": "XYZ"}, "epc"),
    ({"epc_prefix": ""}, "epc_prefix"),
    ({"pure_uri_prefix": "sgtin:0614141."}, "pure_uri_prefix"),
    ({"pure_uri_prefix": "urn:epc:id:sgtin:0614141/"}, "pure_uri_prefix"),
    ({"pure_uri_prefix": "urn:epc:id:" + "1" * 253}, "pure_uri_prefix"),
    ({"reader": "a/b"}, "reader"),
    ({"gateway": "g w"}, "gateway"),
    ({"antenna": 0}, "antenna"),
    ({"antenna": True}, "antenna"),
    ({"since": "yesterday"}, "since"),
    ({"until": dt.datetime(2027, 1, 2)}, "until"),
    ({"since": 2000, "until": 1000}, "until"),
    ({"presence": "maybe"}, "presence"),
    ({"limit": 0}, "limit"),
])
def test_bad_arguments_name_the_argument(history: Tuple[velmora.History, List[str]],
                                         arguments: dict, message: str) -> None:
    store, _ = history
    with pytest.raises(ValueError, match=f"^{message}:"):
        store.visits(**arguments)


def test_business_events_are_the_rows_the_tool_shows(
        history: Tuple[velmora.History, List[str]]) -> None:
    store, args = history
    events = store.business_events(limit=None)
    assert events, "no business event in the history"
    shown = [row["business_event"] for row in _tool_json(*args, "--business", "--limit", "1000")]
    assert [(e.gateway, e.id, e.event_id, e.type, e.reader, e.antenna, e.epc, e.uri, e.zone,
             e.rssi) for e in events] == [
        (s["gateway"], s["id"], s["event_id"], s["type"], s["reader"], s["antenna"], s["epc"],
         s["uri"], s["zone"], s["rssi"]) for s in shown]
    for event, row in zip(events, shown):
        assert event.time.isoformat(timespec="milliseconds").replace("+00:00", "Z") == row["time"]
        assert event.door is None and event.direction is None and row["door"] is None
    assert len({e.event_id for e in events}) == len(events)
    assert [e.time for e in events] == sorted((e.time for e in events), reverse=True)


def test_business_event_filters(history: Tuple[velmora.History, List[str]]) -> None:
    store, args = history
    everything = store.business_events(limit=None)
    at_dock = store.business_events(zone="dock", limit=None)
    assert at_dock and all("dock" in (e.zone, e.from_zone) for e in at_dock)
    assert len(at_dock) + len(store.business_events(zone="shelf", limit=None)) >= len(everything)
    entered = store.business_events(type="zone_entered", limit=None)
    assert entered and all(e.type == "zone_entered" for e in entered)
    both = store.business_events(type=["zone_entered", "zone_left"], limit=None)
    assert {e.event_id for e in entered} <= {e.event_id for e in both}
    assert store.business_events(door="door1", limit=None) == []
    tag = everything[0]
    assert all(e.epc == tag.epc for e in store.business_events(epc=tag.epc.lower(), limit=None))
    # The scenario's SGTINs have pure identities; its other tags raw ones.
    pure = next(e for e in everything if e.uri.startswith("urn:epc:id:sgtin:"))
    company = pure.uri.rsplit(".", 2)[0] + "."
    of_company = store.business_events(pure_uri_prefix=company, limit=None)
    assert pure in of_company and all(e.uri.startswith(company) for e in of_company)
    assert len(of_company) < len(everything)
    assert store.business_events(pure_uri_prefix=pure.uri, limit=None) == [
        e for e in everything if e.uri == pure.uri]
    window = store.business_events(since=tag.time, until=tag.time + dt.timedelta(milliseconds=1),
                                   limit=None)
    assert tag in window and all(e.time == tag.time for e in window)
    paged = store.business_events(limit=3)
    assert paged == everything[:3]
    shown = [row["business_event"]["event_id"]
             for row in _tool_json(*args, "--business", "--zone", "dock", "--limit", "1000")]
    assert shown == [e.event_id for e in at_dock]


@pytest.mark.parametrize("arguments, message", [
    ({"type": "zone_opened"}, "type"),
    ({"type": []}, "type"),
    ({"zone": ""}, "zone"),
    ({"zone": "a\nb"}, "zone"),
    ({"door": "x" * 513}, "door"),
    ({"direction": "up"}, "direction"),
    ({"pure_uri_prefix": "urn epc"}, "pure_uri_prefix"),
    ({"pure_uri_prefix": "urn:epc:raw:96.x30"}, "pure_uri_prefix"),
    ({"epc_prefix": "XY"}, "epc_prefix"),
    ({"since": 2000, "until": 1000}, "until"),
    ({"limit": 0}, "limit"),
])
def test_bad_business_arguments_name_the_argument(history: Tuple[velmora.History, List[str]],
                                                  arguments: dict, message: str) -> None:
    store, _ = history
    with pytest.raises(ValueError, match=f"^{message}:"):
        store.business_events(**arguments)


@pytest.mark.parametrize("args, message", [
    (["--zone", "dock"], "are for --business"),
    (["--business", "--events"], "give one of them"),
    (["--business", "--direction", "up"], "--direction: direction must be in or out"),
    (["--business", "--type", "zone_opened"], "--type: type must be"),
    (["--business", "--identity", "urn epc"], "--identity: pure_uri_prefix must be"),
])
def test_the_tool_names_the_business_option_at_fault(sqlite_history: Tuple[str, List[str]],
                                                     args: List[str], message: str) -> None:
    _, history_args = sqlite_history
    done = subprocess.run([_tool(), "history", *history_args, *args], capture_output=True,
                          text=True, stdin=subprocess.DEVNULL, env=_child_environment(),
                          timeout=60)
    assert done.returncode == 2, done.stderr
    assert message in done.stderr


def test_what_is_not_a_history_is_refused(tmp_path: Path) -> None:
    notes = tmp_path / "notes.sqlite"
    notes.write_text("not a database")
    with pytest.raises(velmora.HistoryError, match="notes.sqlite"):
        velmora.History(str(notes))
    with pytest.raises(velmora.HistoryError, match="no such file"):
        velmora.History(str(tmp_path / "none.sqlite"))
    with pytest.raises(velmora.HistoryError, match="password in the URL"):
        velmora.History("postgresql://u:secret@127.0.0.1/db")
