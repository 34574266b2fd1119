"""The values the reader API gives back, as dataclasses, and the names used for its numbers.

The records are plain (not frozen) dataclasses: an inventory makes one per tag read, and a
frozen one costs four times as much to make."""

from __future__ import annotations

import ctypes
import datetime
import enum
import struct
import sys
from dataclasses import dataclass
from typing import Any, Dict, FrozenSet, List, Optional, Type, TypeVar, Union

from . import _structs as c
from .errors import Error, ParameterError, error_class

E = TypeVar("E", bound=enum.Enum)
# Tags are made by the hundred per inventory: with slots (Python 3.10 on) they are made faster.
_SLOTS: Dict[str, bool] = {"slots": True} if sys.version_info >= (3, 10) else {}


class Bank(enum.IntEnum):
    """A Gen2 memory bank."""

    RESERVED = c.VELMORA_BANK_RESERVED
    EPC = c.VELMORA_BANK_EPC
    TID = c.VELMORA_BANK_TID
    USER = c.VELMORA_BANK_USER


class LockArea(enum.IntEnum):
    """What a lock protects."""

    KILL_PASSWORD = c.VELMORA_AREA_KILL_PASSWORD
    ACCESS_PASSWORD = c.VELMORA_AREA_ACCESS_PASSWORD
    EPC = c.VELMORA_AREA_EPC
    TID = c.VELMORA_AREA_TID
    USER = c.VELMORA_AREA_USER


class LockAction(enum.IntEnum):
    """How a lock protects it."""

    UNLOCK = c.VELMORA_UNLOCK
    PERMANENT_UNLOCK = c.VELMORA_PERMANENT_UNLOCK
    LOCK = c.VELMORA_LOCK
    PERMANENT_LOCK = c.VELMORA_PERMANENT_LOCK


class WorkMode(enum.IntEnum):
    """ANSWER: the reader answers requests only; ACTIVE: it inventories on its own and sends the
    records; TRIGGER: active while its trigger input is on."""

    ANSWER = c.VELMORA_MODE_ANSWER
    ACTIVE = c.VELMORA_MODE_ACTIVE
    TRIGGER = c.VELMORA_MODE_TRIGGER


class LinkState(enum.IntEnum):
    CONNECTED = c.VELMORA_LINK_CONNECTED
    RECONNECTING = c.VELMORA_LINK_RECONNECTING
    LOST = c.VELMORA_LINK_LOST
    CLOSED = c.VELMORA_LINK_CLOSED


class EventType(str, enum.Enum):
    """What a watch event reports. Compares equal to its name: ``event.type == "appeared"``."""

    APPEARED = "appeared"
    SEEN = "seen"
    GONE = "gone"
    CONNECTED = "connected"
    LOST = "lost"
    RECONNECTING = "reconnecting"
    RECONNECTED = "reconnected"
    ERROR = "error"
    ROUND = "round"
    STOPPED = "stopped"

    def __str__(self) -> str:
        return self.value


EVENT_TYPES = {
    c.VELMORA_EVENT_APPEARED: EventType.APPEARED,
    c.VELMORA_EVENT_SEEN: EventType.SEEN,
    c.VELMORA_EVENT_GONE: EventType.GONE,
    c.VELMORA_EVENT_CONNECTED: EventType.CONNECTED,
    c.VELMORA_EVENT_LOST: EventType.LOST,
    c.VELMORA_EVENT_RECONNECTING: EventType.RECONNECTING,
    c.VELMORA_EVENT_RECONNECTED: EventType.RECONNECTED,
    c.VELMORA_EVENT_ERROR: EventType.ERROR,
    c.VELMORA_EVENT_ROUND: EventType.ROUND,
    c.VELMORA_EVENT_STOPPED: EventType.STOPPED,
}

TAG_EVENTS = frozenset((EventType.APPEARED, EventType.SEEN, EventType.GONE))


def choice(enum_type: Type[E], value: Any, what: str) -> E:
    """An enum member from a member, its number or its name in any case ("tid", "TID")."""
    if isinstance(value, enum_type):
        return value
    try:
        if isinstance(value, str):
            return enum_type[value.strip().upper()]
        return enum_type(value)
    except (KeyError, ValueError):
        names = ", ".join(member.name.lower() for member in enum_type)
        raise ParameterError(f"{what} {value!r} is not one of: {names}") from None


def hex_bytes(value: Union[str, bytes, bytearray, memoryview], what: str) -> bytes:
    """Bytes from bytes or from hex text ("E200 3412", "e2:00:34:12" and "E2003412" alike)."""
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    if isinstance(value, str):
        digits = "".join(ch for ch in value if ch not in " :-_")
        try:
            return bytes.fromhex(digits)
        except ValueError:
            raise ParameterError(f"{what} {value!r} is not hex bytes") from None
    raise ParameterError(f"{what} must be bytes or a hex string, not {type(value).__name__}")


def parse_password(value: Union[int, str, bytes, None]) -> int:
    """An access or kill password from an int, 8 hex digits or 4 bytes (None: 0)."""
    if value is None:
        return 0
    if isinstance(value, bool):
        raise ParameterError("a password is an int, 8 hex digits or 4 bytes, not a bool")
    if isinstance(value, int):
        if 0 <= value <= 0xFFFFFFFF:
            return value
        raise ParameterError(f"password {value:#x} does not fit 32 bits")
    raw = hex_bytes(value, "password")
    if len(raw) != 4:
        raise ParameterError(f"password {value!r} must be 4 bytes (8 hex digits)")
    return int.from_bytes(raw, "big")


def _seconds(milliseconds: int) -> float:
    return milliseconds / 1000.0


@dataclass(frozen=True)
class Mask:
    """A mask filter: the tags whose `bank` bits from `bit_address` on equal the first
    `bit_length` bits of `bits` (first bit = most significant bit of bits[0]). For the EPC
    bank, bit address 0x20 is the first EPC bit: ``Mask.epc("E200")`` matches EPCs starting
    with E200."""

    bank: Bank
    bit_address: int
    bits: bytes
    bit_length: int

    def __init__(
        self,
        bank: Union[Bank, int, str],
        bit_address: int,
        bits: Union[bytes, str],
        bit_length: Optional[int] = None,
    ) -> None:
        raw = hex_bytes(bits, "mask bits")
        length = len(raw) * 8 if bit_length is None else bit_length
        if not 0 <= length <= 255 or length > len(raw) * 8 or len(raw) > 32:
            raise ParameterError(
                f"mask of {length} bits over {len(raw)} bytes: at most 255 bits, all within the "
                "bytes given (at most 32)"
            )
        if not 0 <= bit_address <= 0xFFFF:
            raise ParameterError(f"mask bit address {bit_address} is not 0-65535")
        object.__setattr__(self, "bank", choice(Bank, bank, "bank"))
        object.__setattr__(self, "bit_address", bit_address)
        object.__setattr__(self, "bits", raw)
        object.__setattr__(self, "bit_length", length)

    @classmethod
    def epc(cls, prefix: Union[bytes, str], bit_length: Optional[int] = None) -> "Mask":
        """The tags whose EPC starts with `prefix`."""
        return cls(Bank.EPC, 0x20, prefix, bit_length)

    def to_c(self, into: Optional[c.velmora_mask] = None) -> c.velmora_mask:
        mask = into if into is not None else c.velmora_mask()
        mask.bank = int(self.bank)
        mask.bit_address = self.bit_address
        mask.bit_length = self.bit_length
        ctypes.memmove(mask.bytes, self.bits, len(self.bits))
        return mask

    @classmethod
    def from_c(cls, mask: c.velmora_mask) -> Optional["Mask"]:
        if mask.bit_length == 0:
            return None
        return cls(mask.bank, mask.bit_address, bytes(mask.bytes)[: (mask.bit_length + 7) // 8],
                   mask.bit_length)


@dataclass
class ReaderInfo:
    """The reader's identification and main settings (``reader.info()``)."""

    address: int
    firmware_major: int
    firmware_minor: int
    reader_type: int
    protocols: int  # bit 0 ISO 18000-6B, bit 1 Gen2
    region: int
    lowest_channel: int
    highest_channel: int
    power_dbm: int
    antenna_mask: int
    beep: bool
    comm_type: int
    scan_time: float  # seconds
    baud: int
    raw: bytes  # the identification data as it came

    @property
    def firmware(self) -> str:
        return f"{self.firmware_major}.{self.firmware_minor}"

    @property
    def gen2(self) -> bool:
        return bool(self.protocols & 2)

    @property
    def iso6b(self) -> bool:
        return bool(self.protocols & 1)


_INFO = struct.Struct("=12BH2xI12s")
assert _INFO.size == ctypes.sizeof(c.velmora_reader_info)


def info_from(info: c.velmora_reader_info) -> ReaderInfo:
    v = _INFO.unpack(ctypes.string_at(ctypes.addressof(info), _INFO.size))
    return ReaderInfo(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], bool(v[10]),
                      v[11], v[12] / 1000.0, v[13], v[14])


@dataclass
class SystemParameters:
    """The reader's system parameter record (``reader.system_parameters()``)."""

    power_dbm: int
    work_mode: WorkMode
    auto_output: int
    auto_second: int
    inventory_interval: float  # seconds
    tag_type: int  # 0 Gen2, 1 ISO 18000-6B
    mask: Optional[Mask]  # the active-mode mask, None when there is none
    eas_sensitivity: Optional[int]  # None when the reader's record is the short form
    trigger_time: Optional[int]
    pulse_output: Optional[int]


def system_parameters_from(p: c.velmora_system_parameters) -> SystemParameters:
    def optional(value: int) -> Optional[int]:
        return None if value < 0 else value

    try:
        mode = WorkMode(p.work_mode)
    except ValueError:
        mode = p.work_mode  # a mode this package does not know: the number itself
    return SystemParameters(p.power_dbm, mode, p.auto_output, p.auto_second,
                            _seconds(p.inventory_interval_ms), p.tag_type, Mask.from_c(p.mask),
                            optional(p.eas_sensitivity), optional(p.trigger_time),
                            optional(p.pulse_output))


@dataclass(**_SLOTS)
class Tag:
    """One read of one tag.

    A Tag gives each memory it carries both ways, as the tool and the gateway show it: upper-case
    hex text (``epc``, ``tid``) and the same bytes (``epc_bytes``, ``tid_bytes``). ``epc`` is the
    tag's identifier: the EPC of a Gen2 tag, the 8-byte UID of an ISO 18000-6B tag (also
    ``uid``). When the inventory asked for TID words, ``tid`` and ``tid_bytes`` hold them and
    ``epc`` is empty (else they are None). ``rssi`` is the reader's raw RSSI
    byte (None when the reader gave none: an ISO 18000-6B inventory's answer carries UIDs only); ``antenna`` the 1-based antenna (0 when the reader did not say); ``pc`` the PC word
    when the reader reported it; ``time`` when the read arrived (seconds since the epoch, as
    time.time())."""

    epc: str
    epc_bytes: bytes
    rssi: Optional[int]
    antenna: int
    pc: Optional[int] = None
    protocol: str = "gen2"
    tid: Optional[str] = None
    antenna_mask: int = 0
    time: float = 0.0
    tid_bytes: Optional[bytes] = None

    @property
    def uid(self) -> bytes:
        return self.epc_bytes

    @property
    def identity(self) -> "Optional[Any]":
        """What the EPC means (a ``velmora.epc.Identity``), decoded when asked for: None for a
        tag with no EPC (an ISO 18000-6B UID, TID words). The PC word's length and toggle bit
        count, as in the library's velmora_tag_identity."""
        if self.protocol != "gen2" or self.tid is not None:
            return None
        from . import epc

        raw = c.velmora_tag()
        raw.protocol = c.VELMORA_GEN2
        raw.id_length = len(self.epc_bytes)
        ctypes.memmove(raw.id, self.epc_bytes, len(self.epc_bytes))
        if self.pc is not None:
            raw.flags = c.VELMORA_TAG_HAS_PC
            raw.pc = self.pc
        return epc.tag_identity(raw)

    @property
    def datetime(self) -> datetime.datetime:
        return datetime.datetime.fromtimestamp(self.time, datetime.timezone.utc)


TAG_SIZE = ctypes.sizeof(c.velmora_tag)
# A whole velmora_tag: the head fields, the id bytes and the padding to its size.
_TAG = struct.Struct(f"=6BHq{c.VELMORA_MAX_ID_BYTES}s{TAG_SIZE - 16 - c.VELMORA_MAX_ID_BYTES}x")
assert c.velmora_tag.id.offset == 16 and c.velmora_tag.time_ms.offset == 8
assert _TAG.size == TAG_SIZE


def _tag(protocol: int, flags: int, length: int, rssi: Optional[int], antenna: int,
         antenna_mask: int,
         pc: int, time_ms: int, ident: bytes) -> Tag:
    ident = ident[:length]
    name = "iso6b" if protocol == c.VELMORA_ISO6B else "gen2"
    if flags & c.VELMORA_TAG_NO_RSSI:
        rssi = None
    pc_word = pc if flags & c.VELMORA_TAG_HAS_PC else None
    if flags & c.VELMORA_TAG_ID_IS_TID:
        return Tag("", b"", rssi, antenna, pc_word, name, ident.hex().upper(), antenna_mask,
                   time_ms / 1000.0, ident)
    return Tag(ident.hex().upper(), ident, rssi, antenna, pc_word, name, None, antenna_mask,
               time_ms / 1000.0)


def tag_from(raw: bytes, offset: int = 0) -> Tag:
    """A Tag from the bytes of a velmora_tag at `offset`."""
    return _tag(*_TAG.unpack_from(raw, offset))


# The head fields of a velmora_tag, skipping its id bytes: the loop below slices each id out of
# the copied array once, instead of making a 255-byte object per tag first.
_TAG_HEAD = struct.Struct(f"=6BHq{TAG_SIZE - 16}x")


def tags_from(array: "ctypes.Array[c.velmora_tag]", count: int) -> List[Tag]:
    """The first `count` tags of a velmora_tag array, parsed in one pass (the loop of _tag, with
    the common case first: an inventory's cost in Python is mostly this loop)."""
    raw = ctypes.string_at(ctypes.addressof(array), count * TAG_SIZE)
    tags: List[Tag] = []
    append, make = tags.append, Tag
    start = 16
    for protocol, flags, length, rssi, antenna, mask, pc, time_ms in _TAG_HEAD.iter_unpack(raw):
        ident = raw[start:start + length]
        start += TAG_SIZE
        if flags & c.VELMORA_TAG_ID_IS_TID or protocol != c.VELMORA_GEN2:
            append(_tag(protocol, flags, length, rssi, antenna, mask, pc, time_ms, ident))
            continue
        append(make(ident.hex().upper(), ident, rssi, antenna,
                    pc if flags & c.VELMORA_TAG_HAS_PC else None, "gen2", None, mask,
                    time_ms / 1000.0))
    return tags


def tag_at(pointer: Any) -> Tag:
    return tag_from(ctypes.string_at(pointer, TAG_SIZE))


@dataclass
class TagRecord:
    """A watch's record of one tag: its latest read, when it was first and last seen (seconds
    since the epoch), how often it was read, its peak RSSI, whether it is present (False once
    gone) and the antennas (1-based) it was seen on."""

    tag: Tag
    first_seen: float
    last_seen: float
    count: int
    peak_rssi: int
    present: bool
    antennas: FrozenSet[int]

    @property
    def epc(self) -> str:
        return self.tag.epc


def _antennas(bits: int) -> FrozenSet[int]:
    return frozenset(n + 1 for n in range(32) if bits >> n & 1)


_ENTRY_TAIL = struct.Struct("=qqQBB2xI")
ENTRY_SIZE = ctypes.sizeof(c.velmora_tag_entry)
assert c.velmora_tag_entry.first_seen_ms.offset == TAG_SIZE
assert TAG_SIZE + _ENTRY_TAIL.size == ENTRY_SIZE


def record_from(raw: bytes, offset: int = 0) -> TagRecord:
    first, last, count, peak, present, antennas = _ENTRY_TAIL.unpack_from(raw, offset + TAG_SIZE)
    return TagRecord(tag_from(raw, offset), first / 1000.0, last / 1000.0, count, peak,
                     bool(present), _antennas(antennas))


def record_at(pointer: Any) -> TagRecord:
    return record_from(ctypes.string_at(pointer, ENTRY_SIZE))


@dataclass
class TagEvent:
    """One event of a watch.

    ``type`` is an EventType (it compares equal to "appeared", "seen", "gone", "connected",
    "lost", "reconnecting", "reconnected", "error", "round", "stopped"). Tag events carry
    ``tag`` (this read; for "gone", the last one) and ``record`` (the watch's record of the tag
    after this event); "lost", "error" and "stopped" carry ``error`` (the exception that says
    why, None when a stop was asked for); "reconnecting" carries ``attempt`` and ``delay``
    (seconds); ``round`` counts the rounds completed; "round" events carry ``tags_in_round``."""

    type: EventType
    time: float
    tag: Optional[Tag] = None
    record: Optional[TagRecord] = None
    error: Optional[Error] = None
    attempt: int = 0
    delay: float = 0.0
    round: int = 0
    tags_in_round: int = 0

    @property
    def epc(self) -> str:
        return self.tag.epc if self.tag is not None else ""


def event_from(event: c.velmora_event) -> TagEvent:
    kind = EVENT_TYPES.get(event.type)
    if kind is None:
        raise Error(f"the library sent a watch event of unknown type {event.type}")
    tag = tag_at(event.tag) if event.tag else None
    record = record_at(event.entry) if event.entry else None
    error = None
    if event.error and event.error != c.VELMORA_ERROR_STOPPED:
        error = error_from_kind(event.error)
    return TagEvent(kind, event.time_ms / 1000.0, tag, record, error, event.attempt,
                    event.delay_ms / 1000.0, event.round, event.tags_in_round)


def error_from_kind(kind: int) -> Error:
    from ._native import library, text

    return error_class(kind)(text(library().velmora_strerror(kind)), kind=kind)


@dataclass
class ActiveRecord:
    """A record a reader in active mode sent on its own: the tag, the reader's clock when it
    last saw it (None when the clock bytes are not a date), and how often it was read."""

    tag: Tag
    seen: Optional[datetime.datetime]
    read_count: int


def clock_to_datetime(clock: c.velmora_clock) -> Optional[datetime.datetime]:
    try:
        return datetime.datetime(clock.year, clock.month, clock.day, clock.hour, clock.minute,
                                 clock.second)
    except ValueError:
        return None


def clock_from_datetime(when: datetime.datetime) -> c.velmora_clock:
    return c.velmora_clock(when.year, when.month, when.day, when.hour, when.minute, when.second)


@dataclass
class WatchCounters:
    """Rounds completed, rounds that failed, reconnects made."""

    rounds: int
    failed_rounds: int
    reconnects: int
