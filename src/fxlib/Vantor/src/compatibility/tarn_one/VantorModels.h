#pragma once

#include <array>
#include <cmath>
#include <string>

namespace qv::vantor {

// The amplifier a model parameter v selects: round(v x 1000), halves away
// from zero. Values too large to be a model (or not a number) give -1, which
// plays model 0 like every other number outside 0 to 8.
inline int vantorModelNumber(float value)
{
    const float scaled = value * 1000.0f;
    if (!(std::fabs(scaled) < 1.0e6f))
        return -1;
    return static_cast<int>(std::lround(scaled));
}

// The model parameter's values, a choice of nine (model / 1000): the last
// value selects the last amplifier.
inline constexpr std::array<float, 9> kVantorModelValues = {0.0f,   0.001f, 0.002f, 0.003f, 0.004f,
                                                            0.005f, 0.006f, 0.007f, 0.008f};

// The nine Vantor amplifiers as the preamp and power-amp effects name them.
struct VantorModel {
    const char* preampId;
    const char* powerampId;
    const char* name;
};

inline const VantorModel& vantorModel(int number)
{
    static constexpr VantorModel kModels[9] = {
        {"evh_5150iii", "evh5150iii-poweramp", "EVH5150III"},
        {"mesa_dual_rectifier", "mesa_dual_rectifier-poweramp", "DualRectifier"},
        {"soldano_slo_100", "soldano_slo_100-poweramp", "SLO100"},
        {"mesa_mark_iv", "mesa_mark_iv-poweramp", "MarkIV"},
        {"orange_rockerverb_100_mkii", "orange_rockerverb_100_mkii-poweramp", "OrangeRockerverb"},
        {"prs_archon_100", "prs_archon_100-poweramp", "PRSArchon"},
        {"diezel_vh4", "diezel_vh4-poweramp", "DiezelVH4"},
        {"orra", "orra-poweramp", "Orra"},
        {"hk_switch_blade", "hk_switch_blade-poweramp", "SwitchBlade"},
    };
    return kModels[number >= 0 && number < 9 ? number : 0];
}

// A model name as the wide text of parameter texts.
inline std::wstring wideName(const char* name)
{
    return std::wstring(name, name + std::char_traits<char>::length(name));
}

} // namespace qv::vantor
