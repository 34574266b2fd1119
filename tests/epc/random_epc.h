// Random valid identities of every scheme, for the round trips and the comparison with
// another codec.
#pragma once

#include <velmora/epc.h>
#include <random>
#include <string>

namespace velmora::epc::test {

// A tag URI of `scheme` with random valid fields (every partition, the edges of each range,
// every allowed character) and a random filter.
std::string RandomTagUri(int scheme, std::mt19937_64& random);

}  // namespace velmora::epc::test
