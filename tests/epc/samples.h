// Worked examples of the schemes: the binary EPC and what it means. The tests check each both
// ways, and the fuzz target starts from them.
#pragma once

#include <vector>

namespace velmora::epc::test {

struct Sample {
    const char* hex;
    const char* tagUri;
    const char* pureUri;
    const char* elementString;  // "" for a scheme without a GS1 key
    const char* digitalLink;    // with the default base
};

const std::vector<Sample>& Samples();

}  // namespace velmora::epc::test
