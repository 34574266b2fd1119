// The exported CRC helpers.
#include <velmora.h>

#include "codecs/frame/crc.h"
#include "link/result_codes.h"

void GetCRC(unsigned char* data, int length) {
    if (data == nullptr) return;
    if (length <= 0) {
        data[0] = 0xFF;
        data[1] = 0xFF;
        return;
    }
    velmora::link::AppendCrc(data, static_cast<std::size_t>(length));
}

int CheckCRC(unsigned char* data, int length) {
    if (data == nullptr) return velmora::link::kParameterError;
    GetCRC(data, length);
    const int residue_low = length > 0 ? length : 0;
    return data[residue_low] == 0 && data[residue_low + 1] == 0 ? velmora::link::kOk
                                                                : velmora::link::kCrcError;
}
