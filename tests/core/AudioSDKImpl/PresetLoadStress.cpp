// Loading presets while audio runs in another thread, as a host's audio
// thread and the page's command thread meet: the two demo presets (a
// classic and a Vantor amp, each with spring tank, cabinet and EQ) and a
// refused one, loaded again and again while the audio thread plays guitar
// through the whole engine. Every block must be free of NaN and infinity,
// stay within the louder preset's own output level, and run a whole chain
// (one preset's members in order, never a mixture). Built and run under
// ThreadSanitizer by scripts/test as well (races, NaN and torn chains).
#include "support/GuitarSignal.h"
#include "support/ProductEngineRig.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

// Under ThreadSanitizer (everything runs many times slower) the test looks
// for races, NaN and torn chains over fewer loads and leaves the level
// bound, which needs a long calibration, to the normal build.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

Json::Value demoPreset(const std::string& name)
{
    return rig::readPreset(rig::sourcePath("bench/presets/" + name + "-spring.json"));
}

// The ids of the root chain's members, read under the root's mutex.
std::vector<std::string> chainIds(qv::LiveSigPathImpl& path)
{
    std::vector<std::string> ids;
    std::lock_guard guard(path.rootChain()->listLock());
    for (auto* member : path.rootChain()->items()) {
        const auto* deco = dynamic_cast<const CFxMidiDeco*>(member);
        ids.push_back(deco != nullptr ? deco->name() : member->name());
    }
    return ids;
}

// Guitar in a loop, stereo, one block at a time.
struct Guitar {
    Guitar() : source(static_cast<size_t>(kRate) * 2) { GuitarSignal(kRate, 1).fill(source.data(), static_cast<int>(source.size())); }
    void next(std::vector<float>& left, std::vector<float>& right)
    {
        for (int i = 0; i < kBlock; ++i) {
            left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] = source[position];
            position = (position + 1) % source.size();
        }
    }
    std::vector<float> source;
    size_t position = 0;
};

// The loudest sample of a preset played alone by a fresh engine, started
// cold at a block of the guitar loop.
float ownPeak(const Json::Value& preset, int blocks, int startBlock)
{
    rig::ProductEngine engine(kRate, kBlock);
    EXPECT_TRUE(engine.load(preset));
    Guitar guitar;
    guitar.position = static_cast<size_t>(startBlock * kBlock) % guitar.source.size();
    std::vector<float> left(kBlock), right(kBlock);
    float peak = 0.0f;
    for (int k = 0; k < blocks; ++k) {
        guitar.next(left, right);
        engine.process(left.data(), right.data(), kBlock);
        for (int i = 0; i < kBlock; ++i)
            peak = std::max({peak, std::fabs(left[static_cast<size_t>(i)]), std::fabs(right[static_cast<size_t>(i)])});
    }
    return peak;
}

} // namespace

TEST(PresetLoadStress, AudioNeverHearsAPartialChainOrAClick)
{
    platform::ScopedFlushToZero ftz;
    const Json::Value classic = demoPreset("classic");
    const Json::Value vantor = demoPreset("vantor");
    const Json::Value refused = rig::parseText(R"({"name": "No amp", "sigPath": [{"dspId": "EQ4", "active": true}]})");
    ASSERT_FALSE(classic.isNull());
    ASSERT_FALSE(vantor.isNull());
    // The chains' own level: the loudest either reaches alone, started cold
    // at sixteen places of the loop (a cold amp meeting a note peaks higher
    // than a warm one), with half a decibel for the places between.
    const int loopBlocks = static_cast<int>(kRate) * 2 / kBlock;
    float ownLevel = 0.0f;
    if (!kThreadSanitizer) {
        for (const Json::Value* preset : {&classic, &vantor})
            for (int k = 0; k < 16; ++k)
                ownLevel = std::max(ownLevel, ownPeak(*preset, loopBlocks / 4, k * loopBlocks / 16));
        ASSERT_GT(ownLevel, 0.01f);
    }
    const float bound = ownLevel * 1.06f;

    rig::ProductEngine engine(kRate, kBlock);
    qv::LiveSigPathImpl& path = *engine.engine().liveSigPath();
    ASSERT_TRUE(engine.load(classic));
    const std::vector<std::string> classicIds = chainIds(path);
    ASSERT_TRUE(engine.load(vantor));
    const std::vector<std::string> vantorIds = chainIds(path);
    ASSERT_NE(classicIds, vantorIds);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    float loudest = 0.0f;
    int nonFinite = 0, torn = 0;
    std::thread audio([&] {
        platform::ScopedFlushToZero audioFtz;
        Guitar guitar;
        std::vector<float> left(kBlock), right(kBlock);
        while (!stop.load()) {
            guitar.next(left, right);
            engine.process(left.data(), right.data(), kBlock);
            for (int i = 0; i < kBlock; ++i)
                for (const float x : {left[static_cast<size_t>(i)], right[static_cast<size_t>(i)]}) {
                    if (!std::isfinite(x))
                        ++nonFinite;
                    else
                        loudest = std::max(loudest, std::fabs(x));
                }
            const std::vector<std::string> ids = chainIds(path);
            if (ids != classicIds && ids != vantorIds)
                ++torn;
            blocks.fetch_add(1);
        }
    });

    constexpr int kLoads = kThreadSanitizer ? 8 : 24;
    for (int i = 0; i < kLoads; ++i) {
        const int before = blocks.load();
        EXPECT_TRUE(engine.load(i % 2 == 0 ? classic : vantor)) << i;
        if (i % 4 == 3)
            EXPECT_FALSE(engine.load(refused)) << i;
        // Let the audio thread play the new chain for a while.
        while (blocks.load() < before + 8)
            std::this_thread::yield();
    }
    stop.store(true);
    audio.join();

    EXPECT_EQ(nonFinite, 0);
    EXPECT_EQ(torn, 0);
    if (!kThreadSanitizer)
        EXPECT_LE(loudest, bound) << "the presets alone peak at " << ownLevel;
    EXPECT_GT(blocks.load(), kLoads * 8);
}
