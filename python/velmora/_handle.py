"""Lifetime of the library's objects (readers, watches) as Python sees them.

A handle is never freed while a call on it is in flight in another thread, and never freed on
one of the library's own callback threads (a watch thread freeing itself would wait for itself):
there the free is handed to a small helper thread, together with the ctypes callbacks the
library may still be running.
"""

from __future__ import annotations

import queue
import threading
from typing import Any, Callable, Optional, Tuple

from .errors import Error, ReaderClosed

_in_callback = threading.local()


def in_library_callback() -> bool:
    """True on a thread that is running one of the library's callbacks right now."""
    return getattr(_in_callback, "depth", 0) > 0


class CallbackScope:
    """Marks the current thread as inside a library callback for the duration of a with."""

    def __enter__(self) -> None:
        _in_callback.depth = getattr(_in_callback, "depth", 0) + 1

    def __exit__(self, *exc: Any) -> None:
        _in_callback.depth -= 1


_reaper_jobs: "Optional[queue.SimpleQueue[Tuple[Any, Any, Any]]]" = None
_reaper_lock = threading.Lock()


def _reaper() -> None:
    assert _reaper_jobs is not None
    while True:
        free, handle, _keep_alive = _reaper_jobs.get()
        try:
            free(handle)
        except Exception:  # the free functions return nothing; nothing to report here
            pass
        del _keep_alive


def free_later(free: Callable[[int], None], handle: int, keep_alive: Any) -> None:
    """Runs free(handle) on the helper thread; keep_alive lives until it has returned."""
    global _reaper_jobs
    with _reaper_lock:
        if _reaper_jobs is None:
            _reaper_jobs = queue.SimpleQueue()
            threading.Thread(target=_reaper, name="velmora-free", daemon=True).start()
    _reaper_jobs.put((free, handle, keep_alive))


class Handle:
    """A library object pointer, with the count of the calls using it."""

    def __init__(self, pointer: int, free: Callable[[int], None], what: str) -> None:
        self._pointer: Optional[int] = pointer
        self._free = free
        self._what = what
        self._users = 0
        self._idle = threading.Condition(threading.Lock())

    @property
    def open(self) -> bool:
        return self._pointer is not None

    def acquire(self) -> int:
        with self._idle:
            if self._pointer is None:
                raise ReaderClosed(f"the {self._what} is closed")
            self._users += 1
            return self._pointer

    def release(self) -> None:
        with self._idle:
            self._users -= 1
            if self._users == 0:
                self._idle.notify_all()

    def peek(self) -> Optional[int]:
        return self._pointer

    def close(self, keep_alive: Any = None) -> None:
        """Frees the object once no call uses it. On a library callback thread the free runs on
        the helper thread instead; `keep_alive` (the callbacks) lives until it has run."""
        with self._idle:
            pointer = self._pointer
            if pointer is None:
                return
            self._pointer = None
        if in_library_callback():
            free_later(self._free_when_idle, pointer, keep_alive)
        else:
            self._free_when_idle(pointer)

    def _free_when_idle(self, pointer: int) -> None:
        with self._idle:
            while self._users:
                self._idle.wait()
        self._free(pointer)


class Using:
    """``with Using(handle) as pointer:`` one call's use of a handle."""

    __slots__ = ("_handle",)

    def __init__(self, handle: Handle) -> None:
        self._handle = handle

    def __enter__(self) -> int:
        return self._handle.acquire()

    def __exit__(self, *exc: Any) -> None:
        self._handle.release()


def refuse_in_callback(what: str) -> None:
    if in_library_callback():
        raise Error(f"{what} cannot be done from inside one of the reader's callbacks")
