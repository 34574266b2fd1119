"""Python arguments of reader calls turned into what the C functions take, checked before
anything is sent: times, antennas, bytes, inventory options, tag selectors."""

from __future__ import annotations

import ctypes
from typing import Any, Iterable, Optional, Tuple, Union

from . import _structs as c
from .errors import ParameterError
from .records import Mask, hex_bytes

Bytes = Union[bytes, bytearray, memoryview, str]


def whole(value: Any, what: str, low: int, high: int) -> int:
    """`value` when it is a whole number from `low` to `high`; else a ParameterError that names
    the argument, what it takes and what it was given."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise ParameterError(f"{what}={value!r}: takes a whole number from {low} to {high}, "
                             f"not a {type(value).__name__}")
    if not low <= value <= high:
        raise ParameterError(f"{what}={value!r}: takes a whole number from {low} to {high}")
    return value


def milliseconds(seconds: Optional[float], what: str) -> int:
    if seconds is None:
        return 0
    if isinstance(seconds, bool) or not isinstance(seconds, (int, float)):
        raise ParameterError(f"{what}={seconds!r}: takes a number of seconds, not a "
                             f"{type(seconds).__name__}")
    value = round(seconds * 1000)
    if not 0 <= value <= 0xFFFFFFFF:
        raise ParameterError(f"{what}={seconds!r}: out of range (0 to 4294967 s)")
    return value


def antenna_mask(antennas: Union[int, Iterable[int], None]) -> int:
    """A mask from a mask (0b0011) or from antenna numbers ([1, 2])."""
    if antennas is None:
        return 0
    if isinstance(antennas, int):
        return whole(antennas, "antennas", 0, 0xFF)
    if isinstance(antennas, (str, bytes)):
        raise ParameterError(f"antennas={antennas!r}: takes a mask (0b0011) or antenna numbers "
                             f"([1, 2])")
    mask = 0
    for number in antennas:
        mask |= 1 << (whole(number, "antenna", 1, 8) - 1)
    return mask


def byte(value: int, what: str) -> int:
    return whole(value, what, 0, 0xFF)


def inventory_options(
    *,
    q: int = 4,
    session: int = 0,
    target: Union[str, int] = "A",
    antennas: Union[int, Iterable[int], None] = None,
    scan_time: Optional[float] = None,
    mask: Optional[Mask] = None,
    tid: Optional[Tuple[int, int]] = None,
    fast: bool = False,
    into: Optional[c.velmora_inventory_options] = None,
) -> c.velmora_inventory_options:
    """The C options of an inventory round from Python keywords (see Reader.inventory)."""
    options = into if into is not None else c.inventory_options_init()
    options.q = byte(q, "q")
    options.session = byte(session, "session")
    if isinstance(target, str):
        if target.upper() not in ("A", "B"):
            raise ParameterError(f"target {target!r} is not A or B")
        options.target = 0 if target.upper() == "A" else 1
    else:
        options.target = byte(target, "target")
    options.antenna_mask = antenna_mask(antennas)
    options.scan_time_ms = milliseconds(scan_time, "scan time")
    if mask is not None:
        options.use_mask = 1
        mask.to_c(options.mask)
    if tid is not None:
        if not isinstance(tid, (tuple, list)) or len(tid) != 2:
            raise ParameterError(f"tid={tid!r}: takes (word address, word count), e.g. (0, 6)")
        options.tid_address = byte(tid[0], "tid word address")
        options.tid_words = whole(tid[1], "tid word count", 1, 0xFF)
    options.fast = 1 if fast else 0
    return options


def tag_selector(epc: Optional[Bytes], mask: Optional[Mask], any_tag: bool) -> c.velmora_selector:
    named = (epc is not None) + (mask is not None) + bool(any_tag)
    if named == 0:
        raise ParameterError("name the tag: epc=..., mask=velmora.Mask(...), or any_tag=True for "
                             "whichever tag answers first")
    if named > 1:
        raise ParameterError("name the tag one way only: epc=, mask= or any_tag=True")
    selector = c.velmora_selector()
    if epc is not None:
        raw = hex_bytes(epc, "EPC")
        if not raw or len(raw) > 62 or len(raw) % 2:
            raise ParameterError(f"EPC of {len(raw)} bytes: it must be 2-62 bytes, whole words")
        selector.kind = c.VELMORA_SELECT_EPC
        selector.epc_length = len(raw)
        ctypes.memmove(selector.epc, raw, len(raw))
    elif mask is not None:
        selector.kind = c.VELMORA_SELECT_MASK
        mask.to_c(selector.mask)
    else:
        selector.kind = c.VELMORA_SELECT_ANY
    return selector


def uid_bytes(uid: Bytes) -> bytes:
    raw = hex_bytes(uid, "UID")
    if len(raw) != 8:
        raise ParameterError(f"an ISO 18000-6B UID is 8 bytes, not {len(raw)}")
    return raw
