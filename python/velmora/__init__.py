"""velmora: drive UHF RFID reader modules from Python.

    import velmora

    with velmora.open("tcp://192.168.1.190:6000") as reader:
        print(reader.info())
        for tag in reader.inventory():
            print(tag.epc, tag.rssi, tag.antenna)
        tid = reader.read(epc=tag.epc, bank="tid", words=6)

        for event in reader.watch(duration=10):
            if event.type == "appeared":
                print("appeared", event.epc)

URIs: ``serial:/dev/ttyUSB0?baud=57600``, ``tcp://host:6000``, ``usb:0`` and ``sim:`` (the
simulated reader inside the library, see ``velmora.sim()``). Every failure raises a subclass of
``velmora.Error``.

The package runs on libvelmora through ctypes: the copy inside the package, else the file that
the VELMORA_LIBRARY environment variable names, else the system's.
"""

from __future__ import annotations

import urllib.parse
from typing import Iterable, List, Optional, Tuple, Union

from . import epc
from ._native import library
from .errors import (BufferTooSmall, CallbackError, CommandMismatch, CommunicationError,
                     CrcError, DeviceBusy, DeviceNotFound, Error, ErrorKind, IncompleteAnswer,
                     LibraryNotFound, LinkError, LinkLost, NoAnswer, NoTag, OutOfMemory,
                     ParameterError, PermissionDenied, ReaderClosed, ReaderStatusError, Stopped,
                     TagError, Timeout, Unsupported, UriError)
from .history import BusinessEvent, History, HistoryError, Read, ReaderEvent, Visit
from .reader import Reader, TraceCallback, frequencies, library_version
from .records import (ActiveRecord, Bank, EventType, LinkState, LockAction, LockArea, Mask,
                      ReaderInfo, SystemParameters, Tag, TagEvent, TagRecord, WatchCounters,
                      WorkMode)
from .watch import Watch

__version__ = "0.1.0"

__all__ = [
    "open", "sim", "frequencies", "library_version", "library_path", "epc",
    "Reader", "Watch", "Tag", "TagEvent", "TagRecord", "EventType", "ReaderInfo",
    "SystemParameters", "ActiveRecord", "WatchCounters", "Mask", "Bank", "LockArea",
    "LockAction", "WorkMode", "LinkState",
    "Error", "ErrorKind", "LibraryNotFound", "CommunicationError", "NoAnswer", "IncompleteAnswer", "CrcError",
    "CommandMismatch", "ReaderStatusError", "TagError", "NoTag", "ParameterError", "UriError",
    "LinkError", "LinkLost", "DeviceBusy", "DeviceNotFound", "PermissionDenied", "Unsupported",
    "BufferTooSmall", "Stopped", "OutOfMemory", "Timeout", "ReaderClosed", "CallbackError",
    "History", "HistoryError", "Visit", "Read", "ReaderEvent", "BusinessEvent",
]


def open(uri: str, *, trace: Optional[TraceCallback] = None) -> Reader:  # noqa: A001
    """Opens and identifies the reader that `uri` names and returns it (use it in a ``with``
    block, or close() it). `trace`: see Reader.set_trace; given here, it sees the frames of
    the open itself too."""
    return Reader(uri, trace=trace)


def sim(*, tags: Optional[str] = None, scenario: Optional[str] = None,
        seed: Optional[int] = None, faults: Iterable[str] = (),
        trace: Optional[TraceCallback] = None, **options: Union[str, int, bool]) -> Reader:
    """Opens the simulated reader inside the library (the ``sim:`` URI).

    `tags`: a tag file (default: the sample tags); `scenario`: a field scenario file; `seed`:
    its random seed; `faults`: fault rules ("cmd=0x21,times=1,silent", see `velmora sim
    --help`); other keywords are the simulator's own options (``realistic=True``,
    ``scan_time=5``; '_' and '-' are alike). Every value is escaped into the URI, so a file name
    cannot add options of its own."""
    query: List[Tuple[str, str]] = []
    for key, value in (("tags", tags), ("scenario", scenario), ("seed", seed)):
        if value is not None:
            query.append((key, str(value)))
    query += [("fault", rule) for rule in faults]
    for key, value in options.items():
        query.append((key, ("1" if value else "0") if isinstance(value, bool) else str(value)))
    uri = "sim:"
    if query:
        uri += "?" + urllib.parse.urlencode(query, quote_via=urllib.parse.quote, safe="")
    return Reader(uri, trace=trace)


def library_path() -> str:
    """The file of the libvelmora in use (loading it if it is not loaded yet)."""
    return library().path
