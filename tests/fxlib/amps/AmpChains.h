#pragma once

// Complete amplifiers built as chains of registry effects, as the amp blocks
// of the audio engine will build them: each stage created by its key and run
// stereo through the multi-channel wrapper. Shared by the whole-amplifier
// tests, the chain benchmarks and the demo render.
#include "Common/LibCommon.h"
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace amps {

// The classic parametric amp: input gain, preamp, tone stack, power amp,
// output transformer, post-processing and the miked cabinet.
inline const std::vector<std::string> kClassicKeys = {"AutoGain",        "Amp.Preamp",         "Amp.Tonestack", "Amp.Poweramp",
                                                      "Amp.Transformer", "Amp.PostProcessing", "HDEngineCab"};
// The Vantor amp: its preamp, tone stack and power amp, and the miked cabinet.
inline const std::vector<std::string> kVantorKeys = {"Amp.PreampX", "Amp.TonestackX", "Amp.PowerampX", "HDEngineCab"};

// Where each chain's amplifier choice and drive sit.
struct Classic {
    static constexpr int kPreampType = 1;    // "Amp.Preamp": tube-stage type, index / 1000, 88 types
    static constexpr int kPreampVoicing = 2; // "Amp.Preamp": gain-knob A voicing, index / 1000, 86 voicings
    static constexpr int kPreampGain = 3;    // "Amp.Preamp": gain knob A, 0 .. 1
    static constexpr int kPreampTypes = 88;
    static constexpr int kPowerampType = 1;  // "Amp.Poweramp": power-tube type, index / 1000, 82 types
    static constexpr int kPowerampMaster = 3; // "Amp.Poweramp": master knob, 0 .. 1
    static constexpr int kPowerampTypes = 82;
};
struct Vantor {
    static constexpr int kModel = 0; // all three stages: the amplifier, index / 1000, 9 models
    static constexpr int kGain = 1;  // "Amp.PreampX": gain knob, 0 .. 1
    static constexpr int kMaster = 1; // "Amp.PowerampX": master knob, 0 .. 1
    static constexpr int kPresence = 2; // "Amp.PowerampX": presence, 0 .. 1, flat at 0.5
    static constexpr int kModels = 9;
};

// One parameter of one stage.
struct Setting {
    std::string key;
    int index;
    float value;
};

// The costliest settings of each chain, as measured: the classic preamp's
// "VH4" type (three tube stages at 8x with the sub-band algorithm) with its
// own gain-knob voicing and the power amp's "MarkIIc+" type, drive and
// volume at their tops; the Vantor "Orra" model, drive, volume and presence
// at their tops.
inline const std::vector<Setting> kClassicHeaviest = {
    {"Amp.Preamp", Classic::kPreampType, 0.010f},    {"Amp.Preamp", Classic::kPreampVoicing, 0.019f},
    {"Amp.Preamp", Classic::kPreampGain, 1.0f},      {"Amp.Poweramp", Classic::kPowerampType, 0.011f},
    {"Amp.Poweramp", Classic::kPowerampMaster, 1.0f}};
inline const std::vector<Setting> kVantorHeaviest = {
    {"Amp.PreampX", Vantor::kModel, 0.007f},   {"Amp.TonestackX", Vantor::kModel, 0.007f},
    {"Amp.PowerampX", Vantor::kModel, 0.007f}, {"Amp.PreampX", Vantor::kGain, 1.0f},
    {"Amp.PowerampX", Vantor::kMaster, 1.0f},  {"Amp.PowerampX", Vantor::kPresence, 1.0f}};

// The keys of a chain that the registry does not hold (yet).
inline std::vector<std::string> missingKeys(const std::vector<std::string>& keys)
{
    const std::vector<std::string> registered = DravikLib::GetFxIds();
    std::vector<std::string> missing;
    for (const auto& key : keys)
        if (std::find(registered.begin(), registered.end(), key) == registered.end())
            missing.push_back(key);
    return missing;
}

inline std::string joined(const std::vector<std::string>& keys)
{
    std::string text;
    for (const auto& key : keys)
        text += (text.empty() ? "\"" : ", \"") + key + "\"";
    return text;
}

// A stereo chain of registry effects at one rate, switched on. Blocks pass
// from stage to stage through two buffer pairs, so no stage has to work in
// place. Allocates only when built.
class AmpChain {
public:
    AmpChain(const std::vector<std::string>& keys, float rate, int maxBlock)
        : keys_(keys), maxBlock_(maxBlock)
    {
        // Effects read the library-wide rate when they are built.
        LibCommon::sampleRate = rate;
        for (const auto& key : keys) {
            auto fx = std::make_unique<DravikLib::MultiChannelFx>(key);
            fx->setChannels(2);
            fx->prepare(rate, DravikLib::kDefaultMaxBlockSize);
            stages_.push_back(std::move(fx));
        }
        for (auto& buffer : buffers_)
            buffer.assign(static_cast<size_t>(maxBlock), 0.0f);
    }

    DravikLib::MultiChannelFx& stage(const std::string& key)
    {
        const auto found = std::find(keys_.begin(), keys_.end(), key);
        return *stages_[static_cast<size_t>(found - keys_.begin())];
    }

    void setParameter(const std::string& key, int index, float value) { stage(key).setParameter(index, value); }
    void apply(const std::vector<Setting>& settings)
    {
        for (const Setting& s : settings)
            setParameter(s.key, s.index, s.value);
    }

    // Every stage on; the power fades and whatever start-up glides the stages
    // have run out over the given stretch of silence.
    void switchOn(int settleSamples)
    {
        for (auto& fx : stages_)
            fx->powerOn(true);
        std::vector<float> left(static_cast<size_t>(settleSamples)), right(left);
        process(left.data(), right.data(), settleSamples);
    }

    // n samples of both channels, in blocks of at most the maximum block;
    // the result replaces the input.
    void process(float* left, float* right, int n)
    {
        for (int done = 0; done < n; done += maxBlock_) {
            const int count = std::min(maxBlock_, n - done);
            std::copy_n(left + done, count, buffers_[0].data());
            std::copy_n(right + done, count, buffers_[1].data());
            float* from[2] = {buffers_[0].data(), buffers_[1].data()};
            float* to[2] = {buffers_[2].data(), buffers_[3].data()};
            for (auto& fx : stages_) {
                fx->process(DravikLib::IFxCommon::ProcessParam{2, count, from, to, from});
                std::swap(from[0], to[0]);
                std::swap(from[1], to[1]);
            }
            std::copy_n(from[0], count, left + done);
            std::copy_n(from[1], count, right + done);
        }
    }

private:
    std::vector<std::string> keys_;
    int maxBlock_;
    std::vector<std::unique_ptr<DravikLib::MultiChannelFx>> stages_;
    std::vector<float> buffers_[4];
};

} // namespace amps
