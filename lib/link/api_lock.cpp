#include "link/api_lock.h"

namespace velmora::link {

std::recursive_mutex& ApiMutex() noexcept {
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace velmora::link
