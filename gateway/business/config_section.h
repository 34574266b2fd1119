// The configuration file's sections of the business events (docs/business-events.md):
//   [business]      defaults: enter_reads, enter_within_ms, leave_after_ms, time_zone,
//                   epc_format ("pure" or "digital_link"), digital_link_base
//   [[zones]]       name, antennas = ["reader:1", ...], read_point, biz_location, biz_step,
//                   disposition, time_zone, enter_reads, enter_within_ms, leave_after_ms
//   [[doors]]       name, outside, inside (antennas, or the name of a zone), inward_biz_step,
//                   outward_biz_step, inward_disposition, outward_disposition, read_point,
//                   inside_location, outside_location, time_zone, pass_ms, window_ms, margin
//   [epcis]         url, token_file, ca_file, events, and the delivery keys below
//   [[webhooks]]    url, secret_file, header, events, ca_file, and the delivery keys below
//   delivery keys:  batch_events, batch_ms, queue_events, queue_bytes, spool, spool_bytes,
//                   retry_max_ms
// Every mistake names the file, the line and the key; what needs the readers (an antenna no
// reader has) is checked by CheckOptions with the line kept here.
#pragma once

#include <toml++/toml.h>

#include <string>

#include "gateway/business/options.h"

namespace velmora::gateway::business {

// Reads one top-level key if it is one of the sections above (false when it is not). Throws
// PlaceError.
bool ReadConfigKey(const std::string& file, const std::string& key, const toml::node& node,
                   Options& options);

}  // namespace velmora::gateway::business
