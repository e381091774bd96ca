#pragma once

#include <array>
#include <cstdint>

// The classic preamp's 88 tube-stage types as data: chain A's stages, gains
// and filters, the clean chain B's filters, the multiband's switches and
// filters, and the values the type gives parameters 10 to 38. Rows are in
// tarnOnePreampTypes.cpp.
namespace preamptypes {

inline constexpr int kNumTypes = 88;
inline constexpr int kFirstTypeParam = 10;
inline constexpr int kNumTypeParams = 29; // parameters 10 to 38

// Linear factors are 10^(dB / 20) of these.
struct StageGains {
    float preConstDb = 0.0f;
    float postConstDb = 0.0f;
    float preDb = 0.0f;
    float postDb = 0.0f;
};

// A filter after one tube stage. Filter types: 0 peak, 1 low shelf, 2 high
// shelf, 3 low-pass, 4 high-pass (EQ bands only).
struct ChainFilter {
    enum Kind : std::uint8_t { HighPass, LowPass, Eq };
    std::uint8_t stage = 0;
    Kind kind = Eq;
    std::uint8_t band = 0;
    std::uint8_t type = 0;
    float gainDb = 0.0f;
    float hz = 100.0f;
    float q = 0.7f;
};

// A multiband pre or post slot, same type codes.
struct BandFilter {
    std::uint8_t slot = 0;
    std::uint8_t type = 0;
    float gainDb = 0.0f;
    float hz = 100.0f;
    float q = 0.7f;
};

struct TubeStageType {
    int stages = 2;       // chain A: 2 or 3
    int overSampling = 4; // both chains: 4 or 8
    std::array<StageGains, 3> gains{};
    bool noiseExpanders = false; // stages 0 and 1 on, stage 2 off
    std::array<float, 3> noiseThresDb{};
    bool subBand = false; // algorithm 9's settings
    float subFreqHz = 60.0f, subAttackMs = 0.0f, subReleaseMs = 250.0f, subClip = 0.7f;
    int chainACount = 0;
    std::array<ChainFilter, 16> chainA{};
    int chainBCount = 0;
    std::array<ChainFilter, 8> chainB{};
    // Low expander, low compressor, mid compressor, mid expander.
    std::array<bool, 4> multibandOn{};
    int preCount = 0;
    std::array<BandFilter, 6> pre{};
    int postCount = 0;
    std::array<BandFilter, 6> post{};
    std::array<float, kNumTypeParams> params{};
};

extern const std::array<TubeStageType, kNumTypes> kTubeStageTypes;
extern const std::array<const wchar_t*, kNumTypes> kTubeStageTypeNames;

} // namespace preamptypes
