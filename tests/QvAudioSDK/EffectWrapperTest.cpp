/*
 * Tests the effect wrapper that the factory builds around a registered effect, from activation and
 * audio to settings, cloning and naming. The fixture registers the test effects, then makes
 * wrappers from descriptors it owns itself; where a call should reach the inner effect, that
 * effect's probe shows what arrived. The factory is one shared object for the process, so the
 * defaults it remembers for a name outlast a single test. Two tests stand apart: one builds the
 * global EQ wrapper directly, the other exercises a descriptor registry without any effect.
 */
#include "EngineTestSupport.h"

#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFxFactory.h"
#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace enginetest;
using qv::audioprocessor::SystemParam;
using qv::engine::LogLevel;

namespace {

// Keeps the parameter indices in the order they were reported, so repeated and out-of-range sets
// show up as well.
struct CountingObserver : IFxObserver {
    void FxActivationChanged(CFx*) override { ++activations; }
    void FxParameterChanged(CFx*, int index) override { parameters.push_back(index); }
    int activations = 0;
    std::vector<int> parameters;
};

class EffectWrapper : public ::testing::Test {
protected:
    void SetUp() override { registerTestEffects(); }
    std::shared_ptr<CFx> make(const std::wstring& name = L"Test.Gain")
    {
        descriptors.push_back(std::make_unique<FxDescriptor>(name));
        return CFxFactory::sharedInstance().CreateFx(descriptors.back().get());
    }
    // The factory is handed a raw pointer, so the fixture stays the owner and holds each
    // descriptor until the test ends.
    std::vector<std::unique_ptr<FxDescriptor>> descriptors;
};

} // namespace

TEST_F(EffectWrapper, StartsInactiveAndPowersTheEffectWithItsActivation)
{
    auto fx = make();
    CountingObserver observer;
    fx->AddObserver(&observer);
    EXPECT_FALSE(fx->IsActive());
    EXPECT_EQ(probeOf(*fx).powerOn, 0);

    fx->Activate(false);
    EXPECT_TRUE(fx->IsActive());
    EXPECT_EQ(probeOf(*fx).powerOn, 1);
    fx->Activate(true);
    EXPECT_EQ(observer.activations, 1) << "a second activation changes nothing";

    fx->Deactivate();
    fx->Deactivate();
    EXPECT_EQ(probeOf(*fx).powerOn, 0);
    EXPECT_EQ(observer.activations, 3) << "deactivating an inactive wrapper still tells the observers";
    // Needed because the observer is declared after the wrapper and is therefore destroyed before
    // it.
    fx->RemoveObserver(&observer);
}

TEST_F(EffectWrapper, ProcessesOnlyBlocksOfItsOwnChannelCount)
{
    auto fx = make();
    fx->Activate(false);
    fx->setParameter(0, 1.0f); // gain 2
    Block stereo(8);
    stereo.fill(0.5f, 0.25f);
    auto p = stereo.param();
    ASSERT_TRUE(fx->Process(&p));
    // 0.5 * 2 = 1.0 and 0.25 * 2 = 0.5 are exact in float, so plain equality is enough.
    EXPECT_EQ(stereo.out[0].data[3], 1.0f);
    EXPECT_EQ(stereo.out[1].data[3], 0.5f);

    Block mono(8, 1);
    mono.fill(0.5f, 0.0f);
    // Preset to 7, which an input of 0.5 at gain 2 cannot produce, so finding it afterwards shows
    // that the refused block was not written.
    std::fill_n(mono.out[0].data, 8, 7.0f);
    auto q = mono.param();
    EXPECT_FALSE(fx->Process(&q));
    EXPECT_EQ(mono.out[0].data[0], 7.0f);
}

TEST_F(EffectWrapper, MapsMidiValuesAndReportsIndicesOutOfRange)
{
    auto fx = make();
    // The scale ends at 127, so 64 gives about 0.504 and not one half. The expected value is
    // divided in double and then narrowed, because the comparison is exact.
    for (const auto& [value, expected] : {std::pair{127, 1.0f}, {0, 0.0f}, {64, static_cast<float>(64.0 / 127.0)}}) {
        fx->setParamByMIDI(1, value);
        EXPECT_EQ(fx->getParameter(1), expected) << value;
    }

    LogCapture log;
    CountingObserver observer;
    fx->AddObserver(&observer);
    const int count = fx->getNumParameters();
    // With 2 parameters, index 2 is the first one out of range; the read gives 0 and logs two
    // lines.
    EXPECT_EQ(fx->getParameter(count), 0.0f);
    ASSERT_EQ(log.count(LogLevel::Error), 2);
    EXPECT_EQ(log.lines[0].message, "Trying to assign parameter value which index exceeds fx's total parameter count.");
    EXPECT_EQ(log.lines[1].message, "Test.Gain's total parameter count is 2,but trying to assign param index:2");
    EXPECT_EQ(log.lines[1].category, "audio");
    // The test effect itself would answer "value -1", so the empty text shows that the wrapper
    // stops the index.
    EXPECT_TRUE(fx->getParameterText(-1).empty());

    log.lines.clear();
    fx->setParameter(count, 0.9f);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(observer.parameters, std::vector<int>{count}) << "observers hear of every set, in range or not";
    fx->RemoveObserver(&observer);
}

TEST_F(EffectWrapper, PassesSettingsOnceAndClampsTheTempo)
{
    auto fx = make();
    // A baseline, since creating the wrapper may already have prepared the effect.
    const int before = probeOf(*fx).rateCalls;
    fx->setSampleRate(48000.0);
    fx->setSampleRate(48000.0);
    EXPECT_EQ(probeOf(*fx).rateCalls, before + 1);

    SystemParam s;
    s.bpm = 20.0;
    s.inChannels = 1;
    s.maxBlockSize = 256;
    fx->onSystemParamChanged(s);
    // 20 lies below the lower limit, so the effect receives 40.
    EXPECT_EQ(probeOf(*fx).bpm, 40.0f);
    EXPECT_EQ(probeOf(*fx).maxBlock, 256);
    EXPECT_EQ(fx->channels(), 1);

    // A new rate and a new longest block together prepare the effect once.
    const int beforeBoth = probeOf(*fx).rateCalls;
    s.sampleRate = 96000;
    s.maxBlockSize = 512;
    fx->onSystemParamChanged(s);
    EXPECT_EQ(probeOf(*fx).rateCalls, beforeBoth + 1);
    EXPECT_EQ(probeOf(*fx).rate, 96000.0f);
    EXPECT_EQ(probeOf(*fx).maxBlock, 512);
}

TEST_F(EffectWrapper, ACloneKeepsParametersActivationAndChannels)
{
    auto fx = make();
    fx->Activate(false);
    // Both values differ from the defaults 0.5 and 0.25, so a copy that was merely created afresh
    // would fail.
    fx->setParameter(0, 0.8f);
    fx->setParameter(1, 0.1f);
    fx->setChannels(1);
    fx->setModulePresetName("Warm");
    auto copy = fx->Clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), fx.get());
    EXPECT_TRUE(copy->IsActive());
    EXPECT_EQ(copy->getParameter(0), 0.8f);
    EXPECT_EQ(copy->getParameter(1), 0.1f);
    EXPECT_EQ(copy->channels(), 1);
    EXPECT_EQ(copy->modulePresetName(), "");
    EXPECT_TRUE(copy->serializeConfig().isNull());
}

TEST_F(EffectWrapper, GlobalEqStaysStereoAndTakesTheTempoOnlyWhenFlagged)
{
    FxDescriptor descriptor(L"EQ4");
    GlobalEQ eq(descriptor);
    EXPECT_FALSE(eq.IsActive());
    SystemParam s;
    s.inChannels = 1;
    s.bpm = 90.0;
    s.changeMask = 1;
    eq.onSystemParamChanged(s);
    // The one-channel request has no effect on this wrapper, while the ordinary one takes it over.
    EXPECT_EQ(eq.channels(), 2);
    // The library's own four-band EQ keeps the tempo it is given.
    EXPECT_NE(eq.effect()->bpm(), 90.0f);
    // Nothing but the mask changes, from 1 to 8, so the tempo arriving now depends on the mask
    // alone.
    s.changeMask = 8;
    eq.onSystemParamChanged(s);
    EXPECT_EQ(eq.effect()->bpm(), 90.0f);
}

TEST_F(EffectWrapper, AVariantNameCreatesTheKeysEffectUnderTheFullName)
{
    // The part before the '!' selects the registered effect, while the wrapper carries the whole
    // name.
    auto first = make(L"Test.Gain!first-variant");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), "Test.Gain!first-variant");
    // If the defaults were taken from a live instance, this 0.9 would show up in them below.
    first->setParameter(0, 0.9f);
    auto second = make(L"Test.Gain!first-variant");
    const auto defaults = CFxFactory::sharedInstance().defaultValues("Test.Gain!first-variant");
    ASSERT_TRUE(defaults);
    EXPECT_EQ(*defaults, (std::vector<double>{0.5, 0.25})) << "the first creation fixes the defaults";

    try {
        make(L"!x");
        FAIL() << "the empty key is unknown";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid fxid");
    }
    // A null descriptor yields an empty result, unlike an unknown key, which throws.
    EXPECT_FALSE(CFxFactory::sharedInstance().CreateFx(nullptr));
}

TEST(FxDescriptorRegistry, KeepsTheLastDescriptorOfAName)
{
    struct Registry : FxDescriptorManager {
        IFxDescriptor* getFxProviderBySigPathElement(const Json::Value&) const override { return nullptr; }
    };
    struct Tracked : FxDescriptor {
        Tracked(bool* destroyed) : FxDescriptor(L"Same"), destroyed_(destroyed) {}
        ~Tracked() override { *destroyed_ = true; }
        bool* destroyed_;
    };
    Registry registry;
    bool firstDestroyed = false, secondDestroyed = false;
    registry.addDescriptor(std::make_unique<Tracked>(&firstDestroyed));
    auto second = std::make_unique<Tracked>(&secondDestroyed);
    // Taken before ownership moves away; the pointer stays good because the registry keeps this
    // descriptor.
    IFxDescriptor* kept = second.get();
    registry.addDescriptor(std::move(second));
    EXPECT_TRUE(firstDestroyed);
    EXPECT_FALSE(secondDestroyed);
    EXPECT_EQ(registry.getFxProvider("Same"), kept);
    EXPECT_EQ(registry.getFxProvider(""), nullptr);
    EXPECT_EQ(registry.getFxProvider("same"), nullptr);
}
