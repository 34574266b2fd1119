/*
 * Holds a message or parameter as a generic tree whose slots are laid out by its table definition.
 * The constructor looks that definition up and sizes the slots; after that each named access goes
 * through At, which turns a field name into a slot index and throws on an unknown name. Setters
 * return the element so calls can be chained, and the caller picks the setter that fits the
 * field's kind. Children are stored by value in the order they were added.
 */
#include "codecs/llrp/element.h"

#include <stdexcept>
#include <string>

namespace velmora::llrp {

Element::Element(std::uint16_t type, bool message)
    : def_(message ? FindMessage(type) : FindParameter(type)) {
    if (def_ == nullptr) {
        throw std::logic_error("LLRP: no definition of " +
                               std::string(message ? "message" : "parameter") + " type " +
                               std::to_string(type));
    }
    // One slot per field definition, reserved ones included, so an index from FieldIndex is valid
    // for both def_->fields and values_.
    values_.resize(def_->fields.size());
}

FieldValue& Element::At(std::string_view field) {
    const int index = def_->FieldIndex(field);
    if (index < 0) {
        throw std::logic_error("LLRP: " + std::string(def_->name) + " has no field " +
                               std::string(field));
    }
    return values_[static_cast<std::size_t>(index)];
}

const FieldValue& Element::At(std::string_view field) const {
    return const_cast<Element*>(this)->At(field);
}

Element& Element::Set(std::string_view field, std::uint64_t value) {
    At(field).number = value;
    return *this;
}

Element& Element::SetBytes(std::string_view field, std::vector<std::uint8_t> bytes) {
    FieldValue& slot = At(field);
    // Kept in bits, as SetBits does, and read before the move below empties the vector: 12 bytes
    // give 96.
    slot.number = bytes.size() * 8;
    slot.bytes = std::move(bytes);
    return *this;
}

Element& Element::SetBits(std::string_view field, std::vector<std::uint8_t> bytes,
                          std::size_t bits) {
    FieldValue& slot = At(field);
    // Rounds up to whole bytes, so 12 bits keep 2 bytes; shorter input is padded with zeros,
    // longer input is cut.
    bytes.resize((bits + 7) / 8);
    slot.number = bits;
    slot.bytes = std::move(bytes);
    return *this;
}

Element& Element::SetText(std::string_view field, std::string_view text) {
    return SetBytes(field, std::vector<std::uint8_t>(text.begin(), text.end()));
}

Element& Element::SetWords(std::string_view field, std::vector<std::uint32_t> words) {
    At(field).words = std::move(words);
    return *this;
}

Element& Element::Add(Element child) {
    children_.push_back(std::move(child));
    return *this;
}

std::uint64_t Element::Get(std::string_view field) const {
    return At(field).number;
}

std::int64_t Element::Signed(std::string_view field) const {
    const int index = def_->FieldIndex(field);
    // At throws for an unknown name, so index cannot be -1 when it is used below.
    const std::uint64_t raw = At(field).number;
    if (def_->fields[static_cast<std::size_t>(index)].kind == FieldKind::S8) {
        // Narrowing to the field's width restores the sign: raw 0xFE becomes -2.
        return static_cast<std::int8_t>(raw & 0xFF);
    }
    return static_cast<std::int16_t>(raw & 0xFFFF);
}

const std::vector<std::uint8_t>& Element::Bytes(std::string_view field) const {
    return At(field).bytes;
}

const std::vector<std::uint32_t>& Element::Words(std::string_view field) const {
    return At(field).words;
}

const Element* Element::Find(std::uint16_t type) const {
    for (const Element& child : children_) {
        if (child.type() == type) return &child;
    }
    return nullptr;
}

// The pointers lead into children_, so a later Add on this element may leave them dangling.
std::vector<const Element*> Element::All(std::uint16_t type) const {
    std::vector<const Element*> found;
    for (const Element& child : children_) {
        if (child.type() == type) found.push_back(&child);
    }
    return found;
}

}  // namespace velmora::llrp
