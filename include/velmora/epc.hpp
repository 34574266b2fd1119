// Velmora EPC codec, C++ layer (header-only, over include/velmora/epc.h).
//
//   auto epc = velmora::Epc::FromHex("3074257BF7194E4000001A85");
//   if (epc.Valid()) std::cout << epc.PureUri() << " " << epc.Field("gtin") << "\n";
//   auto bytes = velmora::Epc::Encode("urn:epc:id:sgtin:0614141.812345.6789");
#ifndef VELMORA_EPC_HPP
#define VELMORA_EPC_HPP

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "epc.h"

namespace velmora {

// A refused encoding: the status and the message that names the value.
class EpcError : public std::runtime_error {
  public:
    EpcError(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// A binary EPC to write.
struct EpcBinary {
    int scheme = VELMORA_EPC_NONE;
    int bits = 0;
    std::vector<std::uint8_t> bytes;  // whole 16-bit words
    std::string hex;
};

// A decoded EPC. Decoding never throws: an EPC that is not a valid GS1 EPC has Valid() false,
// Status() and Error() tell why, and RawUri() is set.
class Epc {
  public:
    static Epc Decode(const std::uint8_t* bytes, std::size_t bitCount) {
        Epc epc;
        velmora_epc_decode(bytes, bitCount, &epc.data_);
        return epc;
    }
    static Epc Decode(const std::vector<std::uint8_t>& bytes) {
        return Decode(bytes.data(), bytes.size() * 8);
    }
    // A decoding made by the C interface (velmora_tag_identity, say).
    static Epc FromStruct(const velmora_epc& decoded) {
        Epc epc;
        epc.data_ = decoded;
        return epc;
    }
    static Epc FromHex(std::string_view hex) {
        Epc epc;
        velmora_epc_decode_hex(hex.data(), hex.size(), &epc.data_);
        return epc;
    }

    // From a pure identity, tag or raw URI; throws EpcError when it cannot be encoded.
    static EpcBinary Encode(const std::string& uri, int scheme = VELMORA_EPC_NONE,
                            int filter = -1) {
        velmora_epc_binary out;
        velmora_epc_encode_uri(uri.c_str(), scheme, filter, &out);
        return Take(out);
    }
    // From a GS1 element string or Digital Link URI, with the company prefix's length.
    static EpcBinary EncodeGs1(const std::string& text, int companyPrefixLength,
                               int scheme = VELMORA_EPC_NONE, int filter = -1) {
        velmora_epc_binary out;
        velmora_epc_encode_gs1(text.c_str(), companyPrefixLength, scheme, filter, &out);
        return Take(out);
    }

    bool Valid() const { return data_.status == VELMORA_EPC_OK; }
    int Status() const { return data_.status; }
    std::string_view Error() const { return data_.message; }
    int Scheme() const { return data_.scheme; }
    std::string_view SchemeName() const { return data_.scheme_name; }
    int Filter() const { return data_.filter; }
    int Partition() const { return data_.partition; }
    std::string_view PureUri() const { return data_.pure_uri; }
    std::string_view TagUri() const { return data_.tag_uri; }
    std::string_view ElementString() const { return data_.element_string; }
    std::string_view RawUri() const { return data_.raw_uri; }
    std::string DigitalLink(const char* base = nullptr) const {
        char out[768];
        velmora_epc_digital_link(&data_, base, out, sizeof out);
        return out;
    }
    // A field by name ("gtin", "serial", ...), "" when the scheme has none.
    std::string_view Field(const char* name) const {
        const char* value = velmora_epc_field_value(&data_, name);
        return value != nullptr ? value : "";
    }
    // The fields in order: name and value.
    std::vector<std::pair<std::string_view, std::string_view>> Fields() const {
        std::vector<std::pair<std::string_view, std::string_view>> fields;
        for (int i = 0; i < data_.field_count; ++i) {
            fields.emplace_back(data_.fields[i].name, data_.fields[i].value);
        }
        return fields;
    }
    const velmora_epc& c_struct() const { return data_; }

  private:
    Epc() = default;
    static EpcBinary Take(const velmora_epc_binary& out) {
        if (out.status != VELMORA_EPC_OK) throw EpcError(out.status, out.message);
        EpcBinary binary;
        binary.scheme = out.scheme;
        binary.bits = out.bits;
        binary.bytes.assign(out.bytes, out.bytes + out.byte_count);
        binary.hex = out.hex;
        return binary;
    }
    velmora_epc data_;  // in place: decoding allocates nothing
};

// A decoded TID.
struct Tid {
    int allocationClass = -1;
    bool xtid = false;
    int maskDesigner = -1;
    int model = -1;
    std::string maker;
    std::string serial;  // hex, "" when the TID has none

    static Tid Decode(const std::vector<std::uint8_t>& bytes) {
        velmora_epc_tid out;
        velmora_epc_tid_decode(bytes.data(), bytes.size(), &out);
        Tid tid;
        tid.allocationClass = out.allocation_class;
        tid.xtid = out.xtid != 0;
        tid.maskDesigner = out.mask_designer;
        tid.model = out.model;
        tid.maker = out.maker;
        tid.serial = out.serial;
        return tid;
    }
};

}  // namespace velmora

#endif  // VELMORA_EPC_HPP
