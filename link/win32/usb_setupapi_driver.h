// The default USB driver on Windows, reached through SetupAPI and DeviceIoControl.
#pragma once

#include <velmora.h>

namespace velmora::link {

// The driver of the reader's device interface class {48C602D4-C77E-45B9-8133-20C9683BD1A6}.
const VelmoraUsbDriver* DefaultUsbDriver() noexcept;

}  // namespace velmora::link
