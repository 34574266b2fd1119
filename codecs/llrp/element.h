// One LLRP message or parameter as data: its type, its field values (in the order of its
// definition) and its sub-parameters. Fields are reached by the standard's names, so the
// code that builds and reads messages says what it means:
//   Element event(par::ROSpecEvent);
//   event.Set("EventType", 1).Set("ROSpecID", id);
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "codecs/llrp/definitions.h"

namespace velmora::llrp {

struct FieldValue {
    std::uint64_t number = 0;          // scalars; the bit count of a U1v
    std::vector<std::uint8_t> bytes;   // U96, U1v, U8v, Utf8v
    std::vector<std::uint32_t> words;  // U16v, U32v
    bool operator==(const FieldValue&) const = default;
};

class Element {
  public:
    // A message (`message` true) or a parameter of a type the tables know; a type they do
    // not know is a programming error (std::logic_error).
    explicit Element(std::uint16_t type, bool message = false);
    static Element Message(std::uint16_t type) { return Element(type, true); }

    std::uint16_t type() const { return def_->type; }
    const ElementDef& def() const { return *def_; }
    std::string_view name() const { return def_->name; }

    Element& Set(std::string_view field, std::uint64_t value);
    Element& SetBytes(std::string_view field, std::vector<std::uint8_t> bytes);
    Element& SetBits(std::string_view field, std::vector<std::uint8_t> bytes, std::size_t bits);
    Element& SetText(std::string_view field, std::string_view text);
    Element& SetWords(std::string_view field, std::vector<std::uint32_t> words);
    Element& Add(Element child);

    std::uint64_t Get(std::string_view field) const;
    std::int64_t Signed(std::string_view field) const;  // S8, S16
    bool Flag(std::string_view field) const { return Get(field) != 0; }
    const std::vector<std::uint8_t>& Bytes(std::string_view field) const;
    const std::vector<std::uint32_t>& Words(std::string_view field) const;

    // The first sub-parameter of a type (nullptr when there is none), and all of them.
    const Element* Find(std::uint16_t type) const;
    std::vector<const Element*> All(std::uint16_t type) const;
    const std::vector<Element>& children() const { return children_; }

    std::vector<FieldValue>& values() { return values_; }
    const std::vector<FieldValue>& values() const { return values_; }
    bool operator==(const Element& other) const {
        return def_ == other.def_ && values_ == other.values_ && children_ == other.children_;
    }

  private:
    FieldValue& At(std::string_view field);
    const FieldValue& At(std::string_view field) const;

    const ElementDef* def_;
    std::vector<FieldValue> values_;
    std::vector<Element> children_;
};

}  // namespace velmora::llrp
