/*
 * Runs the whole engine chain, from input gain to output gain, and checks its starting state, its
 * settings, its tempo, its tuner and its value ranges. The tests build an engine around an empty
 * live path, change one setting, then read it back from the engine and often from a chain member
 * as well. The guitar stage's recorded peak serves as the witness for whether the chain ran. The
 * initial amp rate is a static shared by the whole process, so a test that changes it has to put
 * it back.
 */
#include "EngineTestSupport.h"
#include "TestSigPathDelegate.h"

#include "QvAudioSDK/AudioProcessorManager/AudioProcessorManagerImpl.h"
#include "QvAudioSDK/AudioProcessorManager/BlockImpl.h"
#include "QvAudioSDK/QvModelBase/BlockModel.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;
using qv::audioprocessor::SystemParam;
using qv::tarn::AudioProcessorManagerImpl;
using qv::tarn::BlockImpl;

namespace {

std::unique_ptr<qv::LiveSigPathImpl> emptyPath()
{
    // The path's processors and topology are set up here, before an engine takes ownership of the
    // path.
    auto path = std::make_unique<qv::LiveSigPathImpl>(std::make_unique<TestPresetHelper>(), nullptr);
    path->initProcessorAndTopology();
    return path;
}

std::unique_ptr<AudioProcessorManagerImpl> makeEngine(float rate = 48000.0f)
{
    // Registration comes first, because the effects have to be known by the time the engine builds
    // its chain.
    registerTestEffects();
    return std::make_unique<AudioProcessorManagerImpl>(rate, emptyPath());
}

// The guitar-modelling stage plays the library's effect (in its Reset
// state it passes the input on); the stage records each block's input peak,
// which shows whether the chain ran.
DravikLib::MultiChannelFx& guitarEffect(AudioProcessorManagerImpl& engine)
{
    // Both casts are to references, so a stage of another type throws std::bad_cast instead of
    // giving a null pointer.
    return *dynamic_cast<BlockImpl&>(*engine.guitarModeling()).effect();
}

float guitarStagePeak(AudioProcessorManagerImpl& engine)
{
    return dynamic_cast<qv::tarn::GuitarModelingImpl&>(*engine.guitarModeling()).inputPeak();
}

} // namespace

TEST(TopChain, StartsWithItsSixMembersAndTheTunerOffAndMuted)
{
    auto engine = makeEngine();
    EXPECT_TRUE(engine->IsActive());
    EXPECT_FALSE(engine->isTunerOn());
    EXPECT_TRUE(engine->isTunerMuted());
    EXPECT_EQ(engine->getTunerA4Freq(), 440.0f);
    EXPECT_EQ(engine->getBpm(), 120.0);
    EXPECT_EQ(engine->getChannelNum(), 2);
    EXPECT_FALSE(engine->getMuteState());
    EXPECT_EQ(engine->getEnableMonoStereoStatus(), 0);

    std::vector<std::string> names;
    std::vector<bool> active;
    for (auto* member : engine->chain().items()) {
        names.push_back(member->name());
        active.push_back(member->IsActive());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"AutoGain", "GuitarModeling", "GlobalNoiseGate", "LiveSigPathImpl", "Doubler",
                                               "AutoGain"}));
    EXPECT_EQ(active, (std::vector<bool>{true, true, false, true, false, true}));
    // Index 3 has to be the very object the engine hands out as its live path, not just a member
    // of the same name.
    EXPECT_EQ(engine->chain().at(3), engine->liveSigPath());
    EXPECT_EQ(engine->liveSigPath()->systemParam().sampleRate, 48000);

    // The input knob runs straight from -12 dB to +12 dB.
    const float taper[] = {0.8f, 0.6f, 0.4f, 0.2f, 12.0f, 7.2f, 2.4f, -2.4f, -7.2f, -12.0f};
    // Parameters 3 to 6 hold knob positions and 7 to 12 the gains from position 1 down to 0. Five
    // equal steps of 4.8 dB cover the 24 dB: position 0.8 gives -12 + 0.8 * 24 = 7.2.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(engine->input()->paramValue(3 + i), taper[i]) << "input parameter " << 3 + i;
    EXPECT_EQ(engine->output()->paramValue(7), 12.0f);
}

TEST(TopChain, KeepsWholeHertzAndWritesTheAmpRateOnlyWhenSettingsChange)
{
    auto engine = makeEngine(44100.7f);
    // The settings hold the rate as a whole number, cut and not rounded up to 44101, while the
    // amp's static keeps the fraction.
    EXPECT_EQ(engine->systemParam().sampleRate, 44100);
    EXPECT_EQ(BlockModel::initSampleRate_.load(), 44100.7f);

    engine->setBpm(10.0);
    // 1 is a marker no real setting would write, so finding it unchanged later proves that nothing
    // was stored.
    BlockModel::initSampleRate_ = 1.0f;
    SystemParam same = engine->systemParam();
    same.bpm = 20.0; // 40 once clamped, as the engine's
    engine->setGlobalSystemParam(same);
    EXPECT_EQ(BlockModel::initSampleRate_.load(), 1.0f) << "nothing written for equal settings";

    SystemParam faster = same;
    faster.sampleRate = 96000;
    faster.bpm = 90.0;
    engine->setGlobalSystemParam(faster);
    EXPECT_EQ(BlockModel::initSampleRate_.load(), 96000.0f);
    EXPECT_EQ(engine->getBpm(), 90.0);
    EXPECT_EQ(guitarEffect(*engine).sampleRate(), 96000.0f);
    // The static outlives this engine, so it goes back to 44100 for the tests that follow in the
    // same process.
    BlockModel::initSampleRate_ = 44100.0f;
}

TEST(TopChain, ATempoReachesEveryMemberClampedAndFlagged)
{
    auto engine = makeEngine();
    EXPECT_TRUE(engine->setBpm(10.0));
    EXPECT_EQ(engine->getBpm(), 40.0);
    // The tempo is read at three depths, the engine, the library effect and the stage's settings,
    // since each holds its own copy.
    EXPECT_EQ(guitarEffect(*engine).bpm(), 40.0f);
    const auto& settings = dynamic_cast<qv::audioprocessor::AudioProcessor&>(*engine->guitarModeling()).systemParam();
    EXPECT_EQ(settings.bpm, 40.0);
    EXPECT_NE(settings.changeMask & qv::audioprocessor::kBpmChanged, 0);
    EXPECT_EQ(engine->liveSigPath()->systemParam().bpm, 40.0);
}

TEST(TopChain, AMutedTunerSilencesTheBlockAndTheChainDoesNotRun)
{
    auto engine = makeEngine();
    Block block(128);
    block.fill(0.25f, 0.25f);
    auto p = block.param();
    ASSERT_TRUE(engine->Process(&p));
    const float ran = guitarStagePeak(*engine);
    EXPECT_GT(ran, 0.0f);

    engine->setTunerOn(true);
    // The level differs from the first block's, so a chain that ran would have to change the
    // recorded peak.
    block.fill(0.5f, 0.5f);
    p = block.param();
    EXPECT_TRUE(engine->Process(&p));
    EXPECT_EQ(guitarStagePeak(*engine), ran) << "the chain did not run";
    for (int c = 0; c < 2; ++c)
        for (float x : block.outCopy(c))
            ASSERT_EQ(x, 0.0f);

    engine->setTunerMuted(false);
    p = block.param();
    EXPECT_TRUE(engine->Process(&p));
    // The input is still the 0.5 block, so the new peak comes from unmuting alone.
    EXPECT_NE(guitarStagePeak(*engine), ran) << "unmuted, the chain runs after the tuner";

    engine->Deactivate();
    block.fill(0.25f, 0.25f);
    // 7 stands in the output beforehand; silence or a copy of the input would both overwrite it.
    std::fill_n(block.out[0].data, block.out[0].size, 7.0f);
    p = block.param();
    EXPECT_TRUE(engine->Process(&p));
    EXPECT_EQ(block.out[0].data[0], 7.0f) << "an inactive engine touches nothing";
}

TEST(TopChain, RefusesAnA4OutsideTheTunersRange)
{
    auto engine = makeEngine();
    struct Case {
        float hz;
        bool accepted;
    };
    // Both ends of 420 to 460 Hz are accepted, and NaN is refused although it compares false with
    // either limit. The accepted 442 comes last, so it is the value read back below.
    for (const Case c : {Case{419.9f, false}, Case{420.0f, true}, Case{460.0f, true}, Case{460.1f, false},
                         Case{std::nanf(""), false}, Case{442.0f, true}})
        EXPECT_EQ(engine->setTunerA4Freq(c.hz), c.accepted) << c.hz;
    EXPECT_EQ(engine->getTunerA4Freq(), 442.0f);

    engine->setEnableMonoStereoStatus(3);
    EXPECT_EQ(engine->getEnableMonoStereoStatus(), 3);
    engine->muteOutput(true);
    EXPECT_TRUE(engine->getMuteState());
}
