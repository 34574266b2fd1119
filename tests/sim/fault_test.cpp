// Fault injection: each kind of spoiled answer, the rule's scope and the rule text.
#include "sim/fault.h"

#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace velmora::sim {
namespace {

using test_support::SimTest;

class Faults : public SimTest {
  protected:
    // Returns the Reply itself rather than joined bytes, since delays, chunk borders and the close
    // and stall marks are part of what the tests look at.
    Reply Identify() { return link_.Exchange(BuildRequest(0xFF, 0x21)); }
    // Takes the same answer from a second reader without rules. It serves as the reference, so the
    // tests need not spell out the frame.
    Bytes Clean() {
        auto reader = std::make_shared<SimulatedReader>();
        InProcessLink link(reader);
        return InProcessLink::Joined(link.Exchange(BuildRequest(0xFF, 0x21)));
    }
};

TEST_F(Faults, EachKindSpoilsTheAnswerAsNamed) {
    const Bytes clean = Clean();
    struct Case {
        const char* rule;
        // Returns nothing because ASSERT_EQ needs a void function. A failed assertion leaves only
        // this check, and the loop goes on with the next rule.
        std::function<void(const Reply&)> check;
    };
    // The checks use `clean` by reference, so it has to live as long as this list. For split=5:30
    // the 18-byte answer becomes pieces of 5, 5, 5 and 3. The recmd and status rules still yield
    // an intact CRC, so the changed byte itself is what a client gets to judge.
    const std::vector<Case> cases = {
        {"delay=1500",
         [&](const Reply& r) {
             ASSERT_EQ(r.chunks.size(), 1u);
             EXPECT_EQ(r.chunks[0].delay, Milliseconds(1500));
             EXPECT_EQ(r.chunks[0].bytes, clean);
         }},
        {"split=5:30",
         [&](const Reply& r) {
             ASSERT_EQ(r.chunks.size(), 4u);  // 18 bytes in pieces of 5
             EXPECT_EQ(r.chunks[0].delay, Milliseconds(0));
             EXPECT_EQ(r.chunks[1].delay, Milliseconds(30));
             EXPECT_EQ(r.chunks[3].bytes.size(), 3u);
             EXPECT_EQ(InProcessLink::Joined(r), clean);
         }},
        {"crc",
         [&](const Reply& r) {
             const Bytes b = InProcessLink::Joined(r);
             EXPECT_FALSE(link::FrameCrcIntact(b.data(), b.size()));
             EXPECT_EQ(Bytes(b.begin(), b.end() - 2), Bytes(clean.begin(), clean.end() - 2));
         }},
        {"recmd=0x22",
         [&](const Reply& r) {
             const Bytes b = InProcessLink::Joined(r);
             EXPECT_EQ(b[2], 0x22);
             EXPECT_TRUE(link::FrameCrcIntact(b.data(), b.size()));
         }},
        {"status=0xFB",
         [&](const Reply& r) {
             const Bytes b = InProcessLink::Joined(r);
             EXPECT_EQ(b[3], 0xFB);
             EXPECT_TRUE(link::FrameCrcIntact(b.data(), b.size()));
         }},
        {"silent", [&](const Reply& r) { EXPECT_TRUE(r.chunks.empty()); }},
        {"before=AA55,after=01",
         [&](const Reply& r) {
             Bytes expected = {0xAA, 0x55};
             expected.insert(expected.end(), clean.begin(), clean.end());
             expected.push_back(0x01);
             EXPECT_EQ(InProcessLink::Joined(r), expected);
         }},
        {"close",
         [&](const Reply& r) {
             EXPECT_TRUE(r.close_connection);
             EXPECT_EQ(InProcessLink::Joined(r), clean);
         }},
        {"usbstall",
         [&](const Reply& r) {
             EXPECT_TRUE(r.stall_send);
             EXPECT_TRUE(r.chunks.empty());
         }},
    };
    for (const Case& c : cases) {
        // Adds the rule text to any failure reported from inside the check.
        SCOPED_TRACE(c.rule);
        // Drops whatever the previous case left, so that each rule is tried alone.
        reader_->faults().Clear();
        auto rule = ParseFaultRule(c.rule);
        ASSERT_TRUE(rule);
        reader_->faults().Add(*rule);
        c.check(Identify());
    }
}

// Only exchanges with the rule's command count towards `times`. The 0x2A request before them uses
// up nothing, the two 0x21 requests go unanswered, and the third gets its answer.
TEST_F(Faults, RuleAppliesToItsCommandForItsNumberOfExchanges) {
    reader_->faults().Add(*ParseFaultRule("cmd=0x21,times=2,silent"));
    EXPECT_TRUE(Exchange(0x2A).size() > 0);  // another command is not touched
    EXPECT_TRUE(Exchange(0x21).empty());
    EXPECT_TRUE(Exchange(0x21).empty());
    EXPECT_FALSE(Exchange(0x21).empty());
    // A used-up rule is removed from the list, not merely switched off.
    EXPECT_EQ(reader_->faults().size(), 0u);
}

TEST_F(Faults, FaultsSpoilEveryFrameOfAMultiFrameAnswer) {
    // 40 tags are enough to spread the inventory over several frames, which the assertion below
    // confirms.
    std::vector<Gen2Tag> tags;
    for (std::uint8_t n = 1; n <= 40; ++n)
        tags.push_back(test_support::TestTag(n));
    SetTags(std::move(tags));
    // One rule covers the whole exchange, so the status is replaced in each frame, including those
    // that would have announced more.
    reader_->faults().Add(*ParseFaultRule("cmd=0x01,status=0x02"));
    const auto frames = test_support::SplitFrames(Exchange(0x01, {0x04, 0x00}));
    ASSERT_GT(frames.size(), 1u);
    for (const Bytes& f : frames)
        EXPECT_EQ(f[3], 0x02);
}

TEST(FaultRuleText, RejectsWhatItDoesNotUnderstand) {
    std::string error;
    // In turn: an unknown word, a command above one byte, a piece size of zero, a delay that is
    // not a number, an odd number of hex digits, and a missing count.
    for (const char* bad : {"bogus", "cmd=0x100", "split=0", "delay=x", "before=ABC", "times="}) {
        EXPECT_FALSE(ParseFaultRule(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // All parts of one text end up in a single rule. split=2:7 sets both the piece size and the
    // pause between pieces, and `times` becomes the remaining count.
    const auto rule = ParseFaultRule("cmd=0x36,times=3,split=2:7,recmd=0x37");
    ASSERT_TRUE(rule);
    EXPECT_EQ(*rule->command, 0x36);
    EXPECT_EQ(rule->remaining, 3);
    EXPECT_EQ(rule->split_size, 2u);
    EXPECT_EQ(rule->split_pause, Milliseconds(7));
    EXPECT_EQ(*rule->recmd, 0x37);
}

}  // namespace
}  // namespace velmora::sim
