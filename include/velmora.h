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
 *
 * Windows: velmora.dll is built with MinGW-w64, which decorates C++ names with the Itanium
 * scheme, as on Linux (for example _Z14SendDataToPortPhji), not with the scheme of
 * Microsoft's compiler. A program built with MSVC (or any other compiler, or another
 * language through its foreign-function interface) therefore calls the C-linkage functions
 * only. The DLL carries its C++ runtime inside, so it depends on system DLLs alone.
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

/* ---- Connection: opening, identifying and closing links (connection/) -------------- */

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

/* Connects to the reader at `ipAddress` (dotted-decimal IPv4, no name lookup) on TCP port
 * `port` (1024-65535) and identifies it at `*address` (0xFF: any), writing the reader's
 * real address back. On success `*handle` is the port number. 0x37 for a port outside
 * 1024-65535 and 0x35 when the port is already open (nothing written in either case);
 * 0x30 when no connection stood within a second or the reader did not answer (`*handle` =
 * -1, the connection closed again). One link per port number; several at once. */
VELMORA_API int OpenNetPort(int port, const char* ipAddress, unsigned char* address, int* handle);

/* Closes the TCP link on `handle`. 0, also when nothing is open on it; 0x37 for a value
 * outside 0-65535. */
VELMORA_API int CloseNetPort(int handle);

/* Opens a reader attached by USB and identifies it at `*address` (0xFF: any), writing the
 * reader's real address back. On success `*handle` is 255 + the USB slot (slot 1 is handle
 * 256). 0x30 when no device could be opened (`*handle` not written) or the reader did not
 * answer (`*handle` = -1, the device closed and its slot freed). Needs a USB driver: see
 * SetUsbDriver. */
VELMORA_API int OpenUSBPort(unsigned char* address, int* handle);

/* Closes the USB link on `handle` and frees its slot. 0; 0x37 for a handle outside
 * 256-1023; 0x30 when no link is open on it. */
VELMORA_API int CloseUSBPort(int handle);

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

/* Tells the reader at `*address` to use the serial baud of `baudIndex` (Cmd 0x28; the
 * address is never written back) and, on a serial handle, switches the COM port to match:
 * 0 -> 9600, 1 -> 19200, 2 -> 38400, 5 -> 57600, 6 -> 115200, any other index keeps the
 * port's rate; the port then waits up to 1010 ms per idle read (read interval 15 ms, read
 * 10 ms per byte + 10 ms, write 20 ms per byte + 20 ms). The answer's command echo is not
 * compared and its Status does not stop the switch.
 * Result: the reader's Status once the port followed (a serial port follows even a non-zero
 * Status); 0xFF for index 3 or 4 on a serial handle, after the reader was told (the port
 * keeps its rate); 0x30 when the port could not be reconfigured (it is closed); 0x30, 0x31
 * or 0x37 from the exchange, with the port unchanged. TCP and USB handles change nothing
 * on the host and return the Status. */
VELMORA_API int SetBaudRate(unsigned char* address, unsigned char baudIndex, int handle);

/* ---- Gen2 tag operations (gen2/) --------------------------------------------------- */

/* Common to the Gen2 functions:
 * - `epc`/`epcWords` name the tag by its EPC (0-31 words, 2 x epcWords bytes at `epc`);
 *   epcWords 0xFF names it by a mask instead: `maskBank`, the two start-address bytes at
 *   `maskAddress` (sent as they lie), `maskBits`, and maskBits / 8 (rounded up) bytes at
 *   `maskBytes`. The EPC pointer is read in the EPC form only, the mask pointers in the
 *   mask form only. An epcWords of 32-254 gives 0xFF and nothing is sent.
 * - Passwords are the four bytes at the pointer, sent as they lie; the frame log shows
 *   them, and data written to bank 0 (where the passwords live), as "**".
 * - `*errorCode` is 0xFFFFFFFF on success and the tag's error code on result 0xFC (the
 *   answer's Data byte 0); on every other result it is left as it was.
 * - 0xFF, with nothing sent, for a null pointer the call would read or write, and for a
 *   request longer than a frame can carry (Len past 255: for example WriteData_G2 in the
 *   EPC form when 2 x wordCount + 2 x epcWords + 12 > 255).
 * - Otherwise the result is 0x30/0x37 from the receive, 0x31 for a bad CRC, 0xEE for an
 *   answer to another command, or the reader's Status. Outputs are written only on
 *   success (and the error code on 0xFC) unless a comment below says otherwise. */

/* Inventory (Cmd 0x01). The request carries the two leading bytes, then, each only when
 * its flag is exactly 1: the mask block (`maskFlag`), the two-byte block (`pair*`), the
 * three-byte block (`triple*`). The reader answers with a train of frames; every frame
 * with Status 1-4 is a data frame: its Data 0 is the frame byte, Data 1 its tag count,
 * the rest up to the CRC tag data. `*tagCount` is set to 0 before the receive (also
 * when it fails). After a completed receive the tag data of the data frames are joined
 * into `tagData` (at most 6000 bytes), their length goes to `*tagDataLength`, the sum of
 * their counts to `*tagCount`, the last one's frame byte to `*frameByte` (untouched when
 * there was no data frame), and the result is the Status of the frame the walk ended at:
 * the last data frame's (such as 1), or the first frame's that is not a data frame.
 * A data frame with Len below 7, or one whose Len runs past the bytes that arrived, ends
 * the walk like a frame that is not a data frame: nothing of it is used and its Status is
 * the result. The address is not written back.
 * Checked frames (this and every multi-frame answer: Fast_EPC_Inventory_G2, ReadBuffer_G2,
 * GetTagBufferInfo): each frame that lies whole in what arrived is checked for its CRC and
 * its reCmd (the command code) before anything of it is used. The walk ends at the first
 * frame that fails; the outputs hold the data of the frames before it, as above, and the
 * result is 0x31 for a bad CRC, 0xEE for a wrong reCmd. The receive itself still ends as
 * the train's Status bytes say. */
VELMORA_API int Inventory_G2(unsigned char* address, unsigned char leadByte1,
                             unsigned char leadByte2, unsigned char maskBank,
                             const unsigned char* maskAddress, unsigned char maskBits,
                             const unsigned char* maskBytes, unsigned char maskFlag,
                             unsigned char pairByte1, unsigned char pairByte2,
                             unsigned char pairFlag, unsigned char tripleByte1,
                             unsigned char tripleByte2, unsigned char tripleByte3,
                             unsigned char tripleFlag, unsigned char* tagData,
                             unsigned char* frameByte, unsigned int* tagDataLength,
                             unsigned int* tagCount, int handle);

/* Fast EPC inventory (Cmd 0x00): the request Data are data0, data1, data2, `*frameByte`,
 * data4 (note the order). Answer, outputs and result as Inventory_G2; `*frameByte`
 * receives the last data frame's frame byte. */
VELMORA_API int Fast_EPC_Inventory_G2(unsigned char* address, unsigned char data0,
                                      unsigned char data1, unsigned char data2, unsigned char data4,
                                      unsigned char* frameByte, unsigned char* tagData,
                                      unsigned int* tagDataLength, unsigned int* tagCount,
                                      int handle);

/* Single-tag inventory (Cmd 0x0F). Success is result 1 (the reader's Status 1): the
 * address is written back, `*tagCount` = Data 0 and the rest of the Data (Len - 6 bytes)
 * goes to `tagData`; the number of tag-data bytes is not reported. Any other Status is
 * returned with nothing written. `reserved` is never used. */
VELMORA_API int SingleTagInventory_G2(unsigned char* address, unsigned char* tagData,
                                      void* reserved, unsigned int* tagCount, int handle);

/* Reads `wordCount` words from `bank` at `wordAddress` (Cmd 0x02). On success the address
 * is written back and the answer's Data bytes go to `readData`: at most 2 x wordCount of
 * them, or every Data byte when wordCount is 0 (the rest of the bank). */
VELMORA_API int ReadData_G2(unsigned char* address, const unsigned char* epc,
                            unsigned char epcWords, unsigned char bank, unsigned char wordAddress,
                            unsigned char wordCount, const unsigned char* password,
                            unsigned char maskBank, const unsigned char* maskAddress,
                            unsigned char maskBits, const unsigned char* maskBytes,
                            unsigned char* readData, unsigned int* errorCode, int handle);

/* Writes `wordCount` words (2 x wordCount bytes at `writeData`) to `bank` at `wordAddress`
 * (Cmd 0x03). The address is written back on success. */
VELMORA_API int WriteData_G2(unsigned char* address, const unsigned char* epc,
                             unsigned char wordCount, unsigned char epcWords, unsigned char bank,
                             unsigned char wordAddress, const unsigned char* writeData,
                             const unsigned char* password, unsigned char maskBank,
                             const unsigned char* maskAddress, unsigned char maskBits,
                             const unsigned char* maskBytes, unsigned int* errorCode, int handle);

/* Writes a new EPC of `epcWords` words (2 x epcWords bytes at `newEpc`) to the tag in the
 * field (Cmd 0x04). No mask form: the EPC length is sent as it is. The address is not
 * written back. */
VELMORA_API int WriteEPC_G2(unsigned char* address, const unsigned char* password,
                            const unsigned char* newEpc, unsigned char epcWords,
                            unsigned int* errorCode, int handle);

/* Erases `wordCount` words of `bank` from `wordAddress` (Cmd 0x07). The address is not
 * written back. */
VELMORA_API int BlockErase_G2(unsigned char* address, const unsigned char* epc,
                              unsigned char epcWords, unsigned char bank, unsigned char wordAddress,
                              unsigned char wordCount, const unsigned char* password,
                              unsigned char maskBank, const unsigned char* maskAddress,
                              unsigned char maskBits, const unsigned char* maskBytes,
                              unsigned int* errorCode, int handle);

/* As WriteData_G2, written as one block (Cmd 0x10). */
VELMORA_API int BlockWrite_G2(unsigned char* address, const unsigned char* epc,
                              unsigned char wordCount, unsigned char epcWords, unsigned char bank,
                              unsigned char wordAddress, const unsigned char* writeData,
                              const unsigned char* password, unsigned char maskBank,
                              const unsigned char* maskAddress, unsigned char maskBits,
                              const unsigned char* maskBytes, unsigned int* errorCode, int handle);

/* As ReadData_G2 with a two-byte word address, sent as the bytes lie at `wordAddress`
 * (Cmd 0x15). */
VELMORA_API int ExtReadData_G2(unsigned char* address, const unsigned char* epc,
                               unsigned char epcWords, unsigned char bank,
                               const unsigned char* wordAddress, unsigned char wordCount,
                               const unsigned char* password, unsigned char maskBank,
                               const unsigned char* maskAddress, unsigned char maskBits,
                               const unsigned char* maskBytes, unsigned char* readData,
                               unsigned int* errorCode, int handle);

/* As WriteData_G2 with a two-byte word address, sent as the bytes lie at `wordAddress`
 * (Cmd 0x16). */
VELMORA_API int ExtWriteData_G2(unsigned char* address, const unsigned char* epc,
                                unsigned char wordCount, unsigned char epcWords, unsigned char bank,
                                const unsigned char* wordAddress, const unsigned char* writeData,
                                const unsigned char* password, unsigned char maskBank,
                                const unsigned char* maskAddress, unsigned char maskBits,
                                const unsigned char* maskBytes, unsigned int* errorCode,
                                int handle);

/* Kills the tag with its kill password (Cmd 0x05). The address is not written back. */
VELMORA_API int KillTag_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                           const unsigned char* killPassword, unsigned char maskBank,
                           const unsigned char* maskAddress, unsigned char maskBits,
                           const unsigned char* maskBytes, unsigned int* errorCode, int handle);

/* Locks tag memory with the two lock bytes, sent before the password (Cmd 0x06). The
 * address is not written back. */
VELMORA_API int Lock_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                        unsigned char lockByte1, unsigned char lockByte2,
                        const unsigned char* password, unsigned char maskBank,
                        const unsigned char* maskAddress, unsigned char maskBits,
                        const unsigned char* maskBytes, unsigned int* errorCode, int handle);

/* Block lock with one byte, sent after the password (Cmd 0x0E). The address is not
 * written back. */
VELMORA_API int BlockLock_G2(unsigned char* address, const unsigned char* epc,
                             unsigned char epcWords, const unsigned char* password,
                             unsigned char blockLockByte, unsigned char maskBank,
                             const unsigned char* maskAddress, unsigned char maskBits,
                             const unsigned char* maskBytes, unsigned int* errorCode, int handle);

/* Puts the named tag into its privacy state (Cmd 0x08). The address is not written back. */
VELMORA_API int SetPrivacyByEPC_G2(unsigned char* address, const unsigned char* epc,
                                   unsigned char epcWords, const unsigned char* password,
                                   unsigned char maskBank, const unsigned char* maskAddress,
                                   unsigned char maskBits, const unsigned char* maskBytes,
                                   unsigned int* errorCode, int handle);

/* Privacy without naming a tag (Cmd 0x09), and its reset (Cmd 0x0A): the password only.
 * The address is not written back. */
VELMORA_API int SetPrivacyWithoutEPC_G2(unsigned char* address, const unsigned char* password,
                                        unsigned int* errorCode, int handle);
VELMORA_API int ResetPrivacy_G2(unsigned char* address, const unsigned char* password,
                                unsigned int* errorCode, int handle);

/* Asks for the privacy state (Cmd 0x0B): on success `*privacyState` = Data 0. The address
 * is not written back. */
VELMORA_API int CheckPrivacy_G2(unsigned char* address, unsigned char* privacyState,
                                unsigned int* errorCode, int handle);

/* Configures the tag's EAS function with one byte, sent after the password (Cmd 0x0C).
 * The address is written back on success. */
VELMORA_API int EASConfigure_G2(unsigned char* address, const unsigned char* epc,
                                unsigned char epcWords, const unsigned char* password,
                                unsigned char easByte, unsigned char maskBank,
                                const unsigned char* maskAddress, unsigned char maskBits,
                                const unsigned char* maskBytes, unsigned int* errorCode,
                                int handle);

/* Polls for an EAS alarm (Cmd 0x0D). The address is written back on success. */
VELMORA_API int EASAlarm_G2(unsigned char* address, unsigned int* errorCode, int handle);

/* Reader-side tag buffer. None of these writes the address back. InventoryBuffer_G2,
 * GetBufferCnt_G2 and GetSaveLen write their outputs for every answer that passes the
 * CRC and command checks, whatever its Status, and return that Status; so do
 * ClearBuffer_G2 and SetSaveLen (which have no outputs). */

/* Inventory into the reader's buffer (Cmd 0x18); request as Inventory_G2. `*firstCount`
 * and `*secondCount` are the answer's Data 0-1 and 2-3, each high byte first. */
VELMORA_API int InventoryBuffer_G2(unsigned char* address, unsigned char leadByte1,
                                   unsigned char leadByte2, unsigned char maskBank,
                                   const unsigned char* maskAddress, unsigned char maskBits,
                                   const unsigned char* maskBytes, unsigned char maskFlag,
                                   unsigned char pairByte1, unsigned char pairByte2,
                                   unsigned char pairFlag, unsigned char tripleByte1,
                                   unsigned char tripleByte2, unsigned char tripleByte3,
                                   unsigned char tripleFlag, unsigned int* firstCount,
                                   unsigned int* secondCount, int handle);

/* Reads the buffered tag data (Cmd 0x72), a train of frames ending in one with Status 1.
 * Frames with Status 1 or 3 are data frames: Data 0 is the frame's tag count, the rest up
 * to the CRC tag data. The tag data of the data frames are joined into `tagData` (at most
 * 6000 bytes), their length goes to `*tagDataLength` and the sum of the counts to
 * `*tagCount`; the result is the Status of the frame the walk ended at (the last data
 * frame's, or the first frame's that is not one). An answer of fewer than 11 bytes gives
 * length and count 0 and the first frame's Status. A data frame with Len below 6, or one
 * whose Len runs past the bytes that arrived, ends the walk like a frame that is not a
 * data frame. Every frame is checked as Inventory_G2 describes (0x31, 0xEE; the short
 * answer too when it is a whole frame); a failed receive writes nothing. */
VELMORA_API int ReadBuffer_G2(unsigned char* address, unsigned int* tagDataLength,
                              unsigned int* tagCount, unsigned char* tagData, int handle);

/* The buffer's count (Cmd 0x74): Data 0 x 256 + Data 1. */
VELMORA_API int GetBufferCnt_G2(unsigned char* address, unsigned int* count, int handle);

/* Empties the buffer (Cmd 0x73). */
VELMORA_API int ClearBuffer_G2(unsigned char* address, int handle);

/* Sets (Cmd 0x70) and reads (Cmd 0x71, Data 0) the save-length byte. */
VELMORA_API int SetSaveLen(unsigned char* address, unsigned char saveLength, int handle);
VELMORA_API int GetSaveLen(unsigned char* address, unsigned char* saveLength, int handle);

/* Monza 4QT work parameter: read (Cmd 0x11; on success `*workParameter` = Data 1) and
 * written (Cmd 0x12; sent as 0x00 then `workParameter`). Both write the address back on
 * success. */
VELMORA_API int GetMonza4QTWorkParamter_G2(unsigned char* address, const unsigned char* epc,
                                           unsigned char epcWords, const unsigned char* password,
                                           unsigned char maskBank, const unsigned char* maskAddress,
                                           unsigned char maskBits, const unsigned char* maskBytes,
                                           unsigned char* workParameter, unsigned int* errorCode,
                                           int handle);
VELMORA_API int SetMonza4QTWorkParamter_G2(unsigned char* address, const unsigned char* epc,
                                           unsigned char epcWords, unsigned char workParameter,
                                           const unsigned char* password, unsigned char maskBank,
                                           const unsigned char* maskAddress, unsigned char maskBits,
                                           const unsigned char* maskBytes, unsigned int* errorCode,
                                           int handle);

/* Sends the custom-function byte `*customFunction` (Cmd 0x3A); on success the address is
 * written back and `*customFunction` receives the reader's byte (Data 0). No error code:
 * 0xFC is returned like any other Status. */
VELMORA_API int SetTagCustomFunction(unsigned char* address, unsigned char* customFunction,
                                     int handle);

/* The records of the reader's tag buffer (Cmd 0x43), back to back: each is 12 + L bytes,
 * L being its byte 11; no separator and no record count. `buffer` holds 6000 bytes;
 * `*count` receives the total length. The address is sent but not written back. 0; the
 * receive's 0x30/0x37; 0x30 for an answer shorter than 6 bytes. A record that would run
 * past its frame, or a frame that did not arrive whole, ends the list there (the records
 * before it are returned). Each frame is checked before its record is used, as
 * Inventory_G2 describes: the first that fails ends the list with 0x31 (CRC) or 0xEE
 * (reCmd), `*count` holding the records before it. */
VELMORA_API int GetTagBufferInfo(unsigned char* address, unsigned char* buffer, int* count,
                                 int handle);

/* Empties the reader's tag buffer (Cmd 0x44). The reader's status; the address is not
 * written back. */
VELMORA_API int ClearTagBuffer(unsigned char* address, int handle);

/* ---- ISO 18000-6B tag operations (iso6b/) ------------------------------------------ */

/* ISO 18000-6B tags. A UID is 8 bytes, sent in memory order; addresses and lengths count
 * bytes. `*errorCode` of the memory functions is -1 on Status 0, the tag's error code
 * (Data[0]) on Status 0xFC, and left as it was for any other Status. The answer's address
 * is written back to `*address` once its CRC and command echo passed, whatever the Status
 * (CheckLock_6B: on Status 0 only). */

/* Finds one tag (Cmd 0x50). When the answer carries data (Len 6 or more), `*frameByte`
 * receives Data[0] and the 10-byte `tagRecord` Data[1..10] as they lie in the receive
 * buffer (a shorter answer gives its CRC bytes and zeros). Result: the reader's Status;
 * the data are written whatever it is. */
VELMORA_API int InventorySingle_6B(unsigned char* address, unsigned char* frameByte,
                                   unsigned char* tagRecord, int handle);

/* Lists the tags that satisfy a group select (Cmd 0x51): `condition`, `startAddress`,
 * `byteMask` and the 8 bytes at `compareData` pass to the reader unchanged. When the answer
 * carries data, `*frameByte` = Data[0], `*tagCount` = Data[1], and the rest of the Data (the
 * frame length minus 8 bytes) is copied as one block to `uidList`, which must hold 248
 * bytes. Result: the reader's Status; the data are written whatever it is. */
VELMORA_API int InventoryMultiple_6B(unsigned char* address, unsigned char condition,
                                     unsigned char startAddress, unsigned char byteMask,
                                     unsigned char* compareData, unsigned char* frameByte,
                                     unsigned char* uidList, unsigned int* tagCount, int handle);

/* Reads `byteCount` bytes from `startAddress` of the tag `uid` (Cmd 0x52). On Status 0 with
 * data (Len 6 or more), exactly `byteCount` bytes from Data[0] go to `data`. `data` may be
 * null only when `byteCount` is 0. */
VELMORA_API int ReadData_6B(unsigned char* address, unsigned char* uid, unsigned char startAddress,
                            unsigned char byteCount, unsigned char* data, int* errorCode,
                            int handle);

/* Writes the `dataLength` bytes at `data` from `startAddress` of the tag `uid` (Cmd 0x53).
 * On Status 0 `*writtenLength` = `dataLength`. A `dataLength` above 242 does not fit a frame:
 * 0xFF, nothing sent. `data` may be null only when `dataLength` is 0. */
VELMORA_API int WriteData_6B(unsigned char* address, unsigned char* uid, unsigned char startAddress,
                             unsigned char* data, unsigned char dataLength,
                             unsigned char* writtenLength, int* errorCode, int handle);

/* Locks the byte at `lockAddress` of the tag `uid` (Cmd 0x55). */
VELMORA_API int Lock_6B(unsigned char* address, unsigned char* uid, unsigned char lockAddress,
                        int* errorCode, int handle);

/* Asks whether the byte at `lockAddress` of the tag `uid` is locked (Cmd 0x54). On Status 0
 * `*lockState` = Data[0] (the reader's value) and the address is written back; on Status
 * 0xFC only `*errorCode` is written. */
VELMORA_API int CheckLock_6B(unsigned char* address, unsigned char* uid, unsigned char lockAddress,
                             unsigned char* lockState, int* errorCode, int handle);

/* ---- Reader configuration and active mode (config/) -------------------------------- */

/* Reader settings. Every value byte passes to the reader unchanged and every returned byte
 * comes back unchanged; the result is the reader's Status (0: success) or a library code.
 * Where the address is written back, the comment says when: "after the checks" means once
 * the answer passed its CRC and command echo, whatever its Status.
 *
 * The two region bytes: bits 7-6 of byte 0 and byte 1 carry bits 3-2 and 1-0 of the region
 * code; bits 5-0 the highest (byte 0) and the lowest (byte 1) channel index. Cmd 0x22;
 * address written back after the checks. */
VELMORA_API int SetRegion(unsigned char* address, unsigned char regionByte0,
                          unsigned char regionByte1, int handle);

/* Gives the reader the bus address `newAddress` (Cmd 0x24); address written back after the
 * checks. */
VELMORA_API int SetAddress(unsigned char* address, unsigned char newAddress, int handle);

/* Sets the reader's inventory scan time, units of 100 ms (Cmd 0x25); address written back
 * after the checks. The library's own scan time for its receive limits is not changed:
 * GetReaderInformation or the next open takes it up. */
VELMORA_API int SetInventoryScanTime(unsigned char* address, unsigned char scanTime, int handle);

/* Sets the RF power (Cmd 0x2F); address written back on Status 0 only. */
VELMORA_API int SetRfPower(unsigned char* address, unsigned char power, int handle);

/* Buzzer and LED: the three bytes in this order (Cmd 0x33). Address never written. */
VELMORA_API int BuzzerAndLEDControl(unsigned char* address, unsigned char value1,
                                    unsigned char value2, unsigned char value3, int handle);

/* Antenna multiplexing (Cmd 0x3F). Address never written. */
VELMORA_API int SetAntennaMultiplexing(unsigned char* address, unsigned char antennas, int handle);

/* Beep notification (Cmd 0x40). Address never written. */
VELMORA_API int SetBeepNotification(unsigned char* address, unsigned char beep, int handle);

/* The system parameter record (Cmd 0x36); outputs written on Status 0 only, address never.
 * Data 0-5 go to `field0`..`field5`; Data 6-41 is the tag mask block that SetMask sends:
 * `*maskBank`, `*maskAddress` (the two bytes in frame order in its two bytes, so Data 7 is
 * the low byte on a little-endian host), `*maskBits`, and the 32 bytes of `mask`. Data 42-44
 * go to `field42`..`field44`; the short record (Len 47) sets `*field42` to 0 and leaves
 * `field43` and `field44` as they were. */
VELMORA_API int GetSystemParameter(unsigned char* address, unsigned char* field0,
                                   unsigned char* field1, unsigned char* field2,
                                   unsigned char* field3, unsigned char* field4,
                                   unsigned char* field5, unsigned char* maskBank,
                                   unsigned short* maskAddress, unsigned char* maskBits,
                                   unsigned char* mask, unsigned char* field42,
                                   unsigned char* field43, unsigned char* field44, int handle);

/* Work and auto-running modes, relay, GPIO, clock and delay. The address is never written
 * back, except by SetTIDParameter; the getters fill their outputs on Status 0 only. */

/* Sets the work mode (Cmd 0x35). */
VELMORA_API int SetWorkMode(unsigned char* address, unsigned char workMode, int handle);

/* Sets the EAS sensitivity (Cmd 0x37). */
VELMORA_API int SetEASSensitivity(unsigned char* address, unsigned char sensitivity, int handle);

/* Sets the trigger time (Cmd 0x49). */
VELMORA_API int SetTriggerTime(unsigned char* address, unsigned char triggerTime, int handle);

/* The response parameters of auto-running mode: the two bytes in this order (Cmd 0x3C). */
VELMORA_API int SetResponsePamametersofAuto_runningMode(unsigned char* address,
                                                        unsigned char value1, unsigned char value2,
                                                        int handle);

/* Sets the inventory interval (Cmd 0x3D). */
VELMORA_API int SetInventoryInterval(unsigned char* address, unsigned char interval, int handle);

/* Selects the tag type (Cmd 0x3E). */
VELMORA_API int SelectTagType(unsigned char* address, unsigned char tagType, int handle);

/* Sets the notification pulse output (Cmd 0x48). */
VELMORA_API int SetNotificationPulseOutput(unsigned char* address, unsigned char pulseOutput,
                                           int handle);

/* The TID parameter: the two bytes in this order (Cmd 0x4A); address written back on
 * Status 0 only. */
VELMORA_API int SetTIDParameter(unsigned char* address, unsigned char value1, unsigned char value2,
                                int handle);

/* The tag mask of auto-running mode (Cmd 0x3B): `maskBank`, the two bytes at `maskAddress`
 * as they lie in memory, `maskBits`, then the first maskBits / 8 (rounded up) bytes at
 * `mask`, which is not read when `maskBits` is 0. GetSystemParameter reads it back. */
VELMORA_API int SetMask(unsigned char* address, unsigned char maskBank, unsigned char* maskAddress,
                        unsigned char maskBits, unsigned char* mask, int handle);

/* Sets the relay byte (Cmd 0x45). */
VELMORA_API int SetRelay(unsigned char* address, unsigned char relay, int handle);

/* Sets the GPIO output byte (Cmd 0x46). */
VELMORA_API int SetGPIO(unsigned char* address, unsigned char gpio, int handle);

/* Reads the GPIO state byte into `*gpioStatus` (Cmd 0x47). */
VELMORA_API int GetGPIOStatus(unsigned char* address, unsigned char* gpioStatus, int handle);

/* Sets the reader's clock from the six bytes at `clock`, in memory order (Cmd 0x41). */
VELMORA_API int SetReal_timeClock(unsigned char* address, unsigned char* clock, int handle);

/* Reads the reader's clock into the six bytes at `clock`, in the order SetReal_timeClock
 * sends them (Cmd 0x42). */
VELMORA_API int GetTime(unsigned char* address, unsigned char* clock, int handle);

/* Sets the delay byte (Cmd 0x27). */
VELMORA_API int SetRevDelay(unsigned char* address, unsigned char delay, int handle);

/* Reads the delay byte into `*delay` (Cmd 0x31). */
VELMORA_API int GetRevDelay(unsigned char* address, unsigned char* delay, int handle);

/* Active mode, in which the reader sends tag data unasked. Hands over the bytes that have
 * arrived, raw, without looking for frames, and sends nothing:
 *   serial (1-255): the bytes already queued, at most 1000, without waiting; more stay
 *                   queued for the next call. `buffer` holds 1000 bytes. `*count` is
 *                   written also when nothing was there (0).
 *   TCP (1024-19999): waits up to 1 s, then one receive of up to 8000 bytes. `buffer`
 *                   holds 8000 bytes. `*count` is written on success only.
 * 0 with bytes; 0x0E when nothing was there, the TCP peer closed or the receive failed,
 * and for every other handle (USB, TCP 20000 and up), without any I/O; 0x30 when a TCP
 * link stayed silent for 1 s or has no connection; 0x37 for a closed serial port. */
VELMORA_API int ReadActiveModeData(unsigned char* buffer, int* count, int handle);

/* ---- Region and frequency (region/) ------------------------------------------------ */

/* Regions 1 to 5 and their channels (indexes 0 to 63):
 *   1: 20 channels, 920.125 MHz + 0.25 MHz steps    2: 50, 902.75 MHz + 0.5 MHz
 *   3: 32, 917.1 MHz + 0.2 MHz                      4: 15, 865.1 MHz + 0.2 MHz
 *   5: 19 fixed channels, 916.8 to 923.4 MHz (sent as region code 2, indexes + 26 mod 64)
 * Both setters send the region bytes of SetRegion and write the address back as it does. */

/* Selects region `region` (only its low 4 bits reach the wire) with channels `lowestChannel`
 * to `highestChannel` (low 6 bits each). */
VELMORA_API int SetRegionAndChannel(unsigned char* address, int region, unsigned char lowestChannel,
                                    unsigned char highestChannel, int handle);

/* Selects region `region` with all of its channels. A region outside 1 to 5 has no channel
 * list: 0xFF, nothing sent. */
VELMORA_API int SetRegionWithDefaultChannel(unsigned char* address, int region, int handle);

/* The channel frequencies of region 1 to 5 as texts ("920.125 MHz"): one pointer per channel
 * in index order, then a null pointer, so `frequencies` must hold the channel count + 1
 * pointers (51 serve every region). The texts belong to the library, are built once and are
 * the same on every call; the caller never frees them. Result 0; an unlisted region writes
 * nothing. 0xFF when `frequencies` is null for a listed region. Talks to no reader. */
VELMORA_API int GetFrequency(int region, char** frequencies);

/* ---- Service: calibration, identity, AT mode (service/) ---------------------------- */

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
VELMORA_API int TransparentCMD(unsigned char* address, unsigned char leading, unsigned char length,
                               unsigned char* payload, unsigned char* answerLength,
                               unsigned char* answer, int handle);

/* Sets the two guard bytes that SetSeriaNo sends ahead of the serial number; they must be
 * those the reader expects. The default is 0x56, 0x4D ("VM"). Always 0. */
VELMORA_API int SetSerialNumberGuard(unsigned char first, unsigned char second);

/* ---- Link level: device binding, diagnostics, USB driver (link/) ------------------- */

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

/* A USB driver: how the library reaches readers attached by USB. The library asks it for
 * the devices of the reader's interface class, opens them, and exchanges frames through
 * four control requests:
 *   0x220000  send a frame            (input: the frame bytes; the driver flushes the
 *                                      device's buffers first)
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

/* Installs the USB driver that OpenUSB, OpenUSBPort and the USB links use; the library
 * keeps a copy of the struct (the context must stay valid while it is installed). A null
 * `driver` restores the default: on Windows the reader's SetupAPI/DeviceIoControl driver,
 * on Linux none (OpenUSB then answers 0x30). OpenUSB takes, from interface index 0 up, the
 * first device that no open USB link holds (devices are told apart by their index in the
 * enumeration) and gives it the lowest free slot. 0; 0xFF when a function pointer is
 * missing; 0x35 while a USB link is open (close them first). */
VELMORA_API int SetUsbDriver(const VelmoraUsbDriver* driver);

#ifdef __cplusplus
} /* extern "C" */

/* ---- C++ linkage: the link functions under decorated names (link/) --------------- */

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

/* Connects to `ipAddress` (dotted-decimal IPv4) on TCP port `port` without any reader
 * exchange. 0; 0x30 when no connection stood within a second (a string that is not a
 * dotted-decimal address fails at once); 0x37 for a port outside 0-65535. */
VELMORA_API int OpenNet(int port, const char* ipAddress);

/* Opens a reader device through the USB driver (see SetUsbDriver) without any reader
 * exchange, and writes its slot (its handle is 255 + slot). 0; 0x30 when there is no
 * driver, no device that no open link holds, or no free slot. */
VELMORA_API int OpenUSB(int* slot);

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
