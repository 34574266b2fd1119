// Bit fields of an EPC, most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::epc {

// Reads fields of up to 64 bits. The caller checks that the bits are there (Has).
class BitReader {
  public:
    BitReader(const std::uint8_t* bytes, std::size_t bit_count)
        : bytes_(bytes), bit_count_(bit_count) {}

    bool Has(std::size_t count) const { return position_ + count <= bit_count_; }
    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return bit_count_ - position_; }

    std::uint64_t Read(unsigned count) {
        std::uint64_t value = 0;
        while (count > 0) {
            const unsigned offset = static_cast<unsigned>(position_ & 7);
            const unsigned available = 8 - offset;
            const unsigned take = available < count ? available : count;
            // The byte's bits from the position on, of which the `take` highest are read.
            const unsigned rest = bytes_[position_ >> 3] & (0xFFu >> offset);
            value = (value << take) | (rest >> (available - take));
            position_ += take;
            count -= take;
        }
        return value;
    }

    // Whether every bit from here to the end is zero.
    bool RestIsZero() {
        while (Remaining() > 0) {
            const unsigned count = Remaining() > 32 ? 32 : static_cast<unsigned>(Remaining());
            if (Read(count) != 0) return false;
        }
        return true;
    }

  private:
    const std::uint8_t* bytes_;
    std::size_t bit_count_;
    std::size_t position_ = 0;
};

// Writes fields into a zeroed buffer of `capacity_bits`; Overflowed tells when one did not fit.
class BitWriter {
  public:
    BitWriter(std::uint8_t* bytes, std::size_t capacity_bits)
        : bytes_(bytes), capacity_(capacity_bits) {}

    void Write(std::uint64_t value, unsigned count) {
        if (position_ + count > capacity_) {
            overflowed_ = true;
            return;
        }
        // Fields wider than 64 bits (padding) have zeros above the value's 64 bits.
        for (unsigned i = count; i-- > 0;) {
            if (i < 64 && ((value >> i) & 1) != 0) {
                bytes_[position_ >> 3] |= std::uint8_t(0x80u >> (position_ & 7));
            }
            ++position_;
        }
    }
    std::size_t Position() const { return position_; }
    bool Overflowed() const { return overflowed_; }

  private:
    std::uint8_t* bytes_;
    std::size_t capacity_;
    std::size_t position_ = 0;
    bool overflowed_ = false;
};

}  // namespace velmora::epc
