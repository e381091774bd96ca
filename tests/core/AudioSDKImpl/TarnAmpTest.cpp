/*
 * Checks the amp that is built from a preset's stage list and control layout. Most tests register
 * a preset in FixturePresets, build an AmpUnderTest from its id, and compare the amp's parameters
 * with the values its stages hold. Others cover what the amp passes on to its inner list:
 * activation, system settings and the lock that guards a pass. Faulty presets must still give a
 * usable amp, with the reason in the log.
 */
#include "AmpFixtures.h"

#include "support/LogCapture.h"

#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace ampfixture;
using qv::audioprocessor::ProcessParam;
using qv::audioprocessor::SystemParam;

namespace {

// A stereo block of n samples with its own buffers.
struct StereoBlock {
    // The right channel runs one sample ahead of the left (i + c), so the two are never the same
    // signal. Sample 10 on the left is 0.25 * sin(0.5), about 0.12.
    explicit StereoBlock(int n)
    {
        for (int c = 0; c < 2; ++c) {
            in[c].resizeTo(n);
            out[c].resizeTo(n);
            group[c].resizeTo(n);
            for (int i = 0; i < n; ++i)
                in[c].data[i] = 0.25f * std::sin(0.05f * static_cast<float>(i + c));
        }
    }
    // The result points into this block's buffers, so the block must outlive it.
    ProcessParam param() { return ProcessParam{2, 2, in, out, group}; }
    AutoBuffer in[2], out[2], group[2];
};

} // namespace

TEST(TarnAmp, AMissingPresetGivesAnEmptyAmpThatPassesAudio)
{
    FixturePresets presets;
    // Has to exist before the amp, since the missing preset is logged while the amp is being
    // built.
    LogCapture log;
    AmpUnderTest t(presets, "nope");
    EXPECT_EQ(t.amp.getNumParameters(), 0);
    EXPECT_EQ(t.amp.getName(), L"nope");
    EXPECT_EQ(t.descriptor.productId(), L"TarnOneAmp");
    const auto errors = log.startingWith("ERROR|");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "ERROR|preset|amp with id = nope does not exist");

    qv::audioprocessor::SerialAudioProcessorGroup chain;
    chain.Activate();
    chain.PushBack(&t.amp);
    StereoBlock block(64);
    const float before = block.in[0].data[10];
    auto p = block.param();
    EXPECT_FALSE(chain.Process(&p)); // nothing produced: the input is the result
    EXPECT_EQ(block.in[0].data[10], before);
    EXPECT_EQ(t.amp.getParameter(0), 0.0f);
    EXPECT_EQ(t.amp.getParameterText(0), L"");
}

TEST(TarnAmp, FaultyResourceFilesAndStagesAreLoggedAndLeftOut)
{
    FixturePresets presets;
    // One preset has its blocks outside "sigPath", the other an object where the layout must be an
    // array. Either fault empties the whole amp: the second has two good stages and still ends up
    // with none.
    presets.add("noSigPath", R"({"blocks": {}})", "[]");
    presets.add("objectLayout", kTwoStages, "{}");
    // Faults in single items cost only those items. The unknown id and the bare string drop out,
    // and the two good stages move together in their old order.
    presets.add("badStages", R"({"sigPath": {"blocks": {"items": [{"id": "Amp.Transformer"}, {"id": "AutoGain"},
        "loose", {"id": "Amp.PostProcessing"}]}}})", "[]");
    LogCapture log;
    for (const char* id : {"noSigPath", "objectLayout"}) {
        AmpUnderTest t(presets, id);
        EXPECT_EQ(t.amp.sigPath().blockCount(), 0);
        EXPECT_EQ(t.amp.getNumParameters(), 0);
        EXPECT_TRUE(log.contains(std::string("ERROR|preset|amp with id = ") + id + " has invalid resource files"));
    }
    AmpUnderTest t(presets, "badStages");
    ASSERT_EQ(t.amp.sigPath().blockCount(), 2);
    EXPECT_EQ(t.amp.sigPath().getBlockName(0), "Amp.Transformer");
    EXPECT_EQ(t.amp.sigPath().getBlockName(1), "Amp.PostProcessing");
    EXPECT_TRUE(log.contains("ERROR|sigpath|invalid amp block id: AutoGain"));
    // One line for each of the two dropped items.
    EXPECT_EQ(log.startingWith("ERROR|sigpath|item creation failed, item: ").size(), 2u);
    bool bareString = false;
    for (const auto& line : log.lines())
        bareString = bareString || line.find("reason: invalid block params \"loose\"") != std::string::npos;
    EXPECT_TRUE(bareString);
}

TEST(TarnAmp, ParameterIndexesWalkTheControlsInOrder)
{
    FixturePresets presets;
    presets.add("walk", kTwoStages, "[" + knob("Amp.Transformer", 0, 0) + R"(,
        {"type": "compositeSwitch", "numSwitches": 3, "toggleOn": ["a", "b", "c"],
         "blockInfo": {"id": "Amp.Transformer", "instanceOrder": 0, "index": 1},
         "combinations": [{"configuration": [0, 0, 1], "val": 0.375}]}, )"
                                    + knob("Amp.PostProcessing", 0, 6) + "]");
    AmpUnderTest t(presets, "walk");
    // The knobs take one index each and the switch one per position: 0 is the first knob, 1 to 3
    // the switches, 4 the last knob.
    ASSERT_EQ(t.amp.getNumParameters(), 5);
    t.amp.setParameter(3, 1.0f); // the third switch of the second control
    // Turning on the third switch gives the configuration [0, 0, 1], and its "val" of 0.375 is
    // what reaches the stage, not the 1.0 written to the switch.
    EXPECT_FLOAT_EQ(t.stageValue("Amp.Transformer", 1), 0.375f);
    EXPECT_EQ(t.amp.getParameterText(3), L"c");
    t.amp.setParameter(4, 0.625f); // the third control
    EXPECT_FLOAT_EQ(t.stageValue("Amp.PostProcessing", 6), 0.625f);
    EXPECT_FLOAT_EQ(t.amp.getParameter(4), 0.625f);
    for (int outside : {5, -1}) {
        t.amp.setParameter(outside, 0.1f);
        EXPECT_EQ(t.amp.getParameter(outside), 0.0f);
        EXPECT_EQ(t.amp.getParameterText(outside), L"");
    }
    // The writes to 5 and -1 must not have landed on the neighbouring last control.
    EXPECT_FLOAT_EQ(t.stageValue("Amp.PostProcessing", 6), 0.625f);

    // A clone is a fresh amp of the same preset with every parameter copied.
    const std::shared_ptr<CFx> copy = t.amp.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->getParameter(4), 0.625f);
}

TEST(TarnAmp, StagesOfOneIdAreToldApartByInstanceOrder)
{
    FixturePresets presets;
    presets.add("twins", R"({"sigPath": {"blocks": {"items": [{"id": "Amp.Transformer"}, {"id": "Amp.PostProcessing"},
        {"id": "Amp.Transformer"}]}}})",
                "[" + knob("Amp.Transformer", 0, 0) + ", " + knob("Amp.Transformer", 1, 0) + "]");
    AmpUnderTest t(presets, "twins");
    t.amp.setParameter(0, 0.25f);
    t.amp.setParameter(1, 0.75f);
    // instanceOrder counts only stages with the same id, not places in the path: the second
    // Amp.Transformer is instance 1 although it stands at position 2.
    EXPECT_FLOAT_EQ(t.amp.model().block("Amp.Transformer", 0)->paramValueForIndex(0), 0.25f);
    EXPECT_FLOAT_EQ(t.amp.model().block("Amp.Transformer", 1)->paramValueForIndex(0), 0.75f);
    EXPECT_EQ(t.amp.model().block("Amp.Transformer", 2), nullptr);
    // The model and the path must refer to the same object, or a parameter write would miss the
    // stage that plays.
    EXPECT_EQ(t.amp.sigPath().getBlock(2), t.amp.model().block("Amp.Transformer", 1)->core());
}

TEST(TarnAmp, ActivationAlsoSwitchesTheInnerList)
{
    FixturePresets presets;
    presets.add("fixture", kTwoStages, "[]");
    AmpUnderTest t(presets, "fixture");
    EXPECT_TRUE(t.amp.sigPath().IsActive()); // the list starts active
    t.amp.Deactivate();
    EXPECT_FALSE(t.amp.sigPath().IsActive());
    StereoBlock block(32);
    auto p = block.param();
    // An inactive amp reports that it produced nothing. The same block after Activate gives true,
    // so the activation alone makes the difference.
    EXPECT_FALSE(t.amp.Process(&p));
    t.amp.Activate(false);
    EXPECT_TRUE(t.amp.IsActive());
    EXPECT_TRUE(t.amp.sigPath().IsActive());
    EXPECT_TRUE(t.amp.Process(&p));
}

TEST(TarnAmp, SystemParametersReachTheStagesOnlyWhenTheyDiffer)
{
    FixturePresets presets;
    presets.add("fixture", kTwoStages, "[]");
    AmpUnderTest t(presets, "fixture");
    const SystemParam fresh = t.amp.sigPath().systemParam();
    EXPECT_EQ(fresh.sampleRate, 44100);
    EXPECT_EQ(fresh.changeMask, 32);

    t.amp.setSampleRate(44100.9); // truncated to the rate held: nothing
    EXPECT_EQ(t.amp.sigPath().systemParam().changeMask, 32);
    // Truncated to 48000, which differs from the 44100 held, so this one is passed on with the
    // rate flag.
    t.amp.setSampleRate(48000.5);
    EXPECT_EQ(t.amp.sigPath().systemParam().sampleRate, 48000);
    EXPECT_EQ(t.amp.sigPath().systemParam().changeMask, qv::audioprocessor::kSampleRateChanged);
    EXPECT_EQ(t.amp.model().block("Amp.Transformer", 0)->core() != nullptr, true);
    // Looks at the stage itself, as the list could hold the new rate without handing it down.
    EXPECT_EQ(dynamic_cast<qv::audioprocessor::AudioProcessor*>(t.amp.sigPath().getBlock(0))->systemParam().sampleRate,
              48000);
    // NaN has no integer value to truncate to, so it must leave the rate as it was.
    t.amp.setSampleRate(NAN);
    EXPECT_EQ(t.amp.sigPath().systemParam().sampleRate, 48000);

    // Tempos below 40 count as 40: 30 against 40 is no tempo change.
    SystemParam settings = t.amp.sigPath().systemParam();
    // Puts the list at a known tempo of 40, with no flag set, before the step down to 30.
    settings.bpm = 40.0;
    settings.changeMask = 0;
    t.amp.onSystemParamChanged(settings);
    settings.bpm = 30.0;
    // Read after the call with 40, so that only the call with 30 is judged.
    const int maskBefore = t.amp.sigPath().systemParam().changeMask;
    t.amp.onSystemParamChanged(settings);
    EXPECT_EQ(t.amp.sigPath().systemParam().changeMask, maskBefore);
    EXPECT_EQ(t.amp.systemParam().bpm, 30.0); // the wrapper's copy is stored anyway
}

TEST(TarnAmp, ParameterWritesWaitForThePassOfTheInnerList)
{
    FixturePresets presets;
    presets.add("fixture", kTwoStages, "[" + knob("Amp.Transformer", 0, 0) + "]");
    AmpUnderTest t(presets, "fixture");
    std::atomic<bool> written{false};
    // Declared outside the locked scope so that it can be joined after the lock is released. A
    // join inside would never end, as the writer waits for that lock.
    std::thread writer;
    {
        // Held as the audio thread holds it for a whole pass.
        std::lock_guard pass(t.amp.sigPath().listLock());
        writer = std::thread([&] {
            t.amp.setParameter(0, 0.5f);
            written = true;
        });
        // Gives the writer time to reach the lock. A thread that starts late leaves written false
        // as well, so slow machines can't fail the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // EXPECT and not ASSERT: an early return would destroy a thread that is still joinable,
        // which ends the program through std::terminate.
        EXPECT_FALSE(written.load());
    }
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_FLOAT_EQ(t.stageValue("Amp.Transformer", 0), 0.5f);
}
