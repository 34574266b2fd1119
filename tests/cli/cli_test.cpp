// The velmora tool as a user runs it: every subcommand as a process against `velmora sim`,
// over a pseudo-terminal and over TCP, checking output and exit status; --json output parsed
// back; error lines for each kind of failure; usage errors; the demo.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

#include "cli_fixture.h"
#include "tool_process.h"

namespace velmora::cli_testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using json = nlohmann::json;

// Fixture for the tests that must hold on both kinds of link. Its bool parameter goes to
// SimServer, where true means TCP and false a pseudo-terminal. GoogleTest builds a new fixture for
// each test, so each test gets its own simulator, and a killed tag, a lock or a new reader address
// does not carry over to the next. Within one test the simulator outlives the separate tool
// processes run against it, which is why a later command can read back what an earlier one
// changed.
class CliOverLink : public ::testing::TestWithParam<bool> {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs commands
    // against a simulator that has no address.
    void SetUp() override { ASSERT_TRUE(sim_.up()) << "velmora sim did not say where it listens"; }
    // Runs and expects exit status 0.
    Finished Ok(const std::vector<std::string>& args) {
        // Tests that expect a refusal call sim_.Run directly, since this helper would record their
        // non-zero status as a failure.
        Finished done = sim_.Run(args);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns Finished. The test therefore goes on after a bad
        // status, with whatever output there was.
        EXPECT_EQ(done.status, 0) << "velmora " << ::testing::PrintToString(args) << "\n"
                                  << done.err;
        return done;
    }
    // The parameter is already set when the fixture is constructed, so a member initializer may
    // use it.
    SimServer sim_{GetParam()};
};

// The lambda turns the parameter into the test name's suffix, so a failure reads as
// InfoLabels.../Pty or .../Tcp instead of /0 or /1.
INSTANTIATE_TEST_SUITE_P(Links, CliOverLink, ::testing::Values(false, true),
                         [](const auto& link) { return link.param ? "Tcp" : "Pty"; });

TEST_P(CliOverLink, InfoLabelsTheIdentificationAndTheSystemRecord) {
    const Finished text = Ok({"info"});
    EXPECT_THAT(text.out, HasSubstr("\nfirmware     3.1\n"));
    EXPECT_THAT(text.out, HasSubstr("\nprotocols    Gen2, ISO 18000-6B (0x03)\n"));
    EXPECT_THAT(text.out, HasSubstr("\nsystem parameters\n"));
    EXPECT_THAT(text.out, HasSubstr("\nwork mode           answer (0)\n"));
    EXPECT_EQ(text.err, "");

    // Parsing throws if stdout holds anything besides the one JSON document, so this also checks
    // that no labels or notes are mixed in.
    const json info = json::parse(Ok({"info", "--json"}).out);
    EXPECT_EQ(info["firmware"], "3.1");
    EXPECT_EQ(info["region"]["code"], 2);
    EXPECT_EQ(info["scan_time_ms"], 1000);
    EXPECT_EQ(info["system"]["work_mode"], "answer");
    // The power is reported in two places. Comparing them with each other keeps the test
    // independent of the simulator's default power.
    EXPECT_EQ(info["system"]["rf_power_dbm"], info["rf_power_dbm"]);
}

TEST_P(CliOverLink, InventoryListsEveryTagOfTheField) {
    // A set, because the order in which tags answer is not part of what is tested.
    std::set<std::string> expected;
    for (const SampleTag& tag : AnsweringGen2Tags())
        expected.insert(tag.epc);

    const Finished table = Ok({"inventory"});
    // The RSSI is the reader's byte as it comes, labelled so (no dBm conversion is documented).
    // A GS1 EPC's identity follows in its own column.
    EXPECT_THAT(table.out, MatchesRegex("EPC +RSSI \\(raw\\)  IDENTITY\n(.|\n)*"));
    // MatchesRegex has to match the whole output, hence the (.|\n)* on both sides of the one row
    // of interest. The serial is the tail of the EPC: hex 4CB2F is 314159 in decimal.
    EXPECT_THAT(table.out, MatchesRegex("(.|\n)*\n3034257BF400B7800004CB2F +[0-9]+ +gtin "
                                        "00614141007349 serial 314159\n(.|\n)*"));
    // The newline before and the space after pin the EPC to a whole first column, so a longer EPC
    // that merely contains this one does not count.
    for (const std::string& epc : expected)
        EXPECT_THAT(table.out, HasSubstr("\n" + epc + " "));
    // The leading newline matters here too: without it "12 tags" would satisfy a search for "2
    // tags".
    EXPECT_THAT(table.out, HasSubstr("\n" + std::to_string(expected.size()) + " tags"));

    std::set<std::string> seen;
    for (const json& read : JsonLines(Ok({"inventory", "--json"}).out)) {
        seen.insert(read["epc"].get<std::string>());
        EXPECT_TRUE(read.contains("rssi"));
        EXPECT_TRUE(read.contains("time"));
    }
    // Equality of sets catches a missing tag as well as an unexpected one. A tag printed twice
    // would not show here; the count in the table above covers that.
    EXPECT_EQ(seen, expected);
}

TEST_P(CliOverLink, RepeatedInventoryEndsWithTotals) {
    const std::size_t tags = AnsweringGen2Tags().size();
    const Finished done = Ok({"inventory", "--rounds", "3", "--json"});
    auto reads = JsonLines(done.out);
    // The last JSON line is the totals object, not a tag read. It has to be taken off before the
    // reads are counted and before back() is asked for its round.
    ASSERT_TRUE(reads.back().contains("totals"));
    reads.pop_back();
    // Every tag is expected once per round and repeats are not merged: 4 tags would give 12 lines
    // over 3 rounds.
    ASSERT_EQ(reads.size(), 3 * tags);
    EXPECT_EQ(reads.front()["round"], 1);
    EXPECT_EQ(reads.back()["round"], 3);
    // With --json the totals go to stderr, so stdout stays JSON lines.
    EXPECT_THAT(done.err, HasSubstr("--- inventory: 3 rounds in "));
    EXPECT_THAT(done.err, HasSubstr(std::to_string(3 * tags) + " tag reads, " +
                                    std::to_string(tags) + " distinct tags"));
    EXPECT_THAT(done.err, HasSubstr("errors: 0"));

    const Finished plain = Ok({"inventory", "--rounds", "2"});
    // The pattern covers stdout from start to end: time-stamped reads, then the three lines of
    // totals, and nothing after them. The gtin part is optional because not every EPC carries such
    // an identity.
    EXPECT_THAT(plain.out, MatchesRegex("([0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9] "
                                        "[0-9A-F]+ [0-9]+( gtin [0-9]{14} serial [^\n]+)?\n)+"
                                        "--- inventory: 2 rounds in [0-9.]+ s ---\n"
                                        "[0-9]+ tag reads, [0-9]+ distinct tags, [0-9.]+ reads/s\n"
                                        "errors: 0\n"));
}

TEST_P(CliOverLink, WatchStopsOnInterruptWithTotals) {
    // Background starts the tool itself and knows nothing of the simulator, so the connection
    // options have to come first in its arguments.
    std::vector<std::string> args = sim_.connection();
    args.insert(args.end(), {"inventory", "--watch", "--interval", "50"});
    Background watch(args);
    // Waiting for a first line shows that the watch is running before it is interrupted. ReadLine
    // has removed the newline, so the pattern ends at the RSSI; it also allows no identity column
    // on this first tag.
    EXPECT_THAT(watch.ReadLine(), MatchesRegex("[0-9:.]+ [0-9A-F]+ [0-9]+"));
    const Finished done = watch.Interrupt();
    // One interrupt with no failed round is a normal end, so the status is 0 and not 128 plus the
    // signal number.
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_THAT(done.out, HasSubstr("--- inventory: "));
    EXPECT_THAT(done.out, HasSubstr(" distinct tags, "));
    EXPECT_THAT(done.out, HasSubstr("errors: 0\n"));
}

TEST_P(CliOverLink, Iso6bInventoryListsTheUids) {
    std::set<std::string> expected;
    for (const json& tag : TagFile()["iso6b"])
        expected.insert(tag["uid"].get<std::string>());
    std::set<std::string> seen;
    for (const json& read : JsonLines(Ok({"inventory", "--6b", "--json"}).out)) {
        seen.insert(read["uid"].get<std::string>());
    }
    EXPECT_EQ(seen, expected);
}

TEST_P(CliOverLink, MemoryIsReadWrittenAndErased) {
    const SampleTag tag = AnsweringGen2Tags().front();
    // The TID is held as hex text and a word is 16 bits, four digits: 24 digits make 6 words.
    const std::string words = std::to_string(tag.tid.size() / 4);
    const json tid = json::parse(
        Ok({"read", "--epc", tag.epc, "--bank", "tid", "--words", words, "--json"}).out);
    EXPECT_EQ(tid["data"], tag.tid);
    // --words 0: the rest of the bank, as long as the answer is.
    EXPECT_EQ(
        json::parse(
            Ok({"read", "--epc", tag.epc, "--bank", "tid", "--words", "0", "--json"}).out)["data"],
        tag.tid);
    // The text form puts one separator after every four digits, a space or the final newline, so
    // 24 digits print as 24 + 6 = 30 characters.
    EXPECT_EQ(Ok({"read", "--epc", tag.epc, "--bank", "tid", "--words", words}).out.size(),
              tag.tid.size() + tag.tid.size() / 4);  // "E280 1105 ...\n"

    // Twelve hex digits are six bytes, or three words, at words 2 to 4 of the user bank. The next
    // steps depend on this write.
    EXPECT_THAT(
        Ok({"write", "--epc", tag.epc, "--bank", "user", "--addr", "2", "--data", "48656C6C6F21"})
            .out,
        HasSubstr("wrote 3 words to user at word 2"));
    EXPECT_EQ(
        Ok({"read", "--epc", tag.epc, "--bank", "user", "--addr", "2", "--words", "3", "--ascii"})
            .out,
        "Hello!\n");
    // Erases words 2 and 3 but leaves word 4, so the read after it must still end in 6F21, the
    // "o!" of the text. This shows that the erase respects its length.
    Ok({"erase", "--epc", tag.epc, "--bank", "user", "--addr", "2", "--words", "2"});
    EXPECT_EQ(Ok({"read", "--epc", tag.epc, "--bank", "user", "--addr", "2", "--words", "3"}).out,
              "0000 0000 6F21\n");

    // The mask form names the same tag by the first EPC word (EPC bank, bit 32).
    const json masked = json::parse(Ok({"read", "--mask", "epc:32:16:" + tag.epc.substr(0, 4),
                                        "--bank", "tid", "--words", "2", "--json"})
                                        .out);
    // Two words are eight hex digits, so the answer is compared with the start of the TID.
    EXPECT_EQ(masked["data"], tag.tid.substr(0, 8));

    // ISO 18000-6B tags are named by UID and their memory is counted in bytes, so there is no bank
    // and the read takes --bytes instead of --words.
    const json uid = TagFile()["iso6b"][0];
    Ok({"write", "--uid", uid["uid"], "--addr", "20", "--data", "CAFE"});
    EXPECT_EQ(Ok({"read", "--uid", uid["uid"], "--addr", "20", "--bytes", "2"}).out, "CAFE\n");
}

TEST_P(CliOverLink, AWrongPasswordIsRefusedWithTheTagsErrorCode) {
    for (const SampleTag& tag : AnsweringGen2Tags()) {
        if (tag.access_password.empty()) continue;
        std::string wrong = tag.access_password;
        // Changes just the last digit, for example 12345678 to 12345670. Length and hex form stay
        // valid, so the refusal comes from the tag and not from the tool's argument check.
        wrong.back() = wrong.back() == '0' ? '1' : '0';
        const Finished done = sim_.Run(
            {"write", "--epc", tag.epc, "--bank", "user", "--data", "1234", "--password", wrong});
        EXPECT_EQ(done.status, 1);
        EXPECT_EQ(done.out, "");
        EXPECT_EQ(done.err,
                  "velmora write: the tag refused: insufficient privileges: wrong or missing "
                  "access password (tag error 0x02, status 0xFC)\n");
        // The same write with the right password must succeed, which ties the refusal above to the
        // password alone.
        Ok({"write", "--epc", tag.epc, "--bank", "user", "--data", "1234", "--password",
            tag.access_password});
        return;
    }
    // Reached when the loop found no tag with an access password. Without it the test would pass
    // having checked nothing.
    FAIL() << "the sample tags have no access password";
}

TEST_P(CliOverLink, LockAndKill) {
    const auto tags = AnsweringGen2Tags();
    const SampleTag& plain = tags.front();
    // A permalock cannot be undone, so the unlock that follows has to be refused by the tag
    // itself. It runs as a new process, which shows that the lock is kept on the simulator's side.
    Ok({"lock", "--epc", plain.epc, "--area", "user", "--mode", "permalock", "--yes"});
    const Finished unlock =
        sim_.Run({"lock", "--epc", plain.epc, "--area", "user", "--mode", "unlock"});
    EXPECT_EQ(unlock.status, 1);
    EXPECT_THAT(unlock.err, HasSubstr("memory locked (tag error 0x04, status 0xFC)"));

    const auto killable = std::find_if(
        tags.begin(), tags.end(), [](const SampleTag& tag) { return !tag.kill_password.empty(); });
    // Fatal, because the iterator is dereferenced next.
    ASSERT_NE(killable, tags.end());
    EXPECT_EQ(
        Ok({"kill", "--epc", killable->epc, "--password", killable->kill_password, "--yes"}).out,
        "killed tag " + killable->epc + "\n");
    // A killed tag stays silent, so the failure is "no tag answered" rather than a tag error code
    // as for the locked one.
    const Finished gone = sim_.Run({"read", "--epc", killable->epc, "--bank", "tid"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_THAT(gone.err, HasSubstr("no tag answered (status 0xFB)"));

    const std::string uid = TagFile()["iso6b"][1]["uid"];
    // Checked before and after the lock, so that "is locked" is shown to result from the command
    // and not from the tag's initial state.
    EXPECT_THAT(Ok({"lock", "--uid", uid, "--addr", "30", "--check"}).out, HasSubstr("not locked"));
    Ok({"lock", "--uid", uid, "--addr", "30", "--yes"});
    EXPECT_THAT(Ok({"lock", "--uid", uid, "--addr", "30", "--check"}).out, HasSubstr("is locked"));
}

TEST_P(CliOverLink, ConfigChangesSettingsAndShowsThem) {
    // Several settings in one command, each confirmed on its own line. The scan time is given in
    // units of 100 ms, so 15 becomes 1500 ms. Region 1 starts at 920.125 MHz in steps of 0.25 MHz:
    // channel 2 is 920.625 and channel 5 is 921.375.
    EXPECT_EQ(Ok({"config", "--power", "20", "--region", "1", "--channels", "2-5", "--scan-time",
                  "15", "--beep", "off", "--work-mode", "answer"})
                  .out,
              "rf power: 20 dBm\nregion: 1, channels 2-5 (920.625 MHz - 921.375 MHz)\n"
              "scan time: 1500 ms\nbeep: off\nwork mode: answer (0)\n");
    const json settings = json::parse(Ok({"config", "--json"}).out);
    EXPECT_EQ(settings["rf_power_dbm"], 20);
    // The whole object is compared, so an added or missing key fails as well. The frequencies can
    // be compared exactly because .625 and .375 have exact binary forms.
    EXPECT_EQ(settings["region"], json({{"code", 1},
                                        {"lowest_channel", 2},
                                        {"highest_channel", 5},
                                        {"lowest_mhz", 920.625},
                                        {"highest_mhz", 921.375}}));
    EXPECT_EQ(settings["scan_time_ms"], 1500);
    EXPECT_EQ(settings["beep"], false);
    EXPECT_THAT(Ok({"config"}).out, HasSubstr("\nregion              1, channels 2-5 "));

    // A new address: later commands reach the reader at 0xFF whatever its address.
    EXPECT_EQ(Ok({"config", "--set-address", "0x05"}).out, "address: 0x05\n");
    EXPECT_THAT(Ok({"info"}).out, HasSubstr("\naddress      0x05\n"));
}

TEST_P(CliOverLink, GpioRelayAndClock) {
    Ok({"gpio", "--set", "0x05"});
    const json gpio = json::parse(Ok({"gpio", "--json"}).out);
    // 0x05 sets bits 0 and 2, and JSON shows the mask as the plain number 5.
    EXPECT_EQ(gpio["gpio"]["outputs"], 5);
    EXPECT_EQ(Ok({"relay", "on"}).out, "relay: 0x01\n");
    EXPECT_EQ(Ok({"clock", "--set", "2030-01-02 03:04:05"}).out,
              "clock set: 2030-01-02 03:04:05\n");
    // The reader's clock runs on between the two commands, so the pattern allows up to four
    // seconds to have passed.
    EXPECT_THAT(Ok({"clock"}).out, MatchesRegex("2030-01-02 03:04:0[5-9]\n"));
}

TEST_P(CliOverLink, RawSendsOneFrameAndShowsTheAnswer) {
    const Finished text = Ok({"raw", "21"});
    // The first byte counts those after it: 04 covers address, command and two CRC bytes. In the
    // answer 0x11 is 17, the status and 12 data bytes included.
    EXPECT_THAT(text.out, HasSubstr("> 04 00 21 D9 6A\n< 11 00 21 00 "));
    EXPECT_THAT(text.out, HasSubstr("  adr 0x00  cmd 0x21  status 0x00  data 03 01 0F 03"));
    EXPECT_THAT(text.out, HasSubstr("crc ok\n"));

    const json answer =
        json::parse(Ok({"raw", "--json", "--receive", "inventory", "01", "04", "00"}).out);
    // Fatal, because back() below needs at least one frame. An inventory may be answered in
    // several frames; the status is checked on the last one.
    ASSERT_FALSE(answer["frames"].empty());
    for (const json& frame : answer["frames"]) {
        EXPECT_EQ(frame["cmd"], 0x01);
        EXPECT_EQ(frame["crc_ok"], true);
    }
    EXPECT_EQ(answer["frames"].back()["status"], 1);
}

TEST_P(CliOverLink, TraceShowsEveryFrameOnStderr) {
    const Finished done = Ok({"--trace", "info"});
    // The pattern must match all of stderr, so it also shows that nothing but trace lines is
    // written there.
    EXPECT_THAT(
        done.err,
        MatchesRegex("([0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9] [<>] [0-9A-F ]+\n)+"));
    // From the open on: its identification (to any address) comes first, then info's own
    // requests to the address the reader gave.
    const std::string first_line = done.err.substr(0, done.err.find('\n') + 1);
    // If stderr held no newline, npos + 1 would wrap to 0 and leave first_line empty, which fails
    // here.
    EXPECT_THAT(first_line, HasSubstr(" > 04 FF 21 19 95\n"));
    EXPECT_THAT(done.err, HasSubstr(" > 04 00 21 D9 6A\n"));
    EXPECT_THAT(done.err, HasSubstr(" > 04 00 36 "));
    // Passwords never show: a write with the tag's own access password traces zeros in its
    // place, and says so.
    SampleTag tag;
    for (const SampleTag& answering : AnsweringGen2Tags()) {
        // Takes the first tag whose password is four full bytes and not all zeros. A zero password
        // would look the same masked and unmasked, and the check below could not tell them apart.
        if (tag.epc.empty() && answering.access_password.size() == 8 &&
            answering.access_password != "00000000")
            tag = answering;
    }
    ASSERT_FALSE(tag.epc.empty());
    const Finished write = Ok({"--trace", "write", "--epc", tag.epc, "--data", "0001", "--password",
                               tag.access_password});
    std::string spaced;  // "12 34 56 78", as the trace writes bytes
    for (std::size_t i = 0; i < tag.access_password.size(); i += 2)
        spaced += (i ? " " : "") + tag.access_password.substr(i, 2);
    EXPECT_THAT(write.err, Not(HasSubstr(spaced)));
    EXPECT_THAT(write.err, HasSubstr(" 00 00 00 00 "));
    EXPECT_THAT(write.err, HasSubstr("(password bytes masked as 00)"));
}

// Failures read differently: a time-out with not one byte, an incomplete answer, a bad CRC.
TEST(CliErrors, EachKindOfFailureIsOneLineWithWhatToTry) {
    // The split answer comes last: its second chunk keeps the simulated reader busy for 2.5 s.
    SimServer sim(
        false, {"--fault", "cmd=0x36,times=1,silent", "--fault", "cmd=0x36,times=1,crc", "--fault",
                "cmd=0x36,times=1,recmd=0x37", "--fault", "cmd=0x47,times=1,split=5:2500"});
    ASSERT_TRUE(sim.up());
    // In the order of the three faults on command 0x36. Each has times=1 and is used up by one run
    // of info, so the order of the faults and of these lines must be kept in step.
    const std::vector<std::string> expected = {
        "velmora info: no byte from the reader within 1 s (0x30): check the port, baud rate and "
        "address\n",
        "velmora info: the reader's answer failed its CRC check (0x31): noise on the line or the "
        "wrong baud rate; check the cable and --baud\n",
        "velmora info: the answer was for another command (0xEE): a late answer or a second "
        "program on the line; try again\n"};
    for (const std::string& line : expected) {
        const Finished done = sim.Run({"info"});
        EXPECT_EQ(done.status, 1);
        EXPECT_EQ(done.out, "");
        EXPECT_EQ(done.err, line);
    }
    // With the three faults spent, the same command succeeds, so the errors came from the faults
    // and left the reader usable.
    EXPECT_EQ(sim.Run({"info"}).status, 0);
    // The first five bytes come at once and the rest 2.5 s later, after the receive has given up
    // at about 2 s. That makes it an incomplete answer rather than silence.
    const Finished partial = sim.Run({"gpio"});
    EXPECT_EQ(partial.status, 1);
    // The receive gives up 2 s after the request (1 s base + 1 s), with 5 bytes gathered.
    EXPECT_THAT(partial.err,
                MatchesRegex("velmora gpio: incomplete answer after 2\\.[0-4] s: 5 bytes came "
                             "\\(0x30\\): check the port, the baud rate and the cable, or try "
                             "a lower --baud\n"));
}

TEST(CliErrors, NoReaderOnThePortSaysWhatToCheck) {
    // Command 0x21 identifies the reader when the link is opened. With it unanswered the tool
    // never gets as far as info's own requests, hence a different message from the time-out in the
    // test above.
    SimServer sim(false, {"--fault", "cmd=0x21,silent"});
    ASSERT_TRUE(sim.up());
    const Finished done = sim.Run({"info"});
    EXPECT_EQ(done.status, 1);
    EXPECT_THAT(done.err,
                MatchesRegex("velmora info: no reader answered on /dev/[a-z/0-9]+ at 57600 "
                             "baud, address 0xFF \\(0x30\\): check .*\n"));

    // The option is well formed and the failure comes from opening the device, so the status is 1
    // and not the 2 of a usage error.
    const Finished missing = RunTool({"--port", "/dev/velmora-no-such-device", "info"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("/dev/velmora-no-such-device does not exist"));
}

TEST(CliUsage, BadArgumentsPrintOneLineAndExit2) {
    // With --sim a reader is named, so the bank is the one thing wrong with these arguments.
    const Finished bank = RunTool({"--sim", "read", "--bank", "flash"});
    EXPECT_EQ(bank.status, 2);
    EXPECT_EQ(bank.err,
              "velmora read: unknown memory bank 'flash': use reserved, epc, tid or user\n");

    const Finished option = RunTool({"inventory", "--bogus"});
    EXPECT_EQ(option.status, 2);
    // The wording around the option is left open, but [^\n]* up to a single final newline holds
    // the message to one line.
    EXPECT_THAT(option.err, MatchesRegex("velmora inventory: [^\n]*--bogus[^\n]*\n"));

    const Finished baud = RunTool({"--baud", "1234", "info"});
    EXPECT_EQ(baud.status, 2);

    const Finished nowhere = RunTool({"info"});
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_THAT(nowhere.err, HasSubstr("no reader named: give --port PATH"));

    const Finished help = RunTool({"write", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("--data HEX REQUIRED"));
}

TEST(CliSimServer, SurvivesAClientThatLeavesInTheMiddleOfAnAnswer) {
    SimServer sim(true, {"--fault", "cmd=0x21,times=1,split=2:50"});
    ASSERT_TRUE(sim.up());
    const std::string where = sim.connection()[1];
    const int port = std::stoi(where.substr(where.find(':') + 1));
    const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(socket_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);
    // The identification request to address 0xFF, byte for byte the one the trace test expects, so
    // it triggers the fault on command 0x21.
    const unsigned char request[] = {0x04, 0xFF, 0x21, 0x19, 0x95};
    ASSERT_EQ(write(socket_fd, request, sizeof request), 5);
    close(socket_fd);  // gone before the answer's chunks are written
    // The answer is 18 bytes, so in chunks of two, 50 ms apart, it takes about 400 ms. The pause
    // lets the simulator write to the closed connection before the next client arrives; such a
    // write can raise SIGPIPE, which by default ends a process.
    usleep(600 * 1000);
    // The fault was spent on the client that left, so this run gets a whole answer, provided the
    // simulator is still alive.
    const Finished done = sim.Run({"info"});
    EXPECT_EQ(done.status, 0) << done.err;
}

TEST(CliLongWait, CalibrationWaitsForTheReadersLongRun) {
    SimServer sim(false);  // a serial link: the library waits up to 12 s for the run
    ASSERT_TRUE(sim.up());
    const Finished done = sim.Run({"calibrate", "--table"});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, "automatic table run: done\n");
    EXPECT_EQ(done.err, "");  // no spinner when stderr is not a terminal
    // Without --table or --offset there is nothing to run, which counts as a usage error.
    EXPECT_EQ(sim.Run({"calibrate"}).status, 2);
    // A reader named by its URI takes it too.
    const Finished by_uri =
        RunTool({"--reader", "sim:?calibration-ms=100", "calibrate", "--offset"});
    EXPECT_EQ(by_uri.status, 0) << by_uri.err;
    EXPECT_EQ(by_uri.out, "automatic offset run: done\n");
}

TEST(CliInProcess, SimOptionRunsTheSimulatedReaderInTheSameProcess) {
    const Finished done = RunTool({"--sim", "inventory", "--json"});
    EXPECT_EQ(done.status, 0) << done.err;
    // A single inventory prints no totals object, so the lines can be counted directly. No
    // SimServer is involved: the tool's own simulated reader has to offer the same sample tags.
    EXPECT_EQ(JsonLines(done.out).size(), AnsweringGen2Tags().size());
}

TEST(CliInProcess, FrequenciesNeedNoReader) {
    EXPECT_THAT(RunTool({"frequencies", "--region", "1"}).out,
                HasSubstr(" 0  920.125 MHz\n 1  920.375 MHz\n"));
    // No port and no --sim, yet the status is 0, where info without a reader exits with 2.
    const Finished all = RunTool({"frequencies"});
    EXPECT_EQ(all.status, 0);
    for (int region_number = 1; region_number <= 5; ++region_number) {
        EXPECT_THAT(all.out, HasSubstr("region " + std::to_string(region_number) + ": "));
    }
}

TEST(CliDemo, EveryStepGivesTheExpectedResult) {
    // The demo gets twice the default time. If it still overran, RunTool would kill it and the
    // status would be 128 plus the signal.
    const Finished done = RunTool({"demo"}, 60000);
    EXPECT_EQ(done.status, 0) << done.out << done.err;
    EXPECT_THAT(done.out, HasSubstr("demo: all 10 steps gave the expected result"));
    EXPECT_THAT(done.out, Not(HasSubstr("FAILED")));
    EXPECT_THAT(done.out, Not(HasSubstr("\033[")));  // no colour when stdout is not a terminal
}

}  // namespace
}  // namespace velmora::cli_testing
