// Building request and answer frames in tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace velmora::testing {

using Bytes = std::vector<std::uint8_t>;

// Len, Adr, Cmd, Data..., CRC.
Bytes Request(std::uint8_t address, std::uint8_t cmd, const Bytes& data = {});
// Len, Adr, reCmd, Status, Data..., CRC.
Bytes Response(std::uint8_t address, std::uint8_t re_cmd, std::uint8_t status,
               const Bytes& data = {});
// Joins several byte strings.
Bytes Join(std::initializer_list<Bytes> parts);
// "04 FF 21 19 95" for messages.
std::string Hex(const Bytes& bytes);
// Parses "04FF2119 95" (spaces optional).
Bytes FromHex(const std::string& hex);

}  // namespace velmora::testing
