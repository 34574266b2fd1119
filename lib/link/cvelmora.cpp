// The exported class kept for callers that link against it; it has no state.
#include <velmora.h>

CVelmora::CVelmora() = default;
CVelmora& CVelmora::operator=(const CVelmora&) {
    return *this;
}
// Declared without noexcept in the public header, which callers compile against as it is.
CVelmora& CVelmora::operator=(CVelmora&&) {  // NOLINT(performance-noexcept-move-constructor)
    return *this;
}
