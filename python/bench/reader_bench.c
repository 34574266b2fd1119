/* The C side of the Python package's measurements: one reader call, timed in C.
 *
 *   velmora_python_c_bench URI info|inventory CALLS
 *
 * Opens URI, makes 10 calls to warm up, then CALLS timed calls, and prints the microseconds
 * per call and, for inventory, the tags of the last round. python/bench/compare.py runs it in
 * batches that alternate with the same calls made from Python. */
#define _POSIX_C_SOURCE 200809L /* clock_gettime */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <velmora/reader.h>

static velmora_tag tags[VELMORA_MAX_INVENTORY_TAGS];

static double now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
}

static int call(velmora_reader* reader, int inventory, size_t* count) {
    if (inventory) {
        return velmora_inventory(reader, NULL, tags, VELMORA_MAX_INVENTORY_TAGS, count);
    }
    velmora_reader_info info;
    return velmora_get_info(reader, &info);
}

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[2], "info") != 0 && strcmp(argv[2], "inventory") != 0)) {
        fprintf(stderr, "usage: velmora_python_c_bench URI info|inventory CALLS\n");
        return 2;
    }
    int inventory = strcmp(argv[2], "inventory") == 0;
    long calls = atol(argv[3]);
    velmora_reader* reader = NULL;
    velmora_error_detail detail;
    if (velmora_open(argv[1], &reader, &detail) != VELMORA_SUCCESS) {
        fprintf(stderr, "velmora_python_c_bench: %s\n", detail.message);
        return 1;
    }
    size_t count = 0;
    int status = VELMORA_SUCCESS;
    for (int i = 0; i < 10 && status == VELMORA_SUCCESS; i++)
        status = call(reader, inventory, &count);
    double began = now_us();
    for (long i = 0; i < calls && status == VELMORA_SUCCESS; i++) {
        status = call(reader, inventory, &count);
    }
    double per_call = (now_us() - began) / (double)calls;
    if (status != VELMORA_SUCCESS) {
        fprintf(stderr, "velmora_python_c_bench: %s\n", velmora_strerror(status));
        velmora_close(reader);
        return 1;
    }
    printf("%.2f %zu\n", per_call, count);
    velmora_close(reader);
    return 0;
}
