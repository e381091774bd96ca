#pragma once

// Shared by the drive tests: the drive keys with the settings that give each
// its highest gain, and a mono runner through the registry.

#include "Lib/MultiChannelFx.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace drivetest {

struct DriveKey {
    const char* key;
    // (index, value) pairs that put the drive at its highest gain.
    std::vector<std::pair<int, float>> topGain;
};

inline const std::vector<DriveKey>& driveKeys()
{
    static const std::vector<DriveKey> keys = {
        {"TS9", {{0, 1.0f}}},
        {"KlonCentaur", {{0, 1.0f}}},
        {"MorningGloryV4", {{0, 1.0f}, {3, 1.0f}}},
        {"MoonShineV2", {{0, 1.0f}}},
        {"AngryCharlieV3", {{0, 1.0f}}},
        {"SuperBoltV2", {{0, 1.0f}, {3, 1.0f}}},
        {"Crayon", {{0, 1.0f}}},
        {"BKTubeDriver", {{3, 1.0f}}},
        {"FulltoneOCD", {{2, 1.0f}}},
        {"VoxV810", {{1, 1.0f}}},
        {"Strike", {{0, 1.0f}}},
        {"DsOne", {{2, 1.0f}}},
        {"PSA1", {{0, 1.0f}, {5, 1.0f}}},
        {"BassDIDrive", {{4, 1.0f}}},
        {"BassDeluxe", {{3, 1.0f}}},
        {"AcousticPreamp", {{6, 1.0f}}},
        {"Distortion", {{5, 1.0f}, {6, 1.0f}}},
        {"ShredMaster", {{0, 1.0f}}},
        {"OverdrivePro", {{0, 1.0f}}},
        {"Booster", {{3, 1.0f}}},
        {"PellixBooster", {{0, 1.0f}}},
    };
    return keys;
}

// One channel of a registered effect at the rate, switched on.
inline std::unique_ptr<DravikLib::MultiChannelFx> makeMono(const std::string& key, float rate)
{
    auto fx = std::make_unique<DravikLib::MultiChannelFx>(key);
    fx->setChannels(1);
    fx->setSampleRate(rate);
    fx->powerOn(true);
    return fx;
}

// Runs in through the effect in blocks (in place), returning the output.
inline std::vector<float> runBlocks(DravikLib::MultiChannelFx& fx, std::vector<float> in, int block)
{
    for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(in.size() - start, static_cast<size_t>(block)));
        float* p = in.data() + start;
        DravikLib::IFxCommon::ProcessParam param;
        param.iChannels = 1;
        param.iNumSamples = n;
        param.inputs = &p;
        param.outputs = &p;
        fx.process(param);
    }
    return in;
}

} // namespace drivetest
