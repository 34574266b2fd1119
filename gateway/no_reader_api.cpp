// A build whose library has no reader API yet: the gateway runs only with the readers its
// caller gives it.
#include "gateway/reader_port.h"

namespace velmora::gateway {

ReaderOpener VelmoraReaderOpener() {
    return {};
}

}  // namespace velmora::gateway
