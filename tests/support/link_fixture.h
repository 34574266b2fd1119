// Test fixtures: the library with a scripted OS underneath.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/scripted_platform.h"

namespace velmora::testing {

// Puts the library's process-wide state back to what it is at load time: every link
// closed, every flag 0, the exchange buffers zero.
void ResetLibraryState();

// A scripted reader on COM 3, already opened with OpenCom (no identification).
class ScriptedSerialTest : public ::testing::Test {
  protected:
    static constexpr int kPort = 3;

    void SetUp() override;
    void TearDown() override;

    // The last frame the library wrote to the reader.
    Bytes Sent() const { return reader.LastWrite(); }

    ScriptedPlatform platform;
    ScriptedPeer& reader = platform.AddSerial("scripted:COM3");
};

}  // namespace velmora::testing
