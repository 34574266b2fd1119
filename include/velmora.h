/*
 * Velmora: host library for UHF RFID reader modules.
 *
 * A link to a reader is named by a port handle, a plain int whose range selects the
 * transport:
 *     1 ..   255   serial COM port (the COM number)
 *   256 ..  1023   USB device (255 + its USB slot)
 *  1024 .. 65535   TCP connection (the reader's TCP port number)
 * Any other value is refused with VELMORA_ERR_INVALID_HANDLE.
 *
 * Every command function takes a pointer to the caller's reader address byte first
 * (0xFF reaches whichever reader answers) and the port handle last, runs one
 * request/response exchange, and returns 0, one of the library's result codes below,
 * or the reader's own status byte. Outputs are written only on success, except where
 * a function's comment says otherwise.
 *
 * Calls may come from several threads: the library serialises them, one exchange at a
 * time in the whole process, because every exchange uses the same shared buffers.
 *
 * Linkage: every function is exported with C linkage, except the link-layer functions
 * in the C++ section at the end of this file (GetCRC, CheckCRC, OpenCom, OpenNet,
 * OpenUSB, SendDataToPort and the receive functions), which are exported with C++
 * linkage under their decorated names. A caller that is not C++, or is built with a
 * compiler whose name decoration differs, uses the C-linkage functions.
 */
#ifndef VELMORA_H
#define VELMORA_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(VELMORA_BUILDING)
#define VELMORA_API __declspec(dllexport)
#else
#define VELMORA_API __declspec(dllimport)
#endif
#else
#define VELMORA_API __attribute__((visibility("default")))
#endif

/* Result codes. Any value not listed here is a status byte sent by the reader. */
enum {
    VELMORA_OK = 0x00,                 /* success */
    VELMORA_NO_ACTIVE_DATA = 0x0E,     /* ReadActiveModeData: nothing waiting */
    VELMORA_ERR_COMM = 0x30,           /* no (complete) answer in time, send failed, open failed */
    VELMORA_ERR_CRC = 0x31,            /* the answer failed its CRC check */
    VELMORA_ERR_ALREADY_OPEN = 0x35,   /* the port handle is already open */
    VELMORA_ERR_INVALID_HANDLE = 0x37, /* handle outside every range, or no device open on it */
    VELMORA_STATUS_TAG_ERROR = 0xFC,   /* reader status: the tag reported an error code */
    VELMORA_ERR_CMD_MISMATCH = 0xEE,   /* the answer is for another command */
    VELMORA_ERR_PARAMETER = 0xFF,      /* a parameter the library refuses (nothing was sent) */
    /* Results of SendDataToPort on a USB link only. */
    VELMORA_USB_TIMEOUT = -1,     /* the driver did not finish the request in time */
    VELMORA_USB_WAIT_FAILED = -2, /* waiting for the driver failed */
    VELMORA_USB_REFUSED = -3      /* the driver refused the request */
};

/* Baud indexes for OpenComPort, AutoOpenComPort and OpenCom. */
enum {
    VELMORA_BAUD_9600 = 0,
    VELMORA_BAUD_19200 = 1,
    VELMORA_BAUD_38400 = 2,
    VELMORA_BAUD_57600 = 5, /* 3 and 4 open the port at 57600 as well */
    VELMORA_BAUD_115200 = 6
};

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Opening, identifying and closing serial links ------------------------------- */

/* Opens COM port `port` (1-255) at the baud of `baudIndex`, identifies the reader at
 * `*address` (0xFF: any) and writes the reader's real address back. On success
 * `*handle` is the port number. 0x35 when the port is already open (nothing written);
 * 0x30 when the port cannot be opened or the reader does not answer (`*handle` = -1). */
VELMORA_API int OpenComPort(int port, unsigned char* address, unsigned char baudIndex, int* handle);

/* Tries OpenComPort on COM 1 to 12 in order; on success `*comPort` and `*handle` are the
 * port found. Otherwise both are -1 and the result is that of COM 12. */
VELMORA_API int AutoOpenComPort(int* comPort, unsigned char* address, unsigned char baudIndex,
                                int* handle);

/* Closes every open serial port. Always 0. */
VELMORA_API int CloseComPort(void);

/* Closes one serial port: 0 when it was closed or not open, 0x30 when the system refused
 * the close. */
VELMORA_API int CloseSpecComPort(int handle);

/* Identification: the reader's twelve identification bytes. `*version` receives bytes 0
 * and 1 as they stand (byte 0 in the lower-addressed byte); `scanTime` (byte 7) is the
 * inventory scan time in units of 100 ms, which the library also keeps for the time
 * limits of inventories. */
VELMORA_API int GetReaderInformation(unsigned char* address, unsigned short* version,
                                     unsigned char* data2, unsigned char* data3,
                                     unsigned char* data4, unsigned char* data5,
                                     unsigned char* data6, unsigned char* scanTime,
                                     unsigned char* data8, unsigned char* data9,
                                     unsigned char* data10, unsigned char* data11, int handle);

/* ---- Extensions ---------------------------------------------------------------------- */

/* Binds COM number `port` (1-255) to a device path such as "/dev/ttyUSB0" or
 * "/dev/serial/by-id/...". A null or empty path restores the default, "/dev/ttyS{port-1}"
 * on Linux and "\\.\COM{port}" on Windows. 0, or 0xFF for a port outside 1-255 or a path
 * longer than 259 characters. */
VELMORA_API int SetComPortDevice(int port, const char* devicePath);

/* Diagnostics: a callback that sees every frame sent and every chunk received, on every
 * link, as upper-case hex with a space after each byte ("04 FF 21 19 95 "); password bytes
 * are shown as "**". `direction` is 0 for a frame sent and 1 for a chunk received. It is
 * called on the thread that makes the call, while the library's lock is held, so it must
 * not call back into the library. Null removes it. Always 0. */
typedef void (*VelmoraFrameTrace)(void* context, int direction, const char* hexBytes, int count,
                                  int handle);
VELMORA_API int SetFrameTrace(VelmoraFrameTrace trace, void* context);

/* The number of bytes the most recent exchange's receive gathered, whatever its result:
 * 0 after a time-out with not one byte, fewer than a frame after an incomplete answer. */
VELMORA_API int GetLastReceiveCount(void);

/* ---- Reader connection: baud rate ---------------------------------------------------- */

/* ---- Gen2 tag operations ------------------------------------------------------------- */

/* ---- ISO 18000-6B tag operations ----------------------------------------------------- */

/* ---- Reader configuration ------------------------------------------------------------ */

/* ---- Region and frequency ------------------------------------------------------------ */

/* ---- Service: calibration, identity, AT mode ----------------------------------------- */

/* The calibration, identity and AT-mode commands pass their values through unchanged; the
 * reader gives them their meaning. Multi-byte values travel least significant byte first.
 * Unless a comment says otherwise, a command writes the answer's address to `*address`
 * and its outputs only when the reader answers with status 0, and returns 0, 0x30, 0x31,
 * 0x37, 0xEE or the reader's status; 0xFF when a pointer it needs is null (nothing sent).
 * Every command waits up to 2 s for its answer, except where its comment says otherwise. */

/* Self-test mode. `mode` non-zero sends the ordinary frame (command 0x26); `mode` 0 sends
 * the single byte 0xA5 and nothing else. An answer echoing 0x26 or 0xA5 is accepted: its
 * address is written back and its status returned, whatever the status. */
VELMORA_API int InSelfTestMode(unsigned char* address, int mode, int handle);

/* Sets the DAC value. The answer's address is written back and its status returned,
 * whatever the status. */
VELMORA_API int SetDAC(unsigned char* address, unsigned char value, int handle);

/* Reads the DAC value into `*value`. */
VELMORA_API int GetDAC(unsigned char* address, unsigned char* value, int handle);

/* Runs the power parameter check; its result byte goes to `*result`. */
VELMORA_API int CheckPowerParameter(unsigned char* address, unsigned char* result, int handle);

/* Sends the 31 bytes at `table` (the DAC and power table) to be kept by the reader; the
 * reader's result byte goes to `*result`. */
VELMORA_API int SolidifyDACandPowerlist(unsigned char* address, unsigned char* table,
                                        unsigned char* result, int handle);

/* Reads the nine start-information bytes into `*info0` to `*info8`, in that order. */
VELMORA_API int GetStartInformation(unsigned char* address, unsigned char* info0,
                                    unsigned char* info1, unsigned char* info2,
                                    unsigned char* info3, unsigned char* info4,
                                    unsigned char* info5, unsigned char* info6,
                                    unsigned char* info7, unsigned char* info8, int handle);

/* Sets the RF output. */
VELMORA_API int RfOutput(unsigned char* address, unsigned char setting, int handle);

/* Deletes the RF output setting; the reader's result byte goes to `*result`. */
VELMORA_API int DeleteRfOutput(unsigned char* address, unsigned char* result, int handle);

/* Enables the test frequency: sends `*first` (4 bytes) and `second`. Shares its command
 * code 0x60 with SetWorkTime. */
VELMORA_API int EnableTestFreq(unsigned char* address, unsigned int* first, unsigned char second,
                               int handle);

/* Reads the AD value chosen by `selector` into `*value`. Shares its command code 0x61 with
 * GetWorkTime. */
VELMORA_API int GetADValue(unsigned char* address, unsigned char selector, unsigned short* value,
                           int handle);

/* Sets the A values chosen by `selector` to `*first` and `*second` (4 bytes each). */
VELMORA_API int SetAValue(unsigned char* address, unsigned char selector, unsigned int* first,
                          unsigned int* second, int handle);

/* Starts the automatic table run and waits for its end: up to 10 s for the first byte of
 * the answer and 12 s in all on serial and USB links (2 s on TCP). */
VELMORA_API int AutoTable(unsigned char* address, int handle);

/* Starts the automatic offset run; waits as AutoTable does. */
VELMORA_API int AutoOffset(unsigned char* address, int handle);

/* Reads the adjustment parameters: always 148 bytes into `block`, which must hold them.
 * When the answer carries fewer, the rest of the block is its two CRC bytes and zeros. */
VELMORA_API int GetAdjustPara(unsigned char* address, unsigned char* block, int handle);

/* Sets the antenna check. */
VELMORA_API int SetCheckAnt(unsigned char* address, unsigned char setting, int handle);

/* Reads the two power check values into `*first` and `*second`. */
VELMORA_API int GetCheckPWR(unsigned char* address, unsigned short* first, unsigned short* second,
                            int handle);

/* Sets the DC offset to `*offset`. */
VELMORA_API int SetDCOffset(unsigned char* address, unsigned short* offset, int handle);

/* Sets the two QS values. */
VELMORA_API int SetQS(unsigned char* address, unsigned char first, unsigned char second,
                      int handle);

/* Reads the two QS values into `*first` and `*second`. */
VELMORA_API int GetQS(unsigned char* address, unsigned char* first, unsigned char* second,
                      int handle);

/* The flash ROM command. Writes nothing, not even `*address`. */
VELMORA_API int SetFlashRom(unsigned char* address, int handle);

/* Writes the module's serial number `*serialNumber`, preceded by the two guard bytes (see
 * SetSerialNumberGuard). The frame log shows the guard bytes as **. */
VELMORA_API int SetSeriaNo(unsigned char* address, unsigned int* serialNumber, int handle);

/* Reads the module's serial number into `*serialNumber`. */
VELMORA_API int GetSeriaNo(unsigned char* address, unsigned int* serialNumber, int handle);

/* Reads the module version into `*version`. Never writes `*address`. */
VELMORA_API int GetModuleVersion(unsigned char* address, unsigned short* version, int handle);

/* Sets the communication type. */
VELMORA_API int SetCommType(unsigned char* address, unsigned char type, int handle);

/* Sets the two work-time values. Shares its command code 0x60 with EnableTestFreq. */
VELMORA_API int SetWorkTime(unsigned char* address, unsigned char first, unsigned char second,
                            int handle);

/* Reads the two work-time values into `*first` and `*second`. Shares its command code 0x61
 * with GetADValue. */
VELMORA_API int GetWorkTime(unsigned char* address, unsigned char* first, unsigned char* second,
                            int handle);

/* Sets the custom function. The answer's address is written back whatever the status. */
VELMORA_API int SetCustomFunction(unsigned char* address, unsigned char setting, int handle);

/* Reads the custom function setting into `*setting` (on status 0). The answer's address is
 * written back whatever the status. */
VELMORA_API int GetCustomFunction(unsigned char* address, unsigned char* setting, int handle);

/* Sends the AT mode byte `mode` and waits up to 10 s (7 s for the first byte) for the
 * reader's six-byte answer, which may follow other bytes on the line. Serial links only:
 * on any other link the request is sent and the result is 0x37. */
VELMORA_API int ChangeATMode(unsigned char* address, unsigned char mode, int handle);

/* Passes `leading` and the `length` bytes at `payload` through the reader, and waits as
 * ChangeATMode does for an answer frame with status 0 (other bytes on the line are passed
 * over; an answer with another status ends in 0x30). On success `*answerLength` is the
 * number of Data bytes of the answer (0-250) and they are copied to `answer`, which must
 * hold 250 bytes. Never writes `*address`. A `length` above 250 is refused with 0xFF
 * before anything is sent; `payload` may be null only when `length` is 0. Serial links
 * only: on any other link the request is sent and the result is 0x37. */
VELMORA_API int TransparentCMD(unsigned char* address, unsigned char leading,
                               unsigned char length, unsigned char* payload,
                               unsigned char* answerLength, unsigned char* answer, int handle);

/* Sets the two guard bytes that SetSeriaNo sends ahead of the serial number; they must be
 * those the reader expects. The default is 0x56, 0x4D ("VM"). Always 0. */
VELMORA_API int SetSerialNumberGuard(unsigned char first, unsigned char second);


/* ---- TCP and USB links --------------------------------------------------------------- */

/* A USB driver: how the library reaches readers attached by USB. The library asks it for
 * the devices of the reader's interface class, opens them, and exchanges frames through
 * four control requests:
 *   0x220000  send a frame            (input: the frame bytes)
 *   0x220004  take the received bytes (output: up to the announced count, at most 20000)
 *   0x220008  bytes waiting           (output: a 32-bit count)
 *   0x220014  sent once after open    (input: a 32-bit 0)
 * Every function pointer must be set. */
typedef struct VelmoraUsbDriver {
    void* context; /* passed back to every call */
    /* Starts an enumeration of the present devices of the class; 0 on success, non-zero
     * when the device set cannot be obtained. */
    int (*begin_enumeration)(void* context);
    /* Opens the device at interface index `index` (0-19) of the current enumeration.
     * 0 with `*device` set; 1 when there is no interface at that index; 2 when it cannot
     * be opened. */
    int (*open_device)(void* context, int index, intptr_t* device);
    /* Ends the enumeration begun by begin_enumeration. */
    void (*end_enumeration)(void* context);
    /* Closes a device opened by open_device; 0 on success. */
    int (*close_device)(void* context, intptr_t device);
    /* Issues one control request and waits at most `waitMs` for it to finish: 0 when it
     * finished (`*transferred` = bytes moved), -1 when it did not finish in time, -2 when
     * the wait failed, -3 when the driver refused it. A request that did not finish is
     * cancelled before the call returns, so it never completes into a later one. */
    int (*control)(void* context, intptr_t device, unsigned int code, const void* input,
                   unsigned int inputLength, void* output, unsigned int outputLength,
                   unsigned int* transferred, unsigned int waitMs);
} VelmoraUsbDriver;

#ifdef __cplusplus
} /* extern "C" */

/* ---- C++ linkage ----------------------------------------------------------------------- */

/* Stores the CRC-16 of data[0, length) at data[length] (low byte) and data[length + 1];
 * the array needs those two bytes. A length of 0 or less stores FF FF at data[0..1]. */
VELMORA_API void GetCRC(unsigned char* data, int length);

/* 0 when the frame of `length` bytes, its CRC included, is intact; 0x31 otherwise. Writes
 * the residue into data[length] and data[length + 1], which must exist. */
VELMORA_API int CheckCRC(unsigned char* data, int length);

/* Opens and configures COM port `port` (8N1, the baud of `baudIndex`) without any reader
 * exchange. 0; 0x37 for a port outside 1-255 or one that cannot be opened; 0x30 when it
 * cannot be configured. */
VELMORA_API int OpenCom(int port, unsigned char baudIndex);

/* Sends `count` bytes on the link. 0; 0x30 when the link took fewer; 0x37 for an invalid
 * or closed handle; on USB also -1, -2 or -3. */
VELMORA_API int SendDataToPort(unsigned char* data, unsigned int count, int handle);

/* Receives one answer frame into `buffer` (which must hold 6000 bytes) and its length into
 * `*count`. 0; 0x30 when no complete frame came in time; 0x37 for an invalid handle. */
VELMORA_API int GetDataFromPort(unsigned char* buffer, int* count, int handle);

/* Receive variants for answers that are not one plain frame. Same parameters and results
 * as GetDataFromPort; each waits and completes in its own way:
 *   GetInventoryDataFromPort1  a train of inventory frames, ending in one whose status is
 *                              neither 3 nor 4 (up to 2 x scan time + 5 s)
 *   GetBufferDataFromPort      a train of buffer frames ending in one with status 1 (5 s)
 *   GetDataFromPort_buff       one frame, no limit for the first byte (B + 1 s)
 *   GetDataFromPort1           frames until one whose status byte is 0 (6 s)
 *   GetDataFromPort2           one frame of a long calibration run (12 s on serial)
 *   ATGetDataFromPort          the AT-mode answer picked out of other bytes (serial only) */
VELMORA_API int GetInventoryDataFromPort1(unsigned char* buffer, int* count, int handle);
VELMORA_API int GetBufferDataFromPort(unsigned char* buffer, int* count, int handle);
VELMORA_API int GetDataFromPort_buff(unsigned char* buffer, int* count, int handle);
VELMORA_API int GetDataFromPort1(unsigned char* buffer, int* count, int handle);
VELMORA_API int GetDataFromPort2(unsigned char* buffer, int* count, int handle);
VELMORA_API int ATGetDataFromPort(unsigned char* buffer, int* count, int handle);

/* An exported class with no state, kept for callers that link against it. */
class VELMORA_API CVelmora {
  public:
    CVelmora();
    CVelmora& operator=(const CVelmora& other);
    CVelmora& operator=(CVelmora&& other);
};

#endif /* __cplusplus */

#endif /* VELMORA_H */
