// Model files of both formats from their bytes: any file either builds a
// network that then runs, or fails with an exception.

#include "neural/ModelLoader.h"
#include "neural/NAMModeller.h"
#include "neural/nam/DSP.h"

#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

namespace {

// Gives the same bytes to both model loaders, each in its own try block so that a file the first
// rejects still reaches the second. A network that loads is prepared for kFrames, then run for two
// blocks, with finalize_ after each process call.
constexpr int kFrames = 64;

void play(auto& run)
{
    std::vector<float> in(kFrames, 0.25f), out(kFrames);
    // The second block runs on the state the first one left behind.
    for (int block = 0; block < 2; ++block)
        run(in.data(), out.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto network = qv::get_dsp_from_json(text);
        network->prepare(kFrames);
        const DSP<float>::Parameters host = {{"Input", 0.0f}, {"Output", 0.0f}};
        auto run = [&](float* in, float* out) {
            // This process takes arrays of channel pointers, so each pointer's address serves as
            // an array of one channel.
            network->process(&in, &out, 1, kFrames, 1.0f, 1.0f, host);
            network->finalize_(kFrames);
        };
        play(run);
    } catch (const std::exception&) {
    }
    try {
        nam::dspData record = readDspData(text);
        auto network = nam::get_dsp(record);
        network->prepare(kFrames);
        auto run = [&](float* in, float* out) {
            network->process(in, out, kFrames);
            network->finalize_(kFrames);
        };
        play(run);
    } catch (const std::exception&) {
    }
    return 0;
}
