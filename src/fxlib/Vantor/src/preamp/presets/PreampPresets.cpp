/*
 * Finds a compiled-in preamp voicing by id with a linear scan, falling back to the default record.
 */
#include "Vantor/src/preamp/presets/PreampPresets.h"

#include "Vantor/src/common/PresetId.h"

#include <array>

namespace qv::vantor {

const presets::PreampPreset* findPreset(std::string_view id)
{
    static constexpr std::array<const presets::PreampPreset*, 9> kSearchOrder = {
        &presets::kEVH5150III,   &presets::kMesaDualRectifier,       &presets::kDiezelVH4,
        &presets::kHKSwitchBlade, &presets::kMesaMarkIV,              &presets::kOrangeRockerverb100MKII,
        &presets::kPRSArchon100, &presets::kSoldanoSLO100,           &presets::kOrra,
    };
    // Answered before the scan, so the result does not depend on how presetIdsMatch treats an
    // empty id.
    if (id.empty())
        return getDefaultPreset();
    // The first match wins.
    for (const auto* preset : kSearchOrder)
        if (presetIdsMatch(preset->id, id))
            return preset;
    return getDefaultPreset();
}

const presets::PreampPreset* getDefaultPreset()
{
    return &presets::kEVH5150III;
}

} // namespace qv::vantor
