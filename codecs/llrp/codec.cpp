/*
 * Translates between Element trees and LLRP bytes, driven by the definition tables instead of code
 * per message. DecodeMessage checks the header, then DecodeBody reads an element's fields in table
 * order and hands the rest to DecodeChildren, which calls DecodeBody again for each parameter it
 * accepts. The first Fault stops the walk, gathers parameter types on its way up and becomes the
 * Problem of the result. EncodeMessage walks the same tables and fills in each length once the
 * bytes behind it are written. No state outlives a call.
 */
#include "codecs/llrp/codec.h"

#include <stdexcept>
#include <string>

namespace velmora::llrp {
namespace {

// ParameterError may hold another ParameterError, so without a bound the input would set the
// recursion depth. The message body is depth 0 and its direct parameters are depth 1; depth 17 is
// refused.
constexpr int kMaxDepth = 16;  // deeper than any layout of the tables needs

// ---- encoding ----------------------------------------------------------------------------

class BitWriter {
  public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    // Appends the low `bits` bits, highest first, opening a new byte whenever the last one is
    // full. A U1 of 1 followed by seven reserved bits gives 0x80; a U2 of 3 followed by six gives
    // 0xC0.
    void Bits(std::uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (bit_ == 0) out_.push_back(0);
            if ((value >> i) & 1U) out_.back() |= static_cast<std::uint8_t>(0x80U >> bit_);
            bit_ = (bit_ + 1) % 8;
        }
    }
    // Number and Raw append whole bytes without looking at bit_, so the bit fields before them
    // must add up to full bytes. The Reserved entries in the tables see to that.
    void Number(std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void Raw(const std::vector<std::uint8_t>& bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }

  private:
    std::vector<std::uint8_t>& out_;
    // Bits already used in the last byte of out_; 0 means the next bit opens a new byte.
    int bit_ = 0;
};

// Item counts travel in 16 bits, so a larger one throws instead of being cut to its low half.
std::uint16_t Count(std::size_t n, std::string_view what) {
    if (n > 0xFFFF) throw std::length_error("LLRP: too many items in " + std::string(what));
    return static_cast<std::uint16_t>(n);
}

// Writes only the fields, without header or children. values() runs parallel to the definition's
// fields, reserved ones included, so one index serves both.
void EncodeFields(const Element& element, std::vector<std::uint8_t>& out) {
    BitWriter writer(out);
    const auto& fields = element.def().fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldValue& value = element.values()[i];
        switch (fields[i].kind) {
            case FieldKind::U1:
                writer.Bits(value.number, 1);
                break;
            case FieldKind::U2:
                writer.Bits(value.number, 2);
                break;
            case FieldKind::Reserved:
                writer.Bits(0, fields[i].bits);
                break;
            case FieldKind::U8:
            case FieldKind::S8:
                // Signed kinds share the unsigned path: the low byte of the two's complement is
                // what goes out, so -60 is written as 0xC4.
                writer.Number(value.number, 1);
                break;
            case FieldKind::U16:
            case FieldKind::S16:
                writer.Number(value.number, 2);
                break;
            case FieldKind::U32:
                writer.Number(value.number, 4);
                break;
            case FieldKind::U64:
                writer.Number(value.number, 8);
                break;
            case FieldKind::U96: {
                std::vector<std::uint8_t> epc = value.bytes;
                // The field has no length on the wire, so it must be exactly 12 bytes: shorter
                // values get zeros at the end, longer ones lose their tail.
                epc.resize(12);
                writer.Raw(epc);
                break;
            }
            case FieldKind::U1v: {
                // The count is in bits and must not promise more than the bytes held. With number
                // 12 and two bytes, the count is 12 and (12 + 7) / 8 = 2 bytes follow; with only
                // one byte, the count drops to 8.
                const std::size_t bits =
                    std::min<std::size_t>(value.number, value.bytes.size() * 8);
                writer.Number(Count(bits, fields[i].name), 2);
                writer.Raw(std::vector<std::uint8_t>(
                    value.bytes.begin(), value.bytes.begin() + static_cast<long>((bits + 7) / 8)));
                break;
            }
            case FieldKind::U8v:
            case FieldKind::Utf8v:
                writer.Number(Count(value.bytes.size(), fields[i].name), 2);
                writer.Raw(value.bytes);
                break;
            case FieldKind::U16v:
            case FieldKind::U32v: {
                const int size = fields[i].kind == FieldKind::U16v ? 2 : 4;
                writer.Number(Count(value.words.size(), fields[i].name), 2);
                for (const std::uint32_t word : value.words)
                    writer.Number(word, size);
                break;
            }
        }
    }
}

void EncodeParameter(const Element& parameter, std::vector<std::uint8_t>& out) {
    // A TV parameter has neither length nor sub-parameters: its type byte goes out, then its fixed
    // fields, and any children are not visited.
    if (parameter.def().tv()) {
        out.push_back(static_cast<std::uint8_t>(0x80 | parameter.type()));
        EncodeFields(parameter, out);
        return;
    }
    // The length is known only after the fields and children are written, so two zero bytes hold
    // its place at start + 2. An index is kept rather than a pointer because `out` may reallocate
    // meanwhile.
    const std::size_t start = out.size();
    out.insert(out.end(), {static_cast<std::uint8_t>(parameter.type() >> 8),
                           static_cast<std::uint8_t>(parameter.type()), 0, 0});
    EncodeFields(parameter, out);
    for (const Element& child : parameter.children())
        EncodeParameter(child, out);
    const std::size_t length = out.size() - start;
    if (length > 0xFFFF) {
        throw std::length_error("LLRP: " + std::string(parameter.name()) + " passes 65535 bytes");
    }
    out[start + 2] = static_cast<std::uint8_t>(length >> 8);
    out[start + 3] = static_cast<std::uint8_t>(length);
}

// ---- decoding ----------------------------------------------------------------------------

class BitReader {
  public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Reads highest bit first and may cross byte borders. On false the bits before the end are
    // already consumed, so the reader must not be used further.
    bool Bits(int bits, std::uint64_t& value) {
        value = 0;
        for (int i = 0; i < bits; ++i) {
            if (byte_ >= bytes_.size()) return false;
            value = (value << 1) | ((bytes_[byte_] >> (7 - bit_)) & 1U);
            if (++bit_ == 8) {
                bit_ = 0;
                ++byte_;
            }
        }
        return true;
    }
    bool Number(int bytes, std::uint64_t& value) { return Bits(8 * bytes, value); }
    bool Raw(std::size_t count, std::vector<std::uint8_t>& out) {
        // Copies whole bytes only, so it refuses to start inside one. byte_ never passes the size,
        // which keeps the subtraction from wrapping.
        if (bit_ != 0 || count > bytes_.size() - byte_) return false;
        out.assign(bytes_.begin() + static_cast<long>(byte_),
                   bytes_.begin() + static_cast<long>(byte_ + count));
        byte_ += count;
        return true;
    }
    std::size_t left() const { return bytes_.size() - byte_; }
    // A partly read byte counts as used, so what follows the fields starts at the next whole byte.
    std::size_t used() const { return byte_ + (bit_ != 0 ? 1 : 0); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t byte_ = 0;
    int bit_ = 0;
};

// Fills `value` from the reader, or returns false when the body ends too soon. Signed kinds are
// left as raw bits: an S8 byte 0xC4 gives number 196, not -60.
bool DecodeField(const FieldDef& field, BitReader& reader, FieldValue& value) {
    std::uint64_t count = 0;
    switch (field.kind) {
        case FieldKind::U1:
            return reader.Bits(1, value.number);
        case FieldKind::U2:
            return reader.Bits(2, value.number);
        case FieldKind::Reserved:
            // Reserved bits are consumed into a scratch variable; their content is neither checked
            // nor kept.
            return reader.Bits(field.bits, count);
        case FieldKind::U8:
        case FieldKind::S8:
            return reader.Number(1, value.number);
        case FieldKind::U16:
        case FieldKind::S16:
            return reader.Number(2, value.number);
        case FieldKind::U32:
            return reader.Number(4, value.number);
        case FieldKind::U64:
            return reader.Number(8, value.number);
        case FieldKind::U96:
            // For byte data, number holds the length in bits, whichever kind it came from: 96
            // here, the count itself for U1v, and count * 8 for U8v and Utf8v.
            value.number = 96;
            return reader.Raw(12, value.bytes);
        case FieldKind::U1v:
            if (!reader.Number(2, value.number)) return false;
            return reader.Raw((value.number + 7) / 8, value.bytes);
        case FieldKind::U8v:
        case FieldKind::Utf8v:
            if (!reader.Number(2, count)) return false;
            value.number = count * 8;
            return reader.Raw(count, value.bytes);
        case FieldKind::U16v:
        case FieldKind::U32v: {
            const int size = field.kind == FieldKind::U16v ? 2 : 4;
            if (!reader.Number(2, count)) return false;
            // Checked before the resize, so a false count cannot make it allocate more than the
            // body backs. It also means the reads in the loop cannot run out, which is why their
            // result is ignored.
            if (count * static_cast<std::uint64_t>(size) > reader.left()) return false;
            value.words.resize(count);
            for (auto& word : value.words) {
                std::uint64_t number = 0;
                reader.Number(size, number);
                word = static_cast<std::uint32_t>(number);
            }
            return true;
        }
    }
    return false;
}

// A fault found at some depth; `path` collects the parameter types on the way back up.
struct Fault {
    std::uint16_t kind;  // the P_ code; the message level uses the matching M_ code
    std::string description;
    std::vector<std::uint16_t> path;  // innermost first
    int field = -1;
    std::uint16_t field_code = 0;
};

// A fault that names the parameter concerned, which becomes the innermost entry of the path;
// callers add the enclosing types behind it.
Fault At(std::uint16_t kind, std::string description, std::uint16_t type) {
    return {kind, std::move(description), {type}};
}

std::optional<Fault> DecodeBody(const ElementDef& def, std::span<const std::uint8_t> body,
                                int depth, Element& element);

// Decodes the parameters in `bytes` as the children of `element`, by `def`'s rules.
std::optional<Fault> DecodeChildren(const ElementDef& def, std::span<const std::uint8_t> bytes,
                                    int depth, Element& element) {
    // One counter per child rule. `rule` only moves forward, which is what enforces the order: in
    // TagReportData a ROSpecID after a SpecIndex finds no later rule that takes it and ends as
    // unexpected.
    std::vector<std::uint16_t> counts(def.children.size(), 0);
    std::size_t rule = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::span<const std::uint8_t> rest = bytes.subspan(at);
        std::uint16_t type = 0;
        std::size_t size = 0;
        std::span<const std::uint8_t> body;
        // The top bit tells the two forms apart. A TV parameter carries no length, so its size
        // must come from the table and an unknown type cannot be skipped.
        if (rest[0] & 0x80) {
            type = rest[0] & 0x7F;
            const ElementDef* child = FindParameter(type);
            if (child == nullptr || !child->tv()) {
                return At(status::PUnknownParameter,
                          "unknown TV parameter type " + std::to_string(type), type);
            }
            size = 1 + TvBodySize(*child);
            if (size > rest.size()) {
                return At(status::PParameterError, std::string(child->name) + " is cut short",
                          type);
            }
            body = rest.subspan(1, size - 1);
        } else {
            if (rest.size() < 4) {
                return Fault{status::PParameterError, "a parameter header is cut short", {}};
            }
            type = static_cast<std::uint16_t>(((rest[0] << 8) | rest[1]) & 0x3FF);
            size = static_cast<std::size_t>((rest[2] << 8) | rest[3]);
            // The length counts its own four-byte header. Refusing less than 4 also guarantees
            // that each round of the loop advances.
            if (size < 4 || size > rest.size()) {
                return At(status::PParameterError,
                          "parameter type " + std::to_string(type) + " says " +
                              std::to_string(size) + " bytes, " + std::to_string(rest.size()) +
                              " are there",
                          type);
            }
            body = rest.subspan(4, size - 4);
        }
        at += size;
        if (type == par::Custom) continue;  // vendor extensions this endpoint does not know
        const ElementDef* child_def = FindParameter(type);
        // The form must match the definition too: a parameter defined as TV is refused when it
        // arrives with a TLV header.
        if (child_def == nullptr || (child_def->tv() != ((rest[0] & 0x80) != 0))) {
            return At(status::PUnknownParameter, "unknown parameter type " + std::to_string(type),
                      type);
        }
        // Moves to the first rule that takes this type; a rule left behind must have met its
        // minimum. For a rule with alternatives the fault names the first one, which therefore
        // needs an entry in the parameter table.
        while (rule < def.children.size() && !def.children[rule].Accepts(type)) {
            if (counts[rule] < def.children[rule].min) {
                const std::uint16_t missing = def.children[rule].types.front();
                return At(status::PMissingParameter,
                          std::string(def.name) + " needs " +
                              std::string(FindParameter(missing)->name) + " before " +
                              std::string(child_def->name),
                          missing);
            }
            ++rule;
        }
        if (rule == def.children.size()) {
            return At(
                status::PUnexpectedParameter,
                std::string(child_def->name) + " is not expected here in " + std::string(def.name),
                type);
        }
        if (counts[rule] == def.children[rule].max) {
            // A second item where one is allowed is a duplicate; beyond a larger limit it is an
            // overflow, as with a third C1G2TargetTag in C1G2TagSpec.
            return At(def.children[rule].max == 1 ? status::PDuplicateParameter
                                                  : status::POverflowParameter,
                      "too many " + std::string(child_def->name) + " in " + std::string(def.name),
                      type);
        }
        ++counts[rule];
        Element child(type);
        if (auto fault = DecodeBody(*child_def, body, depth + 1, child)) {
            fault->path.push_back(type);
            return fault;
        }
        element.Add(std::move(child));
    }
    // The input is used up, so the current rule and those never reached must be content with what
    // they counted.
    for (; rule < def.children.size(); ++rule) {
        if (counts[rule] < def.children[rule].min) {
            const std::uint16_t missing = def.children[rule].types.front();
            return At(status::PMissingParameter,
                      std::string(def.name) + " needs " + std::string(FindParameter(missing)->name),
                      missing);
        }
    }
    return std::nullopt;
}

// Reads the fields, then treats the remaining bytes as sub-parameters. `element` must have been
// created for `def`, as its values are indexed by the definition's field positions.
std::optional<Fault> DecodeBody(const ElementDef& def, std::span<const std::uint8_t> body,
                                int depth, Element& element) {
    if (depth > kMaxDepth)
        return Fault{status::PParameterError, "parameters nested too deeply", {}};
    BitReader reader(body);
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        if (!DecodeField(def.fields[i], reader, element.values()[i])) {
            Fault fault{
                status::PFieldError,
                std::string(def.name) + "." + std::string(def.fields[i].name) + " is cut short",
                {}};
            fault.field = static_cast<int>(i);
            fault.field_code = status::AInvalid;
            return fault;
        }
    }
    if (def.tv()) return std::nullopt;
    return DecodeChildren(def, body.subspan(reader.used()), depth, element);
}

// The message-level code for a parameter-level kind (P_x = 200 + n, M_x = 100 + n).
std::uint16_t MessageCode(std::uint16_t kind) {
    return static_cast<std::uint16_t>(
        kind == status::PUnsupportedParameter ? status::MUnsupportedParameter : kind - 100);
}

}  // namespace

std::optional<Header> ReadHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize) return std::nullopt;
    Header header;
    // The first 16 bits hold 3 reserved, 3 version and 10 type bits: 0x04 0x01 gives version 1 and
    // type 1.
    const unsigned first = (static_cast<unsigned>(bytes[0]) << 8) | bytes[1];
    header.version = static_cast<std::uint8_t>((first >> 10) & 0x7);
    header.type = static_cast<std::uint16_t>(first & 0x3FF);
    header.length = (static_cast<std::uint32_t>(bytes[2]) << 24) |
                    (static_cast<std::uint32_t>(bytes[3]) << 16) |
                    (static_cast<std::uint32_t>(bytes[4]) << 8) | bytes[5];
    header.id = (static_cast<std::uint32_t>(bytes[6]) << 24) |
                (static_cast<std::uint32_t>(bytes[7]) << 16) |
                (static_cast<std::uint32_t>(bytes[8]) << 8) | bytes[9];
    return header;
}

Decoded DecodeMessage(std::span<const std::uint8_t> bytes) {
    Decoded decoded;
    const auto header = ReadHeader(bytes);
    auto fail = [&](std::uint16_t code, std::string description) {
        decoded.problem.status = code;
        decoded.problem.description = std::move(description);
        return decoded;
    };
    if (!header) return fail(status::MParameterError, "the message header is cut short");
    // Stored before the checks below, so the caller has the message id even when the message is
    // refused.
    decoded.header = *header;
    // An exact match is required: bytes of a following message are an error here, not left over.
    if (header->length != bytes.size()) {
        return fail(status::MParameterError, "the message length says " +
                                                 std::to_string(header->length) + " bytes, " +
                                                 std::to_string(bytes.size()) + " are there");
    }
    if (header->version != kVersion) {
        return fail(status::MUnsupportedVersion, "LLRP version " + std::to_string(header->version) +
                                                     " is not supported (1.0.1 is)");
    }
    const ElementDef* def = FindMessage(header->type);
    if (def == nullptr) {
        return fail(status::MUnsupportedMessage,
                    "message type " + std::to_string(header->type) + " is not supported");
    }
    Element message(header->type, true);
    if (auto fault = DecodeBody(*def, bytes.subspan(kHeaderSize), 0, message)) {
        Problem& problem = decoded.problem;
        problem.description = std::move(fault->description);
        problem.field = fault->field;
        problem.field_code = fault->field_code;
        // Faults collect types from the inside out, while Problem lists them from the message
        // down, hence the reverse iterators.
        problem.path.assign(fault->path.rbegin(), fault->path.rend());
        // A fault in one of the message's own fields or in which parameters it carries is
        // a message-level code; one further down is M_ParameterError with the chain.
        const bool own = fault->path.size() <= 1 && !(fault->path.size() == 1 && fault->field >= 0);
        problem.status = own ? MessageCode(fault->kind) : status::MParameterError;
        problem.parameter_code = fault->kind;
        return decoded;
    }
    decoded.message = std::move(message);
    return decoded;
}

void EncodeMessage(const Element& message, std::uint32_t id, std::vector<std::uint8_t>& out) {
    // `out` may already hold other messages; the length is counted and patched relative to this
    // start. If an exception leaves here, `out` keeps what was appended so far.
    const std::size_t start = out.size();
    const unsigned first = (static_cast<unsigned>(kVersion) << 10) | message.type();
    out.insert(out.end(),
               {static_cast<std::uint8_t>(first >> 8), static_cast<std::uint8_t>(first), 0, 0, 0, 0,
                static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)});
    EncodeFields(message, out);
    for (const Element& child : message.children())
        EncodeParameter(child, out);
    const std::size_t length = out.size() - start;
    for (int i = 0; i < 4; ++i)
        out[start + 2 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(length >> (8 * (3 - i)));
}

std::vector<std::uint8_t> EncodeMessage(const Element& message, std::uint32_t id) {
    std::vector<std::uint8_t> out;
    EncodeMessage(message, id, out);
    return out;
}

}  // namespace velmora::llrp
