"""Python arguments of reader calls turned into what the C functions take, checked before
anything is sent: times, antennas, bytes, inventory options, tag selectors."""

from __future__ import annotations

import ctypes
from typing import Iterable, Optional, Tuple, Union

from . import _structs as c
from .errors import ParameterError
from .records import Mask, hex_bytes

Bytes = Union[bytes, bytearray, memoryview, str]


def milliseconds(seconds: Optional[float], what: str) -> int:
    if seconds is None:
        return 0
    value = round(seconds * 1000)
    if not 0 <= value <= 0xFFFFFFFF:
        raise ParameterError(f"{what} {seconds!r} s is out of range")
    return value


def antenna_mask(antennas: Union[int, Iterable[int], None]) -> int:
    """A mask from a mask (0b0011) or from antenna numbers ([1, 2])."""
    if antennas is None:
        return 0
    if isinstance(antennas, int):
        if not 0 <= antennas <= 0xFF:
            raise ParameterError(f"antenna mask {antennas:#x} does not fit 8 bits")
        return antennas
    mask = 0
    for number in antennas:
        if not 1 <= number <= 8:
            raise ParameterError(f"antenna {number} is not 1-8")
        mask |= 1 << (number - 1)
    return mask


def byte(value: int, what: str) -> int:
    if not isinstance(value, int) or not 0 <= value <= 0xFF:
        raise ParameterError(f"{what} {value!r} is not 0-255")
    return value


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
        options.tid_address = byte(tid[0], "TID word address")
        options.tid_words = byte(tid[1], "TID word count")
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
