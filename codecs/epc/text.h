// A text built into caller memory: appends stop at the capacity (the result stays terminated)
// and Overflowed tells when something was cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velmora::epc {

class Text {
  public:
    Text(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {
        if (capacity_ > 0) out_[0] = '\0';
    }

    void Append(char c) {
        if (length_ + 1 >= capacity_) {
            overflowed_ = true;
            return;
        }
        out_[length_++] = c;
        out_[length_] = '\0';
    }
    void Append(std::string_view text) {
        if (text.empty()) return;  // its data() may be null, which memcpy must not get
        if (length_ + text.size() >= capacity_) {
            overflowed_ = true;
            for (char c : text)
                Append(c);
            return;
        }
        std::memcpy(out_ + length_, text.data(), text.size());
        length_ += text.size();
        out_[length_] = '\0';
    }
    // A decimal number, padded with zeros on the left to `width` digits.
    void AppendDecimal(std::uint64_t value, unsigned width = 1) {
        char digits[24];
        unsigned count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count < width && count < sizeof digits)
            digits[count++] = '0';
        while (count > 0)
            Append(digits[--count]);
    }
    void AppendHexByte(unsigned byte) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        Append(kDigits[(byte >> 4) & 0xF]);
        Append(kDigits[byte & 0xF]);
    }

    std::string_view View() const { return {out_, length_}; }
    std::size_t Length() const { return length_; }
    bool Overflowed() const { return overflowed_; }

  private:
    char* out_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    bool overflowed_ = false;
};

}  // namespace velmora::epc
