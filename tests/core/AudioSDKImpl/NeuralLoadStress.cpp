// Model loads into a neural amp while audio runs in another thread, as the
// page's command thread and a host's audio thread meet: two working models
// of both formats and refused or broken names, loaded again and again while
// the audio thread plays silence through the amp. Once the first model is in,
// every block must play one of the two working models (each a constant): a
// failed load never leaves the amp without its model. Also built and run
// under ThreadSanitizer by scripts/test.
#include "core/AudioSDKImpl/NAMAmp.h"
#include "core/AudioSDKImpl/NeuralModels.h"
#include "core/AudioSDKImpl/TarnSigPathPresetHelper.h"

#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 60;
#else
constexpr int kRounds = 400;
#endif
constexpr int kBlock = 128;

// A linear model of one tap and a bias: every output sample is the bias.
std::string biasModel(const char* version, double bias)
{
    return std::string("{\"version\": \"") + version +
           "\", \"architecture\": \"Linear\", \"config\": {\"receptive_field\": 1, \"bias\": true}, "
           "\"weights\": [0.0, " + std::to_string(bias) + "]}";
}

TEST(NeuralLoadStress, AFailedLoadNeverSilencesTheModelThatPlays)
{
    char pattern[] = "/tmp/lumora-neural-stress-XXXXXX";
    const fs::path folder = fs::path(mkdtemp(pattern)) / "nam_models";
    fs::create_directories(folder);
    std::ofstream(folder / "half.qvnam") << biasModel("0.5.2", 0.5);
    std::ofstream(folder / "quarter.nam") << biasModel("0.5.4", 0.25);
    std::ofstream(folder / "broken.qvnam") << biasModel("1.0.0", 0.75);

    installNeuralModels();
    NAMAmpDescriptor descriptor;
    std::unique_ptr<CFx> made = descriptor.createFx();
    auto& amp = dynamic_cast<NAMAmp&>(*made);
    qv::audioprocessor::SystemParam settings;
    settings.sampleRate = 48000;
    settings.maxBlockSize = kBlock;
    amp.onSystemParamChanged(settings);
    amp.Activate(false);

    std::atomic<bool> loaded{false}, stop{false};
    std::atomic<int> blocks{0}, wrong{0};
    std::thread audio([&] {
        platform::ScopedFlushToZero ftz;
        AutoBuffer in[2], out[2];
        for (int c = 0; c < 2; ++c) {
            in[c].resizeTo(kBlock);
            out[c].resizeTo(kBlock);
        }
        int afterLoad = 0;
        while (!stop.load()) {
            const bool modelIn = loaded.load();
            qv::audioprocessor::ProcessParam p{2, 2, in, out, nullptr};
            amp.Process(&p);
            // The tone control fades in after its rate change; a model
            // staged at the first block plays from the next.
            if (modelIn && ++afterLoad > 8) {
                const float v = out[0].data[kBlock - 1];
                if (!(std::fabs(v - 0.5f) < 1e-3f || std::fabs(v - 0.25f) < 1e-3f))
                    wrong.fetch_add(1);
            }
            blocks.fetch_add(1);
        }
    });

    const char* names[] = {"half.qvnam", "missing.nam", "broken.qvnam", "quarter.nam", "../half.qvnam", "half.qvnam"};
    for (int round = 0; round < kRounds; ++round)
        for (const char* name : names) {
            const bool ok = amp.loadModel(folder, name);
            EXPECT_EQ(ok, name == std::string("half.qvnam") || name == std::string("quarter.nam")) << name;
            if (ok)
                loaded.store(true);
        }
    // Let the audio thread play the last model a while.
    const int seen = blocks.load();
    while (blocks.load() < seen + 50)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_EQ(wrong.load(), 0);
    fs::remove_all(folder.parent_path());
    NAMBlockDescriptor::setMaker({});
    NAMAmpDescriptor::setMaker({});
    NAMAmpDescriptor::setLoader({});
}

} // namespace
