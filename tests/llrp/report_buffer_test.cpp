// The report buffer keeps one entry per tag and stays within its bound, access results
// included (an AccessSpec without a stop trigger adds one on every round).
#include <gtest/gtest.h>

#include "codecs/llrp/protocol.h"
#include "llrp/report_buffer.h"

namespace velmora::llrp {
namespace {

TEST(LlrpReportBuffer, OneEntryPerTagWithinItsBound) {
    ReportBuffer buffer;
    Element selector(par::TagReportContentSelector);
    selector.Set("EnableAntennaID", 1).Set("EnableTagSeenCount", 1).Set("EnablePeakRSSI", 1);
    buffer.Select(selector);
    const auto tag = [](std::size_t n, int rssi = -60) {
        return TagRead{{0x30, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)},
                       0x3000,
                       rssi,
                       1};
    };
    buffer.Add(tag(1, -70), {1, 1, 1, 10});
    buffer.Add(tag(1, -55), {1, 1, 1, 20});
    buffer.Add(TagRead{tag(1).epc, 0x3000, -80, 2},
               {1, 1, 1, 30});  // another antenna: its own entry
    ASSERT_EQ(buffer.size(), 2U);
    const Element report = buffer.TakeReport();
    const auto entries = report.All(par::TagReportData);
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0]->Find(par::TagSeenCount)->Get("TagCount"), 2U);
    EXPECT_EQ(entries[0]->Find(par::PeakRSSI)->Signed("PeakRSSI"), -55);
    EXPECT_EQ(entries[1]->Find(par::AntennaID)->Get("AntennaID"), 2U);
    EXPECT_EQ(buffer.size(), 0U);

    for (std::size_t n = 0; n < ReportBuffer::kMaxEntries + 5; ++n)
        buffer.Add(tag(n), {1, 1, 1, 10});
    EXPECT_EQ(buffer.size(), ReportBuffer::kMaxEntries);
    EXPECT_EQ(buffer.dropped(), 5U);
    buffer.AddAccess(Element(par::TagReportData));
    EXPECT_EQ(buffer.size(), ReportBuffer::kMaxEntries);
    EXPECT_EQ(buffer.dropped(), 6U);
    buffer.Add(tag(3), {1, 1, 1, 99});  // a tag already there still counts
    EXPECT_EQ(
        buffer.TakeReport().All(par::TagReportData)[3]->Find(par::TagSeenCount)->Get("TagCount"),
        2U);
}

}  // namespace
}  // namespace velmora::llrp
