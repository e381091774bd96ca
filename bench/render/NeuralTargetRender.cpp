// Renders the target the authored neural models are trained to follow: the
// synthetic guitar phrase through the classic preamp and tone stack at their
// default settings, 48 kHz. Writes one stereo 32-bit float WAV file, the dry
// phrase on the left and the preamp's output on the right.
// Usage: neural_target_render <output.wav> (tools/neural/train_models.py runs it).
#include "fxlib/amps/AmpChains.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "WavFile.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: neural_target_render <output.wav>\n");
        return 2;
    }
    constexpr float kRate = 48000.0f;
    platform::ScopedFlushToZero ftz;
    const std::vector<std::string> keys = {"Amp.Preamp", "Amp.Tonestack"};
    if (const auto missing = amps::missingKeys(keys); !missing.empty()) {
        std::fprintf(stderr, "not registered: %s\n", amps::joined(missing).c_str());
        return 1;
    }
    const int frames = static_cast<int>(kRate * 4.0f);
    std::vector<float> dry(static_cast<size_t>(frames));
    GuitarSignal(kRate, 1).fill(dry.data(), frames);
    std::vector<float> left = dry, right = dry;
    amps::AmpChain chain(keys, kRate, 128);
    chain.switchOn(4096);
    chain.process(left.data(), right.data(), frames);
    if (!wav::writeWav(argv[1], dry, left, static_cast<uint32_t>(kRate))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
