// Renders a short synthetic guitar phrase through the whole engine (the top
// chain with its noise gate on, around the live signal path) loaded from
// each demo preset file (bench/presets: a classic and a Vantor amp with a
// spring tank, the cabinet and an EQ) into stereo 32-bit float WAV files.
// Usage: preset_render [output folder] (default "build").
#include "support/GuitarSignal.h"
#include "support/ProductEngineRig.h"
#include "WavFile.h"

#include "platform/ScopedFlushToZero.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

bool render(const std::string& name, const std::string& folder)
{
    const Json::Value preset = rig::readPreset(rig::sourcePath("bench/presets/" + name + "-spring.json"));
    rig::ProductEngine engine(kRate, kBlock);
    engine.engine().noiseGate()->activate();
    if (!engine.load(preset)) {
        std::printf("%s preset not loaded\n", name.c_str());
        return false;
    }
    // Eight plucked notes, one every half second, then a second to ring out.
    const int phrase = static_cast<int>(kRate * 4.0f);
    std::vector<float> left(static_cast<size_t>(phrase + static_cast<int>(kRate)), 0.0f);
    GuitarSignal(kRate, 1).fill(left.data(), phrase);
    std::vector<float> right = left;
    engine.process(left.data(), right.data(), static_cast<int>(left.size()));

    const std::string path = folder + "/preset-" + name + ".wav";
    if (!wav::writeWav(path, left, right, static_cast<uint32_t>(kRate))) {
        std::printf("could not write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s (%s)\n", path.c_str(), preset["name"].asString().c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    platform::ScopedFlushToZero ftz;
    const std::string folder = argc > 1 ? argv[1] : "build";
    const bool classic = render("classic", folder);
    const bool vantor = render("vantor", folder);
    return classic && vantor ? 0 : 1;
}
