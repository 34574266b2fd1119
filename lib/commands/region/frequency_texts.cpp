#include "region/frequency_texts.h"

#include <charconv>
#include <cstring>
#include <iterator>

namespace velmora::region {
namespace {

constexpr std::size_t kTextSize = 255;
constexpr std::size_t kNumberSize = 8;  // the number: at most 7 characters and a terminator
constexpr char kUnit[] = " MHz";

// Regions 1 to 4: frequency of channel k = first + step * k, printed with `decimals`.
struct ComputedRegion {
    std::size_t channels;
    double firstMhz;
    double stepMhz;
    int decimals;
};

constexpr ComputedRegion kComputed[] = {
    {20, 920.125, 0.25, 3},
    {50, 902.75, 0.5, 2},
    {32, 917.1, 0.2, 1},
    {15, 865.1, 0.2, 1},
};

// Region 5: a fixed list.
constexpr const char* kRegion5[] = {
    "916.8 MHz", "918.0 MHz", "919.2 MHz", "920.4 MHz", "920.6 MHz", "920.8 MHz", "921.0 MHz",
    "921.2 MHz", "921.4 MHz", "921.6 MHz", "921.8 MHz", "922.0 MHz", "922.2 MHz", "922.4 MHz",
    "922.6 MHz", "922.8 MHz", "923.0 MHz", "923.2 MHz", "923.4 MHz",
};

constexpr std::size_t kRegions = kLastRegion - kFirstRegion + 1;

// Every text in a 255-byte array of its own, and the lists that point to them.
class FrequencyTexts {
  public:
    FrequencyTexts() noexcept {
        for (std::size_t r = 0; r < std::size(kComputed); ++r) {
            const ComputedRegion& region = kComputed[r];
            for (std::size_t k = 0; k < region.channels; ++k) {
                Print(region.firstMhz + static_cast<double>(k) * region.stepMhz, region.decimals,
                      texts_[r][k]);
                lists_[r][k] = texts_[r][k];
            }
        }
        constexpr std::size_t r5 = kRegions - 1;
        for (std::size_t k = 0; k < std::size(kRegion5); ++k) {
            std::memcpy(texts_[r5][k], kRegion5[k], std::strlen(kRegion5[k]) + 1);
            lists_[r5][k] = texts_[r5][k];
        }
    }

    char* const* List(std::size_t index) const noexcept { return lists_[index]; }

  private:
    // Formatted without the C locale, so a host's numeric locale cannot change the texts.
    static void Print(double mhz, int decimals, char* text) noexcept {
        char number[kNumberSize] = {};
        const auto printed = std::to_chars(number, number + kNumberSize - 1, mhz,
                                           std::chars_format::fixed, decimals);
        const auto length = static_cast<std::size_t>(printed.ptr - number);
        std::memcpy(text, number, length);
        std::memcpy(text + length, kUnit, sizeof kUnit);
    }

    char texts_[kRegions][kMaxChannels][kTextSize] = {};
    char* lists_[kRegions][kMaxChannels + 1] = {};  // null behind the last channel
};

}  // namespace

char* const* FrequencyList(int region) noexcept {
    if (region < kFirstRegion || region > kLastRegion) return nullptr;
    static const FrequencyTexts texts;  // built by the first caller, others wait for it
    return texts.List(static_cast<std::size_t>(region - kFirstRegion));
}

}  // namespace velmora::region
