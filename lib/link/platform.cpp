#include "link/platform.h"

#include <atomic>

namespace velmora::os {
namespace {
std::atomic<Platform*> g_installed{nullptr};
}  // namespace

NativeHandle Platform::TcpConnectHost(const char* host, std::uint16_t port,
                                      std::uint32_t timeout_ms) {
    return TcpConnect(host, port, timeout_ms);
}

Platform& Current() noexcept {
    Platform* installed = g_installed.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : Native();
}

Platform* Install(Platform* platform) noexcept {
    return g_installed.exchange(platform, std::memory_order_acq_rel);
}

}  // namespace velmora::os
