/* Velmora EPC codec: what a tag's EPC, PC word and TID mean under the GS1 EPC Tag Data Standard.
 *
 * Decoding takes the EPC bits (as read from the EPC bank after the PC word) and fills a
 * velmora_epc in caller memory: the scheme, filter, partition, the scheme's fields by their
 * names, the pure identity URI (urn:epc:id:...), the tag URI (urn:epc:tag:...), the GS1 element
 * string, and always the raw URI (urn:epc:raw:...). Bits that are not a valid GS1 EPC get a
 * status that says why, with a message naming the value. Nothing on the decode path allocates;
 * every function is thread-safe and keeps no state.
 *
 * Encoding goes the other way: from a pure identity, tag or raw URI, or from a GS1 element
 * string or a GS1 Digital Link URI with the company prefix length given.
 *
 * docs/identities.md describes the schemes with examples.
 */
#ifndef VELMORA_EPC_H
#define VELMORA_EPC_H

#include <stddef.h>
#include <stdint.h>

#include "../velmora.h" /* VELMORA_API */

#ifdef __cplusplus
extern "C" {
#endif

typedef enum velmora_epc_scheme {
    VELMORA_EPC_NONE = 0, /* not a GS1 EPC: see status */
    VELMORA_EPC_SGTIN_96,
    VELMORA_EPC_SGTIN_198,
    VELMORA_EPC_SSCC_96,
    VELMORA_EPC_SGLN_96,
    VELMORA_EPC_SGLN_195,
    VELMORA_EPC_GRAI_96,
    VELMORA_EPC_GRAI_170,
    VELMORA_EPC_GIAI_96,
    VELMORA_EPC_GIAI_202,
    VELMORA_EPC_GSRN_96,
    VELMORA_EPC_GSRNP_96,
    VELMORA_EPC_GDTI_96,
    VELMORA_EPC_GDTI_113, /* deprecated: decoded, encoded only when asked for by name */
    VELMORA_EPC_GDTI_174,
    VELMORA_EPC_CPI_96,
    VELMORA_EPC_CPI_VAR,
    VELMORA_EPC_SGCN_96,
    VELMORA_EPC_ITIP_110,
    VELMORA_EPC_ITIP_212,
    VELMORA_EPC_GID_96,
    VELMORA_EPC_USDOD_96,
    VELMORA_EPC_ADI_VAR,
    VELMORA_EPC_SCHEME_COUNT
} velmora_epc_scheme;

/* Why something is not a valid GS1 EPC (or could not be encoded). */
typedef enum velmora_epc_status {
    VELMORA_EPC_OK = 0,
    VELMORA_EPC_EMPTY = 1,              /* no bits, or a zero header (an unprogrammed EPC) */
    VELMORA_EPC_UNKNOWN_HEADER = 2,     /* the header names no scheme this codec knows */
    VELMORA_EPC_LENGTH = 3,             /* fewer bits than the scheme needs, or a bad length */
    VELMORA_EPC_BAD_PARTITION = 4,      /* a partition value that does not exist */
    VELMORA_EPC_FIELD_RANGE = 5,        /* a field holds more digits than its partition allows */
    VELMORA_EPC_BAD_SERIAL = 6,         /* a serial the scheme cannot carry (leading zeros ...) */
    VELMORA_EPC_BAD_CHARACTER = 7,      /* a character outside the scheme's allowed set */
    VELMORA_EPC_NONZERO_PADDING = 8,    /* set bits after a string's end or in reserved bits */
    VELMORA_EPC_CHECK_DIGIT = 9,        /* a GS1 key's check digit does not match */
    VELMORA_EPC_SYNTAX = 10,            /* encoding: the input is not a URI or key it knows */
    VELMORA_EPC_BAD_FILTER = 11,        /* encoding: a filter value the scheme cannot carry */
    VELMORA_EPC_SCHEME_MISMATCH = 12,   /* encoding: the scheme asked for cannot carry it */
    VELMORA_EPC_BAD_PREFIX_LENGTH = 13, /* encoding: a company prefix length outside 6-12 */
    VELMORA_EPC_BUFFER_TOO_SMALL = 14,  /* the output did not fit */
    VELMORA_EPC_NULL_ARGUMENT = 15
} velmora_epc_status;

#define VELMORA_EPC_MAX_FIELDS 8
#define VELMORA_EPC_MAX_BYTES 62 /* the longest EPC a Gen2 PC word can announce: 31 words */

/* One field of a scheme. `name` is a static string in snake case (company_prefix,
 * item_reference, serial, gtin, ...); `value` is the field as text, unescaped. */
typedef struct velmora_epc_field {
    const char* name;
    char value[100];
} velmora_epc_field;

/* A decoded EPC. Every text is NUL-terminated; a text the scheme has not is "". */
typedef struct velmora_epc {
    int status;              /* velmora_epc_status */
    int scheme;              /* velmora_epc_scheme; VELMORA_EPC_NONE when status is not OK */
    const char* scheme_name; /* "sgtin-96"; "" when none */
    int header;              /* the first byte, -1 with fewer than 8 bits */
    int bits;                /* how many bits were given */
    int filter;              /* -1 when the scheme has none (gid-96) */
    int partition;           /* -1 when the scheme has none */
    int field_count;
    velmora_epc_field fields[VELMORA_EPC_MAX_FIELDS]; /* in the order of the pure URI, then the
                                                         GS1 key (gtin, sscc, ...) if any */
    char pure_uri[264];                               /* urn:epc:id:sgtin:0614141.812345.6789 */
    char tag_uri[288];        /* urn:epc:tag:sgtin-96:3.0614141.812345.6789 */
    char element_string[272]; /* (01)80614141123458(21)6789 */
    char raw_uri[536];        /* urn:epc:raw:96.x3074257BF7194E4000001A85: always set */
    char message[160];        /* when status is not OK: what is wrong, naming the value */
} velmora_epc;

/* Decodes `bit_count` bits from `bytes` (most significant bit first). Returns the status, which
 * is also out->status; out is filled in every case (the raw URI at least). */
VELMORA_API int velmora_epc_decode(const uint8_t* bytes, size_t bit_count, velmora_epc* out);
/* The same from hexadecimal text (`length` characters, either case, 4 bits a digit). A character
 * that is not a hex digit gives VELMORA_EPC_SYNTAX. */
VELMORA_API int velmora_epc_decode_hex(const char* hex, size_t length, velmora_epc* out);

/* The GS1 Digital Link URI of a decoded EPC: `base` is the scheme and host with no trailing
 * slash, NULL for https://id.gs1.org. Gives "" (and VELMORA_EPC_OK) for a scheme with no GS1
 * key (gid-96, usdod-96, adi-var); VELMORA_EPC_BUFFER_TOO_SMALL when it does not fit. */
VELMORA_API int velmora_epc_digital_link(const velmora_epc* epc, const char* base, char* out,
                                         size_t capacity);

/* A field's value by name ("gtin", "serial", ...), NULL when the EPC has no such field. */
VELMORA_API const char* velmora_epc_field_value(const velmora_epc* epc, const char* name);

/* The name of a scheme ("sgtin-96"), "" for none; the scheme of a name, VELMORA_EPC_NONE when
 * there is none by that name. */
VELMORA_API const char* velmora_epc_scheme_name(int scheme);
VELMORA_API int velmora_epc_scheme_of(const char* name);

/* A static English text for a status. */
VELMORA_API const char* velmora_epc_status_text(int status);

/* ---- Encoding ------------------------------------------------------------------------------ */

typedef struct velmora_epc_binary {
    int status;                           /* velmora_epc_status */
    int scheme;                           /* the scheme it was encoded in */
    int bits;                             /* the scheme's length in bits */
    uint8_t bytes[VELMORA_EPC_MAX_BYTES]; /* padded with zero bits to a whole 16-bit word */
    size_t byte_count;                    /* whole words: what to write to the EPC bank */
    char hex[2 * VELMORA_EPC_MAX_BYTES + 1];
    char message[160]; /* when status is not OK */
} velmora_epc_binary;

/* From a pure identity URI (urn:epc:id:...), a tag URI (urn:epc:tag:...) or a raw URI
 * (urn:epc:raw:...). `scheme` VELMORA_EPC_NONE picks: the tag URI's, else the shortest that
 * carries the identity (gdti-113 only by name). `filter` -1 takes the tag URI's, else 0. */
VELMORA_API int velmora_epc_encode_uri(const char* uri, int scheme, int filter,
                                       velmora_epc_binary* out);
/* From a GS1 element string ("(01)80614141123458(21)6789") or a GS1 Digital Link URI
 * ("https://id.gs1.org/01/80614141123458/21/6789"), with the company prefix's length in digits
 * (6-12). The check digit must match. `scheme` and `filter` as above. */
VELMORA_API int velmora_epc_encode_gs1(const char* text, int company_prefix_length, int scheme,
                                       int filter, velmora_epc_binary* out);

/* ---- The PC word --------------------------------------------------------------------------- */

typedef struct velmora_epc_pc {
    int length_words; /* EPC length the PC word announces, in 16-bit words */
    int umi;          /* user memory indicator */
    int xpc;          /* an XPC_W1 word follows */
    int toggle;       /* 1: the EPC bank holds a non-GS1 (ISO) code, `afi` is its AFI */
    int attributes;   /* toggle 0: the attribute bits (bits 7-0) */
    int afi;          /* toggle 1: the ISO application family identifier, else -1 */
} velmora_epc_pc;

VELMORA_API void velmora_epc_pc_decode(uint16_t pc, velmora_epc_pc* out);

/* ---- The TID ------------------------------------------------------------------------------- */

typedef struct velmora_epc_tid {
    int status;              /* VELMORA_EPC_OK, VELMORA_EPC_LENGTH (fewer than 32 bits) */
    int allocation_class;    /* the first byte: 0xE2 (GS1), 0xE0 (ISO/IEC 7816-6), 0xE3, ... */
    int xtid;                /* E2: an extended TID header follows the model number */
    int security;            /* E2: the security indicator */
    int file;                /* E2: the file indicator */
    int mask_designer;       /* E2: the 9-bit mask designer id; E0/E3: the 8-bit maker code; -1 */
    int model;               /* E2: the 12-bit tag model number, -1 when not known */
    const char* maker;       /* the chip maker's name from GS1's list, "" when not listed */
    int serial_bits;         /* the serialised TID's length in bits, 0 when it has none */
    char serial[2 * 24 + 1]; /* the serial in hex */
    char message[96];        /* when status is not OK */
} velmora_epc_tid;

VELMORA_API int velmora_epc_tid_decode(const uint8_t* bytes, size_t byte_count,
                                       velmora_epc_tid* out);
/* The date of the mask designer list the names come from ("2024-..."). */
VELMORA_API const char* velmora_epc_mask_designer_list_date(void);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_EPC_H */
