#pragma once

// Shared by the drive tests: the drive keys with the settings that give each
// its highest gain, and a mono runner through the registry.

#include "Common/filters/FiltBiquad.h"
#include "Common/LibCommon.h"
#include "Lib/MultiChannelFx.h"
#include "support/SignalTools.h"

#include <algorithm>
#include <cmath>
#include <complex>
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

// The gain in dB of a biquad's current design at hz.
inline double gainDb(const FiltBiquad& f, double hz, double rate)
{
    const double w = 2.0 * M_PI * hz / rate;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    const std::complex<double> h = (static_cast<double>(f.b0) + static_cast<double>(f.b1) * z1 +
                                    static_cast<double>(f.b2) * z2) /
                                   (1.0 + static_cast<double>(f.a1) * z1 + static_cast<double>(f.a2) * z2);
    return 20.0 * std::log10(std::abs(h));
}

inline double db(double gain)
{
    return 20.0 * std::log10(gain);
}

// A model built at the rate (the library rate set first, as a host does),
// switched on and run on silence past its power fades.
template <class Fx>
std::unique_ptr<Fx> make(float rate = 44100.0f)
{
    LibCommon::sampleRate = rate;
    auto fx = std::make_unique<Fx>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    testsig::runMono(*fx, std::vector<float>(1024, 0.0f));
    return fx;
}

// Runs samples of silence (knob glides step once per 128 samples).
template <class Fx>
void settle(Fx& fx, int samples = 65536)
{
    testsig::runMono(fx, std::vector<float>(static_cast<size_t>(samples), 0.0f));
}

// The output for an input, run in blocks.
template <class Fx>
std::vector<float> run(Fx& fx, const std::vector<float>& in, int block = 128)
{
    return testsig::runMono(fx, in, block);
}

} // namespace drivetest
