/*
 * Resets the library's global link state around a test, so that nothing one test opened or bound
 * reaches the next. The port is closed through the library first, while its handle is still in the
 * table; the entries are then overwritten without closing what they held.
 */
#include "tests/support/link_fixture.h"

#include <velmora.h>

#include "link/exchange_state.h"
#include "link/link_table.h"
#include "link/usb_link.h"

namespace velmora::testing {

void ResetLibraryState() {
    CloseComPort();
    link::LinkTable& links = link::Links();
    for (auto& device : links.device)
        device = os::kInvalidHandle;
    for (auto& socket : links.socket)
        socket = os::kInvalidHandle;
    for (auto& flag : links.openFlag)
        flag = 0;
    for (auto& flag : links.logFlag)
        flag = 0;
    for (auto& slot : links.usbSlotTaken)
        slot = 0;
    for (int index = 0; index < 256; ++index)  // the devices those slots held
        link::ReleaseUsbInterface(index);
    // Drops device paths a test bound to COM numbers.
    for (int port = 1; port <= 255; ++port)
        SetComPortDevice(port, nullptr);
    link::Exchange() = link::ExchangeState{};
}

void ScriptedSerialTest::SetUp() {
    ResetLibraryState();
    ASSERT_EQ(OpenCom(kPort, VELMORA_BAUD_57600), 0);
}

// Runs before the fixture's members are destroyed, so the port is closed while the scripted
// platform is still installed.
void ScriptedSerialTest::TearDown() {
    ResetLibraryState();
}

}  // namespace velmora::testing
