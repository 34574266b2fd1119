"""What EPCs and TIDs mean: the library's EPC codec (GS1 EPC schemes).

    from velmora import epc

    identity = epc.decode("3074257BF7194E4000001A85")
    identity.scheme            # 'sgtin-96'
    identity.pure_uri          # 'urn:epc:id:sgtin:0614141.812345.6789'
    identity.fields["gtin"]    # '80614141123458'
    epc.encode("urn:epc:id:sgtin:0614141.812345.6789", filter=3).hex()

A tag read carries its identity too: ``tag.identity`` (decoded when first asked for).
docs/identities.md describes the schemes.
"""

from __future__ import annotations

import ctypes
from dataclasses import dataclass, field
from typing import Dict, Optional, Union

from . import _structs as c
from ._native import library

__all__ = ["Identity", "Tid", "Pc", "EpcError", "decode", "encode", "encode_gs1", "tid", "pc"]


class EpcError(ValueError):
    """An identity that cannot be encoded: ``status`` is the codec's reason
    (``velmora._structs.VELMORA_EPC_*``), the message names the value."""

    def __init__(self, message: str, status: int) -> None:
        super().__init__(message)
        self.status = status


@dataclass(frozen=True)
class Identity:
    """A decoded EPC. ``valid`` is False for what is not a GS1 EPC; ``error`` then says why and
    only ``hex`` and ``raw_uri`` are set. ``fields`` holds the scheme's fields by their names
    (company_prefix, item_reference, serial, gtin, ...), in order."""

    hex: str
    raw_uri: str
    scheme: Optional[str] = None
    filter: Optional[int] = None
    partition: Optional[int] = None
    pure_uri: str = ""
    tag_uri: str = ""
    element_string: str = ""
    digital_link: str = ""
    fields: Dict[str, str] = field(default_factory=dict)
    error: Optional[str] = None

    @property
    def valid(self) -> bool:
        return self.error is None


@dataclass(frozen=True)
class Tid:
    """A decoded TID: ``allocation_class`` (0xE2 for GS1's), the mask designer id, the maker's
    name from GS1's list ("" when not listed), the model number and the serial (hex, "" when
    the TID has none)."""

    allocation_class: int
    xtid: bool
    mask_designer: Optional[int]
    model: Optional[int]
    maker: str
    serial: str


@dataclass(frozen=True)
class Pc:
    """The PC word's fields: the EPC's length in words, UMI, XPC, the toggle bit, and the
    attribute bits (toggle 0) or the ISO AFI (toggle 1)."""

    length_words: int
    umi: bool
    xpc: bool
    toggle: bool
    attributes: int
    afi: Optional[int]


def _text(value: bytes) -> str:
    return value.decode("ascii", "replace")


def _identity(result: c.velmora_epc, base: Optional[str]) -> Identity:
    hex_text = ""
    raw = _text(result.raw_uri)
    if ".x" in raw:
        hex_text = raw.split(".x", 1)[1]
    if result.status != c.VELMORA_EPC_OK:
        return Identity(hex_text, raw, error=_text(result.message))
    fields = {_text(result.fields[i].name): _text(result.fields[i].value)
              for i in range(result.field_count)}
    link = ctypes.create_string_buffer(768)
    library().velmora_epc_digital_link(ctypes.byref(result),
                                       base.encode() if base is not None else None, link,
                                       len(link))
    return Identity(hex_text, raw, _text(result.scheme_name),
                    result.filter if result.filter >= 0 else None,
                    result.partition if result.partition >= 0 else None,
                    _text(result.pure_uri), _text(result.tag_uri), _text(result.element_string),
                    _text(link.value), fields)


def decode(epc: Union[bytes, bytearray, str], base: Optional[str] = None) -> Identity:
    """What an EPC means: bytes, or hex text (the bits it gives, 4 a digit). ``base`` is the
    Digital Link's base (default https://id.gs1.org). Never raises for what is not a GS1 EPC:
    the Identity says why."""
    result = c.velmora_epc()
    if isinstance(epc, str):
        text = epc.strip().encode("ascii", "replace")
        library().velmora_epc_decode_hex(text, len(text), ctypes.byref(result))
    else:
        data = bytes(epc)
        library().velmora_epc_decode(data, 8 * len(data), ctypes.byref(result))
    return _identity(result, base)


def tag_identity(tag_c: c.velmora_tag, base: Optional[str] = None) -> Optional[Identity]:
    """The identity of a velmora_tag as the library decodes it (its PC word's length and toggle
    bit count), None for a tag with no EPC."""
    result = c.velmora_epc()
    if library().velmora_tag_identity(ctypes.byref(tag_c), ctypes.byref(result)) != 0:
        return None
    return _identity(result, base)


def _scheme(scheme: Optional[str]) -> int:
    if scheme is None:
        return c.VELMORA_EPC_NONE
    number: int = library().velmora_epc_scheme_of(scheme.encode())
    if number == c.VELMORA_EPC_NONE:
        raise EpcError(f"no EPC scheme is named {scheme!r} (sgtin-96, sgtin-198, sscc-96, ...)",
                       c.VELMORA_EPC_SCHEME_MISMATCH)
    return number


def _bytes(result: c.velmora_epc_binary) -> bytes:
    if result.status != c.VELMORA_EPC_OK:
        raise EpcError(_text(result.message), result.status)
    return bytes(result.bytes[:result.byte_count])


def encode(uri: str, scheme: Optional[str] = None, filter: Optional[int] = None) -> bytes:
    """The EPC (whole 16-bit words) of a pure identity, tag or raw URI. ``scheme`` picks the
    binary scheme (default: the tag URI's, else the shortest that carries the identity);
    ``filter`` the filter value (default: the tag URI's, else 0). Raises EpcError."""
    result = c.velmora_epc_binary()
    library().velmora_epc_encode_uri(uri.encode("utf-8"), _scheme(scheme),
                                     -1 if filter is None else filter, ctypes.byref(result))
    return _bytes(result)


def encode_gs1(text: str, company_prefix_length: int, scheme: Optional[str] = None,
               filter: Optional[int] = None) -> bytes:
    """The EPC of a GS1 element string ("(01)...(21)...") or Digital Link URI, with the
    company prefix's length (6-12 digits). Raises EpcError (a wrong check digit, say)."""
    result = c.velmora_epc_binary()
    library().velmora_epc_encode_gs1(text.encode("utf-8"), company_prefix_length,
                                     _scheme(scheme), -1 if filter is None else filter,
                                     ctypes.byref(result))
    return _bytes(result)


def tid(data: Union[bytes, bytearray, str]) -> Tid:
    """The maker, model and serial of a TID (bytes or hex). Raises EpcError for fewer than 4
    bytes."""
    raw = bytes.fromhex(data) if isinstance(data, str) else bytes(data)
    result = c.velmora_epc_tid()
    library().velmora_epc_tid_decode(raw, len(raw), ctypes.byref(result))
    if result.status != c.VELMORA_EPC_OK:
        raise EpcError(_text(result.message), result.status)
    return Tid(result.allocation_class, bool(result.xtid),
               result.mask_designer if result.mask_designer >= 0 else None,
               result.model if result.model >= 0 else None, _text(result.maker or b""),
               _text(result.serial))


def pc(word: int) -> Pc:
    """The fields of a PC word."""
    result = c.velmora_epc_pc()
    library().velmora_epc_pc_decode(word & 0xFFFF, ctypes.byref(result))
    return Pc(result.length_words, bool(result.umi), bool(result.xpc), bool(result.toggle),
              result.attributes, result.afi if result.afi >= 0 else None)


def mask_designer_list_date() -> str:
    """The date of the mask designer list that the makers' names come from."""
    return _text(library().velmora_epc_mask_designer_list_date())
