#pragma once

// The stage ids an amp may hold, each at once the stage's block id in the
// amp model and the effect-library key of its effect.
#include <array>
#include <string_view>

namespace block_name {

inline constexpr std::array<std::string_view, 17> kAllBlockIds = {
    "Amp.Preamp",        "Amp.Poweramp",        "Amp.PreampX",          "Amp.PowerampX",
    "Amp.Tonestack",     "Amp.TonestackX",      "Amp.Transformer",      "Amp.PostProcessing",
    "Amp.ExToneControl", "Amp.ExToneSwitch",    "Amp.GraphicEQ5",       "Amp.EQ5",
    "Amp.NoiseReduction", "Amp.SpringReverbTank", "Amp.TremoloCircuit", "Amp.RetroSonicSampler",
    "HFNoiseTamerSVF"};

inline bool isAmpBlockId(std::string_view id)
{
    for (std::string_view known : kAllBlockIds)
        if (known == id)
            return true;
    return false;
}

} // namespace block_name
