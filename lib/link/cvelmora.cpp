// The exported class kept for callers that link against it; it has no state.
#include <velmora.h>

CVelmora::CVelmora() = default;
CVelmora& CVelmora::operator=(const CVelmora&) {
    return *this;
}
CVelmora& CVelmora::operator=(CVelmora&&) {
    return *this;
}
