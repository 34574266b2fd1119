"""The exceptions of the package: one class per error kind of the library, under velmora.Error.

Every exception raised for a failed reader call carries the library's detail of that failure:
``kind`` (the library's error kind, a negative number), ``result`` (the legacy result code, 0x30,
0x31, ...), ``reader_status`` and ``tag_error`` (None when they do not apply),
``bytes_received`` and ``os_error``. ``str(error)`` is the library's one-line message, which says
what happened and what to try.
"""

from __future__ import annotations

from typing import Any, Dict, Optional, Type


class Error(Exception):
    """Base of every error the package raises for a reader call."""

    kind: int = 0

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
            self.kind = kind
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

    kind = -1


class IncompleteAnswer(CommunicationError):
    """Bytes came, but no complete answer within the time limit."""

    kind = -2


class CrcError(CommunicationError):
    """An answer frame failed its CRC check."""

    kind = -3


class CommandMismatch(CommunicationError):
    """The answer echoes another command than the one sent."""

    kind = -4


class ReaderStatusError(Error):
    """The reader refused the request; ``status`` is its Status byte."""

    kind = -5

    @property
    def status(self) -> Optional[int]:
        return self.reader_status


class TagError(Error):
    """The tag reported an error; ``code`` is its error code, ``meaning`` says what it means
    (for example "wrong or missing access password")."""

    kind = -6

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

    kind = -7


class ParameterError(Error, ValueError):
    """A parameter was refused before anything was sent."""

    kind = -8


class UriError(ParameterError):
    """The reader URI is malformed; the message names the part that is wrong."""

    kind = -9


class LinkError(Error):
    """The link to the reader could not be used."""


class LinkLost(LinkError):
    """The peer closed the link, or the link was lost."""

    kind = -10


class DeviceBusy(LinkError):
    """The device is held by another program (or another link of this one)."""

    kind = -11


class DeviceNotFound(LinkError):
    """No such device, host or address."""

    kind = -12


class PermissionDenied(LinkError):
    """The operating system refused access to the device."""

    kind = -13


class Unsupported(Error):
    """Not available in this build of the library or on this link."""

    kind = -14


class BufferTooSmall(Error):
    """The results did not fit the space given."""

    kind = -15


class Stopped(Error):
    """The watch was stopped."""

    kind = -16


class OutOfMemory(Error, MemoryError):
    """The library could not allocate memory."""

    kind = -17


class Timeout(Error):
    """The watch is still running after the time waited."""

    kind = -18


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
