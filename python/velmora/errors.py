"""The exceptions of the package: one class per error kind of the library, under velmora.Error.

Every exception raised for a failed reader call carries the library's detail of that failure:
``kind`` (an :class:`ErrorKind`: ``ErrorKind.NO_ANSWER``, ``ErrorKind.TAG``, ...; an int enum, so
it also compares with the library's negative numbers), ``result`` (the C interface's result code,
0x30, 0x31, ...), ``reader_status`` and ``tag_error`` (None when they do not apply),
``bytes_received`` and ``os_error``. ``str(error)`` is the library's one-line message, which says
what happened and what to try.
"""

from __future__ import annotations

import enum
from typing import Any, Dict, Optional, Type, Union


class ErrorKind(enum.IntEnum):
    """What kind of failure an error is: the library's error kinds by name (``velmora_status``
    of ``velmora/reader.h``, without the ``VELMORA_ERROR_`` prefix). ``OTHER`` is an error of
    the package itself (a closed reader, a missing library, a callback's exception)."""

    OTHER = 0
    NO_ANSWER = -1
    INCOMPLETE = -2
    CRC = -3
    COMMAND_MISMATCH = -4
    READER_STATUS = -5
    TAG = -6
    NO_TAG = -7
    PARAMETER = -8
    URI = -9
    LINK_CLOSED = -10
    BUSY = -11
    NOT_FOUND = -12
    PERMISSION = -13
    UNSUPPORTED = -14
    BUFFER_TOO_SMALL = -15
    STOPPED = -16
    NO_MEMORY = -17
    TIMEOUT = -18


def kind_of(kind: int) -> Union[ErrorKind, int]:
    """The ErrorKind of a library status; a number the package does not know stays a number."""
    try:
        return ErrorKind(kind)
    except ValueError:
        return kind


class Error(Exception):
    """Base of every error the package raises for a reader call."""

    kind: Union[ErrorKind, int] = ErrorKind.OTHER

    def __init__(
        self,
        message: str,
        *,
        kind: Optional[int] = None,
        result: Optional[int] = None,
        reader_status: Optional[int] = None,
        tag_error: Optional[int] = None,
        bytes_received: int = 0,
        os_error: int = 0,
    ) -> None:
        super().__init__(message)
        self.message = message
        if kind is not None:
            self.kind = kind_of(kind)
        self.result = result
        self.reader_status = reader_status
        self.tag_error = tag_error
        self.bytes_received = bytes_received
        self.os_error = os_error

    def __str__(self) -> str:
        return self.message


class LibraryNotFound(Error, ImportError):
    """No libvelmora with the reader API could be loaded; the message names every place tried."""


class CommunicationError(Error):
    """The exchange with the reader failed on the link (no answer, a broken answer)."""


class NoAnswer(CommunicationError):
    """No byte came from the reader within the time limit."""

    kind = ErrorKind.NO_ANSWER


class IncompleteAnswer(CommunicationError):
    """Bytes came, but no complete answer within the time limit."""

    kind = ErrorKind.INCOMPLETE


class CrcError(CommunicationError):
    """An answer frame failed its CRC check."""

    kind = ErrorKind.CRC


class CommandMismatch(CommunicationError):
    """The answer echoes another command than the one sent."""

    kind = ErrorKind.COMMAND_MISMATCH


class ReaderStatusError(Error):
    """The reader refused the request; ``status`` is its Status byte."""

    kind = ErrorKind.READER_STATUS

    @property
    def status(self) -> Optional[int]:
        return self.reader_status


class TagError(Error):
    """The tag reported an error; ``code`` is its error code, ``meaning`` says what it means
    (for example "wrong or missing access password")."""

    kind = ErrorKind.TAG

    @property
    def code(self) -> Optional[int]:
        return self.tag_error

    @property
    def meaning(self) -> str:
        from ._native import library, text

        if self.tag_error is None:
            return ""
        return text(library().velmora_tag_error_text(self.tag_error))


class NoTag(Error):
    """No tag answered, or none matched the selector."""

    kind = ErrorKind.NO_TAG


class ParameterError(Error, ValueError):
    """A parameter was refused before anything was sent."""

    kind = ErrorKind.PARAMETER


class UriError(ParameterError):
    """The reader URI is malformed; the message names the part that is wrong."""

    kind = ErrorKind.URI


class LinkError(Error):
    """The link to the reader could not be used."""


class LinkLost(LinkError):
    """The peer closed the link, or the link was lost."""

    kind = ErrorKind.LINK_CLOSED


class DeviceBusy(LinkError):
    """The device is held by another program (or another link of this one)."""

    kind = ErrorKind.BUSY


class DeviceNotFound(LinkError):
    """No such device, host or address."""

    kind = ErrorKind.NOT_FOUND


class PermissionDenied(LinkError):
    """The operating system refused access to the device."""

    kind = ErrorKind.PERMISSION


class Unsupported(Error):
    """Not available in this build of the library or on this link."""

    kind = ErrorKind.UNSUPPORTED


class BufferTooSmall(Error):
    """The results did not fit the space given."""

    kind = ErrorKind.BUFFER_TOO_SMALL


class Stopped(Error):
    """The watch was stopped."""

    kind = ErrorKind.STOPPED


class OutOfMemory(Error, MemoryError):
    """The library could not allocate memory."""

    kind = ErrorKind.NO_MEMORY


class Timeout(Error):
    """The watch is still running after the time waited."""

    kind = ErrorKind.TIMEOUT


class ReaderClosed(Error):
    """The reader (or watch) was closed; open it again to use it."""


class CallbackError(Error):
    """Raised in place of an exception of a callback that cannot be raised as it is."""


KINDS: Dict[int, Type[Error]] = {
    cls.kind: cls
    for cls in (
        NoAnswer,
        IncompleteAnswer,
        CrcError,
        CommandMismatch,
        ReaderStatusError,
        TagError,
        NoTag,
        ParameterError,
        UriError,
        LinkLost,
        DeviceBusy,
        DeviceNotFound,
        PermissionDenied,
        Unsupported,
        BufferTooSmall,
        Stopped,
        OutOfMemory,
        Timeout,
    )
}


def error_class(kind: int) -> Type[Error]:
    """The exception class for a library error kind (Error itself for an unknown kind)."""
    return KINDS.get(kind, Error)


# The library's messages start with the C function they refuse: Python says its own method.
_METHODS = {"velmora_6b_write": "write_6b", "velmora_6b_read": "read_6b",
            "velmora_6b_lock": "lock_6b", "velmora_6b_is_locked": "is_locked_6b",
            "velmora_6b_inventory": "inventory_6b", "velmora_eas_set": "eas",
            "velmora_get_info": "info"}


def in_python_terms(error: Error, function: str) -> Error:
    """`error` with its message saying the Python method where the library names the C
    function that `function` is."""
    prefix = function + ":"
    if function and error.message.startswith(prefix):
        method = _METHODS.get(function, function[len("velmora_"):])
        error.message = method + ":" + error.message[len(prefix):]
        error.args = (error.message,)
    return error


def from_detail(status: int, detail: Optional[Any] = None) -> Error:
    """The exception for a failed call that returned `status`; `detail` is the
    velmora_error_detail the library filled for it, or None when there is none."""
    from ._native import library, text

    if detail is not None and getattr(detail, "kind", None) == status:
        message = text(detail.message) or text(library().velmora_strerror(status))
        return error_class(status)(
            message,
            kind=status,
            result=detail.result,
            reader_status=None if detail.reader_status < 0 else detail.reader_status,
            tag_error=None if detail.tag_error < 0 else detail.tag_error,
            bytes_received=detail.bytes_received,
            os_error=detail.os_error,
        )
    return error_class(status)(text(library().velmora_strerror(status)), kind=status)
