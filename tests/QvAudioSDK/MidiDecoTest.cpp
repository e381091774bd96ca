/*
 * Exercises a MIDI and automation decorator wrapped around one effect. The fixture keeps a handle
 * on both, so a test can send a message to the decorator and read the outcome straight from the
 * effect. A controller or slot has to be mapped before it can reach a parameter or the power
 * switch. The later tests turn to identity: what makes two processors equal, and which state a
 * clone carries over.
 */
#include "EngineTestSupport.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxFactory.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

class MidiDeco : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerTestEffects();
        effect = CFxFactory::sharedInstance().CreateFx(&descriptor);
        deco = std::make_shared<CFxMidiDeco>(effect);
    }
    FxDescriptor descriptor{L"Test.Gain"};
    std::shared_ptr<CFx> effect;
    std::shared_ptr<CFxMidiDeco> deco;
};

} // namespace

TEST_F(MidiDeco, AControllerDrivesEveryParameterMappedToIt)
{
    // Mapped in descending order, so the results 0 and {0, 1} follow the parameter index and not
    // the order of the calls.
    deco->setMidiForParam(20, 1);
    deco->setMidiForParam(20, 0);
    EXPECT_EQ(deco->parameterIndexByMidi(20), 0);
    EXPECT_EQ(deco->parameterIndexesOfMidi(20), (std::vector<int>{0, 1}));
    deco->process_midi(20, 127);
    EXPECT_EQ(effect->getParameter(0), 1.0f);
    EXPECT_EQ(effect->getParameter(1), 1.0f);

    deco->clearMidi(20);
    EXPECT_EQ(deco->midiForParamter(0), -1);
    EXPECT_EQ(deco->midiForParamter(1), 20) << "only the lowest parameter on the controller loses it";
}

TEST_F(MidiDeco, ThePowerIndexTogglesOnEveryMessage)
{
    deco->Activate(true);
    EXPECT_TRUE(effect->IsActive()) << "the argument is ignored";
    deco->setMidiForParam(30, kPowerParamIndex);
    std::vector<bool> states;
    // The value plays no part: starting active, 127, 0 and 127 give off, on, off.
    for (const int value : {127, 0, 127}) {
        deco->process_midi(30, value);
        states.push_back(deco->IsActive());
    }
    EXPECT_EQ(states, (std::vector<bool>{false, true, false}));

    // processMidiEx acts on the target it is given.
    auto other = CFxFactory::sharedInstance().CreateFx(&descriptor);
    deco->processMidiEx(30, 0, other.get());
    EXPECT_TRUE(other->IsActive());
    EXPECT_FALSE(deco->IsActive());
}

TEST_F(MidiDeco, AutomationSlotsDriveParametersAndPower)
{
    deco->Activate(false);
    deco->setAutomationForParam(5, kPowerParamIndex);
    struct Step {
        float value;
        bool active;
    };
    // Unlike the MIDI power message, a slot sets the state by level: 0.4 is off, 0.5 is already
    // on, and 0.7 keeps it on instead of toggling it back.
    for (const Step step : {Step{0.4f, false}, {0.5f, true}, {0.7f, true}}) {
        EXPECT_TRUE(deco->process_automation(5, step.value));
        EXPECT_EQ(deco->IsActive(), step.active) << step.value;
    }
    EXPECT_FALSE(deco->process_automation(6, 1.0f));

    // Neither slot 40 nor slot -1 is stored, so parameter 1 still has no slot afterwards.
    deco->setAutomationForParam(40, 1);
    deco->setAutomationForParam(-1, 1);
    EXPECT_EQ(deco->getParamIndexByAutomation(40), -1);
    EXPECT_EQ(deco->getFirstAutomationByIndex(1), -1);

    // Slot 2 is reported though 7 was assigned first: the lowest slot wins. Clearing by parameter
    // drops both, whereas clearMidi removed a single mapping.
    deco->setAutomationForParam(7, 1);
    deco->setAutomationForParam(2, 1);
    EXPECT_EQ(deco->getFirstAutomationByIndex(1), 2);
    EXPECT_TRUE(deco->process_automation(7, 0.3f));
    EXPECT_EQ(effect->getParameter(1), 0.3f);
    deco->clearAutomationForParam(1);
    EXPECT_EQ(deco->getParamIndexByAutomation(7), -1);
    EXPECT_EQ(deco->getParamIndexByAutomation(2), -1);
}

TEST_F(MidiDeco, ComparesEqualToItsEffectAndToOtherDecoratorsOfIt)
{
    CFxMidiDeco twin(effect);
    // Same descriptor but an effect of its own, so equality rests on the wrapped instance and not
    // on the kind of effect.
    auto stranger = std::make_shared<CFxMidiDeco>(CFxFactory::sharedInstance().CreateFx(&descriptor));
    const qv::audioprocessor::AudioProcessor& asProcessor = *deco;
    EXPECT_TRUE(asProcessor == twin);
    EXPECT_TRUE(asProcessor == *effect);
    EXPECT_FALSE(asProcessor == *stranger);
    EXPECT_EQ(deco->name(), "Test.Gain");
}

TEST_F(MidiDeco, ACloneKeepsTypesAndAmpMarkAndGetsAnIdOfItsOwn)
{
    deco->setMidiForParam(11, 0);
    deco->setAutomationForParam(3, 1);
    deco->setUniqueId("ID-1");
    deco->setParamType(0, 4);
    deco->setAmp(true);
    deco->setModulePresetName("Crunch");
    EXPECT_EQ(effect->modulePresetName(), "Crunch");
    deco->Activate(false);
    // Set directly on the effect behind the decorator; the clone still shows 0.3 because its own
    // new effect takes over the parameter value.
    effect->setParameter(0, 0.3f);

    auto copy = std::dynamic_pointer_cast<CFxMidiDeco>(deco->Clone());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->wrapped(), effect);
    EXPECT_EQ(copy->paramTypes(), deco->paramTypes());
    EXPECT_TRUE(copy->isAmp());
    EXPECT_EQ(copy->midiForParamter(0), -1);
    EXPECT_EQ(copy->getFirstAutomationByIndex(1), -1);
    EXPECT_EQ(copy->uniqueId().size(), 36u) << "scenes and MIDI maps address the clone apart";
    EXPECT_NE(copy->uniqueId(), deco->uniqueId());
    EXPECT_NE(std::dynamic_pointer_cast<CFxMidiDeco>(deco->Clone())->uniqueId(), copy->uniqueId());
    EXPECT_EQ(copy->modulePresetName(), "");
    EXPECT_TRUE(copy->IsActive());
    EXPECT_EQ(copy->getParameter(0), 0.3f);
}
