/* A C program that uses velmora.dll as a Windows program would: linked against the import
 * library, with the DLL beside it. It calls C-linkage functions through the header and a
 * C++-linkage one through GetProcAddress under its decorated name, and exits 0 when each
 * gives the result expected without a reader. */
#include <stdio.h>
#include <windows.h>

#include <velmora.h>

static int failures = 0;

static void expect(const char* what, int got, int wanted) {
    if (got != wanted) {
        fprintf(stderr, "%s: %d, expected %d\n", what, got, wanted);
        ++failures;
    }
}

typedef void (*GetCrcFunction)(unsigned char*, int);

int main(void) {
    unsigned char address = 0xFF;
    int handle = 1234;
    unsigned short version = 0;
    unsigned char b[10];

    expect("CloseComPort", CloseComPort(), VELMORA_OK);
    expect("SetComPortDevice(0)", SetComPortDevice(0, "\\\\.\\COM1"), VELMORA_ERR_PARAMETER);
    expect("SetComPortDevice(250)", SetComPortDevice(250, "\\\\.\\velmora-no-such-port"),
           VELMORA_OK);
    expect("OpenComPort(250)", OpenComPort(250, &address, VELMORA_BAUD_57600, &handle),
           VELMORA_ERR_COMM);
    expect("handle after a failed open", handle, -1);
    expect("GetReaderInformation(0)",
           GetReaderInformation(&address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                                &b[7], &b[8], &b[9], 0),
           VELMORA_ERR_INVALID_HANDLE);
    expect("OpenNetPort(80)", OpenNetPort(80, "127.0.0.1", &address, &handle),
           VELMORA_ERR_INVALID_HANDLE);
    expect("OpenUSBPort", OpenUSBPort(&address, &handle), VELMORA_ERR_COMM);

    /* The link-layer functions are exported under their Itanium-decorated names. */
    HMODULE library = GetModuleHandleW(L"velmora.dll");
    GetCrcFunction get_crc =
        library != NULL ? (GetCrcFunction)(void*)GetProcAddress(library, "_Z6GetCRCPhi") : NULL;
    if (get_crc == NULL) {
        fprintf(stderr, "_Z6GetCRCPhi not found in velmora.dll\n");
        return 1;
    }
    unsigned char frame[5] = {0x04, 0xFF, 0x21, 0, 0};
    get_crc(frame, 3);
    expect("CRC low byte", frame[3], 0x19);
    expect("CRC high byte", frame[4], 0x95);

    if (failures == 0) printf("velmora.dll: 10 checks passed\n");
    return failures == 0 ? 0 : 1;
}
