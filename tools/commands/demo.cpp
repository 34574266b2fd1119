// velmora demo: a tour of the library with no hardware. It starts the simulated reader in this
// process on a pseudo-terminal, opens it through the real serial path (SetComPortDevice,
// OpenComPort) and walks through identification, settings, the frequency list, a Gen2
// inventory, TID and User memory, a write read back, a wrong password, and an ISO 18000-6B
// inventory. Each step says what it did and what came back, and checks it against the
// simulated reader's own state; the exit status is 0 only when every step gave the expected
// result.
#include <velmora.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <set>

#include "sim/simulated_reader.h"
#include "support/gen2_records.h"
#include "support/hex.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/reader_settings.h"
#include "support/session.h"
#include "support/sim_host.h"
#include "support/terminal.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

namespace sim = velmora::sim;

// Wrong-password error code of the simulated reader's tags.
constexpr unsigned kWrongPasswordError = 0x02;

// One simulated Gen2 tag as the checks see it, copied out of the reader's state by Gen2Tags(). The
// copy does not follow later writes, so user holds what the tag had before the demo wrote to it. A
// nonzero access value marks a tag that the wrong-password step can use.
struct DemoTag {
    Bytes epc, tid, user;
    std::array<std::uint8_t, 4> access{};
};

class Demo {
  public:
    explicit Demo(int baud) : baud_(baud) {}
    int Run();

  private:
    // The steps, each saying what it did and what came back (a Failure when the result is
    // not the expected one).
    std::string OpenSimulatedReader();
    std::string IdentifyReader();
    std::string ChangeRfPower();
    std::string ListFrequencies();
    std::string InventoryGen2();
    std::string ReadTid();
    std::string ReadUserText();
    std::string WriteAndReadBack();
    std::string RefuseWrongPassword();
    std::string InventoryIso6b();
    std::string ReadIso6bMemory(Bytes uid);  // bytes 8 to 15, against what the tag holds
    // The closing line (or JSON object) and the exit status.
    int Conclusion() const;

    using Body = std::function<std::string()>;
    void Step(const std::string& title, const Body& body);
    // Turns a failed comparison into a Failure, which Step() catches and reports. The message is
    // an ordinary argument and is built even when the condition holds, so the expressions in it
    // have to be valid in both cases.
    static void Expect(bool condition, const std::string& what) {
        if (!condition) throw Failure(what);
    }
    std::vector<DemoTag> Gen2Tags();
    std::vector<Bytes> Iso6bUids();
    Bytes ReadWords(const DemoTag& tag, std::uint8_t bank, std::uint8_t address,
                    std::uint8_t words);

    int baud_;
    int step_ = 0;
    int failed_ = 0;
    std::unique_ptr<Session> session_;
    Identity identity_;
    std::vector<DemoTag> tags_;  // the Gen2 tags that answer, as the simulated reader holds them
};

// Has to match the number of Step() calls in Run(). It is used only for output, so an eleventh
// step without a change here would print "[11/10]" and a wrong total in the summary.
constexpr int kSteps = 10;

// The body returns the detail text on success and throws Failure or UsageError otherwise; the text
// of the exception then becomes the detail. A failure is counted but not passed on, so the
// following steps still run. An exception of another type is not caught here and ends the demo.
void Demo::Step(const std::string& title, const Body& body) {
    ++step_;
    if (!JsonOutput()) {
        std::cout << Paint(
                         1, Tone::kBold,
                         "[" + std::to_string(step_) + "/" + std::to_string(kSteps) + "] " + title)
                  << "\n";
    }
    std::string detail;
    bool ok = true;
    try {
        detail = body();
    } catch (const Failure& error) {
        detail = error.what();
        ok = false;
    } catch (const UsageError& error) {
        detail = error.what();
        ok = false;
    }
    if (!ok) ++failed_;
    if (JsonOutput()) {
        EmitJson(
            {{"demo_step", {{"step", step_}, {"title", title}, {"detail", detail}, {"ok", ok}}}});
        return;
    }
    // The detail can span several lines. The indent is repeated after each line break, so that
    // "a\nb" comes out as two lines aligned under the step title.
    std::string indented = "      ";
    for (const char c : detail) {
        indented += c;
        if (c == '\n') indented += "      ";
    }
    std::cout << indented << "\n      "
              << (ok ? Paint(1, Tone::kGood, "ok") : Paint(1, Tone::kBad, "FAILED")) << "\n\n";
    std::cout.flush();
}

// Lists the tags that an inventory is expected to find: those that answer on the antennas enabled
// in the current settings, not every tag in the simulated field. The result is built inside
// WithState() and returned by value, so callers hold no reference into the reader's state.
std::vector<DemoTag> Demo::Gen2Tags() {
    return session_->sim()->reader().WithState([](sim::ReaderState& state) {
        std::vector<DemoTag> tags;
        for (const sim::Gen2Tag& tag : state.field.gen2) {
            if (!sim::TagField::Answers(tag, state.settings.antenna_mask)) continue;
            tags.push_back({tag.Epc(), tag.banks[sim::bank::kTid], tag.banks[sim::bank::kUser],
                            tag.AccessPassword()});
        }
        return tags;
    });
}

// The ISO 18000-6B counterpart of Gen2Tags(), with the same antenna filter, reduced to the UIDs as
// byte vectors so that they compare directly with the decoded answer.
std::vector<Bytes> Demo::Iso6bUids() {
    return session_->sim()->reader().WithState([](sim::ReaderState& state) {
        std::vector<Bytes> uids;
        for (const sim::Iso6bTag& tag : state.field.iso6b) {
            if (sim::TagField::Answers(tag, state.settings.antenna_mask)) {
                uids.emplace_back(tag.uid.begin(), tag.uid.end());
            }
        }
        return uids;
    });
}

Bytes Demo::ReadWords(const DemoTag& tag, std::uint8_t bank, std::uint8_t address,
                      std::uint8_t words) {
    unsigned char data[256] = {};
    const unsigned char password[4] = {};
    const unsigned char mask_address[2] = {};
    unsigned int error = 0;
    const Call call;
    call.Check(ReadData_G2(session_->address(), tag.epc.data(),
                           static_cast<unsigned char>(tag.epc.size() / 2), bank, address, words,
                           password, 1, mask_address, 0, data, data, &error, session_->handle()),
               &error);
    return Bytes(data, data + std::ptrdiff_t{2} * words);
}

// Makes tag memory fit to print: it stops at the first zero byte, which drops the padding after a
// short text, and replaces bytes outside printable ASCII with a dot. The bytes 41 42 07 00 43 give
// "AB.".
std::string Printable(const Bytes& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte == 0) break;
        text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    }
    return text;
}

std::string Demo::OpenSimulatedReader() {
    ConnectionOptions options;
    options.sim = true;
    options.baud = baud_;
    session_ = Session::Open(options);
    return "SetComPortDevice + OpenComPort on " + session_->where() + ", " + std::to_string(baud_) +
           " baud: reader at address " + HexByte(*session_->address());
}

std::string Demo::IdentifyReader() {
    identity_ = ReadIdentity(*session_);
    const auto expected_scan = session_->sim()->reader().WithState(
        [](sim::ReaderState& state) { return state.settings.scan_time; });
    Expect(identity_.scan_time == expected_scan, "the scan time does not match the reader's");
    Expect((identity_.protocols & 0x03) == 0x03, "the reader should speak Gen2 and 6B");
    std::string text;
    for (const auto& [label, value] : IdentityLines(identity_)) {
        if (label == "firmware" || label == "protocols" || label == "scan time" ||
            label == "region") {
            text += (text.empty() ? "" : "\n") + label + ": " + value;
        }
    }
    return text;
}

std::string Demo::ChangeRfPower() {
    const SystemRecord record = ReadSystemRecord(*session_);
    const std::uint8_t before = record.rf_power;
    const std::uint8_t wanted = before == 20 ? 25 : 20;
    const Call call;
    call.Check(SetRfPower(session_->address(), wanted, session_->handle()));
    const Identity after = ReadIdentity(*session_);
    Expect(after.rf_power == wanted, "the reader reports " + std::to_string(after.rf_power) +
                                         " dBm after SetRfPower(" + std::to_string(wanted) + ")");
    call.Check(SetRfPower(session_->address(), before, session_->handle()));
    return "work mode " + std::string(WorkModeName(record.work_mode)) + ", rf power " +
           std::to_string(before) + " dBm -> SetRfPower(" + std::to_string(wanted) +
           ") -> reads back " + std::to_string(after.rf_power) + " dBm -> restored";
}

std::string Demo::ListFrequencies() {
    char* texts[64] = {};
    const int result = GetFrequency(identity_.region(), texts);
    Expect(result == 0, "GetFrequency(" + std::to_string(identity_.region()) + ") gave " +
                            HexByte(static_cast<unsigned>(result)));
    int count = 0;
    while (count < 63 && texts[count] != nullptr)
        ++count;
    Expect(count > identity_.highest_channel(), "the reader's highest channel is not in the list");
    return "region " + std::to_string(identity_.region()) + ": " + std::to_string(count) +
           " channels, " + texts[0] + " to " + texts[count - 1] + "; the reader uses " +
           texts[identity_.lowest_channel()] + " to " + texts[identity_.highest_channel()];
}

std::string Demo::InventoryGen2() {
    static unsigned char data[6000];
    unsigned char frame_byte = 0;
    unsigned int length = 0, count = 0;
    const unsigned char mask_address[2] = {};
    const Call call;
    const int result =
        Inventory_G2(session_->address(), 4, 0, 1, mask_address, 0, data, 0, 0, 0, 0, 0, 0, 0, 0,
                     data, &frame_byte, &length, &count, session_->handle());
    Expect(result >= 1 && result <= 4, call.Message(result));
    const auto reads = DecodeGen2Records(data, length);
    std::set<Bytes> seen, expected;
    for (const Gen2Read& read : reads)
        seen.insert(read.id);
    for (const DemoTag& tag : tags_)
        expected.insert(tag.epc);
    Expect(seen == expected, std::to_string(seen.size()) + " EPCs came, " +
                                 std::to_string(expected.size()) + " tags are in the field");
    std::string text = std::to_string(reads.size()) + " tags (count byte " + std::to_string(count) +
                       "), " + std::to_string(length) + " bytes of tag data:";
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (i == 4 && reads.size() > 5) {
            text += "\n  ... and " + std::to_string(reads.size() - 4) + " more";
            break;
        }
        text += "\n  " + Hex(reads[i].id) + "  rssi " + std::to_string(reads[i].rssi);
    }
    return text;
}

std::string Demo::ReadTid() {
    Expect(!tags_.empty(), "no tag in the field");
    const DemoTag& tag = tags_.front();
    const auto words = static_cast<std::uint8_t>(std::min<std::size_t>(tag.tid.size() / 2, 8));
    const Bytes tid = ReadWords(tag, 2, 0, words);
    Expect(tid == Bytes(tag.tid.begin(), tag.tid.begin() + std::ptrdiff_t{2} * words),
           "read " + Hex(tid) + ", the tag holds " + Hex(tag.tid));
    return "tag " + Hex(tag.epc) + ": TID " + Hex(tid, 2);
}

std::string Demo::ReadUserText() {
    const auto it = std::find_if(tags_.begin(), tags_.end(), [](const DemoTag& tag) {
        return tag.user.size() >= 2 && tag.user[0] != 0;
    });
    Expect(it != tags_.end(), "no tag holds text in its User memory");
    const auto words = static_cast<std::uint8_t>(std::min<std::size_t>(it->user.size() / 2, 16));
    const Bytes user = ReadWords(*it, 3, 0, words);
    Expect(user == Bytes(it->user.begin(), it->user.begin() + std::ptrdiff_t{2} * words),
           "read " + Hex(user) + ", the tag holds " + Hex(it->user));
    return "tag " + Hex(it->epc) + ": \"" + Printable(user) + "\"";
}

std::string Demo::WriteAndReadBack() {
    Expect(!tags_.empty(), "no tag in the field");
    const DemoTag& tag = tags_.front();
    const std::string text = "VELMORA!";
    const Bytes words(text.begin(), text.end());
    const unsigned char password[4] = {};
    const unsigned char mask_address[2] = {};
    unsigned int error = 0;
    const Call call;
    call.Check(WriteData_G2(session_->address(), tag.epc.data(), 4,
                            static_cast<unsigned char>(tag.epc.size() / 2), 3, 0, words.data(),
                            password, 1, mask_address, 0, words.data(), &error, session_->handle()),
               &error);
    const Bytes back = ReadWords(tag, 3, 0, 4);
    Expect(back == words, "read back " + Hex(back) + " after writing " + Hex(words));
    return "tag " + Hex(tag.epc) + ": wrote \"" + text + "\" (" + Hex(words, 2) +
           ") to User word 0, read back \"" + Printable(back) + "\"";
}

std::string Demo::RefuseWrongPassword() {
    const auto it = std::find_if(tags_.begin(), tags_.end(), [](const DemoTag& tag) {
        return tag.access != std::array<std::uint8_t, 4>{};
    });
    Expect(it != tags_.end(), "no tag has an access password");
    std::array<std::uint8_t, 4> wrong = it->access;
    wrong[3] ^= 0xFF;
    const unsigned char data[2] = {0x12, 0x34};
    const unsigned char mask_address[2] = {};
    unsigned int error = 0;
    const Call call;
    const int result = WriteData_G2(
        session_->address(), it->epc.data(), 1, static_cast<unsigned char>(it->epc.size() / 2), 3,
        0, data, wrong.data(), 1, mask_address, 0, data, &error, session_->handle());
    Expect(result == VELMORA_STATUS_TAG_ERROR,
           "expected status 0xFC, got " + (result == 0 ? "success" : call.Message(result)));
    Expect(error == kWrongPasswordError, "expected tag error 0x02, got " + HexByte(error));
    return "tag " + Hex(it->epc) + ", password " + Hex(wrong.data(), 4) + ": " +
           call.Message(result, error);
}

std::string Demo::InventoryIso6b() {
    unsigned char compare[8] = {};
    unsigned char frame_byte = 0;
    unsigned char uids[248] = {};
    unsigned int count = 0;
    const Call call;
    const int result = InventoryMultiple_6B(session_->address(), 0, 0, 0, compare, &frame_byte,
                                            uids, &count, session_->handle());
    call.Check(result);
    const auto found = DecodeUids(uids, std::min<unsigned>(count, 31));
    const auto expected = Iso6bUids();
    Expect(std::set<Bytes>(found.begin(), found.end()) ==
               std::set<Bytes>(expected.begin(), expected.end()),
           std::to_string(found.size()) + " UIDs came, " + std::to_string(expected.size()) +
               " ISO 18000-6B tags are in the field");
    std::string text = std::to_string(found.size()) + " tags:";
    for (const Bytes& uid : found)
        text += "\n  " + Hex(uid);
    if (!found.empty()) text += "\n" + ReadIso6bMemory(found.front());
    return text;
}

std::string Demo::ReadIso6bMemory(Bytes uid) {
    unsigned char memory[8] = {};
    int error = 0;
    const Call read;
    read.Check(
        ReadData_6B(session_->address(), uid.data(), 8, 8, memory, &error, session_->handle()),
        &error);
    const Bytes bytes(memory, memory + 8);
    const Bytes held = session_->sim()->reader().WithState([&](sim::ReaderState& state) {
        for (const sim::Iso6bTag& tag : state.field.iso6b) {
            if (Bytes(tag.uid.begin(), tag.uid.end()) == uid) {
                return Bytes(tag.memory.begin() + 8, tag.memory.begin() + 16);
            }
        }
        return Bytes{};
    });
    Expect(bytes == held, "ReadData_6B gave " + Hex(bytes) + ", the tag holds " + Hex(held));
    return "ReadData_6B " + Hex(uid) + " bytes 8-15: " + Hex(bytes, 1) + " \"" + Printable(bytes) +
           "\"";
}

int Demo::Run() {
    if (!JsonOutput()) {
        std::cout
            << "velmora demo: the library against the simulated reader, no hardware needed\n\n";
    }
    Step("Start the simulated reader on a pseudo-terminal and open it as a serial port",
         [this] { return OpenSimulatedReader(); });
    if (!session_) {
        if (!JsonOutput()) {
            std::cout << "the reader could not be opened; the remaining steps need it\n";
        }
        return kExitFailure;
    }
    Step("Identify the reader (GetReaderInformation)", [this] { return IdentifyReader(); });
    Step("Read the settings, change the RF power and read it back",
         [this] { return ChangeRfPower(); });
    Step("List the channel frequencies of the reader's region (GetFrequency)",
         [this] { return ListFrequencies(); });
    tags_ = Gen2Tags();
    Step("Inventory the Gen2 tags in the field (Inventory_G2)", [this] { return InventoryGen2(); });
    Step("Read TID memory of the first tag (ReadData_G2, bank tid)", [this] { return ReadTid(); });
    Step("Read User memory of a tag that holds text (ReadData_G2, bank user)",
         [this] { return ReadUserText(); });
    Step("Write User memory and read it back (WriteData_G2, ReadData_G2)",
         [this] { return WriteAndReadBack(); });
    Step("Write with a wrong access password: the tag refuses",
         [this] { return RefuseWrongPassword(); });
    Step("Inventory the ISO 18000-6B tags (InventoryMultiple_6B) and read one",
         [this] { return InventoryIso6b(); });
    session_.reset();
    return Conclusion();
}

int Demo::Conclusion() const {
    if (JsonOutput()) {
        EmitJson({{"demo", {{"steps", kSteps}, {"failed", failed_}}}});
        return failed_ == 0 ? kExitOk : kExitFailure;
    }
    if (failed_ == 0) {
        std::cout << Paint(
                         1, Tone::kGood,
                         "demo: all " + std::to_string(kSteps) + " steps gave the expected result")
                  << "\n";
        return kExitOk;
    }
    std::cout << Paint(1, Tone::kBad,
                       "demo: " + std::to_string(failed_) + " of " + std::to_string(kSteps) +
                           " steps failed")
              << "\n";
    return kExitFailure;
}

}  // namespace

// Takes only the baud rate from the shared connection options; the first step builds its own
// options with the simulator switched on. Each run creates a new Demo, so the counters start at
// zero.
void Register_demo(CLI::App& app, Tool& tool) {
    CLI::App* command = tool.Add(app, "demo",
                                 "A tour of the library against the simulated reader (no "
                                 "hardware)",
                                 [&tool] { return Demo(tool.connection.baud).Run(); });
    AddJsonFlag(*command, "One JSON object per step");
}

}  // namespace velmora::tool
