// velmora epc: what EPCs mean, and the EPC for an identity (the library's EPC codec).
//   epc decode [HEX ...] [--json] [--base URL]   one line each; standard input when no HEX
//   epc encode URI [--scheme S] [--filter N] [--company-prefix-length N] [--json]
//   epc tid HEX ... [--json]                      the TID's maker, model and serial
// decode reads and writes in large blocks, so a file of millions of EPCs takes seconds.

#include <velmora/epc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "support/checks.h"
#include "support/hex.h"
#include "support/identity.h"
#include "support/json_output.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

// Filled while the command line is parsed and read by RunDecode afterwards. An empty hex list is
// what sends RunDecode to standard input, and base reaches the output only through the
// digital_link field of --json, though RunDecode checks it in text mode as well.
struct DecodeOptions {
    std::vector<std::string> hex;
    std::string base = "https://id.gs1.org";
};

// The defaults mark options that were not given: an empty scheme becomes VELMORA_EPC_NONE, filter
// -1 is handed to the library as it is, and prefix_length 0 makes RunEncode refuse an input that
// does not start with urn:.
struct EncodeOptions {
    std::string input;
    std::string scheme;
    int filter = -1;
    int prefix_length = 0;
};

// Output gathered into one large buffer and written in blocks.
class Out {
  public:
    // Whatever is still buffered goes out here, so an Out must be destroyed before the process
    // ends or the last lines are lost.
    ~Out() { Flush(); }
    void Put(char c) {
        if (used_ == sizeof buffer_) Flush();
        buffer_[used_++] = c;
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    // Order is kept by flushing before a piece that does not fit. With 10 bytes of room and a
    // piece of 12, the buffer is written out first and the 12 bytes start the empty buffer. A
    // piece larger than the whole buffer goes straight to stdout, which is in order only because
    // that flush has just happened.
    void Put(const char* text, std::size_t length) {
        if (used_ + length > sizeof buffer_) Flush();
        if (length > sizeof buffer_) {
            std::fwrite(text, 1, length, stdout);
            return;
        }
        std::memcpy(buffer_ + used_, text, length);
        used_ += length;
    }
    // A JSON string: quotes, backslashes and control characters escaped. The runs between
    // them are copied whole.
    void Json(const char* text) {
        Put('"');
        const char* run = text;
        const char* p = text;
        for (; *p != '\0'; ++p) {
            // The cast to unsigned matters: where char is signed, a UTF-8 byte such as 0xC3 would
            // be negative, pass for a control character and be escaped. As it is, bytes from 0x80
            // up stay in the run and are copied unchanged.
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c != '"' && c != '\\' && c >= 0x20) continue;
            Put(run, static_cast<std::size_t>(p - run));
            // The next run starts after the escaped character, which is written by the branches
            // below. For a"b the run a goes out, then the two characters of the escape, and the
            // final Put after the loop writes b.
            run = p + 1;
            if (c < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                Put(escape, sizeof escape);
            } else {
                const char escape[2] = {'\\', static_cast<char>(c)};
                Put(escape, sizeof escape);
            }
        }
        Put(run, static_cast<std::size_t>(p - run));
        Put('"');
    }
    void Number(int value) {
        char digits[16];
        std::size_t length = 0;
        // Negating in unsigned arithmetic gives the right magnitude for the smallest int too,
        // where -value would overflow.
        unsigned magnitude =
            value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        // Digits are filled in from the end of the array, since the lowest comes out first. For
        // -12, '2' lands at index 15, '1' at 14 and '-' at 13, and three characters are written
        // from index 13. The do-while gives 0 its one digit.
        do {
            digits[sizeof digits - 1 - length++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) digits[sizeof digits - 1 - length++] = '-';
        Put(digits + sizeof digits - length, length);
    }
    // The count is reset after the write, so flushing twice writes nothing twice. The fflush then
    // pushes out what stdio holds, including a large piece that Put passed directly to fwrite.
    void Flush() {
        if (used_ > 0) std::fwrite(buffer_, 1, used_, stdout);
        used_ = 0;
        std::fflush(stdout);
    }

  private:
    char buffer_[1 << 20];
    std::size_t used_ = 0;
};

// The --json "time": the clock read once per line, the date and time formatted once a second.
class LineTime {
  public:
    // Returns a pointer into text_, which the next call overwrites, so the caller has to copy or
    // write it first; Decoder::Json puts it into the output at once.
    const char* Now() {
        const auto now = std::chrono::system_clock::now();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        const long long second = ms / 1000;
        // Lines decoded within the same second skip gmtime_r and strftime and only have their
        // milliseconds rewritten. The starting value -1 makes the first call format the text.
        if (second != second_) {
            second_ = second;
            const std::time_t seconds = static_cast<std::time_t>(second);
            std::tm utc{};
            gmtime_r(&seconds, &utc);
            std::strftime(text_, sizeof text_, "%Y-%m-%dT%H:%M:%S", &utc);
        }
        const int millis = static_cast<int>(ms % 1000);
        // The formatted date and time, such as 2027-01-02T10:00:00, takes indexes 0 to 18, so the
        // fraction begins at 19. With ms ending in 045 the digits are 0, 4 and 5. The zero at 24
        // is set again because strftime ends its text at 19, where the dot now stands.
        text_[19] = '.';
        text_[20] = static_cast<char>('0' + millis / 100);
        text_[21] = static_cast<char>('0' + millis / 10 % 10);
        text_[22] = static_cast<char>('0' + millis % 10);
        text_[23] = 'Z';
        text_[24] = '\0';
        return text_;
    }

  private:
    long long second_ = -1;
    char text_[32] = {};
};

// Holds one velmora_epc that each line decodes into, so results do not outlive the next call to
// Line. Text and Json read that shared result and add to the same Out; nothing is sure to reach
// stdout until the buffer fills or the Decoder is destroyed.
class Decoder {
  public:
    explicit Decoder(const DecodeOptions& options) : base_(options.base) {}

    void Line(const char* hex, std::size_t length) {
        // The outcome is read from epc_.status later, by Text or Json. An EPC that does not decode
        // still produces its own output line, and the run goes on to the next one.
        velmora_epc_decode_hex(hex, length, &epc_);
        if (JsonOutput()) {
            Json(hex, length);
        } else {
            Text(hex, length);
        }
    }

  private:
    void Text(const char* hex, std::size_t length) {
        out_.Put(hex, length);
        out_.Put("  ");
        if (epc_.status == VELMORA_EPC_OK) {
            out_.Put(epc_.pure_uri);
            if (epc_.element_string[0] != '\0') {
                out_.Put("  ");
                out_.Put(epc_.element_string);
            }
        } else {
            out_.Put("not a GS1 EPC: ");
            out_.Put(epc_.message);
        }
        out_.Put('\n');
    }

    void Json(const char* hex, std::size_t length) {
        out_.Put("{\"time\":\"");
        out_.Put(time_.Now());
        out_.Put("\",\"hex\":\"");
        // The input is echoed even when it is not hex, so it may hold characters that would break
        // the JSON string. Quotes, backslashes and control characters become '?', and a to f
        // become capitals: e28"z is shown as E28?z.
        for (std::size_t i = 0; i < length; ++i) {
            const char c = hex[i];
            if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
                out_.Put('?');
            } else {
                out_.Put(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
            }
        }
        out_.Put('"');
        // A failed decode ends the object early, with only the raw URI and the message; the
        // scheme, the filter and the fields are written for a decoded EPC alone.
        if (epc_.status != VELMORA_EPC_OK) {
            out_.Put(",\"raw_uri\":");
            out_.Json(epc_.raw_uri);
            out_.Put(",\"error\":");
            out_.Json(epc_.message);
            out_.Put("}\n");
            return;
        }
        out_.Put(",\"scheme\":\"");
        out_.Put(epc_.scheme_name);
        out_.Put('"');
        // A negative filter or partition means the EPC has none, and the key is then left out.
        // Zero is a real value and is written.
        if (epc_.filter >= 0) {
            out_.Put(",\"filter\":");
            out_.Number(epc_.filter);
        }
        if (epc_.partition >= 0) {
            out_.Put(",\"partition\":");
            out_.Number(epc_.partition);
        }
        out_.Put(",\"pure_uri\":");
        out_.Json(epc_.pure_uri);
        out_.Put(",\"tag_uri\":");
        out_.Json(epc_.tag_uri);
        out_.Put(",\"raw_uri\":");
        out_.Json(epc_.raw_uri);
        if (epc_.element_string[0] != '\0') {
            out_.Put(",\"element_string\":");
            out_.Json(epc_.element_string);
            char link[768];
            // The link is tried only when there is an element string, and the key is left out if
            // the library returns anything but VELMORA_EPC_OK, so a reader of the JSON must not
            // count on digital_link being there.
            if (velmora_epc_digital_link(&epc_, base_.c_str(), link, sizeof link) ==
                VELMORA_EPC_OK) {
                out_.Put(",\"digital_link\":");
                out_.Json(link);
            }
        }
        // The field names become keys of the same object, next to scheme, filter and the URIs.
        // They are written without escaping, unlike the values.
        for (int i = 0; i < epc_.field_count; ++i) {
            out_.Put(",\"");
            out_.Put(epc_.fields[i].name);
            out_.Put("\":");
            out_.Json(epc_.fields[i].value);
        }
        out_.Put("}\n");
    }

    std::string base_;
    velmora_epc epc_;
    LineTime time_;
    Out out_;
};

// A carriage return counts as blank, so lines that end in \r\n decode the same as those that end
// in \n. Blanks inside a line are left for the decoder.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One line of input: what lies between blanks at its ends; blank lines are passed over.
void DecodeLine(Decoder& decoder, const char* begin, const char* end) {
    while (begin < end && IsSpace(*begin))
        ++begin;
    while (end > begin && IsSpace(end[-1]))
        --end;
    if (begin == end) return;
    // Longer than any EPC: decode what an EPC could be and say the rest was cut.
    decoder.Line(begin, static_cast<std::size_t>(end - begin));
}

int RunDecode(const DecodeOptions& options) {
    // rfind with position 0 can match only at the start, so it tests for a prefix without
    // searching the rest. The comparison is case-sensitive.
    if (options.base.rfind("http://", 0) != 0 && options.base.rfind("https://", 0) != 0) {
        throw UsageError("--base: '" + options.base + "' is not an http:// or https:// URL");
    }
    // Decoder contains the 1 MiB output buffer as a plain array, so it is put on the heap to spare
    // the stack. It is destroyed, and so flushed, on each way out of this function, the exception
    // at the end included.
    auto decoder = std::make_unique<Decoder>(options);
    if (!options.hex.empty()) {
        for (const std::string& hex : options.hex)
            DecodeLine(*decoder, hex.data(), hex.data() + hex.size());
        return kExitOk;
    }
    // Standard input in 1 MiB blocks; a line longer than a block is decoded from its start.
    std::vector<char> buffer(1 << 20);
    std::size_t kept = 0;
    for (;;) {
        // New bytes go behind the unfinished line kept from the last round. If 30 bytes were kept
        // and 100 arrive, filled is 130 and the scan starts again at the first kept byte, so a
        // line split between two reads is seen whole.
        const std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, stdin);
        const std::size_t filled = kept + got;
        const char* start = buffer.data();
        const char* end = buffer.data() + filled;
        for (const char* p = start; p < end; ++p) {
            if (*p == '\n') {
                DecodeLine(*decoder, start, p);
                start = p + 1;
            }
        }
        // Nothing more came, through end of input or an error. What follows the last newline is
        // decoded as a line of its own, so a file need not end in a newline. The two cases are
        // told apart by ferror after the loop.
        if (got == 0) {
            DecodeLine(*decoder, start, end);
            break;
        }
        kept = static_cast<std::size_t>(end - start);
        // A full buffer has to be emptied here: otherwise the next fread would be asked for 0
        // bytes, return 0 and look like the end of the input.
        if (kept == buffer.size()) {
            DecodeLine(*decoder, start, end);  // one line fills the block
            kept = 0;
        } else {
            // The unfinished line moves to the front to make room behind it. Source and target can
            // overlap, which memmove allows and memcpy does not.
            std::memmove(buffer.data(), start, kept);
        }
    }
    if (std::ferror(stdin)) throw Failure("reading standard input failed");
    return kExitOk;
}

int RunEncode(const EncodeOptions& options) {
    int scheme = VELMORA_EPC_NONE;
    if (!options.scheme.empty()) {
        scheme = velmora_epc_scheme_of(options.scheme.c_str());
        if (scheme == VELMORA_EPC_NONE) {
            throw UsageError("--scheme: '" + options.scheme +
                             "' is no EPC scheme (sgtin-96, sgtin-198, sscc-96, sgln-96, ...)");
        }
    }
    // -1 is let through because it stands for no filter given. The upper bound is the same for all
    // schemes.
    if (options.filter < -1 || options.filter > 63) {
        throw UsageError("--filter: " + std::to_string(options.filter) + " is not 0-63");
    }
    velmora_epc_binary binary;
    // The prefix alone decides how the input is read: urn: means an EPC URI, and anything else is
    // taken as an element string or Digital Link URI. The prefix length is not looked at for a
    // urn: input.
    const bool uri = options.input.rfind("urn:", 0) == 0;
    if (uri) {
        velmora_epc_encode_uri(options.input.c_str(), scheme, options.filter, &binary);
    } else {
        if (options.prefix_length == 0) {
            throw UsageError(
                "a GS1 element string or Digital Link URI needs --company-prefix-length (6-12): "
                "the key does not say where the company prefix ends");
        }
        velmora_epc_encode_gs1(options.input.c_str(), options.prefix_length, scheme, options.filter,
                               &binary);
    }
    if (binary.status != VELMORA_EPC_OK) {
        throw Failure(std::string(binary.message) + " (" + velmora_epc_status_text(binary.status) +
                      ")");
    }
    if (JsonOutput()) {
        // epc_words counts 16-bit words, so an EPC of 12 bytes has 6. bits is reported separately
        // as the library gives it.
        nlohmann::json line = {
            {"hex", binary.hex}, {"bits", binary.bits}, {"epc_words", binary.byte_count / 2}};
        velmora_epc epc;
        // The finished binary is decoded again, so the identity in the JSON is what the encoded
        // EPC says and not an echo of the input. The length is passed in bits: 12 bytes are 96.
        velmora_epc_decode(binary.bytes, 8 * binary.byte_count, &epc);
        AddIdentity(line, epc, "error");
        EmitJson(line);
    } else {
        std::cout << binary.hex << "\n";
    }
    return kExitOk;
}

// Each TID gives one line. A TID that the library cannot decode is reported in its line and the
// loop goes on, but an argument that is not hex ends the run with a usage error, after the TIDs
// before it have been printed.
int RunTid(const std::vector<std::string>& tids) {
    for (const std::string& text : tids) {
        const auto bytes = ParseHex(text);
        if (!bytes) throw UsageError("'" + text + "' is not hex");
        velmora_epc_tid tid;
        velmora_epc_tid_decode(bytes->data(), bytes->size(), &tid);
        if (JsonOutput()) {
            nlohmann::json line = {{"tid", Hex(*bytes)}};
            if (tid.status != VELMORA_EPC_OK) {
                line["tid_error"] = tid.message;
            } else {
                line["allocation_class"] = tid.allocation_class;
                // Keys are written only for what the TID yielded: a negative number, an empty
                // maker or a serial of 0 bits means there is nothing to report. xtid appears for
                // class 0xE2 alone.
                if (tid.mask_designer >= 0) line["mask_designer"] = tid.mask_designer;
                if (tid.model >= 0) line["model"] = tid.model;
                if (tid.maker[0] != '\0') line["maker"] = tid.maker;
                if (tid.allocation_class == 0xE2) line["xtid"] = tid.xtid != 0;
                if (tid.serial_bits > 0) line["serial"] = tid.serial;
            }
            EmitJson(line);
            continue;
        }
        std::cout << Hex(*bytes) << "  ";
        if (tid.status != VELMORA_EPC_OK) {
            std::cout << tid.message << "\n";
            continue;
        }
        char line[160];
        // Only class 0xE2 is shown with a mask designer and model; for others the class byte is
        // all that precedes the serial. A designer without a maker name is still identified by its
        // number.
        if (tid.allocation_class == 0xE2) {
            std::snprintf(line, sizeof line, "mask designer 0x%03X (%s) model 0x%03X",
                          tid.mask_designer, tid.maker[0] != '\0' ? tid.maker : "not on the list",
                          tid.model);
        } else {
            std::snprintf(line, sizeof line, "allocation class 0x%02X", tid.allocation_class);
        }
        std::cout << line;
        if (tid.serial_bits > 0) std::cout << " serial " << tid.serial;
        std::cout << "\n";
    }
    return kExitOk;
}

}  // namespace

void Register_epc(CLI::App& app, Tool& tool) {
    CLI::App* epc = app.add_subcommand(
        "epc", "What EPCs and TIDs mean (GS1 EPC schemes), and the EPC of an identity");
    // Running epc alone is a usage error: exactly one of decode, encode and tid has to follow.
    epc->require_subcommand(1);

    // The options are bound to the fields of this object and written at parse time, after this
    // function has returned. The lambda's copy of the shared_ptr keeps the object alive until
    // then; the other two commands do the same.
    auto decode = std::make_shared<DecodeOptions>();
    CLI::App* decode_command = tool.Add(
        *epc, "decode", "Decode hex EPCs: the arguments, or one a line from standard input",
        [decode] { return RunDecode(*decode); });
    decode_command->add_option("hex", decode->hex, "EPCs in hex; none: read standard input")
        ->type_name("HEX");
    decode_command->add_option("--base", decode->base, "The Digital Link URIs' base")
        ->capture_default_str();
    AddJsonFlag(*decode_command, "One JSON object per EPC, one per line");

    auto encode = std::make_shared<EncodeOptions>();
    CLI::App* encode_command =
        tool.Add(*epc, "encode",
                 "The hex EPC of a pure identity, tag or raw URI, GS1 element string or Digital "
                 "Link URI",
                 [encode] { return RunEncode(*encode); });
    encode_command
        ->add_option("uri", encode->input,
                     "urn:epc:id:..., urn:epc:tag:..., urn:epc:raw:..., (01)...(21)... or "
                     "https://id.gs1.org/01/...")
        ->required();
    encode_command->add_option("--scheme", encode->scheme,
                               "The binary scheme (sgtin-96, sgtin-198, ...); default: the tag "
                               "URI's, else the shortest that carries it");
    // No range check is attached here; RunEncode makes it.
    encode_command->add_option("--filter", encode->filter,
                               "The filter value (default: the tag URI's, else 0)");
    // The check applies only to a value that is given, so the default 0 survives and tells
    // RunEncode that the option is missing.
    encode_command
        ->add_option("--company-prefix-length", encode->prefix_length,
                     "Digits of the GS1 company prefix, for an element string or Digital Link")
        ->check(CLI::Range(6, 12));
    AddJsonFlag(*encode_command, "One JSON object");

    auto tids = std::make_shared<std::vector<std::string>>();
    CLI::App* tid_command = tool.Add(*epc, "tid", "The chip maker, model and serial of TIDs",
                                     [tids] { return RunTid(*tids); });
    tid_command->add_option("hex", *tids, "TIDs in hex")->required()->type_name("HEX");
    AddJsonFlag(*tid_command, "One JSON object per TID");
}

}  // namespace velmora::tool
