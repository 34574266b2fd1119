// The JSON tag file: the tags a simulated reader starts with.
//
// {
//   "gen2": [ { "epc": "E2003412...",            hex, 0 to 62 bytes (whole words)
//               "tid": "E2801105...",             hex, optional
//               "user": "0000...",                hex, optional (default 32 zero words)
//               "kill_password": "00000000",      hex, 4 bytes, optional
//               "access_password": "00000000",    hex, 4 bytes, optional
//               "epc_capacity_words": 8,          optional, 1 to 31
//               "locks": { "kill_password": "unlocked", "access_password": "locked",
//                          "epc": "unlocked", "tid": "perma_locked", "user": "unlocked" },
//               "user_block_locks": 0, "privacy": false, "eas": false, "killed": false,
//               "rssi": 192 (0-255), "antenna": 1 (1-8), "chip": "monza4qt",
//               "qt_parameter": 0 } ],
//   "iso6b": [ { "uid": "E004010012345678",        hex, 8 bytes
//                "memory_size": 224,              optional
//                "data": { "8": "0102..." },      optional: hex bytes at byte addresses
//                "locked": [ 8, 9 ],              optional: byte addresses locked (0-7 always)
//                "rssi": 176, "antenna": 1 } ]
// }
#pragma once

#include <string>

#include "sim/tag_field.h"

namespace velmora::sim {

// False with a message in `error` when the text is not a valid tag file: a key that is not one
// of the above, a value of the wrong kind or out of range (an RSSI is 0 to 255, an antenna 1 to
// `antennas`), a top level that is not the object above. The message names the tag (its list,
// index and EPC or UID) and the key. `field` is left as it was.
bool ParseTagJson(const std::string& text, TagField& field, std::string* error,
                  std::uint8_t antennas = 8);
bool LoadTagFile(const std::string& path, TagField& field, std::string* error,
                 std::uint8_t antennas = 8);

}  // namespace velmora::sim
