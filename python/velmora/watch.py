"""Continuous inventory: a watch runs on the library's own thread and reports tag events."""

from __future__ import annotations

import atexit
import ctypes
import queue
import threading
import weakref
from typing import TYPE_CHECKING, Any, Callable, Iterator, List, Optional, Set

from . import _structs as c
from ._handle import CallbackScope, Handle, Using, refuse_in_callback
from ._native import library
from .errors import Error, from_detail
from .records import (ENTRY_SIZE, EventType, TagEvent, TagRecord, WatchCounters, event_from,
                      record_from)

if TYPE_CHECKING:
    from .reader import Reader

EventCallback = Callable[[TagEvent], Any]

# Watches with a callback stay alive while they run, even when the caller keeps no reference:
# the library may call them until their last event.
_running: Set["Watch"] = set()
_running_lock = threading.Lock()
# Every watch not yet freed: stopped at interpreter exit, before Python can no longer take the
# library's calls into it.
_live: "weakref.WeakSet[Watch]" = weakref.WeakSet()


@atexit.register
def _stop_every_watch() -> None:
    for watch in list(_live):
        try:
            if watch._handle.open:
                watch._stop()
        except Exception:  # exiting: a watch that cannot be stopped is freed with the process
            pass


def _event_thunk(watch_ref: "weakref.ref[Watch]") -> Callable[[Any, Any], None]:
    def on_event(_user: Any, event_pointer: Any) -> None:
        with CallbackScope():
            watch = watch_ref()
            if watch is not None:
                watch._deliver(event_pointer)
            # The last reference may go here; inside the scope, so the free is handed off.
            del watch

    return on_event


class Watch:
    """A running (or finished) continuous inventory; made by ``Reader.watch()``.

    Without a callback, iterate it: ``for event in reader.watch(duration=10): ...`` yields
    TagEvents until the watch ends (its rounds or duration are done), and stops the watch when
    the loop is left early (``break``, an exception). When the watch ended because of a failure
    (the link lost for good), the loop raises that error after the last event.

    With a callback, the callback gets every event, "stopped" last, on the watch's own thread;
    reader calls from inside it work. An exception raised by the callback stops the watch and is
    raised again by ``wait()``, ``stop()``, ``close()`` or the end of a ``with`` block.

    ``tags()`` is the watch's tag table, ``counters()`` its round counts; both work during the
    watch and after it ended, until ``close()``.
    """

    def __init__(self, reader: "Reader", options: c.velmora_watch_options,
                 callback: Optional[EventCallback]) -> None:
        self._lib = library()
        self._reader = reader
        self._callback = callback
        self._events: "Optional[queue.SimpleQueue[Any]]" = (
            queue.SimpleQueue() if callback is None else None)
        self._error: Optional[BaseException] = None
        self._error_delivered = False
        self._stop_reason: Optional[Error] = None
        self._finished = threading.Event()
        self._pointer: Optional[int] = None
        self._c_callback = c.velmora_event_fn(_event_thunk(weakref.ref(self)))
        if callback is not None:
            with _running_lock:
                _running.add(self)
        pointer = ctypes.c_void_p()
        try:
            reader._start_watch(options, self._c_callback, pointer)
        except BaseException:
            self._forget()
            raise
        if not pointer.value:
            raise from_detail(c.VELMORA_ERROR_NO_MEMORY)
        self._pointer = pointer.value
        self._handle = Handle(pointer.value, self._lib.velmora_watch_free, "watch")
        _live.add(self)
        if self._error is not None:  # the callback failed before the start returned
            self._lib.velmora_watch_stop(pointer.value)

    # ---- events, on the watch's thread ----

    def _deliver(self, event_pointer: Any) -> None:
        event: Optional[TagEvent] = None
        try:
            event = event_from(event_pointer.contents)
            if event.type is EventType.STOPPED:
                self._stop_reason = event.error
            if self._events is not None:
                self._events.put(event)
            elif self._error is None:
                assert self._callback is not None
                self._callback(event)
        except BaseException as error:  # noqa: B902 - every exception is handed to the caller
            if self._error is None:
                self._error = error
                if self._events is not None:
                    self._events.put(error)
                if self._pointer is not None:
                    self._lib.velmora_watch_stop(self._pointer)  # from inside: only asks
        finally:
            if event is not None and event.type is EventType.STOPPED:
                self._finished.set()
                self._forget()

    def _forget(self) -> None:
        with _running_lock:
            _running.discard(self)

    # ---- the caller's side ----

    def __iter__(self) -> Iterator[TagEvent]:
        if self._events is None:
            raise TypeError("this watch reports to its callback; start one without a callback "
                            "to iterate it")
        return self._iterate()

    def _iterate(self) -> Iterator[TagEvent]:
        assert self._events is not None
        try:
            while True:
                item = self._events.get()
                if isinstance(item, BaseException):
                    self._error_delivered = True
                    raise item
                if item.type is EventType.STOPPED:
                    break
                yield item
        finally:
            if not self._finished.is_set() and self._handle.open:
                self._stop()
        if self._stop_reason is not None:
            raise self._stop_reason

    @property
    def running(self) -> bool:
        """True until the watch's last event ("stopped")."""
        return not self._finished.is_set()

    @property
    def stop_reason(self) -> Optional[Error]:
        """Why the watch ended by itself (None: it was stopped, or its rounds/duration ran out)."""
        return self._stop_reason

    def stop(self) -> None:
        """Stops the watch; returns once the exchange in flight has ended. From inside the
        callback it only asks. Raises the callback's exception, if it raised one."""
        self._stop()
        self._raise_callback_error()

    def _stop(self) -> None:
        with Using(self._handle) as pointer:
            status = self._lib.velmora_watch_stop(pointer)
        if status and status != c.VELMORA_ERROR_STOPPED:
            raise from_detail(status)

    def wait(self, timeout: Optional[float] = None) -> bool:
        """Waits for the watch to end by itself (its rounds or duration done), at most `timeout`
        seconds (None: as long as it takes). True when it has ended. Raises the callback's
        exception, if it raised one."""
        refuse_in_callback("waiting for a watch")
        ended = self._finished.wait(timeout)
        self._raise_callback_error()
        return ended

    def tags(self) -> List[TagRecord]:
        """The tag table: one record per tag seen so far."""
        capacity = 64
        while True:
            entries = (c.velmora_tag_entry * capacity)()
            count = ctypes.c_size_t()
            with Using(self._handle) as pointer:
                status = self._lib.velmora_watch_tags(pointer, entries, capacity,
                                                      ctypes.byref(count))
            if count.value > capacity:
                capacity = count.value + 16
                continue
            if status:
                raise from_detail(status)
            raw = ctypes.string_at(ctypes.addressof(entries), count.value * ENTRY_SIZE)
            return [record_from(raw, i * ENTRY_SIZE) for i in range(count.value)]

    def counters(self) -> WatchCounters:
        """Rounds completed, rounds failed and reconnects made so far."""
        rounds, failed, reconnects = ctypes.c_uint64(), ctypes.c_uint64(), ctypes.c_uint64()
        with Using(self._handle) as pointer:
            status = self._lib.velmora_watch_counters(pointer, ctypes.byref(rounds),
                                                      ctypes.byref(failed),
                                                      ctypes.byref(reconnects))
        if status:
            raise from_detail(status)
        return WatchCounters(rounds.value, failed.value, reconnects.value)

    def close(self) -> None:
        """Stops the watch if it runs and frees it (its table goes with it). Raises the
        callback's exception, if it raised one and nothing raised it yet."""
        handle = getattr(self, "_handle", None)
        if handle is not None:
            handle.close(keep_alive=self._c_callback)
        self._forget()
        self._raise_callback_error()

    def __enter__(self) -> "Watch":
        return self

    def __exit__(self, *exc: Any) -> None:
        if self._handle.open:
            self._stop()
        if exc[0] is None:
            self._raise_callback_error()

    def _raise_callback_error(self) -> None:
        if self._error is not None and not self._error_delivered:
            self._error_delivered = True
            raise self._error

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle is not None:
            handle.close(keep_alive=self._c_callback)
        # An exception of the callback that nobody raised is reported, never dropped.
        self._raise_callback_error()
