/* Opens a reader, runs one inventory round and reads the TID of every tag found.
 *   inventory_tid URI        e.g. inventory_tid serial:/dev/ttyUSB0   inventory_tid sim:
 */
#include <stdio.h>
#include <string.h>

#include <velmora/reader.h>

/* Prints two uppercase digits per byte with no separator or newline, so E2 00 becomes E200 and
   callers can finish the line. */
static void print_hex(const uint8_t* bytes, size_t count) {
    size_t i;
    for (i = 0; i < count; ++i)
        printf("%02X", bytes[i]);
}

int main(int argc, char** argv) {
    velmora_reader* reader = NULL;
    velmora_error_detail why;
    velmora_reader_info info;
    velmora_tag tags[64];
    size_t count = 0;
    size_t i;
    int status;

    if (argc != 2) {
        fprintf(stderr,
                "usage: inventory_tid URI   (serial:/dev/ttyUSB0, tcp://host:6000, sim:)\n");
        return 2;
    }
    status = velmora_open(argv[1], &reader, &why);
    if (status != VELMORA_SUCCESS) {
        /* The open call fills why itself; later failures are fetched from the reader with
           velmora_last_error. */
        fprintf(stderr, "inventory_tid: %s\n", why.message);
        return 1;
    }
    if (velmora_get_info(reader, &info) == VELMORA_SUCCESS) {
        printf("reader at address %u, firmware %u.%u, %u dBm\n", info.address, info.firmware_major,
               info.firmware_minor, info.power_dbm);
    }
    status = velmora_inventory(reader, NULL, tags, 64, &count);
    /* A buffer that is too small is no reason to stop: the tags that did fit are still listed. */
    if (status != VELMORA_SUCCESS && status != VELMORA_ERROR_BUFFER_TOO_SMALL) {
        velmora_last_error(reader, &why);
        fprintf(stderr, "inventory_tid: %s\n", why.message);
        velmora_close(reader);
        return 1;
    }
    /* Keeps the loop inside tags if count comes back above its 64 slots: 80 becomes 64. */
    if (count > 64) count = 64;
    printf("%u tags\n", (unsigned)count);
    for (i = 0; i < count; ++i) {
        velmora_selector tag;
        uint8_t tid[12];
        size_t length = 0;
        /* Zeroes the selector so that fields not set below don't hold stack garbage. */
        memset(&tag, 0, sizeof tag);
        tag.kind = VELMORA_SELECT_EPC;
        tag.epc_length = tags[i].id_length;
        memcpy(tag.epc, tags[i].id, tags[i].id_length);
        print_hex(tags[i].id, tags[i].id_length);
        /* Six 16-bit words from word 0 fill the 12 bytes of tid exactly. */
        status = velmora_read(reader, &tag, VELMORA_BANK_TID, 0, 6, 0, tid, sizeof tid, &length);
        if (status == VELMORA_SUCCESS) {
            printf(" TID ");
            print_hex(tid, length);
            printf(" RSSI %u\n", tags[i].rssi);
        } else {
            /* One unreadable tag only marks its own line; the loop goes on and the exit status
               stays 0. */
            velmora_last_error(reader, &why);
            printf(" TID not read: %s\n", why.message);
        }
    }
    velmora_close(reader);
    return 0;
}
