// The whole state of one simulated reader.
#pragma once

#include "sim/fault.h"
#include "sim/reader_options.h"
#include "sim/reader_settings.h"
#include "sim/real_time_clock.h"
#include "sim/tag_buffers.h"
#include "sim/tag_field.h"

namespace velmora::sim {

struct ReaderState {
    explicit ReaderState(const ReaderOptions& opts = {})
        : options(opts), gen2_buffer(opts.buffer_capacity), tag_info(opts.buffer_capacity) {}

    ReaderOptions options;
    ReaderSettings settings;
    TagField field;
    Gen2Buffer gen2_buffer;
    TagInfoBuffer tag_info;
    RealTimeClock clock;
    std::uint64_t requests_answered = 0;
    // The field model (sim/field_model.h): when the scenario's time began, rounds run so far.
    TimePoint field_origin = Clock::now();
    std::uint64_t inventory_rounds = 0;
};

}  // namespace velmora::sim
