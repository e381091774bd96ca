/*
 * Finds a power amp voicing by id in a fixed list of static records and hands out pointers to
 * them, so the caller must not free one.
 */
#include "Vantor/src/poweramp/presets/PowerampPresets.h"

#include "Vantor/src/common/PresetId.h"

#include <array>

namespace qv::vantor::poweramp {

const presets::PowerampPreset* findPreset(std::string_view id)
{
    // A voicing is found only if listed here. The size must match the list: a spare slot would be
    // a null pointer that the loop dereferences.
    static constexpr std::array<const presets::PowerampPreset*, 9> kRegistry = {
        &presets::kEVH5150III_Poweramp,   &presets::kMesaDualRectifier_Poweramp,
        &presets::kDiezelVH4_Poweramp,    &presets::kHKSwitchBlade_Poweramp,
        &presets::kMesaMarkIV_Poweramp,   &presets::kOrangeRockerverb100MKII_Poweramp,
        &presets::kPRSArchon100_Poweramp, &presets::kSoldanoSLO100_Poweramp,
        &presets::kOrra_Poweramp,
    };
    for (const auto* preset : kRegistry)
        if (!id.empty() && presetIdsMatch(preset->id, id))
            return preset;
    return getDefaultPreset();
}

const presets::PowerampPreset* getDefaultPreset()
{
    return &presets::kEVH5150III_Poweramp;
}

} // namespace qv::vantor::poweramp
