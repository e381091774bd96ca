// Complete amplifiers as chains of registry effects, stereo through the
// multi-channel wrapper: drive turns a clean tone into harmonics, silence
// stays silent, and no amplifier type lets a full-scale input out above
// +12 dBFS. A chain whose keys are not all registered yet is skipped.
#include "fxlib/amps/AmpChains.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

using amps::AmpChain;
using amps::Setting;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

// One amplifier choice of a chain: the settings that select it.
struct Variant {
    std::string label;
    std::vector<Setting> settings;
};

struct ChainSpec {
    const char* name;
    std::vector<std::string> keys;
    Setting gain;               // the preamp gain knob (value unused)
    std::vector<Setting> drive;  // the preamp gain at its top
    std::vector<Setting> volume; // the power amp's master at its top
    std::vector<Variant> thdTypes;
    Variant highGain;
    std::vector<Variant> everyType;
};

void PrintTo(const ChainSpec& spec, std::ostream* os)
{
    *os << spec.name;
}

float indexValue(int index)
{
    return static_cast<float>(index) / 1000.0f;
}

Variant classicType(int preampType, int powerampType)
{
    return {"preamp type " + std::to_string(preampType) + ", power-amp type " + std::to_string(powerampType),
            {{"Amp.Preamp", amps::Classic::kPreampType, indexValue(preampType)},
             {"Amp.Poweramp", amps::Classic::kPowerampType, indexValue(powerampType)}}};
}

// A preamp type with the gain-knob voicing of the same amplifier.
Variant classicAmp(int preampType, int voicing, int powerampType)
{
    Variant v = classicType(preampType, powerampType);
    v.label += ", voicing " + std::to_string(voicing);
    v.settings.push_back({"Amp.Preamp", amps::Classic::kPreampVoicing, indexValue(voicing)});
    return v;
}

Variant vantorModel(int model)
{
    std::vector<Setting> settings;
    for (const char* key : {"Amp.PreampX", "Amp.TonestackX", "Amp.PowerampX"})
        settings.push_back({key, amps::Vantor::kModel, indexValue(model)});
    return {"model " + std::to_string(model), settings};
}

ChainSpec classicSpec()
{
    ChainSpec spec{"classic",
                   amps::kClassicKeys,
                   {"Amp.Preamp", amps::Classic::kPreampGain, 0.0f},
                   {{"Amp.Preamp", amps::Classic::kPreampGain, 1.0f}},
                   {{"Amp.Poweramp", amps::Classic::kPowerampMaster, 1.0f}},
                   // Plexi100, JCM800, MarkIIc+ and 6505, each with its own gain-knob
                   // voicing. (The high-gain types saturate a -20 dBFS tone at
                   // every knob position already.)
                   {classicAmp(3, 2, 0), classicAmp(5, 6, 0), classicAmp(11, 17, 0), classicAmp(13, 20, 0)},
                   classicAmp(26, 42, 0), // EVH5150III
                   {}};
    // Every preamp type over the default power amp, then every power-amp
    // type behind the default preamp.
    for (int t = 0; t < amps::Classic::kPreampTypes; ++t)
        spec.everyType.push_back(classicType(t, 0));
    for (int t = 1; t < amps::Classic::kPowerampTypes; ++t)
        spec.everyType.push_back(classicType(0, t));
    return spec;
}

ChainSpec vantorSpec()
{
    ChainSpec spec{"Vantor",
                   amps::kVantorKeys,
                   {"Amp.PreampX", amps::Vantor::kGain, 0.0f},
                   {{"Amp.PreampX", amps::Vantor::kGain, 1.0f}},
                   {{"Amp.PowerampX", amps::Vantor::kMaster, 1.0f}},
                   {vantorModel(0), vantorModel(2), vantorModel(4), vantorModel(7)},
                   vantorModel(6), // DiezelVH4
                   {}};
    for (int m = 0; m < amps::Vantor::kModels; ++m)
        spec.everyType.push_back(vantorModel(m));
    return spec;
}

// Runs a mono signal through both channels; returns both outputs.
struct Stereo {
    std::vector<float> left, right;
};

Stereo play(AmpChain& chain, const std::vector<float>& signal)
{
    Stereo out{signal, signal};
    chain.process(out.left.data(), out.right.data(), static_cast<int>(signal.size()));
    return out;
}

float peak(const std::vector<float>& x, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

bool finite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

// A clean guitar-range tone: 187.5 Hz, whose period is exactly 256 samples
// at 48 kHz, so a window of whole periods holds every harmonic in one bin.
constexpr int kTonePeriod = 256;

std::vector<float> tone(int n, float amplitude)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * (i % kTonePeriod) / kTonePeriod));
    return x;
}

// Total harmonic distortion of a window of whole tone periods: the level of
// harmonics 2 and up (below 20 kHz) against the fundamental's.
double harmonicDistortion(const std::vector<float>& x)
{
    const size_t n = x.size();
    auto power = [&](int harmonic) {
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * harmonic / kTonePeriod);
        std::complex<double> rotor = 1.0, sum = 0.0;
        for (size_t i = 0; i < n; ++i) {
            sum += static_cast<double>(x[i]) * rotor;
            rotor *= step;
        }
        return std::norm(sum);
    };
    double harmonics = 0.0;
    for (int k = 2; k * kRate / kTonePeriod < 20000.0f; ++k)
        harmonics += power(k);
    return std::sqrt(harmonics / power(1));
}

class WholeAmp : public ::testing::TestWithParam<ChainSpec> {
protected:
    void SetUp() override
    {
        const auto missing = amps::missingKeys(GetParam().keys);
        if (!missing.empty())
            GTEST_SKIP() << "the " << GetParam().name << " amp needs " << amps::joined(missing) << ", not registered yet";
    }
    void TearDown() override { LibCommon::sampleRate = previousRate_; }

    platform::ScopedFlushToZero ftz_;

private:
    float previousRate_ = LibCommon::sampleRate;
};

TEST_P(WholeAmp, ACleanToneGainsHarmonicsAsThePreampGainRises)
{
    const ChainSpec& spec = GetParam();
    // -20 dBFS, about the level of a guitar's direct signal.
    const std::vector<float> settle = tone(static_cast<int>(kRate * 0.4f), 0.1f);
    const std::vector<float> window = tone(32 * kTonePeriod, 0.1f);
    for (const Variant& type : spec.thdTypes) {
        AmpChain chain(spec.keys, kRate, kBlock);
        chain.apply(type.settings);
        chain.switchOn(4096);
        // Per channel: the cabinet's stereo room makes the two differ.
        std::vector<double> distortion[2];
        for (float gain : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            chain.setParameter(spec.gain.key, spec.gain.index, gain);
            play(chain, settle);
            const Stereo out = play(chain, window);
            distortion[0].push_back(harmonicDistortion(out.left));
            distortion[1].push_back(harmonicDistortion(out.right));
        }
        for (const auto& channel : distortion) {
            for (size_t i = 1; i < channel.size(); ++i)
                EXPECT_GE(channel[i], channel[i - 1]) << type.label << ", gain step " << i;
            EXPECT_GT(channel.back(), 2.0 * channel.front()) << type.label;
        }
    }
}

TEST_P(WholeAmp, SilenceInGivesSilenceOutOnceSettled)
{
    const ChainSpec& spec = GetParam();
    std::vector<float> phrase(static_cast<size_t>(kRate * 0.5f));
    GuitarSignal(kRate).fill(phrase.data(), static_cast<int>(phrase.size()));
    const std::vector<float> silence(static_cast<size_t>(kRate * 2.5f), 0.0f);
    const float floor = std::pow(10.0f, -90.0f / 20.0f);
    for (const Variant& type : {spec.everyType.front(), spec.highGain}) {
        AmpChain chain(spec.keys, kRate, kBlock);
        chain.apply(type.settings);
        chain.apply(spec.drive);
        chain.apply(spec.volume);
        chain.switchOn(4096);
        play(chain, phrase);
        const Stereo out = play(chain, silence);
        const size_t settled = silence.size() - static_cast<size_t>(kRate * 0.5f);
        EXPECT_LT(peak(out.left, settled), floor) << type.label;
        EXPECT_LT(peak(out.right, settled), floor) << type.label;
    }
}

TEST_P(WholeAmp, AFullScaleInputStaysFiniteAndBelowPlus12dBFSAtEveryType)
{
    const ChainSpec& spec = GetParam();
    std::vector<float> guitar(static_cast<size_t>(kRate * 0.2f));
    GuitarSignal(kRate).fill(guitar.data(), static_cast<int>(guitar.size()));
    const float scale = 1.0f / peak(guitar);
    for (float& v : guitar)
        v *= scale;
    const float ceiling = std::pow(10.0f, 12.0f / 20.0f);

    // One amplifier switched from type to type, as a player would, its knobs
    // where each type puts them; then again with drive and volume at their
    // tops, where only finiteness is asked for.
    AmpChain chain(spec.keys, kRate, kBlock);
    chain.switchOn(4096);
    for (const Variant& type : spec.everyType) {
        chain.apply(type.settings);
        const Stereo out = play(chain, guitar);
        ASSERT_TRUE(finite(out.left) && finite(out.right)) << type.label;
        EXPECT_LT(std::max(peak(out.left), peak(out.right)), ceiling) << type.label;
    }
    chain.apply(spec.drive);
    chain.apply(spec.volume);
    const std::vector<float> burst(guitar.begin(), guitar.begin() + static_cast<long>(kRate * 0.1f));
    for (const Variant& type : spec.everyType) {
        chain.apply(type.settings);
        const Stereo out = play(chain, burst);
        ASSERT_TRUE(finite(out.left) && finite(out.right)) << type.label << " at full drive and volume";
    }
}

std::string chainName(const ::testing::TestParamInfo<ChainSpec>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Chains, WholeAmp, ::testing::Values(classicSpec(), vantorSpec()), chainName);

} // namespace
