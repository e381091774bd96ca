#include "Vantor/src/preamp/presets/PreampPresets.h"

#include <array>
#include <cctype>
#include <cstring>

namespace qv::vantor {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

const presets::PreampPreset* findPreset(std::string_view id)
{
    static constexpr std::array<const presets::PreampPreset*, 9> kSearchOrder = {
        &presets::kEVH5150III,   &presets::kMesaDualRectifier,       &presets::kDiezelVH4,
        &presets::kHKSwitchBlade, &presets::kMesaMarkIV,              &presets::kOrangeRockerverb100MKII,
        &presets::kPRSArchon100, &presets::kSoldanoSLO100,           &presets::kOrra,
    };
    if (id.empty())
        return getDefaultPreset();
    for (const auto* preset : kSearchOrder)
        if (equalIgnoringCase(preset->id, id))
            return preset;
    return getDefaultPreset();
}

const presets::PreampPreset* getDefaultPreset()
{
    return &presets::kEVH5150III;
}

} // namespace qv::vantor
