// Privacy, EAS and the chip-specific Gen2 commands on a reader.
#include <velmora.h>

#include "commands/commands.h"
#include "reader/reader_handle.h"
#include "reader/selector.h"
#include "reader/tag_call.h"

using namespace velmora::reader;

namespace {

// A command with a password and an error code but no tag.
template <typename Operation>
int WithPassword(velmora_reader* reader, std::uint32_t password, std::uint8_t command,
                 Operation&& operation) {
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    unsigned char pwd[4];
    PasswordBytes(password, pwd);
    const int result = RunCommand(
        *reader,
        [&](unsigned char* address, const velmora::link::ExchangeContext& context,
            std::uint32_t* error_code) { return operation(address, context, error_code, pwd); });
    return Conclude(*reader, result, command);
}

}  // namespace

int velmora_privacy_set(velmora_reader* reader, const velmora_selector* tag, uint32_t password) {
    if (tag != nullptr && tag->kind == VELMORA_SELECT_ANY) {
        return WithPassword(
            reader, password, 0x09,
            [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                std::uint32_t* error_code, const unsigned char* pwd) {
                return velmora::commands::SetPrivacyWithoutEPC_G2(address, pwd, error_code,
                                                                  context);
            });
    }
    return RunOnTag(reader, tag, password, 0x08,
                    [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                        std::uint32_t* error_code, const Gen2Target& t, const unsigned char* pwd) {
                        return velmora::commands::SetPrivacyByEPC_G2(
                            address, t.epc, t.epcWords, pwd, t.maskBank, t.maskAddress, t.maskBits,
                            t.maskBytes, error_code, context);
                    });
}

int velmora_privacy_reset(velmora_reader* reader, uint32_t password) {
    return WithPassword(reader, password, 0x0A,
                        [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                            std::uint32_t* error_code, const unsigned char* pwd) {
                            return velmora::commands::ResetPrivacy_G2(address, pwd, error_code,
                                                                      context);
                        });
}

int velmora_privacy_check(velmora_reader* reader, int* private_tag_present) {
    if (private_tag_present == nullptr) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER, "no result to fill in");
    }
    unsigned char state = 0;
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    const int result = RunCommand(
        *reader, [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                     std::uint32_t* error_code) {
            return velmora::commands::CheckPrivacy_G2(address, &state, error_code, context);
        });
    // No live tag at all answers 0xFB: then no private tag is present either.
    if (result == 0xFB) {
        *private_tag_present = 0;
        return Conclude(*reader, 0, 0x0B);
    }
    const int kind = Conclude(*reader, result, 0x0B);
    if (kind == VELMORA_SUCCESS) *private_tag_present = state == 1 ? 1 : 0;
    return kind;
}

int velmora_eas_set(velmora_reader* reader, const velmora_selector* tag, int on,
                    uint32_t password) {
    return RunOnTag(reader, tag, password, 0x0C,
                    [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                        std::uint32_t* error_code, const Gen2Target& t, const unsigned char* pwd) {
                        return velmora::commands::EASConfigure_G2(
                            address, t.epc, t.epcWords, pwd, on != 0 ? 1 : 0, t.maskBank,
                            t.maskAddress, t.maskBits, t.maskBytes, error_code, context);
                    });
}

int velmora_eas_alarm(velmora_reader* reader, int* alarm) {
    if (alarm == nullptr) return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER, "no alarm");
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    const int result = RunCommand(
        *reader, [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                     std::uint32_t* error_code) {
            return velmora::commands::EASAlarm_G2(address, error_code, context);
        });
    // Status 0 is an alarm; 0xFB is none.
    if (result == 0 || result == 0xFB) {
        *alarm = result == 0 ? 1 : 0;
        return Conclude(*reader, 0, 0x0D);
    }
    return Conclude(*reader, result, 0x0D);
}

int velmora_monza4qt_get(velmora_reader* reader, const velmora_selector* tag, uint32_t password,
                         uint8_t* work_parameter) {
    if (work_parameter == nullptr) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER, "no work parameter to fill in");
    }
    return RunOnTag(reader, tag, password, 0x11,
                    [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                        std::uint32_t* error_code, const Gen2Target& t, const unsigned char* pwd) {
                        return velmora::commands::GetMonza4QTWorkParamter_G2(
                            address, t.epc, t.epcWords, pwd, t.maskBank, t.maskAddress, t.maskBits,
                            t.maskBytes, work_parameter, error_code, context);
                    });
}

int velmora_monza4qt_set(velmora_reader* reader, const velmora_selector* tag, uint32_t password,
                         uint8_t work_parameter) {
    return RunOnTag(reader, tag, password, 0x12,
                    [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                        std::uint32_t* error_code, const Gen2Target& t, const unsigned char* pwd) {
                        return velmora::commands::SetMonza4QTWorkParamter_G2(
                            address, t.epc, t.epcWords, work_parameter, pwd, t.maskBank,
                            t.maskAddress, t.maskBits, t.maskBytes, error_code, context);
                    });
}
