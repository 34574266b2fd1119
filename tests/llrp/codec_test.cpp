// The LLRP codec: every message the endpoint speaks survives encode and decode unchanged,
// a few encodings checked byte for byte against the standard's layout, and a table of bad
// input that each gives the status code the standard names.
#include <gtest/gtest.h>

#include "codecs/llrp/codec.h"
#include "codecs/llrp/framer.h"
#include "codecs/llrp/status.h"
#include "tests/llrp/samples.h"
#include "tests/support/frames.h"

namespace velmora::llrp {
namespace {

using testing::FromHex;

// Two upper-case digits for each byte, high half first, so results compare directly with the
// literals and a mismatch can be read in the test output.
std::string Hex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes)
        text += {digits[byte >> 4], digits[byte & 15]};
    return text;
}

TEST(LlrpCodec, EveryMessageRoundTrips) {
    // Four different bytes, so an id written or read in the wrong byte order would not come back
    // equal.
    std::uint32_t id = 0x10203040;
    for (const Element& message : samples::AllMessages()) {
        SCOPED_TRACE(std::string(message.name()));
        const auto bytes = EncodeMessage(message, ++id);
        const Decoded decoded = DecodeMessage(bytes);
        // Has to stop the test here, because the checks below dereference decoded.message.
        ASSERT_FALSE(decoded.problem) << decoded.problem.description;
        EXPECT_EQ(decoded.header.id, id);
        EXPECT_EQ(decoded.header.type, message.type());
        EXPECT_EQ(decoded.header.length, bytes.size());
        ASSERT_TRUE(decoded.message);
        EXPECT_EQ(*decoded.message, message);
        // Encoding the decoded message again catches a difference in the bytes that the comparison
        // of elements might not see.
        EXPECT_EQ(EncodeMessage(*decoded.message, id), bytes);
    }
}

TEST(LlrpCodec, EncodingsFollowTheStandardsLayout) {
    // 043E holds three reserved bits, version 1 in three bits and type 62 in ten. The length
    // 0000000A counts the 10-byte header itself, and the id comes last.
    EXPECT_EQ(Hex(EncodeMessage(Element::Message(msg::Keepalive), 1)), "043E0000000A00000001");
    EXPECT_EQ(
        Hex(EncodeMessage(Element::Message(msg::EnableROSpec).Set("ROSpecID", 0x01020304), 5)),
        "04180000000E0000000501020304");
    // A TLV (TagReportData) holding two TVs (EPC-96, AntennaID).
    Element tag(par::TagReportData);
    // A TV has one byte of 0x80 plus its type and no length: 8D for type 13, 81 for type 1. The
    // TLV's length 0x14 is 4 + 13 + 3 = 20, and the message's 0x1E adds the 10-byte header.
    tag.Add(Element(par::EPC96).SetBytes("EPC", FromHex("300833B2DDD9014000000001")))
        .Add(Element(par::AntennaID).Set("AntennaID", 2));
    EXPECT_EQ(Hex(EncodeMessage(Element::Message(msg::ROAccessReport).Add(tag), 7)),
              "043D0000001E00000007"
              "00F00014"
              "8D300833B2DDD9014000000001"
              "810002");
    // Bit fields from the most significant bit: SET_READER_CONFIG's ResetToFactoryDefault,
    // and an EventNotificationState (u16 type, 1 bit state, 7 reserved).
    Element events(par::ReaderEventNotificationSpec);
    // The state is one bit at the top of its byte, so 1 becomes 80. Lengths add up from inside: 4
    // + 2 + 1 = 7 for the state, 4 + 7 = 11 for the spec, 10 + 1 + 11 = 22 for the message.
    events.Add(
        Element(par::EventNotificationState).Set("EventType", 2).Set("NotificationState", 1));
    EXPECT_EQ(
        Hex(EncodeMessage(
            Element::Message(msg::SetReaderConfig).Set("ResetToFactoryDefault", 1).Add(events), 9)),
        "04030000001600000009"
        "80"
        "00F4000B00F500070002"
        "80");
}

TEST(LlrpCodec, CustomParametersAreSkipped) {
    Element message = Element::Message(msg::GetReaderCapabilities).Set("RequestedData", 0);
    auto bytes = EncodeMessage(message, 3);
    // Type 1023 with length 14: 4 bytes of head, 4 of vendor, 4 of subtype and 2 of payload.
    const auto custom = FromHex(
        "03FF000E"
        "00001234"
        "00000001"
        "ABCD");
    bytes.insert(bytes.end(), custom.begin(), custom.end());
    // The length is a 32-bit number in bytes 2 to 5, high byte first. Setting the last one is
    // enough while the message stays below 256 bytes; here it has 11 + 14 = 25.
    bytes[5] = static_cast<std::uint8_t>(bytes.size());
    const Decoded decoded = DecodeMessage(bytes);
    ASSERT_FALSE(decoded.problem) << decoded.problem.description;
    // Compared with the message as it was before the append, so the custom parameter must leave no
    // trace in the decoded element.
    EXPECT_EQ(*decoded.message, message);
}

// Overwrites the length field with the real size, so the cases can leave it at zero and the
// decoder gets past the header to the fault meant. A message of 12 bytes gets 00 00 00 0C.
std::vector<std::uint8_t> WithLength(std::string hex) {
    auto bytes = FromHex(hex);
    const auto n = static_cast<std::uint32_t>(bytes.size());
    // The high byte goes first: i = 0 shifts by 24 and i = 3 by 0.
    for (int i = 0; i < 4; ++i)
        bytes[2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    return bytes;
}

TEST(LlrpCodec, BadInputGivesTheStandardsStatus) {
    // ParameterError chains nested deeper than any real message needs.
    Element chain(par::ParameterError);
    // Each round wraps what was built so far, so the result is 20 levels around the first one.
    for (int i = 0; i < 20; ++i)
        chain = Element(par::ParameterError).Add(std::move(chain));
    const auto deep =
        EncodeMessage(Element::Message(msg::ErrorMessage).Add(Status().Add(chain)), 1);
    // A ROSpec with its AISpec but no ROBoundarySpec.
    Element unbounded(par::ROSpec);
    // The encoder accepts the incomplete ROSpec, which lets the test produce input that the
    // decoder must refuse.
    unbounded.Set("ROSpecID", 1).Add(samples::AISpec({1}, 0, 0));
    // path lists parameter types from the outermost inwards, parameter_code belongs to the last of
    // them, and field is the index of the faulty field or -1.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint16_t status;
        std::vector<std::uint16_t> path;
        std::uint16_t parameter_code;
        int field;
    };
    // Some values in the hex: 083E carries version 2, 07E7 is version 1 with type 999, 0384 is TLV
    // type 900, and E4 is 0x80 + 100. A required parameter missing directly in the message gives
    // the message-level missing code; missing inside a ROSpec, it gives MParameterError, and the
    // exact reason moves to parameter_code.
    const Case cases[] = {
        {"header cut short", FromHex("043E000000"), status::MParameterError, {}, 0, -1},
        {"length says more than there is",
         FromHex("043E0000001400000001"),
         status::MParameterError,
         {},
         0,
         -1},
        {"version 2", FromHex("083E0000000A00000001"), status::MUnsupportedVersion, {}, 0, -1},
        {"unknown message type",
         FromHex("07E70000000A00000001"),
         status::MUnsupportedMessage,
         {},
         0,
         -1},
        {"a field cut short",
         WithLength("04180000000000000001"
                    "0001"),
         status::MFieldError,
         {},
         status::PFieldError,
         0},
        {"parameter length passes the message",
         WithLength("04140000000000000001"
                    "00B1FFFF00000001"),
         status::MParameterError,
         {par::ROSpec},
         status::PParameterError,
         -1},
        {"parameter length below its own header",
         WithLength("04140000000000000001"
                    "00B10002"),
         status::MParameterError,
         {par::ROSpec},
         status::PParameterError,
         -1},
        {"unknown TLV type",
         WithLength("04140000000000000001"
                    "03840004"),
         status::MUnknownParameter,
         {900},
         status::PUnknownParameter,
         -1},
        {"unknown TV type",
         WithLength("04140000000000000001"
                    "E4"),
         status::MUnknownParameter,
         {100},
         status::PUnknownParameter,
         -1},
        {"AccessSpec where ROSpec is required",
         WithLength("04140000000000000001"
                    "00CF0004"),
         status::MMissingParameter,
         {par::ROSpec},
         status::PMissingParameter,
         -1},
        {"ROSpec without ROBoundarySpec",
         EncodeMessage(Element::Message(msg::AddROSpec).Add(unbounded), 1),
         status::MParameterError,
         {par::ROSpec, par::ROBoundarySpec},
         status::PMissingParameter,
         -1},
        {"two ROSpecs in ADD_ROSPEC",
         [] {
             Element rospec = samples::ROSpec(1, 1);
             auto bytes =
                 EncodeMessage(Element::Message(msg::AddROSpec).Add(rospec).Add(rospec), 1);
             return bytes;
         }(),
         status::MDuplicateParameter,
         {par::ROSpec},
         status::PDuplicateParameter,
         -1},
        {"AntennaIDs count passes the parameter",
         [] {
             auto bytes =
                 EncodeMessage(Element::Message(msg::AddROSpec).Add(samples::ROSpec(1, 1)), 1);
             // The AISpec follows the ROSpec's 10-byte head and its ROBoundarySpec.
             const auto aispec = FromHex("00B7");
             // Finds the AISpec by its type, since its offset depends on the parameters in front
             // of it. The writes below rely on a match.
             auto at = std::search(bytes.begin(), bytes.end(), aispec.begin(), aispec.end());
             // Bytes 0 to 3 are type and length, so 4 and 5 are the AntennaIDs count. FFFF claims
             // 65535 entries, far more than the parameter holds.
             at[4] = 0xFF;
             at[5] = 0xFF;
             return bytes;
         }(),
         status::MParameterError,
         {par::ROSpec, par::AISpec},
         status::PFieldError,
         0},
        {"ParameterError nested 20 deep", deep, status::MParameterError, {}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded = DecodeMessage(c.bytes);
        EXPECT_FALSE(decoded.message);
        EXPECT_EQ(decoded.problem.status, c.status) << decoded.problem.description;
        EXPECT_FALSE(decoded.problem.description.empty());
        // A row with an empty path leaves path and parameter_code uncompared; status and field are
        // checked for each row.
        if (!c.path.empty()) {
            EXPECT_EQ(decoded.problem.path, c.path);
            EXPECT_EQ(decoded.problem.parameter_code, c.parameter_code);
        }
        EXPECT_EQ(decoded.problem.field, c.field);
        // The LLRPStatus built from the problem encodes and decodes like any other.
        if (decoded.problem.path.size() > 8) continue;
        // Longer paths are skipped above because the status nests one ParameterError for each path
        // entry, and the decoder refuses chains that go too deep.
        const auto answer =
            EncodeMessage(Element::Message(msg::ErrorMessage).Add(Status(decoded.problem)), 1);
        EXPECT_FALSE(DecodeMessage(answer).problem);
    }
}

TEST(LlrpCodec, StatusChainPointsAtTheFault) {
    Problem problem;
    problem.status = status::MParameterError;
    problem.description = "bad";
    // Two entries make two nested ParameterErrors. The outer one merely says that the fault lies
    // further in; the inner one carries parameter_code and holds the FieldError.
    problem.path = {par::ROSpec, par::AISpec};
    problem.parameter_code = status::PFieldError;
    problem.field = 0;
    problem.field_code = status::AInvalid;
    const Element status = Status(problem);
    const Element* outer = status.Find(par::ParameterError);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->Get("ParameterType"), par::ROSpec);
    EXPECT_EQ(outer->Get("ErrorCode"), status::PParameterError);
    const Element* inner = outer->Find(par::ParameterError);
    // Stops the test on null, because inner is dereferenced right after.
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Get("ParameterType"), par::AISpec);
    EXPECT_EQ(inner->Get("ErrorCode"), status::PFieldError);
    ASSERT_NE(inner->Find(par::FieldError), nullptr);
    EXPECT_EQ(inner->Find(par::FieldError)->Get("ErrorCode"), status::AInvalid);
}

TEST(LlrpFramer, CutsAStreamIntoMessages) {
    auto stream = EncodeMessage(Element::Message(msg::Keepalive), 1);
    const auto second = EncodeMessage(Element::Message(msg::EnableROSpec).Set("ROSpecID", 9), 2);
    stream.insert(stream.end(), second.begin(), second.end());
    Framer framer;
    std::vector<std::uint32_t> ids;
    // With single bytes each header and body arrives in parts, so the framer has to keep what it
    // has between calls.
    for (const std::uint8_t byte : stream) {  // one byte at a time
        framer.Feed(std::span(&byte, 1));
        // Loops until no complete message is left, and reads each one before asking for the next.
        while (framer.Next() == Framer::State::Message)
            ids.push_back(ReadHeader(framer.message())->id);
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(framer.buffered(), 0U);

    Framer whole;
    // Both messages arrive in one piece, 10 and 14 bytes, yet Next gives them out one at a time.
    whole.Feed(stream);
    ASSERT_EQ(whole.Next(), Framer::State::Message);
    EXPECT_EQ(Hex(whole.message()), Hex(std::span(stream).first(10)));
    ASSERT_EQ(whole.Next(), Framer::State::Message);
    EXPECT_EQ(whole.Next(), Framer::State::NeedMore);
}

TEST(LlrpFramer, ALengthItCannotTrustBreaksTheStream) {
    // The lengths are 5, less than the header itself, then 0x7FFFFFFF, and 0x00100001, one byte
    // over 1 MiB. Just the 10 header bytes are fed, so the decision is made without waiting for a
    // body.
    for (const char* header :
         {"043E000000050000002A", "043E7FFFFFFF0000002A", "043E001000010000002A"}) {
        SCOPED_TRACE(header);
        Framer framer;
        framer.Feed(FromHex(header));
        EXPECT_EQ(framer.Next(), Framer::State::Broken);
        // 0x2A in the header is 42. The id stays available after the break, so an error can still
        // name the message.
        EXPECT_EQ(framer.broken_id(), 42U);
        EXPECT_FALSE(framer.why().empty());
        framer.Feed(FromHex("00"));  // nothing more is taken
        EXPECT_EQ(framer.Next(), Framer::State::Broken);
    }
}

}  // namespace
}  // namespace velmora::llrp
