"""One reader, opened by URI: ``with velmora.open("tcp://127.0.0.1:6000") as reader: ...``."""

from __future__ import annotations

import ctypes
import datetime
import threading
import weakref
from ctypes import byref
from typing import Any, Callable, Iterable, List, Optional, Tuple, Union

from . import _structs as c
from ._arguments import (Bytes, antenna_mask, byte, inventory_options, milliseconds,
                         tag_selector, uid_bytes, whole)
from ._handle import CallbackScope, Handle, in_library_callback, refuse_in_callback
from ._native import library, text
from .errors import Error, ParameterError, from_detail, in_python_terms
from .records import (TAG_SIZE, ActiveRecord, Bank, LinkState, LockAction, LockArea, Mask,
                      ReaderInfo, SystemParameters, Tag, WorkMode, choice, clock_from_datetime,
                      clock_to_datetime, hex_bytes, info_from, parse_password,
                      system_parameters_from, tag_from, tags_from)
from .watch import EventCallback, Watch

Password = Union[int, str, bytes, None]
TraceCallback = Callable[[str, bytes, bool], Any]

_buffers = threading.local()
# The reader whose trace callback runs on this thread: the library holds that reader's lock
# then, so a call on it from the callback would wait for itself.
_tracing = threading.local()


def _tag_buffer() -> "ctypes.Array[c.velmora_tag]":
    """Room for the most tags one answer can carry, one buffer per thread: an inventory never
    loses tags for want of room, and the 800 kB are not cleared on every call. A callback that
    runs inside a call of its own thread gets a fresh one."""
    tags = getattr(_buffers, "tags", None)
    if tags is None or in_library_callback():
        tags = (c.velmora_tag * c.VELMORA_MAX_INVENTORY_TAGS)()
        if not in_library_callback():
            _buffers.tags = tags
    return tags


class Reader:
    """One reader. Made by ``velmora.open(uri)``; close it with ``close()`` or a ``with``
    block. One reader may be used from several threads (its calls are serialised); different
    readers run in parallel.

    Every method raises a subclass of ``velmora.Error`` when the call fails; tag accesses
    (read, write, erase, write_epc, lock, kill, privacy, ...) name their tag with ``epc=``,
    ``mask=`` or, for whichever tag answers first, ``any_tag=True``, and refuse a call that names
    none. Passwords are ints, 8 hex digits or 4 bytes. Times are in seconds."""

    def __init__(self, uri: str, *, trace: Optional[TraceCallback] = None) -> None:
        self._lib = library()
        self._callback_error: Optional[BaseException] = None
        self._trace_callbacks: List[Any] = []  # every trace callback the library was given
        self._watch_ref: Optional["weakref.ref[Watch]"] = None
        self._uri = uri
        pointer = ctypes.c_void_p()
        detail = c.velmora_error_detail()
        # A trace given here is set before the open, so it sees the open's own frames too.
        callback = self._trace_function(trace) if trace is not None else c.velmora_trace_fn(0)
        status = self._lib.velmora_open_traced(uri.encode("utf-8"), callback, None,
                                               byref(pointer), byref(detail))
        if status or not pointer.value:
            raise from_detail(status or c.VELMORA_ERROR_NO_MEMORY, detail)
        self._handle = Handle(pointer.value, self._lib.velmora_close, "reader")
        self._raise_callback_error()

    # ---- plumbing ----

    def _failure(self, function: Any, pointer: int, status: int) -> Error:
        detail = c.velmora_error_detail()
        if self._lib.velmora_last_error(pointer, byref(detail)) != 0:
            error = from_detail(status)
        else:
            error = from_detail(status, detail)
        return in_python_terms(error, getattr(function, "__name__", ""))

    def _call(self, function: Any, *args: Any) -> None:
        if getattr(_tracing, "reader", None) is self:
            raise Error("a trace callback cannot call its own reader (the reader is in the "
                        "middle of the exchange it traces)")
        handle = self._handle
        pointer = handle.acquire()
        try:
            status = function(pointer, *args)
            if status:
                raise self._failure(function, pointer, status)
        finally:
            handle.release()
        if self._callback_error is not None:
            self._raise_callback_error()

    def _raise_callback_error(self) -> None:
        error, self._callback_error = self._callback_error, None
        if error is not None:
            raise error

    # ---- lifetime ----

    def close(self) -> None:
        """Stops the reader's watch, closes the link and frees the reader; the watch's table
        stays readable until the watch is closed. A second close does nothing. Raises an
        exception of a trace or watch callback that nothing raised yet."""
        refuse_in_callback("closing the reader")
        watch = self._watch_ref() if self._watch_ref is not None else None
        try:
            if watch is not None and watch._handle.open:
                watch._stop()
        finally:
            handle = getattr(self, "_handle", None)
            if handle is not None:
                handle.close(keep_alive=self._trace_callbacks)
        if watch is not None:
            watch._raise_callback_error()
        self._raise_callback_error()

    def __enter__(self) -> "Reader":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle is not None:
            handle.close(keep_alive=self._trace_callbacks)

    def __repr__(self) -> str:
        handle = getattr(self, "_handle", None)
        state = "open" if handle is not None and handle.open else "closed"
        return f"<velmora.Reader {self._uri!r} {state}>"

    @property
    def closed(self) -> bool:
        return not self._handle.open

    @property
    def uri(self) -> str:
        """The URI the reader was opened with."""
        return self._uri

    @property
    def link_state(self) -> LinkState:
        """CONNECTED, RECONNECTING (lost, being reopened by a watch), LOST or CLOSED."""
        handle = self._handle
        pointer = handle.acquire()
        try:
            state = self._lib.velmora_link_state_of(pointer)
        finally:
            handle.release()
        if state < 0:
            raise from_detail(state)
        return LinkState(state)

    def reconnect(self) -> None:
        """Closes and reopens the link now (same URI); the reader's settings are read again."""
        self._call(self._lib.velmora_reconnect)

    def set_trace(self, trace: Optional[TraceCallback]) -> None:
        """Calls ``trace(direction, data, masked)`` for every frame: direction "sent" or
        "received", the frame's bytes, and whether passwords in it were masked (zeroed). It runs
        on the thread of the exchange, while the library holds the reader's lock: it must not
        call this reader (such a call raises). An exception it raises is raised by the reader
        call during which it ran (or by the next one, or by close()). None switches it off."""
        if trace is None:
            self._call(self._lib.velmora_set_trace, c.velmora_trace_fn(0), None)
            return
        self._call(self._lib.velmora_set_trace, self._trace_function(trace), None)

    def _trace_function(self, report: TraceCallback) -> Any:
        """The library's trace callback that hands each frame to ``report``."""

        def on_frame(_user: Any, direction: int, data: Any, count: int, masked: int) -> None:
            with CallbackScope():
                outer, _tracing.reader = getattr(_tracing, "reader", None), self
                try:
                    report("sent" if direction == 0 else "received",
                           ctypes.string_at(data, count), bool(masked))
                except BaseException as error:  # noqa: B902 - raised again by the reader call
                    if self._callback_error is None:
                        self._callback_error = error
                finally:
                    _tracing.reader = outer

        callback = c.velmora_trace_fn(on_frame)
        self._trace_callbacks.append(callback)  # kept: the library may still be calling it
        return callback

    # ---- information and settings ----

    def info(self) -> ReaderInfo:
        """The reader's identification and main settings."""
        info = c.velmora_reader_info()
        self._call(self._lib.velmora_get_info, byref(info))
        return info_from(info)

    def system_parameters(self) -> SystemParameters:
        """The reader's system parameter record (work mode, active-mode settings, ...)."""
        parameters = c.velmora_system_parameters()
        self._call(self._lib.velmora_get_system_parameters, byref(parameters))
        return system_parameters_from(parameters)

    def set_power(self, dbm: int) -> None:
        """RF output power in dBm (0-30 on most readers)."""
        self._call(self._lib.velmora_set_power, whole(dbm, "dbm", 0, 255))

    def set_region(self, region: int, lowest_channel: int, highest_channel: int) -> None:
        """Region 1-5 and the channel indices, inclusive (velmora.frequencies(region) lists a
        region's channels)."""
        self._call(self._lib.velmora_set_region, whole(region, "region", 0, 255),
                   whole(lowest_channel, "lowest_channel", 0, 255),
                   whole(highest_channel, "highest_channel", 0, 255))

    def set_scan_time(self, seconds: float) -> None:
        """The longest time one inventory round may take."""
        self._call(self._lib.velmora_set_scan_time, milliseconds(seconds, "scan time"))

    def set_address(self, address: int) -> None:
        """The reader's bus address (0-254); the reader object follows it."""
        self._call(self._lib.velmora_set_address, whole(address, "address", 0, 255))

    def set_baud(self, baud: int) -> None:
        """Serial links only: the reader and the link change rate together."""
        self._call(self._lib.velmora_set_baud, whole(baud, "baud", 0, 0xFFFFFFFF))

    def set_antennas(self, antennas: Union[int, Iterable[int]]) -> None:
        """The antennas to use: a mask (0b0011) or antenna numbers ([1, 2])."""
        self._call(self._lib.velmora_set_antennas, antenna_mask(antennas))

    def set_beep(self, on: bool) -> None:
        self._call(self._lib.velmora_set_beep, 1 if on else 0)

    def set_work_mode(self, mode: Union[WorkMode, int, str]) -> None:
        """"answer", "active" or "trigger" (or a WorkMode)."""
        self._call(self._lib.velmora_set_work_mode, int(choice(WorkMode, mode, "work mode")))

    def set_inventory_interval(self, seconds: float) -> None:
        """Active mode: the pause between the reader's own inventory rounds."""
        self._call(self._lib.velmora_set_inventory_interval,
                   milliseconds(seconds, "inventory interval"))

    def set_active_mask(self, mask: Optional[Mask]) -> None:
        """Active mode: only tags matching `mask` are reported (None: every tag)."""
        c_mask = mask.to_c() if mask is not None else c.velmora_mask()
        self._call(self._lib.velmora_set_active_mask, byref(c_mask))

    def set_gpio(self, outputs: int) -> None:
        """Sets the GPIO outputs (bit n: output n + 1)."""
        self._call(self._lib.velmora_set_gpio, byte(outputs, "outputs"))

    def gpio(self) -> int:
        """The GPIO state: outputs in bits 0-3, inputs in bits 4-7 (as the reader reports it)."""
        state = ctypes.c_uint8()
        self._call(self._lib.velmora_get_gpio, byref(state))
        return state.value

    def set_relay(self, relay: int) -> None:
        self._call(self._lib.velmora_set_relay, byte(relay, "relay"))

    def buzzer_led(self, active_time: int, silent_time: int, times: int) -> None:
        """Sounds the buzzer and flashes the LED: `times` times, on and off for the given units
        of the reader."""
        self._call(self._lib.velmora_buzzer_led, byte(active_time, "active_time"),
                   byte(silent_time, "silent_time"), byte(times, "times"))

    def clock(self) -> datetime.datetime:
        """The reader's clock (naive local time as the reader keeps it)."""
        value = c.velmora_clock()
        self._call(self._lib.velmora_get_clock, byref(value))
        result = clock_to_datetime(value)
        if result is None:
            raise Error(f"the reader's clock reads {value.year}-{value.month}-{value.day} "
                        f"{value.hour}:{value.minute}:{value.second}, which is not a date")
        return result

    def set_clock(self, when: Optional[datetime.datetime] = None) -> None:
        """Sets the reader's clock (default: now, local time)."""
        value = clock_from_datetime(when or datetime.datetime.now())
        self._call(self._lib.velmora_set_clock, byref(value))

    power = property(lambda self: self.info().power_dbm, set_power,
                     doc="RF output power in dBm (reading it asks the reader).")
    scan_time = property(lambda self: self.info().scan_time, set_scan_time,
                         doc="The inventory scan time in seconds (reading it asks the reader).")
    antennas = property(lambda self: self.info().antenna_mask, set_antennas,
                        doc="The antenna mask (reading it asks the reader).")
    work_mode = property(lambda self: self.system_parameters().work_mode, set_work_mode,
                         doc="The work mode (reading it asks the reader).")

    # ---- inventory ----

    def inventory(
        self,
        *,
        q: int = 4,
        session: int = 0,
        target: Union[str, int] = "A",
        antennas: Union[int, Iterable[int], None] = None,
        scan_time: Optional[float] = None,
        mask: Optional[Mask] = None,
        tid: Optional[Tuple[int, int]] = None,
        fast: bool = False,
    ) -> List[Tag]:
        """One Gen2 inventory round: the tags that answered.

        q (0-15), session (0-3), target ("A" or "B"); antennas: a mask or antenna numbers
        (None: the reader's setting); scan_time in seconds (None: the reader's); mask: only
        tags matching it; tid=(word_address, word_count): the records carry those TID words
        (Tag.tid) instead of the EPC; fast: the fast EPC inventory."""
        options = inventory_options(q=q, session=session, target=target, antennas=antennas,
                                    scan_time=scan_time, mask=mask, tid=tid, fast=fast)
        tags = _tag_buffer()
        count = ctypes.c_size_t()
        self._call(self._lib.velmora_inventory, byref(options), tags,
                   c.VELMORA_MAX_INVENTORY_TAGS, byref(count))
        return tags_from(tags, min(count.value, c.VELMORA_MAX_INVENTORY_TAGS))

    def inventory_single(self) -> Tag:
        """The first tag that answers. Raises NoTag when none does."""
        tag = c.velmora_tag()
        self._call(self._lib.velmora_inventory_single, byref(tag))
        return tag_from(ctypes.string_at(ctypes.addressof(tag), TAG_SIZE))

    def inventory_6b(self) -> List[Tag]:
        """An ISO 18000-6B inventory: the tags, with their UID in ``uid`` (and ``epc``)."""
        tags = _tag_buffer()
        count = ctypes.c_size_t()
        self._call(self._lib.velmora_6b_inventory, tags, c.VELMORA_MAX_INVENTORY_TAGS,
                   byref(count))
        return tags_from(tags, min(count.value, c.VELMORA_MAX_INVENTORY_TAGS))

    # ---- tag memory ----

    def read(self, *, epc: Optional[Bytes] = None, mask: Optional[Mask] = None,
             any_tag: bool = False, bank: Union[Bank, int, str] = "epc", address: int = 0,
             words: int = 0, password: Password = 0) -> bytes:
        """Reads `words` 16-bit words of `bank` ("reserved", "epc", "tid", "user") from word
        `address` (words=0: the rest of the bank)."""
        selector = tag_selector(epc, mask, any_tag)
        whole(words, "words", 0, 255)
        whole(address, "address", 0, 0xFFFF)
        capacity = 2 * words if words else 512
        data = (ctypes.c_uint8 * capacity)()
        length = ctypes.c_size_t()
        self._call(self._lib.velmora_read, byref(selector), int(choice(Bank, bank, "bank")),
                   address, words, parse_password(password), data, capacity, byref(length))
        return bytes(data)[: min(length.value, capacity)]

    def write(self, data: Bytes, *, epc: Optional[Bytes] = None, mask: Optional[Mask] = None,
              any_tag: bool = False, bank: Union[Bank, int, str] = "user", address: int = 0,
              password: Password = 0, block: bool = False) -> None:
        """Writes `data` (bytes or hex, whole words) to `bank` from word `address`; block=True
        uses the reader's block write."""
        selector = tag_selector(epc, mask, any_tag)
        raw = hex_bytes(data, "data")
        whole(address, "address", 0, 0xFFFF)
        function = self._lib.velmora_block_write if block else self._lib.velmora_write
        self._call(function, byref(selector), int(choice(Bank, bank, "bank")), address, raw,
                   len(raw), parse_password(password))

    def erase(self, *, epc: Optional[Bytes] = None, mask: Optional[Mask] = None,
              any_tag: bool = False, bank: Union[Bank, int, str] = "user", address: int = 0,
              words: int, password: Password = 0) -> None:
        """Erases `words` words of `bank` from word `address`."""
        selector = tag_selector(epc, mask, any_tag)
        whole(words, "words", 1, 255)
        whole(address, "address", 0, 255)
        self._call(self._lib.velmora_erase, byref(selector), int(choice(Bank, bank, "bank")),
                   address, words, parse_password(password))

    def write_epc(self, new_epc: Bytes, *, epc: Optional[Bytes] = None,
                  mask: Optional[Mask] = None, any_tag: bool = False,
                  password: Password = 0) -> None:
        """Writes a new EPC (bytes or hex, whole words) and the PC word's length bits with it.
        The reader writes whichever tag answers first, so the call needs ``any_tag=True``
        (keep one tag in the field)."""
        selector = tag_selector(epc, mask, any_tag)
        raw = hex_bytes(new_epc, "new EPC")
        self._call(self._lib.velmora_write_epc, byref(selector), raw, len(raw),
                   parse_password(password))

    def lock(self, *, area: Union[LockArea, int, str], action: Union[LockAction, int, str],
             epc: Optional[Bytes] = None, mask: Optional[Mask] = None, any_tag: bool = False,
             password: Password = 0) -> None:
        """Locks or unlocks an area ("kill_password", "access_password", "epc", "tid", "user")
        with an action ("unlock", "permanent_unlock", "lock", "permanent_lock"); needs the
        tag's access password."""
        selector = tag_selector(epc, mask, any_tag)
        self._call(self._lib.velmora_lock, byref(selector),
                   int(choice(LockArea, area, "lock area")),
                   int(choice(LockAction, action, "lock action")), parse_password(password))

    def block_lock(self, *, blocks: int, epc: Optional[Bytes] = None,
                   mask: Optional[Mask] = None, any_tag: bool = False,
                   password: Password = 0) -> None:
        """Permanently locks User blocks: bit i locks words 4i to 4i + 3."""
        selector = tag_selector(epc, mask, any_tag)
        self._call(self._lib.velmora_block_lock, byref(selector), byte(blocks, "blocks"),
                   parse_password(password))

    def kill(self, *, password: Password, epc: Optional[Bytes] = None,
             mask: Optional[Mask] = None, any_tag: bool = False) -> None:
        """Kills the tag for good; `password` is its kill password (not 0)."""
        selector = tag_selector(epc, mask, any_tag)
        self._call(self._lib.velmora_kill, byref(selector), parse_password(password))

    def privacy(self, *, epc: Optional[Bytes] = None, mask: Optional[Mask] = None,
                any_tag: bool = False, password: Password = 0) -> None:
        """Puts the tag into privacy mode: it no longer answers inventories."""
        selector = tag_selector(epc, mask, any_tag)
        self._call(self._lib.velmora_privacy_set, byref(selector), parse_password(password))

    def privacy_reset(self, *, password: Password) -> None:
        """Takes every private tag whose access password this is out of privacy mode."""
        self._call(self._lib.velmora_privacy_reset, parse_password(password))

    def private_tag_present(self) -> bool:
        """True when a tag in privacy mode is in the field."""
        present = ctypes.c_int()
        self._call(self._lib.velmora_privacy_check, byref(present))
        return bool(present.value)

    def eas(self, on: bool, *, epc: Optional[Bytes] = None, mask: Optional[Mask] = None,
            any_tag: bool = False, password: Password = 0) -> None:
        """Switches the tag's EAS (article surveillance) bit."""
        selector = tag_selector(epc, mask, any_tag)
        self._call(self._lib.velmora_eas_set, byref(selector), 1 if on else 0,
                   parse_password(password))

    def eas_alarm(self) -> bool:
        """True when a tag with its EAS bit on answers."""
        alarm = ctypes.c_int()
        self._call(self._lib.velmora_eas_alarm, byref(alarm))
        return bool(alarm.value)

    def monza4qt(self, *, epc: Optional[Bytes] = None, mask: Optional[Mask] = None,
                 any_tag: bool = False, password: Password = 0) -> int:
        """The work parameter of a Monza 4QT tag."""
        selector = tag_selector(epc, mask, any_tag)
        parameter = ctypes.c_uint8()
        self._call(self._lib.velmora_monza4qt_get, byref(selector), parse_password(password),
                   byref(parameter))
        return parameter.value

    def set_monza4qt(self, parameter: int, *, epc: Optional[Bytes] = None,
                     mask: Optional[Mask] = None, any_tag: bool = False,
                     password: Password = 0) -> None:
        """Stores the work parameter of a Monza 4QT tag."""
        selector = tag_selector(epc, mask, any_tag)
        self._call(self._lib.velmora_monza4qt_set, byref(selector), parse_password(password),
                   byte(parameter, "parameter"))

    # ---- the reader's tag buffer ----

    def buffer_inventory(self, **options: Any) -> Tuple[int, int]:
        """An inventory round into the reader's tag buffer (the keywords of inventory()):
        (tags in the buffer, tags seen this round)."""
        c_options = inventory_options(**options)
        buffered, seen = ctypes.c_uint32(), ctypes.c_uint32()
        self._call(self._lib.velmora_buffer_inventory, byref(c_options), byref(buffered),
                   byref(seen))
        return buffered.value, seen.value

    def buffer_read(self) -> List[Tag]:
        """The tags in the reader's buffer (reading does not empty it)."""
        tags = _tag_buffer()
        count = ctypes.c_size_t()
        self._call(self._lib.velmora_buffer_read, tags, c.VELMORA_MAX_INVENTORY_TAGS,
                   byref(count))
        return tags_from(tags, min(count.value, c.VELMORA_MAX_INVENTORY_TAGS))

    def buffer_count(self) -> int:
        count = ctypes.c_uint32()
        self._call(self._lib.velmora_buffer_count, byref(count))
        return count.value

    def buffer_clear(self) -> None:
        self._call(self._lib.velmora_buffer_clear)

    # ---- ISO 18000-6B ----

    def read_6b(self, uid: Bytes, *, address: int, count: int) -> bytes:
        """`count` bytes of a 6B tag's memory from byte `address`."""
        data = (ctypes.c_uint8 * max(count, 1))()
        self._call(self._lib.velmora_6b_read, uid_bytes(uid), byte(address, "address"),
                   byte(count, "count"), data)
        return bytes(data)[:count]

    def write_6b(self, uid: Bytes, data: Bytes, *, address: int) -> None:
        raw = hex_bytes(data, "data")
        self._call(self._lib.velmora_6b_write, uid_bytes(uid), byte(address, "address"), raw,
                   len(raw))

    def lock_6b(self, uid: Bytes, *, address: int) -> None:
        """Locks one byte of a 6B tag's memory for good."""
        self._call(self._lib.velmora_6b_lock, uid_bytes(uid), byte(address, "address"))

    def is_locked_6b(self, uid: Bytes, *, address: int) -> bool:
        locked = ctypes.c_int()
        self._call(self._lib.velmora_6b_is_locked, uid_bytes(uid), byte(address, "address"),
                   byref(locked))
        return bool(locked.value)

    # ---- active mode ----

    def active_read(self, wait: float = 0.0, capacity: int = 256) -> List[ActiveRecord]:
        """The records a reader in active mode sent on its own, waiting at most `wait` seconds
        for the first; an empty list when none came."""
        records = (c.velmora_active_record * capacity)()
        count = ctypes.c_size_t()
        self._call(self._lib.velmora_active_read, milliseconds(wait, "wait"), records, capacity,
                   byref(count))
        size = ctypes.sizeof(c.velmora_active_record)
        raw = ctypes.string_at(ctypes.addressof(records), min(count.value, capacity) * size)
        result = []
        for i in range(min(count.value, capacity)):
            record = records[i]
            result.append(ActiveRecord(tag_from(raw, i * size), clock_to_datetime(record.seen),
                                       record.read_count))
        return result

    # ---- service and raw exchanges ----

    def serial_number(self) -> int:
        serial = ctypes.c_uint32()
        self._call(self._lib.velmora_get_serial_number, byref(serial))
        return serial.value

    def module_version(self) -> int:
        version = ctypes.c_uint16()
        self._call(self._lib.velmora_get_module_version, byref(version))
        return version.value

    def calibrate(self, run: str) -> None:
        """Runs the reader's automatic calibration `run` ("table": the power table, "offset":
        the offset) and returns when it has ended (several seconds)."""
        runs = {"table": c.VELMORA_CALIBRATE_TABLE, "offset": c.VELMORA_CALIBRATE_OFFSET}
        if run not in runs:
            raise ParameterError(f"calibrate: run must be 'table' or 'offset', not {run!r}")
        self._call(self._lib.velmora_calibrate, runs[run])

    def command(self, cmd: int, data: Bytes = b"") -> Tuple[int, bytes]:
        """One request with command byte `cmd` and `data`, one checked answer: (its Status,
        its Data). A non-zero Status is returned, not raised."""
        raw = hex_bytes(data, "data")
        status = ctypes.c_uint8()
        answer = (ctypes.c_uint8 * 256)()
        length = ctypes.c_size_t()
        self._call(self._lib.velmora_command, byte(cmd, "cmd"), raw, len(raw), byref(status),
                   answer, 256, byref(length))
        return status.value, bytes(answer)[: min(length.value, 256)]

    def raw(self, request: Bytes, *, wait: float = 1.0, capacity: int = 6000) -> bytes:
        """Sends `request` as it is and returns the answer frames as they came, until a complete
        frame whose Status is not 3 or 4, or `wait` seconds of silence."""
        raw = hex_bytes(request, "request")
        answer = (ctypes.c_uint8 * capacity)()
        length = ctypes.c_size_t()
        self._call(self._lib.velmora_raw, raw, len(raw), milliseconds(wait, "wait"), answer,
                   capacity, byref(length))
        return bytes(answer)[: min(length.value, capacity)]

    # ---- watch ----

    def watch(
        self,
        *,
        duration: Optional[float] = None,
        rounds: Optional[int] = None,
        interval: float = 0.0,
        gone_after: float = 3.0,
        report_seen: bool = True,
        report_rounds: bool = False,
        callback: Optional[EventCallback] = None,
        reconnect_initial: float = 0.1,
        reconnect_max: float = 5.0,
        reconnect_limit: int = 0,
        lost_after_no_answers: int = 3,
        **inventory: Any,
    ) -> Watch:
        """Starts a continuous inventory on the library's own thread and returns its Watch.

        duration (seconds) and rounds end it by themselves (None: no limit); interval is the
        pause between rounds; a tag is "gone" after gone_after seconds unseen; report_seen:
        a "seen" event for every read; report_rounds: a "round" event after every round. A
        lost link is reopened after reconnect_initial seconds, doubling up to reconnect_max,
        at most reconnect_limit times (0: for ever); lost_after_no_answers rounds without an
        answer count as a lost link. The other keywords are those of inventory().

        Without `callback`, iterate the Watch; with one, it is called with every event on the
        watch's thread (see Watch)."""
        options = c.watch_options_init()
        inventory_options(into=options.inventory, **inventory)
        options.rounds = rounds or 0
        options.duration_ms = milliseconds(duration, "duration")
        options.interval_ms = milliseconds(interval, "interval")
        options.gone_after_ms = milliseconds(gone_after, "gone_after")
        options.report_seen = 1 if report_seen else 0
        options.report_rounds = 1 if report_rounds else 0
        options.reconnect_initial_ms = milliseconds(reconnect_initial, "reconnect_initial")
        options.reconnect_max_ms = milliseconds(reconnect_max, "reconnect_max")
        options.reconnect_limit = reconnect_limit
        options.lost_after_no_answers = lost_after_no_answers
        watch = Watch(self, options, callback)
        self._watch_ref = weakref.ref(watch)
        return watch

    def _start_watch(self, options: c.velmora_watch_options, callback: Any,
                     pointer: ctypes.c_void_p) -> None:
        self._call(self._lib.velmora_watch_start, byref(options), callback, None, byref(pointer))


def frequencies(region: int) -> List[float]:
    """The channel frequencies of a region in MHz (no reader needed)."""
    lib = library()
    mhz = (ctypes.c_double * 256)()
    count = ctypes.c_size_t()
    status = lib.velmora_frequencies(region, mhz, 256, byref(count))
    if status:
        raise from_detail(status)
    return list(mhz[: min(count.value, 256)])


def library_version() -> str:
    """The version of the libvelmora in use."""
    return text(library().velmora_version())
