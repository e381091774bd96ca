// Renders a short synthetic guitar phrase through the classic and the Vantor
// amplifier chains into stereo 32-bit float WAV files, so the whole amps can
// be heard before the plug-in exists. Usage: amp_render [output folder]
// (default "build"). A chain whose keys are not all registered is skipped.
#include "fxlib/amps/AmpChains.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "WavFile.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

void render(const char* name, const std::vector<std::string>& keys, const std::vector<amps::Setting>& settings,
            const std::string& folder)
{
    if (const auto missing = amps::missingKeys(keys); !missing.empty()) {
        std::printf("%s amp skipped: %s not registered yet\n", name, amps::joined(missing).c_str());
        return;
    }
    // Eight plucked notes, one every half second, then a second to ring out.
    const int phrase = static_cast<int>(kRate * 4.0f);
    std::vector<float> left(static_cast<size_t>(phrase + static_cast<int>(kRate)), 0.0f);
    GuitarSignal(kRate, 1).fill(left.data(), phrase);
    std::vector<float> right = left;

    amps::AmpChain chain(keys, kRate, kBlock);
    chain.apply(settings);
    chain.switchOn(4096);
    chain.process(left.data(), right.data(), static_cast<int>(left.size()));

    const std::string path = folder + "/amp-" + name + ".wav";
    if (wav::writeWav(path, left, right, static_cast<uint32_t>(kRate)))
        std::printf("wrote %s\n", path.c_str());
    else
        std::printf("could not write %s\n", path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    platform::ScopedFlushToZero ftz;
    const std::string folder = argc > 1 ? argv[1] : "build";
    // A JCM800 preamp and power amp with their own gain-knob voicing, a
    // little past half gain; the Vantor amp on its default model.
    render("classic", amps::kClassicKeys,
           {{"Amp.Preamp", amps::Classic::kPreampType, 0.005f},
            {"Amp.Preamp", amps::Classic::kPreampVoicing, 0.006f},
            {"Amp.Preamp", amps::Classic::kPreampGain, 0.7f},
            {"Amp.Poweramp", amps::Classic::kPowerampType, 0.005f}},
           folder);
    render("vantor", amps::kVantorKeys, {{"Amp.PreampX", amps::Vantor::kGain, 0.7f}}, folder);
    return 0;
}
