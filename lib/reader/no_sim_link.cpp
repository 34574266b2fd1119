// Without the simulator built in, sim: URIs are refused.
#include "reader/reader_link.h"

namespace velmora::reader {

std::unique_ptr<ReaderLink> OpenSimLink(const ReaderUri&, velmora_error_detail* detail) {
    DescribeOpenFailure(
        VELMORA_ERROR_UNSUPPORTED,
        "sim: this library is built without the simulated reader (VELMORA_WITH_SIM)", detail);
    return nullptr;
}

}  // namespace velmora::reader
