"""ctypes mirrors of the structures and constants of include/velmora/reader.h.

Class names, field names and constant names are the C ones, so that the test suite can compile
a C program from them and compare every size, offset and value with the header's.
"""

from __future__ import annotations

import ctypes
from ctypes import c_char, c_int, c_int64, c_uint8, c_uint16, c_uint32, c_uint64, c_void_p

# velmora_error
VELMORA_SUCCESS = 0
VELMORA_ERROR_NO_ANSWER = -1
VELMORA_ERROR_INCOMPLETE = -2
VELMORA_ERROR_CRC = -3
VELMORA_ERROR_COMMAND_MISMATCH = -4
VELMORA_ERROR_READER_STATUS = -5
VELMORA_ERROR_TAG = -6
VELMORA_ERROR_NO_TAG = -7
VELMORA_ERROR_PARAMETER = -8
VELMORA_ERROR_URI = -9
VELMORA_ERROR_LINK_CLOSED = -10
VELMORA_ERROR_BUSY = -11
VELMORA_ERROR_NOT_FOUND = -12
VELMORA_ERROR_PERMISSION = -13
VELMORA_ERROR_UNSUPPORTED = -14
VELMORA_ERROR_BUFFER_TOO_SMALL = -15
VELMORA_ERROR_STOPPED = -16
VELMORA_ERROR_NO_MEMORY = -17
VELMORA_ERROR_TIMEOUT = -18

# velmora_link_state
VELMORA_LINK_CONNECTED = 1
VELMORA_LINK_RECONNECTING = 2
VELMORA_LINK_LOST = 3
VELMORA_LINK_CLOSED = 4

# velmora_work_mode
VELMORA_MODE_ANSWER = 0
VELMORA_MODE_ACTIVE = 1
VELMORA_MODE_TRIGGER = 2

# velmora_calibration
VELMORA_CALIBRATE_TABLE = 1
VELMORA_CALIBRATE_OFFSET = 2

# velmora_bank
VELMORA_BANK_RESERVED = 0
VELMORA_BANK_EPC = 1
VELMORA_BANK_TID = 2
VELMORA_BANK_USER = 3

# velmora_protocol
VELMORA_GEN2 = 1
VELMORA_ISO6B = 2

# velmora_tag.flags
VELMORA_TAG_HAS_PC = 1
VELMORA_TAG_ID_IS_TID = 2
VELMORA_TAG_NO_RSSI = 4

VELMORA_MAX_ID_BYTES = 255
VELMORA_MAX_INVENTORY_TAGS = 3000

# velmora_select
VELMORA_SELECT_NONE = 0
VELMORA_SELECT_EPC = 1
VELMORA_SELECT_MASK = 2
VELMORA_SELECT_ANY = 3

# velmora_lock_area
VELMORA_AREA_KILL_PASSWORD = 0
VELMORA_AREA_ACCESS_PASSWORD = 1
VELMORA_AREA_EPC = 2
VELMORA_AREA_TID = 3
VELMORA_AREA_USER = 4

# velmora_lock_action
VELMORA_UNLOCK = 0
VELMORA_PERMANENT_UNLOCK = 1
VELMORA_LOCK = 2
VELMORA_PERMANENT_LOCK = 3

# velmora_event_type
VELMORA_EVENT_APPEARED = 1
VELMORA_EVENT_SEEN = 2
VELMORA_EVENT_GONE = 3
VELMORA_EVENT_CONNECTED = 4
VELMORA_EVENT_LOST = 5
VELMORA_EVENT_RECONNECTING = 6
VELMORA_EVENT_RECONNECTED = 7
VELMORA_EVENT_ERROR = 8
VELMORA_EVENT_ROUND = 9
VELMORA_EVENT_STOPPED = 10


class velmora_error_detail(ctypes.Structure):
    _fields_ = [
        ("kind", c_int),
        ("result", c_int),
        ("reader_status", c_int),
        ("tag_error", c_int),
        ("bytes_received", c_uint32),
        ("os_error", c_int),
        ("message", c_char * 256),
    ]


class velmora_reader_info(ctypes.Structure):
    _fields_ = [
        ("address", c_uint8),
        ("firmware_major", c_uint8),
        ("firmware_minor", c_uint8),
        ("reader_type", c_uint8),
        ("protocols", c_uint8),
        ("region", c_uint8),
        ("lowest_channel", c_uint8),
        ("highest_channel", c_uint8),
        ("power_dbm", c_uint8),
        ("antenna_mask", c_uint8),
        ("beep", c_uint8),
        ("comm_type", c_uint8),
        ("scan_time_ms", c_uint16),
        ("baud", c_uint32),
        ("raw", c_uint8 * 12),
    ]


class velmora_mask(ctypes.Structure):
    _fields_ = [
        ("bank", c_uint8),
        ("bit_address", c_uint16),
        ("bit_length", c_uint8),
        ("bytes", c_uint8 * 32),
    ]


class velmora_system_parameters(ctypes.Structure):
    _fields_ = [
        ("power_dbm", c_uint8),
        ("work_mode", c_uint8),
        ("auto_output", c_uint8),
        ("auto_second", c_uint8),
        ("inventory_interval_ms", c_uint16),
        ("tag_type", c_uint8),
        ("mask", velmora_mask),
        ("eas_sensitivity", c_int),
        ("trigger_time", c_int),
        ("pulse_output", c_int),
    ]


class velmora_clock(ctypes.Structure):
    _fields_ = [
        ("year", c_int),
        ("month", c_int),
        ("day", c_int),
        ("hour", c_int),
        ("minute", c_int),
        ("second", c_int),
    ]


class velmora_tag(ctypes.Structure):
    _fields_ = [
        ("protocol", c_uint8),
        ("flags", c_uint8),
        ("id_length", c_uint8),
        ("rssi", c_uint8),
        ("antenna", c_uint8),
        ("antenna_mask", c_uint8),
        ("pc", c_uint16),
        ("time_ms", c_int64),
        ("id", c_uint8 * VELMORA_MAX_ID_BYTES),
    ]


class velmora_inventory_options(ctypes.Structure):
    _fields_ = [
        ("size", c_uint32),
        ("q", c_uint8),
        ("session", c_uint8),
        ("target", c_uint8),
        ("antenna_mask", c_uint8),
        ("scan_time_ms", c_uint32),
        ("use_mask", c_int),
        ("mask", velmora_mask),
        ("tid_address", c_uint8),
        ("tid_words", c_uint8),
        ("fast", c_int),
    ]


class velmora_selector(ctypes.Structure):
    _fields_ = [
        ("kind", c_int),
        ("epc_length", c_uint8),
        ("epc", c_uint8 * 62),
        ("mask", velmora_mask),
    ]


class velmora_active_record(ctypes.Structure):
    _fields_ = [
        ("tag", velmora_tag),
        ("seen", velmora_clock),
        ("read_count", c_uint32),
    ]


class velmora_tag_entry(ctypes.Structure):
    _fields_ = [
        ("last", velmora_tag),
        ("first_seen_ms", c_int64),
        ("last_seen_ms", c_int64),
        ("count", c_uint64),
        ("peak_rssi", c_uint8),
        ("present", c_uint8),
        ("antennas", c_uint32),
    ]


class velmora_event(ctypes.Structure):
    _fields_ = [
        ("type", c_int),
        ("time_ms", c_int64),
        ("tag", ctypes.POINTER(velmora_tag)),
        ("entry", ctypes.POINTER(velmora_tag_entry)),
        ("error", c_int),
        ("attempt", c_uint32),
        ("delay_ms", c_uint32),
        ("round", c_uint64),
        ("tags_in_round", c_uint32),
    ]


class velmora_watch_options(ctypes.Structure):
    _fields_ = [
        ("size", c_uint32),
        ("inventory", velmora_inventory_options),
        ("rounds", c_uint32),
        ("duration_ms", c_uint32),
        ("interval_ms", c_uint32),
        ("gone_after_ms", c_uint32),
        ("report_seen", c_int),
        ("report_rounds", c_int),
        ("reconnect_initial_ms", c_uint32),
        ("reconnect_max_ms", c_uint32),
        ("reconnect_limit", c_uint32),
        ("lost_after_no_answers", c_uint32),
    ]


# The EPC codec (include/velmora/epc.h).
VELMORA_EPC_NONE = 0
VELMORA_EPC_SGTIN_96 = 1
VELMORA_EPC_SGTIN_198 = 2
VELMORA_EPC_SSCC_96 = 3
VELMORA_EPC_SGLN_96 = 4
VELMORA_EPC_SGLN_195 = 5
VELMORA_EPC_GRAI_96 = 6
VELMORA_EPC_GRAI_170 = 7
VELMORA_EPC_GIAI_96 = 8
VELMORA_EPC_GIAI_202 = 9
VELMORA_EPC_GSRN_96 = 10
VELMORA_EPC_GSRNP_96 = 11
VELMORA_EPC_GDTI_96 = 12
VELMORA_EPC_GDTI_113 = 13
VELMORA_EPC_GDTI_174 = 14
VELMORA_EPC_CPI_96 = 15
VELMORA_EPC_CPI_VAR = 16
VELMORA_EPC_SGCN_96 = 17
VELMORA_EPC_ITIP_110 = 18
VELMORA_EPC_ITIP_212 = 19
VELMORA_EPC_GID_96 = 20
VELMORA_EPC_USDOD_96 = 21
VELMORA_EPC_ADI_VAR = 22
VELMORA_EPC_SCHEME_COUNT = 23

VELMORA_EPC_OK = 0
VELMORA_EPC_EMPTY = 1
VELMORA_EPC_UNKNOWN_HEADER = 2
VELMORA_EPC_LENGTH = 3
VELMORA_EPC_BAD_PARTITION = 4
VELMORA_EPC_FIELD_RANGE = 5
VELMORA_EPC_BAD_SERIAL = 6
VELMORA_EPC_BAD_CHARACTER = 7
VELMORA_EPC_NONZERO_PADDING = 8
VELMORA_EPC_CHECK_DIGIT = 9
VELMORA_EPC_SYNTAX = 10
VELMORA_EPC_BAD_FILTER = 11
VELMORA_EPC_SCHEME_MISMATCH = 12
VELMORA_EPC_BAD_PREFIX_LENGTH = 13
VELMORA_EPC_BUFFER_TOO_SMALL = 14
VELMORA_EPC_NULL_ARGUMENT = 15

VELMORA_EPC_MAX_FIELDS = 8
VELMORA_EPC_MAX_BYTES = 62


class velmora_epc_field(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("value", c_char * 100),
    ]


class velmora_epc(ctypes.Structure):
    _fields_ = [
        ("status", c_int),
        ("scheme", c_int),
        ("scheme_name", ctypes.c_char_p),
        ("header", c_int),
        ("bits", c_int),
        ("filter", c_int),
        ("partition", c_int),
        ("field_count", c_int),
        ("fields", velmora_epc_field * VELMORA_EPC_MAX_FIELDS),
        ("pure_uri", c_char * 264),
        ("tag_uri", c_char * 288),
        ("element_string", c_char * 272),
        ("raw_uri", c_char * 536),
        ("message", c_char * 160),
    ]


class velmora_epc_binary(ctypes.Structure):
    _fields_ = [
        ("status", c_int),
        ("scheme", c_int),
        ("bits", c_int),
        ("bytes", c_uint8 * VELMORA_EPC_MAX_BYTES),
        ("byte_count", ctypes.c_size_t),
        ("hex", c_char * (2 * VELMORA_EPC_MAX_BYTES + 1)),
        ("message", c_char * 160),
    ]


class velmora_epc_pc(ctypes.Structure):
    _fields_ = [
        ("length_words", c_int),
        ("umi", c_int),
        ("xpc", c_int),
        ("toggle", c_int),
        ("attributes", c_int),
        ("afi", c_int),
    ]


class velmora_epc_tid(ctypes.Structure):
    _fields_ = [
        ("status", c_int),
        ("allocation_class", c_int),
        ("xtid", c_int),
        ("security", c_int),
        ("file", c_int),
        ("mask_designer", c_int),
        ("model", c_int),
        ("maker", ctypes.c_char_p),
        ("serial_bits", c_int),
        ("serial", c_char * (2 * 24 + 1)),
        ("message", c_char * 96),
    ]


STRUCTURES = (
    velmora_epc_field,
    velmora_epc,
    velmora_epc_binary,
    velmora_epc_pc,
    velmora_epc_tid,
    velmora_error_detail,
    velmora_reader_info,
    velmora_mask,
    velmora_system_parameters,
    velmora_clock,
    velmora_tag,
    velmora_inventory_options,
    velmora_selector,
    velmora_active_record,
    velmora_tag_entry,
    velmora_event,
    velmora_watch_options,
)

# The callback types, as the header declares them.
velmora_trace_fn = ctypes.CFUNCTYPE(
    None, c_void_p, c_int, ctypes.POINTER(c_uint8), ctypes.c_size_t, c_int
)
velmora_event_fn = ctypes.CFUNCTYPE(None, c_void_p, ctypes.POINTER(velmora_event))

CALLBACK_TYPEDEFS = {
    # name: (the C typedef text the test compares with the header's, the ctypes type)
    "velmora_trace_fn": (
        "void (*)(void*, int, const uint8_t*, size_t, int)",
        velmora_trace_fn,
    ),
    "velmora_event_fn": ("void (*)(void*, const velmora_event*)", velmora_event_fn),
}


def inventory_options_init() -> velmora_inventory_options:
    """VELMORA_INVENTORY_OPTIONS_INIT."""
    options = velmora_inventory_options()
    options.size = ctypes.sizeof(velmora_inventory_options)
    options.q = 4
    return options


def watch_options_init() -> velmora_watch_options:
    """VELMORA_WATCH_OPTIONS_INIT."""
    options = velmora_watch_options()
    options.size = ctypes.sizeof(velmora_watch_options)
    options.inventory = inventory_options_init()
    options.gone_after_ms = 3000
    options.report_seen = 1
    options.reconnect_initial_ms = 100
    options.reconnect_max_ms = 5000
    options.lost_after_no_answers = 3
    return options
