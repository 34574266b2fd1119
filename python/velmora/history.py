"""The gateway's read history, from the database `velmora serve` writes: its SQLite file, or
the site's PostgreSQL (through psycopg2, Debian's python3-psycopg2).

    import velmora

    with velmora.History("~/.local/state/velmora/history.sqlite") as history:
        for visit in history.visits(reader="door", since="2027-01-02T10:00:00Z",
                                    until="2027-01-02T11:00:00Z"):
            print(visit.epc, visit.first_seen, visit.last_seen, visit.reads, visit.mean_rssi)
        print(history.last_seen("E28011700000020A00000003"))
        for visit in history.visits(pure_uri_prefix="urn:epc:id:sgtin:0614141."):
            print(visit.pure_uri, visit.reader, visit.last_seen)

    velmora.History("postgresql://velmora@db.example/site", password_file="/etc/velmora/pw")

        for event in history.business_events(door="door3", direction="in", limit=None):
            print(event.time, event.uri, event.door, event.direction)

The questions are the HTTP API's (GET /api/v1/history/visits, /reads, /reader-events,
/business and /api/v1/tags/{epc}/history), with the same filters and the same meaning; rows
come newest first. Pure Python: it needs no libvelmora.
"""

from __future__ import annotations

import dataclasses
import datetime as _dt
import json
import os
import re
import sqlite3
from typing import Any, Dict, Iterator, List, Optional, Sequence, Tuple, Union

__all__ = ["History", "HistoryError", "Visit", "Read", "ReaderEvent", "BusinessEvent",
           "BUSINESS_EVENT_TYPES"]

SCHEMA_VERSION = 4
_PURE_URI_VERSION = 4  # the first schema that keeps a visit's pure identity and settings events
BUSINESS_EVENT_TYPES = ("zone_entered", "zone_left", "zone_moved", "door_passed", "door_returned")
_APPLICATION = "velmora-history"
_PAGE = 1000

Time = Union[_dt.datetime, str, int, float]


class HistoryError(Exception):
    """The history cannot be opened or asked: the message says why and what to try."""


def _at(ms: int) -> _dt.datetime:
    return _dt.datetime.fromtimestamp(ms / 1000, tz=_dt.timezone.utc)


def _time(ms: Optional[int]) -> Optional[_dt.datetime]:
    return None if ms is None else _at(ms)


@dataclasses.dataclass(frozen=True)
class Visit:
    """A tag at one reader and antenna, from its first read to the gone."""

    gateway: str
    id: int
    reader: str
    antenna: int
    epc: str
    first_seen: _dt.datetime
    last_seen: _dt.datetime
    reads: int
    peak_rssi: int
    rssi_sum: int
    gone: Optional[_dt.datetime]
    ended: Optional[str]  # "gone", "stopped", "restart"; None while present
    # The tag's pure identity URI (urn:epc:id:sgtin:0614141.812345.6789); None for an EPC of no
    # GS1 scheme (and in a history older than schema 3).
    pure_uri: Optional[str] = None

    @property
    def present(self) -> bool:
        return self.gone is None

    @property
    def mean_rssi(self) -> float:
        return self.rssi_sum / self.reads if self.reads else 0.0


@dataclasses.dataclass(frozen=True)
class Read:
    gateway: str
    id: int
    visit: int
    reader: str
    antenna: int
    epc: str
    time: _dt.datetime
    rssi: int


@dataclasses.dataclass(frozen=True)
class ReaderEvent:
    gateway: str
    id: int
    reader: str
    time: _dt.datetime
    state: str  # the reader's state (with a settings event: its state then)
    inventory: bool
    error: Optional[str]
    message: str
    type: str = "state"  # "state", or "settings": its settings were changed through the gateway
    # settings: each setting that differs afterwards, {"from": before, "to": after} by name
    # ("power_dbm", "region", "inventory.q", ...); None for a state change
    changes: Optional[Dict[str, Any]] = None


@dataclasses.dataclass(frozen=True)
class BusinessEvent:
    """A business event: a tag entered a zone, left it, moved between zones, passed a door or
    went back from it (docs/business-events.md). A field the type has no use for is None."""

    gateway: str
    id: int
    event_id: str  # the same id in EPCIS, the webhooks and the event stream
    type: str
    time: _dt.datetime
    reader: str
    antenna: int
    epc: str
    uri: str  # the tag's pure identity URI
    digital_link: Optional[str]
    zone: Optional[str]  # zone events (zone_moved: the zone it moved to)
    from_zone: Optional[str]  # zone_moved: the zone it left
    door: Optional[str]
    direction: Optional[str]  # door_passed: "in", "out"
    side: Optional[str]  # door_returned: "outside", "inside"
    rssi: int


def _ms(value: Optional[Time], name: str) -> Optional[int]:
    if value is None:
        return None
    if isinstance(value, bool):
        raise ValueError(f"{name}: a datetime, an RFC 3339 text or ms since 1970, not {value!r}")
    if isinstance(value, (int, float)):
        return int(value)
    if isinstance(value, str):
        text = value.strip()
        if text.endswith(("Z", "z")):
            text = text[:-1] + "+00:00"
        try:
            value = _dt.datetime.fromisoformat(text)
        except ValueError:
            raise ValueError(f"{name}: {value!r} is not a time like 2027-01-02T10:00:00Z") from None
    if isinstance(value, _dt.datetime):
        if value.tzinfo is None:
            raise ValueError(f"{name}: give a time zone (a naive datetime is ambiguous)")
        return int(value.timestamp() * 1000)
    raise ValueError(f"{name}: a datetime, an RFC 3339 text or ms since 1970, not {value!r}")


_HEX = re.compile(r"[0-9A-Fa-f]{1,124}")
_NAME = re.compile(r"[A-Za-z0-9_.-]{1,64}")
_PURE_URI_PREFIX = re.compile(r"urn:epc:id:[A-Za-z0-9!%'()*+,\-.:;=_]{0,252}")


def _hex(value: Optional[str], name: str) -> Optional[str]:
    if value is None:
        return None
    if not isinstance(value, str) or not _HEX.fullmatch(value):
        raise ValueError(f"{name}: 1 to 124 hex digits, not {value!r}")
    return value.upper()


def _pure_uri_prefix(value: str) -> str:
    if not isinstance(value, str) or not _PURE_URI_PREFIX.fullmatch(value):
        raise ValueError("pure_uri_prefix: the start of a pure identity URI such as "
                         f"urn:epc:id:sgtin:0614141. (at most 263 letters, digits and "
                         f"!%'()*+,-.:;=_), not {value!r}")
    return value


def _changes(text: Optional[str]) -> Optional[Dict[str, Any]]:
    if not text:
        return None
    try:
        value = json.loads(text)
    except ValueError:
        return None
    return value if isinstance(value, dict) else None


def _name(value: Optional[str], name: str) -> Optional[str]:
    if value is None:
        return None
    if not isinstance(value, str) or not _NAME.fullmatch(value):
        raise ValueError(f"{name}: 1-64 letters, digits, '_', '.' or '-', not {value!r}")
    return value


_PURE_URI_PREFIX = re.compile(r"urn:epc:id:[A-Za-z0-9!%'()*+,\-.:;=_]{0,252}")


def _place(value: Optional[str], name: str) -> Optional[str]:
    if value is None:
        return None
    if (not isinstance(value, str) or not value or len(value.encode("utf-8")) > 512
            or any(ord(c) < 0x20 or ord(c) == 0x7F for c in value)):
        raise ValueError(f"{name}: a {name}'s name (1 to 512 bytes, no control characters), "
                         f"not {value!r}")
    return value


def _or_none(text: str) -> Optional[str]:
    return text or None


def _types(value: Union[None, str, Sequence[str]]) -> List[str]:
    if value is None:
        return []
    given = value.split(",") if isinstance(value, str) else list(value)
    types: List[str] = []
    for one in given:
        if one not in BUSINESS_EVENT_TYPES:
            raise ValueError(f"type: one or more of {', '.join(BUSINESS_EVENT_TYPES)}, "
                             f"not {one!r}")
        if one not in types:
            types.append(one)
    if not types:
        raise ValueError("type: one or more of " + ", ".join(BUSINESS_EVENT_TYPES))
    return types


class History:
    """A history database, read only. `url`: a SQLite file (or ``sqlite:PATH``) or
    ``postgresql://user@host[:port]/database``; a password comes from `password_file` or
    libpq's environment (PGPASSWORD, PGPASSFILE), never from the URL."""

    def __init__(self, url: str, *, password_file: Optional[str] = None) -> None:
        self._postgres = url.startswith(("postgresql://", "postgres://"))
        if self._postgres:
            if re.search(r"://[^/@]*:[^/@]*@", url) or re.search(r"[?&]password=", url, re.I):
                raise HistoryError("a password in the URL is refused: give password_file, or "
                                   "PGPASSFILE/PGPASSWORD")
            try:
                import psycopg2  # type: ignore[import]
            except ImportError:
                raise HistoryError("a PostgreSQL history needs psycopg2: apt-get install "
                                   "python3-psycopg2") from None
            # A server that accepts and then says nothing must not hold the caller forever.
            kwargs: "dict[str, Any]" = {} if "connect_timeout=" in url else {"connect_timeout": 10}
            if password_file is not None:
                with open(password_file, encoding="utf-8") as file:
                    kwargs["password"] = file.readline().rstrip("\r\n")
            try:
                self._db: Any = psycopg2.connect(url, **kwargs)
            except psycopg2.Error as error:
                raise HistoryError(f"cannot connect to history {url}: "
                                   f"{str(error).strip()}") from None
            self._db.set_session(readonly=True, autocommit=True)
            self._where = "history " + url
        else:
            if password_file is not None:
                raise HistoryError("password_file goes with a postgresql:// history")
            path = os.path.expanduser(url[7:] if url.startswith("sqlite:") else url)
            if not os.path.exists(path):
                raise HistoryError(f"cannot open history {path}: no such file")
            try:
                self._db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
                self._db.execute("PRAGMA query_only = 1")
            except sqlite3.Error as error:
                raise HistoryError(f"cannot open history {path}: {error}") from None
            self._where = "history " + path
        self._check()

    def _rows(self, sql: str, values: Sequence[Any]) -> List[Tuple[Any, ...]]:
        if self._postgres:
            sql = sql.replace("?", "%s")
            with self._db.cursor() as cursor:
                cursor.execute(sql, tuple(values))
                return list(cursor.fetchall())
        try:
            return list(self._db.execute(sql, tuple(values)).fetchall())
        except sqlite3.DatabaseError as error:
            raise HistoryError(f"{self._where}: {error}") from None

    def _check(self) -> None:
        if self._postgres:
            found = self._rows("SELECT 1 FROM information_schema.tables WHERE table_schema = "
                               "current_schema() AND table_name = 'history_schema'", [])
        else:
            found = self._rows("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                               "'history_schema'", [])
        if not found:
            raise HistoryError(f"{self._where} is not a velmora history (no history_schema)")
        rows = self._rows("SELECT application, MAX(version) FROM history_schema GROUP BY "
                          "application", [])
        if not rows or rows[0][0] != _APPLICATION:
            raise HistoryError(f"{self._where} is not a velmora history")
        if rows[0][1] > SCHEMA_VERSION:
            raise HistoryError(f"{self._where} has schema version {rows[0][1]}, newer than this "
                               f"package's {SCHEMA_VERSION}: upgrade velmora")
        self._version = int(rows[0][1])

    def close(self) -> None:
        self._db.close()

    def __enter__(self) -> "History":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    # The conditions every question shares, as the gateway writes them.
    def _tag(self, where: List[str], values: List[Any], epc: Optional[str],
             epc_prefix: Optional[str], reader: Optional[str], gateway: Optional[str],
             antenna: Optional[int], pure_uri_prefix: Optional[str] = None,
             visits: bool = True) -> None:
        if epc is not None:
            where.append("epc = ?")
            values.append(_hex(epc, "epc"))
        if epc_prefix is not None:
            prefix = _hex(epc_prefix, "epc_prefix")
            where.append("epc >= ? AND epc < ?")
            values += [prefix, f"{prefix}G"]
        if pure_uri_prefix is not None:
            prefix = _pure_uri_prefix(pure_uri_prefix)
            if self._version < _PURE_URI_VERSION:
                raise HistoryError(f"{self._where} has schema version {self._version}, which keeps "
                                   "no pure identities: start this velmora serve on it once")
            # '~' sorts above every character of a pure identity URI (compared byte by byte).
            where.append("pure_uri >= ? AND pure_uri < ?" if visits else
                         "epc IN (SELECT epc FROM history_visits WHERE pure_uri >= ? AND "
                         "pure_uri < ?)")
            values += [prefix, f"{prefix}~"]
        if reader is not None:
            where.append("reader = ?")
            values.append(_name(reader, "reader"))
        if gateway is not None:
            where.append("gateway = ?")
            values.append(_name(gateway, "gateway"))
        if antenna is not None:
            if isinstance(antenna, bool) or not isinstance(antenna, int) or not 1 <= antenna <= 32:
                raise ValueError(f"antenna: 1 to 32, not {antenna!r}")
            where.append("antenna = ?")
            values.append(antenna)

    def _paged(self, columns: str, table: str, time_column: str, where: List[str],
               values: List[Any], limit: Optional[int]) -> Iterator[Tuple[Any, ...]]:
        if limit is not None and (isinstance(limit, bool) or not isinstance(limit, int) or limit < 1):
            raise ValueError(f"limit: 1 or more, or None for every row, not {limit!r}")
        after: Optional[Tuple[int, str, int]] = None
        given = 0
        while limit is None or given < limit:
            page = _PAGE if limit is None else min(_PAGE, limit - given)
            conditions = list(where)
            page_values = list(values)
            if after is not None:
                conditions.append(f"{time_column} <= ? AND ({time_column}, gateway, id) < (?, ?, ?)")
                page_values += [after[0], after[0], after[1], after[2]]
            sql = (f"SELECT {columns} FROM {table} WHERE " + (" AND ".join(conditions) or "1 = 1") +
                   f" ORDER BY {time_column} DESC, gateway DESC, id DESC LIMIT ?")
            rows = self._rows(sql, page_values + [page])
            yield from rows
            given += len(rows)
            if len(rows) < page:
                return
            last = rows[-1]
            after = (last[-1], last[0], last[1])

    def visits(self, *, epc: Optional[str] = None, epc_prefix: Optional[str] = None,
               pure_uri_prefix: Optional[str] = None, reader: Optional[str] = None,
               gateway: Optional[str] = None, antenna: Optional[int] = None,
               since: Optional[Time] = None, until: Optional[Time] = None,
               presence: str = "any", limit: Optional[int] = 100) -> List[Visit]:
        """Visits overlapping [since, until), newest first (by first read). `pure_uri_prefix`:
        tags whose pure identity URI starts so (urn:epc:id:sgtin:0614141.)."""
        where: List[str] = []
        values: List[Any] = []
        self._tag(where, values, epc, epc_prefix, reader, gateway, antenna, pure_uri_prefix)
        since_ms, until_ms = _ms(since, "since"), _ms(until, "until")
        if since_ms is not None and until_ms is not None and until_ms <= since_ms:
            raise ValueError("until: later than since")
        if until_ms is not None:
            where.append("first_seen_ms < ?")
            values.append(until_ms)
        if since_ms is not None:
            longest = self._rows("SELECT value FROM history_meta WHERE gateway = '' AND name = "
                                 "'longest_visit_ms'", [])
            where.append("(last_seen_ms >= ? OR gone_ms IS NULL) AND first_seen_ms >= ?")
            values += [since_ms, since_ms - (longest[0][0] if longest else 0)]
        if presence == "present":
            where.append("gone_ms IS NULL")
        elif presence == "gone":
            where.append("gone_ms IS NOT NULL")
        elif presence != "any":
            raise ValueError(f"presence: present, gone or any, not {presence!r}")
        identity = "pure_uri" if self._version >= _PURE_URI_VERSION else "NULL"
        columns = ("gateway, id, reader, antenna, epc, last_seen_ms, reads, peak_rssi, rssi_sum, "
                   f"gone_ms, ended, {identity}, first_seen_ms")
        return [Visit(g, i, r, a, e, _at(first), _at(last), n, peak, total, _time(gone),
                      ended if gone is not None else None, uri or None)
                for g, i, r, a, e, last, n, peak, total, gone, ended, uri, first
                in self._paged(columns, "history_visits", "first_seen_ms", where, values, limit)]

    def reads(self, *, epc: Optional[str] = None, epc_prefix: Optional[str] = None,
              pure_uri_prefix: Optional[str] = None, reader: Optional[str] = None,
              gateway: Optional[str] = None, antenna: Optional[int] = None,
              since: Optional[Time] = None, until: Optional[Time] = None,
              limit: Optional[int] = 100) -> List[Read]:
        """Every read in [since, until) (kept when the gateway runs with raw = true).
        `pure_uri_prefix`: the reads of the EPCs a stored visit of that identity holds."""
        where: List[str] = []
        values: List[Any] = []
        self._tag(where, values, epc, epc_prefix, reader, gateway, antenna, pure_uri_prefix,
                  visits=False)
        self._window(where, values, since, until)
        columns = "gateway, id, visit, reader, antenna, epc, rssi, time_ms"
        return [Read(g, i, v, r, a, e, _at(t), rssi)
                for g, i, v, r, a, e, rssi, t
                in self._paged(columns, "history_reads", "time_ms", where, values, limit)]

    def reader_events(self, *, reader: Optional[str] = None, gateway: Optional[str] = None,
                      since: Optional[Time] = None, until: Optional[Time] = None,
                      limit: Optional[int] = 100) -> List[ReaderEvent]:
        """The readers' state changes, and the changes of their settings made through the
        gateway (type "settings"), in [since, until)."""
        where: List[str] = []
        values: List[Any] = []
        self._tag(where, values, None, None, reader, gateway, None)
        self._window(where, values, since, until)
        kind = ("type, changes" if self._version >= _PURE_URI_VERSION
                else "'state', NULL")
        columns = f"gateway, id, reader, state, inventory, error, message, {kind}, time_ms"
        return [ReaderEvent(g, i, r, _at(t), s, bool(inv), err or None, m, k, _changes(c))
                for g, i, r, s, inv, err, m, k, c, t
                in self._paged(columns, "history_reader_events", "time_ms", where, values, limit)]

    def business_events(self, *, type: Union[None, str, Sequence[str]] = None,  # noqa: A002
                        zone: Optional[str] = None, door: Optional[str] = None,
                        direction: Optional[str] = None, epc: Optional[str] = None,
                        epc_prefix: Optional[str] = None,
                        pure_uri_prefix: Optional[str] = None,
                        reader: Optional[str] = None, gateway: Optional[str] = None,
                        antenna: Optional[int] = None, since: Optional[Time] = None,
                        until: Optional[Time] = None,
                        limit: Optional[int] = 100) -> List[BusinessEvent]:
        """The business events in [since, until). `type`: one type, several (a list, or comma
        separated); `zone`: the events of that zone, a move out of it too; `pure_uri_prefix`:
        the start of the tag's pure identity URI (urn:epc:id:sgtin:0614141.)."""
        where: List[str] = []
        values: List[Any] = []
        self._tag(where, values, epc, epc_prefix, reader, gateway, antenna)
        types = _types(type)
        if types:
            where.append("type IN (" + ", ".join("?" for _ in types) + ")")
            values += types
        if zone is not None:
            where.append("(zone = ? OR from_zone = ?)")
            values += [_place(zone, "zone")] * 2
        if door is not None:
            where.append("door = ?")
            values.append(_place(door, "door"))
        if direction is not None:
            if direction not in ("in", "out"):
                raise ValueError(f"direction: in or out, not {direction!r}")
            where.append("direction = ?")
            values.append(direction)
        if pure_uri_prefix is not None:
            if not isinstance(pure_uri_prefix, str) or not _PURE_URI_PREFIX.fullmatch(
                    pure_uri_prefix):
                raise ValueError("pure_uri_prefix: the start of a pure identity URI such as "
                                 f"urn:epc:id:sgtin:0614141., not {pure_uri_prefix!r}")
            where.append("substr(uri, 1, ?) = ?")
            values += [len(pure_uri_prefix), pure_uri_prefix]
        self._window(where, values, since, until)
        columns = ("gateway, id, event_id, type, reader, antenna, epc, uri, digital_link, zone, "
                   "from_zone, door, direction, side, rssi, time_ms")
        none = _or_none
        return [BusinessEvent(g, i, eid, kind, _at(t), r, a, e, uri, none(link), none(z),
                              none(from_zone), none(d), none(way), none(side), rssi)
                for g, i, eid, kind, r, a, e, uri, link, z, from_zone, d, way, side, rssi, t
                in self._paged(columns, "history_business_events", "time_ms", where, values,
                               limit)]

    def last_seen(self, epc: str) -> Optional[Visit]:
        """The visit with the latest read of the tag (of its newest 100), or None."""
        visits = self.visits(epc=epc, limit=100)
        return max(visits, key=lambda v: v.last_seen) if visits else None

    @staticmethod
    def _window(where: List[str], values: List[Any], since: Optional[Time],
                until: Optional[Time]) -> None:
        since_ms, until_ms = _ms(since, "since"), _ms(until, "until")
        if since_ms is not None and until_ms is not None and until_ms <= since_ms:
            raise ValueError("until: later than since")
        if since_ms is not None:
            where.append("time_ms >= ?")
            values.append(since_ms)
        if until_ms is not None:
            where.append("time_ms < ?")
            values.append(until_ms)
