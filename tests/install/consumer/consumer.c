/* A C program using the installed library: the header is valid C and the C-linkage
 * functions resolve. */
#include <stdio.h>
#include <velmora.h>

int main(void) {
    int handle = 0;
    unsigned char address = 0xFF;
    if (SetComPortDevice(7, "/nonexistent/velmora-consumer") != VELMORA_OK) return 1;
    /* Nothing at that path: the open fails with a communication error. */
    if (OpenComPort(7, &address, VELMORA_BAUD_57600, &handle) != VELMORA_ERR_COMM) return 2;
    if (handle != -1) return 3;
    if (CloseComPort() != VELMORA_OK) return 4;
    puts("C consumer ok");
    return 0;
}
