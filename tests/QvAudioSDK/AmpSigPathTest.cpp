/*
 * Checks how a signal path edits its list of blocks, keeps one volume stage at the end, and hands
 * its settings to the blocks it takes in. The fixture registers the test effects and activates the
 * path before a test body starts. The blocks are locals that end before the fixture's path does,
 * so the path holds pointers to blocks it does not own.
 */
#include "EngineTestSupport.h"

#include "QvAudioSDK/AudioProcessorManager/BlockImpl.h"
#include "QvAudioSDK/AudioProcessorManager/SigPathImpl.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;
using qv::engine::LogLevel;
using qv::tarn::BlockImpl;
using qv::tarn::SigPathImpl;

namespace {

struct AmpSigPath : ::testing::Test {
    void SetUp() override
    {
        registerTestEffects();
        path.Activate();
    }
    SigPathImpl path;
};

} // namespace

TEST_F(AmpSigPath, HoldsOneVolumeStageAtItsEnd)
{
    BlockImpl gain(kGain, nullptr);
    path.addVolumeAdjust(-6);
    path.addBlock(&gain, 0);
    // The second request adds nothing, and the block inserted at 0 moves the stage to index 1, so
    // the count is 2 and not 3.
    path.addVolumeAdjust(-6);
    ASSERT_EQ(path.blockCount(), 2);
    EXPECT_EQ(path.getBlockName(0), kGain);
    EXPECT_EQ(path.getBlockName(1), "VolumeAdjustImpl");
    EXPECT_EQ(path.getBlock(0), &gain);
    EXPECT_EQ(path.getBlock(1), nullptr); // the stage is no block

    path.removeVolumeAdjust();
    path.removeVolumeAdjust();
    EXPECT_EQ(path.blockCount(), 1);
}

TEST_F(AmpSigPath, EachListScalesByTheGainItAskedFor)
{
    // One stage per list: a second list asking for +6 dB does not get the
    // first list's -6 dB.
    SigPathImpl other;
    other.Activate();
    path.addVolumeAdjust(-6);
    other.addVolumeAdjust(6);
    for (auto [list, gainDb] : {std::pair{&path, -6}, std::pair{&other, 6}}) {
        Block b(64);
        b.fill(0.5f, -0.25f);
        auto p = b.param();
        EXPECT_FALSE(list->Process(&p)); // scales in place, produces nothing
        // -6 dB is a factor of about 0.501 and +6 dB about 1.995, so a stage shared between the
        // lists would show at once.
        const float g = std::pow(10.0f, static_cast<float>(gainDb) / 20.0f);
        EXPECT_FLOAT_EQ(b.in[0].data[10], 0.5f * g);
        EXPECT_FLOAT_EQ(b.in[1].data[63], -0.25f * g);
    }

    // Taken out and asked again: the new gain applies.
    path.removeVolumeAdjust();
    EXPECT_EQ(path.blockCount(), 0);
    path.addVolumeAdjust(0);
    Block b(16);
    b.fill(0.5f, 0.5f);
    auto p = b.param();
    EXPECT_FALSE(path.Process(&p));
    EXPECT_EQ(b.in[0].data[3], 0.5f);
}

TEST_F(AmpSigPath, EditsFollowTheirIndexesAndRefuseOthers)
{
    BlockImpl a(kGain, nullptr), b(kPass, nullptr);
    path.addBlock(&a, 0);
    // Inserting at 0 pushes a to index 1; the exchange brings it back to 0, and removing it leaves
    // b alone.
    path.addBlock(&b, 0);
    EXPECT_EQ(path.getBlock(0), &b);
    path.exchangeBlock(0, 1);
    EXPECT_EQ(path.getBlock(0), &a);
    path.removeBlock(0);
    EXPECT_EQ(path.getBlock(0), &b);

    LogCapture log;
    // Four calls carry a bad index: 5, 1, -1 and the name lookup's 1. The list keeps its one block
    // and four errors are logged.
    path.addBlock(&a, 5);
    path.removeBlock(1);
    path.exchangeBlock(0, -1);
    EXPECT_EQ(path.blockCount(), 1);
    EXPECT_EQ(path.getBlockName(1), "");
    EXPECT_EQ(log.count(LogLevel::Error, "Index out of bounds: index = 1, total count = 1"), 1);
    EXPECT_EQ(log.count(LogLevel::Error), 4);
}

TEST_F(AmpSigPath, AddedBlocksTakeTheListsSettings)
{
    qv::audioprocessor::SystemParam settings;
    settings.sampleRate = 48000;
    path.onSystemParamChanged(settings);
    BlockImpl gain(kGain, nullptr);
    path.addBlock(&gain, 0);
    EXPECT_EQ(gain.systemParam().sampleRate, 48000);
    Probe probe;
    gain.effect()->getRealtimeData(kProbeId, &probe, sizeof(Probe));
    EXPECT_EQ(probe.rate, 48000.0f);
}
