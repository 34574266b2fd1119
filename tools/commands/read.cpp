// velmora read: read tag memory.
//   Gen2:          read [--epc HEX | --mask ...] --bank tid --addr 0 --words 6 [--password HEX]
//                  (--words 0 reads the rest of the bank; --addr above 255 uses the
//                  two-byte word address form)
//   ISO 18000-6B:  read --uid HEX --addr 8 --bytes 7
// --repeat N (0: until Ctrl-C) reads again and again and ends with totals.

#include <algorithm>
#include <iostream>
#include <mutex>

#include "support/checks.h"
#include "support/hex.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/stop.h"
#include "support/tag_target.h"
#include "support/tool.h"
#include "support/totals.h"

namespace velmora::tool {
namespace {

// One set of options serves both tag kinds. A non-empty uid means ISO 18000-6B, where address
// counts bytes and bytes gives the length; otherwise address counts words and words gives the
// length.
struct ReadOptions {
    TagTargetText target;
    std::string uid;
    std::string bank = "epc";
    unsigned address = 0;
    // Zero is a real request here, the rest of the bank, whereas a zero in bytes means the option
    // was not given and is refused for ISO 18000-6B.
    unsigned words = 0;
    unsigned bytes = 0;
    std::string password = "00000000";
    bool ascii = false;
    long repeat = -1;  // -1: once; 0: until Ctrl-C
    long interval_ms = 200;
};

// Carries a failed read back as a value instead of an exception, so that the repeat loop can count
// it and go on. The data stays empty unless result is 0.
struct ReadResult {
    int result = 0;
    std::optional<unsigned> tag_error;
    Bytes data;
};

// The words read, for a Gen2 tag: at most 2 x words bytes; with words 0 the rest of the bank,
// whose size only the answer's length tells (the reader API gives it).
ReadResult ReadGen2(ReaderSession& session, const ReadOptions& options, const TagTarget& target,
                    std::uint8_t bank, const std::array<std::uint8_t, 4>& password, Call& call) {
    // The largest count --words accepts is 125, or 250 bytes, which fits.
    std::uint8_t data[256];
    std::size_t length = 0;
    const velmora_selector selector = SelectorOf(target);
    const int status =
        velmora_read(session.reader(), &selector, bank, options.address, options.words,
                     PasswordValue(password), data, sizeof data, &length);
    ReadResult out;
    out.result = session.Took(call, status);
    out.tag_error = call.TagError();
    // The length comes from the call, so it is capped at the buffer size before it bounds the
    // copy.
    if (out.result == 0) out.data.assign(data, data + std::min(length, sizeof data));
    return out;
}

// Takes the UID by value so that data() yields a non-const pointer for the C call. That call
// reports no length, so on success the result is taken to be exactly the requested number of
// bytes, at most 250 after RunRead's check.
ReadResult Read6b(ReaderSession& session, const ReadOptions& options, Bytes uid, Call& call) {
    std::uint8_t data[256] = {};
    const int status =
        velmora_6b_read(session.reader(), uid.data(), static_cast<std::uint8_t>(options.address),
                        static_cast<std::uint8_t>(options.bytes), data);
    ReadResult out;
    out.result = session.Took(call, status);
    out.tag_error = call.TagError();
    if (out.result == 0) out.data.assign(data, data + options.bytes);
    return out;
}

std::string Printable(const Bytes& data) {
    std::string text;
    // Keeps 0x20 to 0x7E and shows a dot for the rest, one character per byte: 48 69 00 becomes
    // "Hi.".
    for (const std::uint8_t byte : data)
        text += byte >= 0x20 && byte < 0x7F ? char(byte) : '.';
    return text;
}

// Settles all arguments first, then opens the reader, so a usage error never reaches it. After
// that it either does one read, or loops and ends with totals.
int RunRead(Tool& tool, const ReadOptions& options) {
    const bool iso6b = !options.uid.empty();
    Bytes uid;
    TagTarget target;
    std::uint8_t bank = 0;
    std::array<std::uint8_t, 4> password{};
    if (iso6b) {
        const auto parsed = ParseHex(options.uid);
        if (!parsed || parsed->size() != 8) {
            throw UsageError("--uid needs 8 bytes of hex (16 digits)");
        }
        if (!options.target.epc.empty() || !options.target.mask.empty()) {
            throw UsageError("--uid names an ISO 18000-6B tag; --epc and --mask name Gen2 tags");
        }
        // The option itself admits 0xFFFF for Gen2 word addresses, but Read6b narrows the address
        // to one byte; without this test 264 would silently read from byte 8.
        if (options.address > 0xFF) throw UsageError("--addr: ISO 18000-6B reads take 0-255");
        // An omitted --bytes is still 0 and is caught here, because the range check on the option
        // sees only values that were typed.
        if (options.bytes == 0 || options.bytes > 250) {
            throw UsageError("--bytes: ISO 18000-6B reads take 1-250 bytes");
        }
        uid = *parsed;
    } else {
        target = ResolveTagTarget(options.target);
        bank = ParseBank(options.bank);
        password = ParsePassword(options.password, "--password");
    }
    auto session = tool.OpenReader();
    auto read_once = [&](Call& call) {
        call = Call();
        return iso6b ? Read6b(*session, options, uid, call)
                     : ReadGen2(*session, options, target, bank, password, call);
    };
    auto show = [&](const ReadResult& result) {
        if (JsonOutput()) {
            nlohmann::json line;
            if (iso6b) {
                line = {{"uid", Hex(uid)},
                        {"byte_address", options.address},
                        {"bytes", result.data.size()}};
            } else {
                line = target.naming;
                line["bank"] = BankName(bank);
                line["word_address"] = options.address;
                // Counted from the data received, not from the request, so --words 0 also reports
                // a true figure: 12 bytes give 6 words.
                line["words"] = result.data.size() / 2;
            }
            line["data"] = Hex(result.data);
            EmitJson(line);
        } else if (options.ascii) {
            std::cout << Printable(result.data) << "\n";
        } else {
            std::cout << Hex(result.data, iso6b ? 0 : 2) << "\n";
        }
        // Lets each read appear at once when the output goes to a pipe or a file, where it would
        // otherwise sit in the buffer.
        std::cout.flush();
    };

    if (options.repeat < 0) {
        Call call;
        const ReadResult result = read_once(call);
        call.Check(result.result, result.tag_error);
        show(result);
        return kExitOk;
    }
    Totals totals;
    long good = 0;
    std::mutex mutex;  // the counts, shared with the second Ctrl-C's totals
    // Takes the mutex itself, so it must not be called with the lock held. With --json the totals
    // go to stderr, leaving stdout to the JSON objects alone.
    const auto print_totals = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        std::ostream& out = JsonOutput() ? std::cerr : std::cout;
        out << totals.Heading("read") << "\n"
            << good << " good reads, errors: " << totals.ErrorsText() << "\n"
            << std::flush;
    };
    // Ctrl-C ends the reads after the one in flight; a second Ctrl-C ends at once.
    CatchStopSignals(print_totals);
    while (!StopRequested() && (options.repeat == 0 || totals.rounds() < options.repeat)) {
        Call call;
        const ReadResult result = read_once(call);
        {
            // The lock covers just the counting, so the round and its outcome are seen together,
            // and it is released before the slower printing below.
            const std::lock_guard<std::mutex> lock(mutex);
            totals.Round();
            if (result.result == 0) {
                ++good;
            } else {
                totals.Error(call.Kind(result.result));
            }
        }
        if (result.result == 0) {
            show(result);
        } else {
            std::cerr << "velmora read: read " << totals.rounds() << ": "
                      << call.Message(result.result, result.tag_error) << "\n";
            // Other errors may pass and the loop tries again, but an invalid handle would fail in
            // the same way every round.
            if (result.result == VELMORA_ERR_INVALID_HANDLE) break;
        }
        // Skips the pause after the last round: --repeat 3 sleeps after the first and second reads
        // only.
        if (options.repeat == 0 || totals.rounds() < options.repeat) {
            SleepUnlessStopped(std::chrono::milliseconds(options.interval_ms));
        }
    }
    // The registered print_totals refers to local variables of this function, so it has to be
    // withdrawn before they go out of scope. Doing it ahead of the final print also keeps a late
    // Ctrl-C from printing the totals as well.
    ForgetSecondStop();
    print_totals();
    // A single good read among many failures counts as success; no good read, including a stop
    // before the first round, is a failure.
    return good > 0 ? kExitOk : kExitFailure;
}

}  // namespace

void Register_read(CLI::App& app, Tool& tool) {
    // Shared with the callback, since parsing fills it and RunRead reads it after this function
    // has returned.
    auto options = std::make_shared<ReadOptions>();
    CLI::App* command = tool.Add(app, "read", "Read tag memory (Gen2, or ISO 18000-6B with --uid)",
                                 [&tool, options] { return RunRead(tool, *options); });
    // No selector is demanded here, unlike for the lock command, so a Gen2 read may leave the tag
    // unnamed.
    AddTagTargetOptions(*command, options->target);
    command->add_option("--uid", options->uid, "The ISO 18000-6B tag with this UID")
        ->type_name("HEX");
    command->add_option("--bank", options->bank, "Gen2 memory bank: reserved, epc, tid, user")
        ->capture_default_str();
    command
        ->add_option("--addr", options->address, "First word (Gen2) or byte (ISO 18000-6B) to read")
        ->check(WholeNumber(0, 0xFFFF))
        ->capture_default_str();
    // An answer's Len byte holds at most 125 words (250 bytes) behind its four other bytes.
    command->add_option("--words", options->words, "Words to read, 0-125 (0: the rest of the bank)")
        ->check(WholeNumber(0, 125))
        ->capture_default_str();
    command->add_option("--bytes", options->bytes, "Bytes to read (ISO 18000-6B, 1-250)")
        ->check(WholeNumber(1, 250));
    command->add_option("--password", options->password, "Access password, 8 hex digits")
        ->capture_default_str();
    AddJsonFlag(*command, "One JSON object per read");
    command->add_flag("--ascii", options->ascii, "Show the bytes as text");
    // The check refuses negative numbers, so the default of -1 cannot be typed and reliably means
    // that the option was absent.
    command
        ->add_option("--repeat", options->repeat,
                     "Read N times (0: until Ctrl-C), then print totals")
        ->type_name("N")
        ->check(WholeNumber(0, kNoUpperBound));
    command
        ->add_option("--interval", options->interval_ms, "Pause between repeated reads (0-3600000)")
        ->type_name("MS")
        ->check(WholeNumber(0, 3600000))
        ->capture_default_str();
}

}  // namespace velmora::tool
