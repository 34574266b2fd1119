// The frequency texts of a region, handed to the caller. Pure computation: no link, no
// shared exchange state, so no lock.
#include <velmora.h>

#include "link/result_codes.h"
#include "region/frequency_texts.h"

int GetFrequency(int region, char** frequencies) {
    char* const* list = velmora::region::FrequencyList(region);
    if (list == nullptr) return velmora::link::kOk;  // an unlisted region: nothing written
    if (frequencies == nullptr) return velmora::link::kParameterError;
    std::size_t k = 0;
    for (; list[k] != nullptr; ++k)
        frequencies[k] = list[k];
    frequencies[k] = nullptr;
    return velmora::link::kOk;
}
