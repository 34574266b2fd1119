/* Velmora reader API: one handle per reader.
 *
 * A reader is opened by URI and has its own link, its own exchange state and its own lock, so
 * different readers run fully in parallel and one reader may be called from several threads
 * (its calls are serialised). Every function returns an int status: VELMORA_SUCCESS (0) or a
 * negative velmora_error kind; results go through out-parameters into caller memory. After a
 * failure, velmora_last_error() tells what happened on that reader in detail, to the thread that
 * made the call.
 *
 * Nothing here allocates for the caller except the objects that have their own free function
 * (velmora_reader, velmora_watch). Structures passed in start with `size`, set by the caller to
 * sizeof the structure (the VELMORA_*_INIT macros do it), so that later versions can add fields.
 *
 * URIs:
 *   serial:/dev/ttyUSB0?baud=57600&address=0x00   serial:COM3 (Windows)
 *   tcp://192.168.1.190:6000   tcp://[fe80::1%eth0]:6000   tcp://reader-7.local:6000?address=0
 *   usb:0                      (the first reader attached by USB)
 *   sim:   sim:?tags=FILE&scenario=FILE&seed=7&realistic=1   (the simulated reader, in-process)
 * Query keys: baud (serial: 9600 19200 38400 57600 115200), address (0-255, 0xFF: whichever
 * reader answers; the default), and the simulator's own keys for sim:.
 *
 * docs/reader-api.md describes the error kinds, the threading rules, the watch and reconnect.
 */
#ifndef VELMORA_READER_H
#define VELMORA_READER_H

#include <stddef.h>
#include <stdint.h>

#include "../velmora.h" /* VELMORA_API */
#include "epc.h"        /* velmora_epc: a tag's identity */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status and errors ---------------------------------------------------------------- */

typedef enum velmora_error {
    VELMORA_SUCCESS = 0,
    VELMORA_ERROR_NO_ANSWER = -1,         /* no byte from the reader within the time limit */
    VELMORA_ERROR_INCOMPLETE = -2,        /* bytes came, but no complete answer within the limit */
    VELMORA_ERROR_CRC = -3,               /* an answer frame failed its CRC check */
    VELMORA_ERROR_COMMAND_MISMATCH = -4,  /* the answer echoes another command */
    VELMORA_ERROR_READER_STATUS = -5,     /* the reader refused: see detail.reader_status */
    VELMORA_ERROR_TAG = -6,               /* the tag reported an error: see detail.tag_error */
    VELMORA_ERROR_NO_TAG = -7,            /* no tag answered (or none matched the selector) */
    VELMORA_ERROR_PARAMETER = -8,         /* refused before anything was sent */
    VELMORA_ERROR_URI = -9,               /* the URI is malformed: detail.message names the part */
    VELMORA_ERROR_LINK_CLOSED = -10,      /* the peer closed the link, or the link was lost */
    VELMORA_ERROR_BUSY = -11,             /* the device is held by another program */
    VELMORA_ERROR_NOT_FOUND = -12,        /* no such device, host or address */
    VELMORA_ERROR_PERMISSION = -13,       /* the OS refused access to the device */
    VELMORA_ERROR_UNSUPPORTED = -14,      /* not available in this build or on this link */
    VELMORA_ERROR_BUFFER_TOO_SMALL = -15, /* the results did not fit; the count says how many */
    VELMORA_ERROR_STOPPED = -16,          /* a watch was stopped (velmora_watch_wait) */
    VELMORA_ERROR_NO_MEMORY = -17,
    VELMORA_ERROR_TIMEOUT = -18 /* velmora_watch_wait: the watch is still running */
} velmora_error;

/* What the last failing call on a reader found. */
typedef struct velmora_error_detail {
    int kind;                /* velmora_error */
    int result;              /* the C interface's result for the same failure (0x30, 0x31, ...;
                                0 where it has none, such as a buffer too small) */
    int reader_status;       /* the reader's Status byte, -1 when the reader did not refuse */
    int tag_error;           /* the tag's error code, -1 when no tag error */
    uint32_t bytes_received; /* bytes that came for the failing exchange */
    int os_error;            /* errno or GetLastError(), 0 when the OS reported nothing */
    char message[256];       /* one line: what happened and what to try */
} velmora_error_detail;

/* A static English text for a status ("no byte from the reader within the time limit"). */
VELMORA_API const char* velmora_strerror(int status);
/* A static text for a Gen2 tag error code ("wrong or missing access password", ...). */
VELMORA_API const char* velmora_tag_error_text(int code);

/* ---- Opening ----------------------------------------------------------------------------- */

typedef struct velmora_reader velmora_reader;

/* The library's version, "major.minor.patch". */
VELMORA_API const char* velmora_version(void);

/* Opens and identifies the reader the URI names. On failure *reader is NULL and, when `detail`
 * is not NULL, it says why. */
VELMORA_API int velmora_open(const char* uri, velmora_reader** reader,
                             velmora_error_detail* detail);
/* Checks a URI's form without opening anything: VELMORA_SUCCESS, or VELMORA_ERROR_URI with
 * `detail` (when not NULL) naming the part that is wrong. */
VELMORA_API int velmora_check_uri(const char* uri, velmora_error_detail* detail);
/* Closes the link and frees the reader; stops its watch first. NULL is ignored. */
VELMORA_API void velmora_close(velmora_reader* reader);

/* The detail of the last call this thread made on this reader (kind VELMORA_SUCCESS when it
 * succeeded). Calls of other threads on the same reader (its watch's, say) never replace it;
 * a thread that made no call on the reader gets the last call's of any thread. */
VELMORA_API int velmora_last_error(velmora_reader* reader, velmora_error_detail* detail);

/* The URI the reader was opened with, as given. */
VELMORA_API const char* velmora_reader_uri(const velmora_reader* reader);

typedef enum velmora_link_state {
    VELMORA_LINK_CONNECTED = 1,
    VELMORA_LINK_RECONNECTING = 2, /* lost; being reopened */
    VELMORA_LINK_LOST = 3,         /* lost; no further attempt (limit reached or no watch) */
    VELMORA_LINK_CLOSED = 4
} velmora_link_state;

VELMORA_API int velmora_link_state_of(velmora_reader* reader);
/* Closes and reopens the link now (same URI); the reader's settings are read again. */
VELMORA_API int velmora_reconnect(velmora_reader* reader);

/* Every frame sent (direction 0) and received (direction 1), with passwords masked as the
 * frame log masks them (0x00 bytes in their place, `masked` non-zero). Called on the thread
 * that runs the exchange; NULL switches it off. */
typedef void (*velmora_trace_fn)(void* user, int direction, const uint8_t* bytes, size_t count,
                                 int masked);
VELMORA_API int velmora_set_trace(velmora_reader* reader, velmora_trace_fn trace, void* user);
/* velmora_open with the trace set from the start, so the frames of the open itself (the
 * identification, the settings read) are traced too; a failed open has traced what it sent and
 * what came. `trace` may be NULL. */
VELMORA_API int velmora_open_traced(const char* uri, velmora_trace_fn trace, void* user,
                                    velmora_reader** reader, velmora_error_detail* detail);

/* ---- Information and settings -------------------------------------------------------------- */

typedef struct velmora_reader_info {
    uint8_t address;
    uint8_t firmware_major;
    uint8_t firmware_minor;
    uint8_t reader_type;
    uint8_t protocols;      /* bit 0 ISO 18000-6B, bit 1 Gen2 */
    uint8_t region;         /* 1-4 as the region bytes carry it (region 5 travels as 2) */
    uint8_t lowest_channel; /* channel indices as the region bytes carry them */
    uint8_t highest_channel;
    uint8_t power_dbm;
    uint8_t antenna_mask;
    uint8_t beep;
    uint8_t comm_type;
    uint16_t scan_time_ms;
    uint32_t baud;   /* from the reader's baud index */
    uint8_t raw[12]; /* the identification Data as it came */
} velmora_reader_info;

VELMORA_API int velmora_get_info(velmora_reader* reader, velmora_reader_info* info);

typedef struct velmora_mask {
    uint8_t bank;         /* velmora_bank */
    uint16_t bit_address; /* first bit compared (EPC bank: 0x20 is the first EPC bit) */
    uint8_t bit_length;   /* 0-255; 0: no mask */
    uint8_t bytes[32];    /* first bit = MSB of bytes[0] */
} velmora_mask;

typedef struct velmora_system_parameters {
    uint8_t power_dbm;
    uint8_t work_mode;   /* velmora_work_mode */
    uint8_t auto_output; /* active-mode response byte 1 */
    uint8_t auto_second; /* active-mode response byte 2 */
    uint16_t inventory_interval_ms;
    uint8_t tag_type;    /* 0 Gen2, 1 ISO 18000-6B */
    velmora_mask mask;   /* the active-mode mask */
    int eas_sensitivity; /* -1 when the reader's record is the short form */
    int trigger_time;
    int pulse_output;
} velmora_system_parameters;

VELMORA_API int velmora_get_system_parameters(velmora_reader* reader,
                                              velmora_system_parameters* parameters);

typedef enum velmora_work_mode {
    VELMORA_MODE_ANSWER = 0, /* the reader answers requests only */
    VELMORA_MODE_ACTIVE = 1, /* the reader inventories on its own and sends the records */
    VELMORA_MODE_TRIGGER = 2 /* active while the trigger input is on */
} velmora_work_mode;

/* What the settings take: one source for every program on this API. */
#define VELMORA_POWER_MIN_DBM 0
#define VELMORA_POWER_MAX_DBM 30
#define VELMORA_SCAN_TIME_MIN_MS 300
#define VELMORA_SCAN_TIME_MAX_MS 25500 /* in 100 ms steps */
#define VELMORA_REGION_MIN 1
#define VELMORA_REGION_MAX 5

VELMORA_API int velmora_set_power(velmora_reader* reader, int dbm);
/* Region 1-5 and the channel indices inclusive; velmora_frequencies() lists a region's. */
VELMORA_API int velmora_set_region(velmora_reader* reader, int region, int lowest_channel,
                                   int highest_channel);
VELMORA_API int velmora_set_scan_time(velmora_reader* reader, uint32_t milliseconds);
/* The reader's bus address (0-254); the handle follows it. */
VELMORA_API int velmora_set_address(velmora_reader* reader, int address);
/* Serial links only: the reader and the link change rate together. */
VELMORA_API int velmora_set_baud(velmora_reader* reader, uint32_t baud);
VELMORA_API int velmora_set_antennas(velmora_reader* reader, uint8_t antenna_mask);
VELMORA_API int velmora_set_beep(velmora_reader* reader, int on);
VELMORA_API int velmora_set_work_mode(velmora_reader* reader, int mode);
VELMORA_API int velmora_set_inventory_interval(velmora_reader* reader, uint32_t milliseconds);
VELMORA_API int velmora_set_active_mask(velmora_reader* reader, const velmora_mask* mask);
VELMORA_API int velmora_set_gpio(velmora_reader* reader, uint8_t outputs);
VELMORA_API int velmora_get_gpio(velmora_reader* reader, uint8_t* state);
VELMORA_API int velmora_set_relay(velmora_reader* reader, uint8_t relay);
VELMORA_API int velmora_buzzer_led(velmora_reader* reader, uint8_t active_time, uint8_t silent_time,
                                   uint8_t times);

typedef struct velmora_clock {
    int year; /* 2000-2099 */
    int month, day, hour, minute, second;
} velmora_clock;
VELMORA_API int velmora_get_clock(velmora_reader* reader, velmora_clock* clock);
VELMORA_API int velmora_set_clock(velmora_reader* reader, const velmora_clock* clock);

/* A region's channel frequencies in MHz (no reader needed). */
VELMORA_API int velmora_frequencies(int region, double* mhz, size_t capacity, size_t* count);

/* ---- Tags ------------------------------------------------------------------------------------ */

typedef enum velmora_bank {
    VELMORA_BANK_RESERVED = 0,
    VELMORA_BANK_EPC = 1,
    VELMORA_BANK_TID = 2,
    VELMORA_BANK_USER = 3
} velmora_bank;

typedef enum velmora_protocol { VELMORA_GEN2 = 1, VELMORA_ISO6B = 2 } velmora_protocol;

enum {
    VELMORA_TAG_HAS_PC = 1,    /* `pc` is the tag's PC word as read */
    VELMORA_TAG_ID_IS_TID = 2, /* the inventory asked for TID words: `id` holds them */
    VELMORA_TAG_NO_RSSI = 4    /* the reader gave no RSSI for this read (`rssi` is 0) */
};

#define VELMORA_MAX_ID_BYTES 255
#define VELMORA_MAX_INVENTORY_TAGS 3000 /* what one answer (6000 bytes) can carry */

/* One read of one tag. */
typedef struct velmora_tag {
    uint8_t protocol;     /* velmora_protocol */
    uint8_t flags;        /* VELMORA_TAG_* */
    uint8_t id_length;    /* bytes in id */
    uint8_t rssi;         /* the reader's raw RSSI byte (docs/reader-api.md); none: TAG_NO_RSSI */
    uint8_t antenna;      /* 1-based antenna number, 0 when the reader did not say */
    uint8_t antenna_mask; /* the antennas the round scanned, as the reader reported them */
    uint16_t pc;          /* with VELMORA_TAG_HAS_PC */
    int64_t time_ms;      /* when the read arrived: milliseconds since 1970-01-01 UTC */
    uint8_t id[VELMORA_MAX_ID_BYTES]; /* EPC (Gen2), UID (6B), or TID words */
} velmora_tag;

typedef struct velmora_inventory_options {
    uint32_t size;         /* sizeof(velmora_inventory_options) */
    uint8_t q;             /* 0-15 (default 4) */
    uint8_t session;       /* 0-3 (default 0) */
    uint8_t target;        /* 0 A, 1 B */
    uint8_t antenna_mask;  /* 0: the reader's antenna setting */
    uint32_t scan_time_ms; /* 0: the reader's scan time */
    int use_mask;          /* non-zero: only tags matching `mask` */
    velmora_mask mask;
    uint8_t tid_address; /* with tid_words > 0: records carry these TID words */
    uint8_t tid_words;
    int fast; /* non-zero: the fast EPC inventory */
} velmora_inventory_options;

#define VELMORA_INVENTORY_OPTIONS_INIT \
    { sizeof(velmora_inventory_options), 4, 0, 0, 0, 0, 0, {0, 0, 0, {0}}, 0, 0, 0 }

/* One Gen2 inventory round. `options` NULL: the defaults. The tags go to `tags` (up to
 * `capacity`); *count is the number of tags the reader reported. */
VELMORA_API int velmora_inventory(velmora_reader* reader, const velmora_inventory_options* options,
                                  velmora_tag* tags, size_t capacity, size_t* count);
/* The first tag that answers (single-tag inventory). VELMORA_ERROR_NO_TAG when none. */
VELMORA_API int velmora_inventory_single(velmora_reader* reader, velmora_tag* tag);
/* What a Gen2 tag's EPC means (include/velmora/epc.h): decoded when asked for, so a program
 * that never asks pays nothing. The EPC is the PC word's length of `id` when the PC word came,
 * else all of it. VELMORA_ERROR_PARAMETER when the tag holds no EPC (an ISO 18000-6B UID, TID
 * words) or an argument is null; otherwise VELMORA_SUCCESS, and epc->status says whether it is a
 * GS1 EPC (a PC word whose toggle bit marks an ISO code gives VELMORA_EPC_UNKNOWN_HEADER). */
VELMORA_API int velmora_tag_identity(const velmora_tag* tag, velmora_epc* epc);

/* Which tag an access names. A zeroed selector names none and is refused: say EPC, mask, or
 * VELMORA_SELECT_ANY ("whichever tag answers first") explicitly. */
typedef enum velmora_select {
    VELMORA_SELECT_NONE = 0,
    VELMORA_SELECT_EPC = 1,
    VELMORA_SELECT_MASK = 2,
    VELMORA_SELECT_ANY = 3
} velmora_select;

typedef struct velmora_selector {
    int kind;           /* velmora_select */
    uint8_t epc_length; /* bytes, even, at most 62 */
    uint8_t epc[62];
    velmora_mask mask;
} velmora_selector;

/* Memory. Word counts and addresses are in 16-bit words; data lengths in bytes (even). */
VELMORA_API int velmora_read(velmora_reader* reader, const velmora_selector* tag, int bank,
                             uint32_t word_address, uint32_t word_count, uint32_t password,
                             uint8_t* data, size_t capacity, size_t* length);
VELMORA_API int velmora_write(velmora_reader* reader, const velmora_selector* tag, int bank,
                              uint32_t word_address, const uint8_t* data, size_t length,
                              uint32_t password);
VELMORA_API int velmora_block_write(velmora_reader* reader, const velmora_selector* tag, int bank,
                                    uint32_t word_address, const uint8_t* data, size_t length,
                                    uint32_t password);
VELMORA_API int velmora_erase(velmora_reader* reader, const velmora_selector* tag, int bank,
                              uint32_t word_address, uint32_t word_count, uint32_t password);
/* Writes a new EPC and the PC word's length bits with it. */
VELMORA_API int velmora_write_epc(velmora_reader* reader, const velmora_selector* tag,
                                  const uint8_t* epc, size_t length, uint32_t password);

typedef enum velmora_lock_area {
    VELMORA_AREA_KILL_PASSWORD = 0,
    VELMORA_AREA_ACCESS_PASSWORD = 1,
    VELMORA_AREA_EPC = 2,
    VELMORA_AREA_TID = 3,
    VELMORA_AREA_USER = 4
} velmora_lock_area;

typedef enum velmora_lock_action {
    VELMORA_UNLOCK = 0,
    VELMORA_PERMANENT_UNLOCK = 1,
    VELMORA_LOCK = 2,
    VELMORA_PERMANENT_LOCK = 3
} velmora_lock_action;

VELMORA_API int velmora_lock(velmora_reader* reader, const velmora_selector* tag, int area,
                             int action, uint32_t password);
/* Bit i of `blocks` permanently locks User words 4i to 4i + 3. */
VELMORA_API int velmora_block_lock(velmora_reader* reader, const velmora_selector* tag,
                                   uint8_t blocks, uint32_t password);
VELMORA_API int velmora_kill(velmora_reader* reader, const velmora_selector* tag,
                             uint32_t kill_password);
VELMORA_API int velmora_privacy_set(velmora_reader* reader, const velmora_selector* tag,
                                    uint32_t password);
VELMORA_API int velmora_privacy_reset(velmora_reader* reader, uint32_t password);
VELMORA_API int velmora_privacy_check(velmora_reader* reader, int* private_tag_present);
VELMORA_API int velmora_eas_set(velmora_reader* reader, const velmora_selector* tag, int on,
                                uint32_t password);
VELMORA_API int velmora_eas_alarm(velmora_reader* reader, int* alarm);
VELMORA_API int velmora_monza4qt_get(velmora_reader* reader, const velmora_selector* tag,
                                     uint32_t password, uint8_t* work_parameter);
VELMORA_API int velmora_monza4qt_set(velmora_reader* reader, const velmora_selector* tag,
                                     uint32_t password, uint8_t work_parameter);

/* The reader-side tag buffer. */
VELMORA_API int velmora_buffer_inventory(velmora_reader* reader,
                                         const velmora_inventory_options* options,
                                         uint32_t* buffered, uint32_t* seen_this_round);
VELMORA_API int velmora_buffer_read(velmora_reader* reader, velmora_tag* tags, size_t capacity,
                                    size_t* count);
VELMORA_API int velmora_buffer_count(velmora_reader* reader, uint32_t* count);
VELMORA_API int velmora_buffer_clear(velmora_reader* reader);

/* ISO 18000-6B: tags by their 8-byte UID (velmora_tag.id). */
VELMORA_API int velmora_6b_inventory(velmora_reader* reader, velmora_tag* tags, size_t capacity,
                                     size_t* count);
VELMORA_API int velmora_6b_read(velmora_reader* reader, const uint8_t uid[8], uint8_t address,
                                uint8_t count, uint8_t* data);
VELMORA_API int velmora_6b_write(velmora_reader* reader, const uint8_t uid[8], uint8_t address,
                                 const uint8_t* data, size_t count);
VELMORA_API int velmora_6b_lock(velmora_reader* reader, const uint8_t uid[8], uint8_t address);
VELMORA_API int velmora_6b_is_locked(velmora_reader* reader, const uint8_t uid[8], uint8_t address,
                                     int* locked);

/* ---- Active mode ----------------------------------------------------------------------------- */

/* The records a reader in active mode sends on its own, decoded: whatever has arrived, waiting
 * at most `wait_ms` for the first. *count 0 when nothing came. */
typedef struct velmora_active_record {
    velmora_tag tag;    /* protocol, antenna, rssi, id */
    velmora_clock seen; /* the reader's clock when last seen */
    uint32_t read_count;
} velmora_active_record;

VELMORA_API int velmora_active_read(velmora_reader* reader, uint32_t wait_ms,
                                    velmora_active_record* records, size_t capacity, size_t* count);

/* ---- Service commands and raw exchanges --------------------------------------------------- */

VELMORA_API int velmora_get_serial_number(velmora_reader* reader, uint32_t* serial);
VELMORA_API int velmora_get_module_version(velmora_reader* reader, uint16_t* version);

typedef enum velmora_calibration {
    VELMORA_CALIBRATE_TABLE = 1, /* the automatic power table run */
    VELMORA_CALIBRATE_OFFSET = 2 /* the automatic offset run */
} velmora_calibration;
/* Runs one of the reader's automatic calibrations and waits for its end (several seconds; the
 * reader's own run time decides). */
VELMORA_API int velmora_calibrate(velmora_reader* reader, int calibration);

/* One request frame with command `cmd` and `data`, one checked answer (CRC, command echo):
 * its Status and Data. A non-zero Status is returned in *status, not as a failure. */
VELMORA_API int velmora_command(velmora_reader* reader, uint8_t cmd, const uint8_t* data,
                                size_t length, uint8_t* status, uint8_t* answer, size_t capacity,
                                size_t* answer_length);
/* Any bytes out as they are; the answer frames back as they came, until a complete frame whose
 * Status is not 3 or 4, or `wait_ms` of silence. */
VELMORA_API int velmora_raw(velmora_reader* reader, const uint8_t* request, size_t length,
                            uint32_t wait_ms, uint8_t* answer, size_t capacity,
                            size_t* answer_length);

/* ---- Continuous inventory ("watch") --------------------------------------------------------- */

typedef struct velmora_watch velmora_watch;

typedef enum velmora_event_type {
    VELMORA_EVENT_APPEARED = 1,     /* a tag seen for the first time (or again after GONE) */
    VELMORA_EVENT_SEEN = 2,         /* every read of a tag, with its RSSI and antenna */
    VELMORA_EVENT_GONE = 3,         /* not seen for gone_after_ms */
    VELMORA_EVENT_CONNECTED = 4,    /* the watch started on a live link */
    VELMORA_EVENT_LOST = 5,         /* the link failed; error says how */
    VELMORA_EVENT_RECONNECTING = 6, /* an attempt to reopen: attempt, delay_ms */
    VELMORA_EVENT_RECONNECTED = 7,
    VELMORA_EVENT_ERROR = 8,   /* a round failed without losing the link */
    VELMORA_EVENT_ROUND = 9,   /* a round ended (only with report_rounds) */
    VELMORA_EVENT_STOPPED = 10 /* the last event of a watch */
} velmora_event_type;

/* The watch's record of one tag. */
typedef struct velmora_tag_entry {
    velmora_tag last;      /* the latest read */
    int64_t first_seen_ms; /* milliseconds since 1970-01-01 UTC */
    int64_t last_seen_ms;
    uint64_t count; /* reads */
    uint8_t peak_rssi;
    uint8_t present;   /* 0 once GONE */
    uint32_t antennas; /* bit n-1: seen on antenna n */
} velmora_tag_entry;

typedef struct velmora_event {
    int type;                       /* velmora_event_type */
    int64_t time_ms;                /* milliseconds since 1970-01-01 UTC */
    const velmora_tag* tag;         /* APPEARED, SEEN: this read; GONE: the last read */
    const velmora_tag_entry* entry; /* tag events: the table's record after this event */
    int error;                      /* LOST, ERROR, STOPPED: the kind (STOPPED: 0 or why) */
    uint32_t attempt;               /* RECONNECTING: 1, 2, ... */
    uint32_t delay_ms;              /* RECONNECTING: the pause before this attempt */
    uint64_t round;                 /* rounds completed so far */
    uint32_t tags_in_round;         /* ROUND */
} velmora_event;

/* Called on the watch's own thread. Reader calls from inside it work (they run between the
 * watch's exchanges). The pointers live until the callback returns. */
typedef void (*velmora_event_fn)(void* user, const velmora_event* event);

typedef struct velmora_watch_options {
    uint32_t size; /* sizeof(velmora_watch_options) */
    velmora_inventory_options inventory;
    uint32_t rounds;                /* 0: no limit */
    uint32_t duration_ms;           /* 0: no limit */
    uint32_t interval_ms;           /* pause between rounds (none after the last) */
    uint32_t gone_after_ms;         /* default 3000 */
    int report_seen;                /* non-zero: a SEEN event for every read (default 1) */
    int report_rounds;              /* non-zero: a ROUND event after every round */
    uint32_t reconnect_initial_ms;  /* default 100; doubles after each failed attempt */
    uint32_t reconnect_max_ms;      /* default 5000 (with jitter) */
    uint32_t reconnect_limit;       /* attempts, 0: for ever */
    uint32_t lost_after_no_answers; /* a run of rounds with no answer that means lost (3) */
} velmora_watch_options;

#define VELMORA_WATCH_OPTIONS_INIT                                                               \
    {                                                                                            \
        sizeof(velmora_watch_options), VELMORA_INVENTORY_OPTIONS_INIT, 0, 0, 0, 3000, 1, 0, 100, \
            5000, 0, 3                                                                           \
    }

/* Starts a watch on its own thread. One watch per reader at a time (VELMORA_ERROR_BUSY).
 * *watch is set before the first event, so the callback may use it. */
VELMORA_API int velmora_watch_start(velmora_reader* reader, const velmora_watch_options* options,
                                    velmora_event_fn callback, void* user, velmora_watch** watch);
/* Asks the watch to stop and waits for it: returns once the exchange in flight has ended.
 * From inside the watch's own callback it only asks. */
VELMORA_API int velmora_watch_stop(velmora_watch* watch);
/* Waits up to `timeout_ms` for the watch to end by itself (rounds or duration reached):
 * VELMORA_SUCCESS when it has, VELMORA_ERROR_TIMEOUT when it still runs. */
VELMORA_API int velmora_watch_wait(velmora_watch* watch, uint32_t timeout_ms);
/* Stops the watch if it runs and frees it. NULL is ignored. */
VELMORA_API void velmora_watch_free(velmora_watch* watch);
/* The tag table so far: up to `capacity` entries, *count the number of tags known. */
VELMORA_API int velmora_watch_tags(velmora_watch* watch, velmora_tag_entry* entries,
                                   size_t capacity, size_t* count);
/* Rounds completed, rounds failed, reconnects made. */
VELMORA_API int velmora_watch_counters(velmora_watch* watch, uint64_t* rounds,
                                       uint64_t* failed_rounds, uint64_t* reconnects);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_READER_H */
