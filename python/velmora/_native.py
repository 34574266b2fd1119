"""Finding libvelmora and declaring its reader API functions for ctypes.

The functions are declared from their C prototypes, written here as the header writes them; the
ctypes argument and result types are derived from that text. The test suite compiles the same
prototypes against include/velmora/reader.h (which includes the EPC codec's epc.h), so a difference from the header fails the build of
that test instead of corrupting memory at run time.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import re
import sys
import threading
from pathlib import Path
from typing import Any, List, Optional, Tuple

from . import _structs
from .errors import LibraryNotFound

PROTOTYPES = """
const char* velmora_strerror(int status);
const char* velmora_tag_error_text(int code);
const char* velmora_version(void);
int velmora_open(const char* uri, velmora_reader** reader, velmora_error_detail* detail);
int velmora_check_uri(const char* uri, velmora_error_detail* detail);
void velmora_close(velmora_reader* reader);
int velmora_last_error(velmora_reader* reader, velmora_error_detail* detail);
const char* velmora_reader_uri(const velmora_reader* reader);
int velmora_link_state_of(velmora_reader* reader);
int velmora_reconnect(velmora_reader* reader);
int velmora_set_trace(velmora_reader* reader, velmora_trace_fn trace, void* user);
int velmora_open_traced(const char* uri, velmora_trace_fn trace, void* user,
                        velmora_reader** reader, velmora_error_detail* detail);
int velmora_get_info(velmora_reader* reader, velmora_reader_info* info);
int velmora_get_system_parameters(velmora_reader* reader, velmora_system_parameters* parameters);
int velmora_set_power(velmora_reader* reader, int dbm);
int velmora_set_region(velmora_reader* reader, int region, int lowest_channel, int highest_channel);
int velmora_set_scan_time(velmora_reader* reader, uint32_t milliseconds);
int velmora_set_address(velmora_reader* reader, int address);
int velmora_set_baud(velmora_reader* reader, uint32_t baud);
int velmora_set_antennas(velmora_reader* reader, uint8_t antenna_mask);
int velmora_set_beep(velmora_reader* reader, int on);
int velmora_set_work_mode(velmora_reader* reader, int mode);
int velmora_set_inventory_interval(velmora_reader* reader, uint32_t milliseconds);
int velmora_set_active_mask(velmora_reader* reader, const velmora_mask* mask);
int velmora_set_gpio(velmora_reader* reader, uint8_t outputs);
int velmora_get_gpio(velmora_reader* reader, uint8_t* state);
int velmora_set_relay(velmora_reader* reader, uint8_t relay);
int velmora_buzzer_led(velmora_reader* reader, uint8_t active_time, uint8_t silent_time,
                       uint8_t times);
int velmora_get_clock(velmora_reader* reader, velmora_clock* clock);
int velmora_set_clock(velmora_reader* reader, const velmora_clock* clock);
int velmora_frequencies(int region, double* mhz, size_t capacity, size_t* count);
int velmora_inventory(velmora_reader* reader, const velmora_inventory_options* options,
                      velmora_tag* tags, size_t capacity, size_t* count);
int velmora_inventory_single(velmora_reader* reader, velmora_tag* tag);
int velmora_read(velmora_reader* reader, const velmora_selector* tag, int bank,
                 uint32_t word_address, uint32_t word_count, uint32_t password, uint8_t* data,
                 size_t capacity, size_t* length);
int velmora_write(velmora_reader* reader, const velmora_selector* tag, int bank,
                  uint32_t word_address, const uint8_t* data, size_t length, uint32_t password);
int velmora_block_write(velmora_reader* reader, const velmora_selector* tag, int bank,
                        uint32_t word_address, const uint8_t* data, size_t length,
                        uint32_t password);
int velmora_erase(velmora_reader* reader, const velmora_selector* tag, int bank,
                  uint32_t word_address, uint32_t word_count, uint32_t password);
int velmora_write_epc(velmora_reader* reader, const velmora_selector* tag, const uint8_t* epc,
                      size_t length, uint32_t password);
int velmora_lock(velmora_reader* reader, const velmora_selector* tag, int area, int action,
                 uint32_t password);
int velmora_block_lock(velmora_reader* reader, const velmora_selector* tag, uint8_t blocks,
                       uint32_t password);
int velmora_kill(velmora_reader* reader, const velmora_selector* tag, uint32_t kill_password);
int velmora_privacy_set(velmora_reader* reader, const velmora_selector* tag, uint32_t password);
int velmora_privacy_reset(velmora_reader* reader, uint32_t password);
int velmora_privacy_check(velmora_reader* reader, int* private_tag_present);
int velmora_eas_set(velmora_reader* reader, const velmora_selector* tag, int on, uint32_t password);
int velmora_eas_alarm(velmora_reader* reader, int* alarm);
int velmora_monza4qt_get(velmora_reader* reader, const velmora_selector* tag, uint32_t password,
                         uint8_t* work_parameter);
int velmora_monza4qt_set(velmora_reader* reader, const velmora_selector* tag, uint32_t password,
                         uint8_t work_parameter);
int velmora_buffer_inventory(velmora_reader* reader, const velmora_inventory_options* options,
                             uint32_t* buffered, uint32_t* seen_this_round);
int velmora_buffer_read(velmora_reader* reader, velmora_tag* tags, size_t capacity, size_t* count);
int velmora_buffer_count(velmora_reader* reader, uint32_t* count);
int velmora_buffer_clear(velmora_reader* reader);
int velmora_6b_inventory(velmora_reader* reader, velmora_tag* tags, size_t capacity, size_t* count);
int velmora_6b_read(velmora_reader* reader, const uint8_t uid[8], uint8_t address, uint8_t count,
                    uint8_t* data);
int velmora_6b_write(velmora_reader* reader, const uint8_t uid[8], uint8_t address,
                     const uint8_t* data, size_t count);
int velmora_6b_lock(velmora_reader* reader, const uint8_t uid[8], uint8_t address);
int velmora_6b_is_locked(velmora_reader* reader, const uint8_t uid[8], uint8_t address,
                         int* locked);
int velmora_active_read(velmora_reader* reader, uint32_t wait_ms, velmora_active_record* records,
                        size_t capacity, size_t* count);
int velmora_get_serial_number(velmora_reader* reader, uint32_t* serial);
int velmora_get_module_version(velmora_reader* reader, uint16_t* version);
int velmora_calibrate(velmora_reader* reader, int calibration);
int velmora_command(velmora_reader* reader, uint8_t cmd, const uint8_t* data, size_t length,
                    uint8_t* status, uint8_t* answer, size_t capacity, size_t* answer_length);
int velmora_raw(velmora_reader* reader, const uint8_t* request, size_t length, uint32_t wait_ms,
                uint8_t* answer, size_t capacity, size_t* answer_length);
int velmora_watch_start(velmora_reader* reader, const velmora_watch_options* options,
                        velmora_event_fn callback, void* user, velmora_watch** watch);
int velmora_watch_stop(velmora_watch* watch);
int velmora_watch_wait(velmora_watch* watch, uint32_t timeout_ms);
void velmora_watch_free(velmora_watch* watch);
int velmora_watch_tags(velmora_watch* watch, velmora_tag_entry* entries, size_t capacity,
                       size_t* count);
int velmora_watch_counters(velmora_watch* watch, uint64_t* rounds, uint64_t* failed_rounds,
                           uint64_t* reconnects);
int velmora_tag_identity(const velmora_tag* tag, velmora_epc* epc);
int velmora_epc_decode(const uint8_t* bytes, size_t bit_count, velmora_epc* out);
int velmora_epc_decode_hex(const char* hex, size_t length, velmora_epc* out);
int velmora_epc_digital_link(const velmora_epc* epc, const char* base, char* out,
                             size_t capacity);
const char* velmora_epc_field_value(const velmora_epc* epc, const char* name);
const char* velmora_epc_scheme_name(int scheme);
int velmora_epc_scheme_of(const char* name);
const char* velmora_epc_status_text(int status);
int velmora_epc_encode_uri(const char* uri, int scheme, int filter, velmora_epc_binary* out);
int velmora_epc_encode_gs1(const char* text, int company_prefix_length, int scheme, int filter,
                           velmora_epc_binary* out);
void velmora_epc_pc_decode(uint16_t pc, velmora_epc_pc* out);
int velmora_epc_tid_decode(const uint8_t* bytes, size_t byte_count, velmora_epc_tid* out);
const char* velmora_epc_mask_designer_list_date(void);
"""

_SCALARS = {
    "void": None,
    "int": ctypes.c_int,
    "double": ctypes.c_double,
    "size_t": ctypes.c_size_t,
    "uint8_t": ctypes.c_uint8,
    "uint16_t": ctypes.c_uint16,
    "uint32_t": ctypes.c_uint32,
    "uint64_t": ctypes.c_uint64,
    "int64_t": ctypes.c_int64,
}
_OPAQUE = {"velmora_reader", "velmora_watch"}
_STRUCTS = {cls.__name__: cls for cls in _structs.STRUCTURES}
_CALLBACKS = {name: ctype for name, (_, ctype) in _structs.CALLBACK_TYPEDEFS.items()}

_PROTOTYPE = re.compile(r"^(?P<result>.+?)\b(?P<name>\w+)\((?P<params>.*)\);$")
_PARAMETER = re.compile(r"^(?P<type>.*?)\s*\b(?P<name>\w+)\s*(?P<array>\[\d*\])?$")


def _ctype(text: str, array: bool = False) -> Any:
    """The ctypes type for a C type written as in the header ("const uint8_t*")."""
    const = text.startswith("const ")
    base = text.replace("const ", "").replace("*", "").strip()
    stars = text.count("*") + (1 if array else 0)
    if stars == 0:
        if base in _CALLBACKS:
            return _CALLBACKS[base]
        if base not in _SCALARS:
            raise ValueError(f"unknown C type {text!r}")
        return _SCALARS[base]
    if base == "char" and stars == 1:
        return ctypes.c_char_p
    if base == "void" and stars == 1:
        return ctypes.c_void_p
    if base in _OPAQUE:
        return ctypes.c_void_p if stars == 1 else ctypes.POINTER(ctypes.c_void_p)
    if base == "uint8_t" and stars == 1 and const:
        # Input bytes: ctypes passes a bytes object's own buffer, no copy.
        return ctypes.c_char_p
    target = _STRUCTS.get(base) or _SCALARS.get(base)
    if target is None or stars != 1:
        raise ValueError(f"unknown C type {text!r}")
    return ctypes.POINTER(target)


def parse_prototypes(text: str = PROTOTYPES) -> List[Tuple[str, Any, List[Any]]]:
    """(name, restype, argtypes) for every prototype of `text` (each ends with ';')."""
    declarations = []
    for statement in text.split(";"):
        line = " ".join(statement.split())
        if not line:
            continue
        match = _PROTOTYPE.match(line + ";")
        if match is None:
            raise ValueError(f"not a prototype: {line!r}")
        params = match["params"].strip()
        argtypes = []
        if params != "void":
            for param in params.split(","):
                part = _PARAMETER.match(param.strip())
                if part is None:
                    raise ValueError(f"not a parameter: {param!r} in {line!r}")
                argtypes.append(_ctype(part["type"], array=part["array"] is not None))
        declarations.append((match["name"], _ctype(match["result"].strip()), argtypes))
    return declarations


LIBRARY_NAME = "libvelmora.so" if sys.platform != "win32" else "velmora.dll"


def _candidates() -> List[Tuple[str, Optional[str]]]:
    """(where, path) in the order of the search; path None when that place has nothing."""
    here = Path(__file__).resolve().parent
    packaged = sorted(here.glob(LIBRARY_NAME + "*"))
    environment = os.environ.get("VELMORA_LIBRARY") or None
    system = ctypes.util.find_library("velmora")
    return [
        (f"inside the package ({here / LIBRARY_NAME})", str(packaged[0]) if packaged else None),
        ("VELMORA_LIBRARY", environment),
        ("the system's (ctypes.util.find_library('velmora'))", system),
    ]


class Library:
    """The loaded library: its path and its functions as attributes."""

    def __init__(self, path: str, handle: ctypes.CDLL) -> None:
        self.path = path
        self.handle = handle
        declarations = parse_prototypes()
        missing = [name for name, _, _ in declarations if not hasattr(handle, name)]
        if missing:
            raise LibraryNotFound(f"{path}: a libvelmora without {', '.join(missing)} (too old)")
        for name, restype, argtypes in declarations:
            function = getattr(handle, name)
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name, function)

    def __getattr__(self, name: str) -> Any:  # the functions are set above, one per prototype
        raise AttributeError(f"libvelmora has no function {name}")


_loaded: Optional[Library] = None
_load_lock = threading.Lock()


def library() -> Library:
    """The library, loaded on first use: the copy inside the package, then the file that
    VELMORA_LIBRARY names, then the system's. Raises LibraryNotFound naming all three."""
    global _loaded
    if _loaded is not None:
        return _loaded
    with _load_lock:
        if _loaded is None:
            _loaded = _load()
    return _loaded


def _load() -> Library:
    tried: List[str] = []
    for where, path in _candidates():
        if path is None:
            tried.append(f"{where}: none" if where != "VELMORA_LIBRARY" else f"{where}: not set")
            continue
        try:
            handle = ctypes.CDLL(path)
        except OSError as error:
            tried.append(f"{where}: {path}: {error}")
            continue
        if not hasattr(handle, "velmora_open"):
            tried.append(f"{where}: {path}: a libvelmora without the reader API (too old)")
            continue
        try:
            return Library(path, handle)
        except LibraryNotFound as error:
            tried.append(f"{where}: {error}")
    raise LibraryNotFound(
        "velmora: libvelmora could not be loaded. Looked at\n  "
        + "\n  ".join(tried)
        + "\nInstall the wheel that carries the library, set VELMORA_LIBRARY to the path of "
        "libvelmora.so (e.g. build/libvelmora.so), or install the library system-wide."
    )


def text(pointer: Optional[bytes]) -> str:
    return pointer.decode("utf-8", "replace") if pointer else ""

