#include "Common/pitch/PvOlaWindows.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct OlaWindows {
    OlaWindows()
    {
        for (int j = 0; j < kOlaWindowCount; ++j) {
            const int length = kOlaWindowShortest + j;
            auto& table = tables[static_cast<size_t>(j)];
            table.resize(static_cast<size_t>(length));
            const auto h = [length](int i) {
                return 0.5 - 0.5 * std::cos(std::numbers::pi * i / (length - 0.5));
            };
            const double last = h(length - 1);
            for (int i = 0; i < length; ++i)
                table[static_cast<size_t>(i)] = static_cast<float>(std::round(h(i) / last * 1e8) / 1e8);
            pointers[static_cast<size_t>(j)] = table.data();
        }
    }

    std::array<std::vector<float>, kOlaWindowCount> tables;
    std::array<const float*, kOlaWindowCount> pointers{};
};

// Built on first use as well, so an engine built by another unit's static
// initialiser finds the tables ready.
const OlaWindows& windows()
{
    static const OlaWindows instance;
    return instance;
}

} // namespace

// Its initialiser builds the tables at load, off the audio thread.
const float* const* const ola_window_all = windows().pointers.data();

std::span<const float> olaWindow(int overlap)
{
    if (overlap < kOlaWindowShortest || overlap > kOlaWindowLongest)
        return {};
    return {windows().tables[static_cast<size_t>(overlap - kOlaWindowShortest)]};
}
