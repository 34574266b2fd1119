// Worked examples of the schemes: the binary EPC and what it means. The tests check each both
// ways, and the fuzz target starts from them.
#pragma once

#include <vector>

namespace velmora::epc::test {

struct Sample {
    const char* hex;
    const char* tag_uri;
    const char* pure_uri;
    const char* element_string;  // "" for a scheme without a GS1 key
    const char* digital_link;    // with the default base
};

const std::vector<Sample>& Samples();

}  // namespace velmora::epc::test
