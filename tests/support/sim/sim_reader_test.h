// A parameterised fixture: a fresh simulated reader with the sample tags of sim/tags.json,
// linked to the library on the transport of the test's parameter (SimLink) before every
// test, so that one test body runs on each transport.
#pragma once

#include <velmora.h>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "sim/simulated_reader.h"
#include "tests/support/sim/sim_link.h"

namespace velmora::testing {

class SimReaderTest : public ::testing::TestWithParam<SimLinkTransport> {
  protected:
    void SetUp() override {
        reader_ = SampleReader();
        link_ = std::make_unique<SimLink>(GetParam(), reader_);
        address_ = 0xFF;
        ASSERT_EQ(link_->Open(&address_), 0);
        handle_ = link_->handle();
    }
    void TearDown() override { link_.reset(); }

    // Runs `f` on the reader's state (set-up and inspection).
    template <typename F>
    decltype(auto) State(F&& f) {
        return reader_->WithState(std::forward<F>(f));
    }
    sim::ReaderSettings Settings() {
        return State([](sim::ReaderState& s) { return s.settings; });
    }
    bool Serial() const { return GetParam() == SimLinkTransport::kPty; }

    std::shared_ptr<sim::SimulatedReader> reader_;
    std::unique_ptr<SimLink> link_;
    unsigned char address_ = 0xFF;  // the reader's address, as the open found it
    int handle_ = -1;
};

}  // namespace velmora::testing
