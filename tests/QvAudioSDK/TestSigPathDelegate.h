#pragma once

// Stands in for the product's preset helper in the builder and serializer
// tests (and the reader's fuzz target): a registry of test descriptors, amp
// marks for the amp ids, and the selection written back.
#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/GrapherFxSerializer.h"
#include "QvAudioSDK/live_integration/SigPathPresetBuilder/SigpathPresetBuilder.h"
#include "QvAudioSDK/live_integration/SigpathSerializer/SigpathSerializer.h"
#include "QvAudioSDK/live_integration/SoundFlow/SigPathPresetHelper.h"

#include <memory>
#include <set>
#include <string>

namespace enginetest {

// Amp ids ("dspId" "TarnOneAmp" with this "ampId") and the effect each plays.
inline const std::string kAmpId = "amp.classic";

// The test effects, "Splitter", "Mixer", "MixerTrueStereo", "EQ4" and the
// amp id; decorates what it creates, marking the amp id's effects.
struct TestRegistry : FxDescriptorManager {
    TestRegistry();
    IFxDescriptor* getFxProviderBySigPathElement(const Json::Value& element) const override;
    std::unique_ptr<CFxMidiDeco> decorate(IFxDescriptor* descriptor) const;
    std::set<std::string> ampNames{kAmpId};
};

class TestSigPathDelegate : public qv::SigPathBuilderDelegate, public qv::SigPathSerializerDelegate {
public:
    TestSigPathDelegate();

    std::unique_ptr<CFxMidiDeco> createFX(const Json::Value& element) const override;
    std::unique_ptr<CFxMidiDeco> createFXById(const std::string& id) const override;
    std::unique_ptr<CFxMidiDeco> createFXByDescriptor(const std::string& descriptor, const std::string& id) const override;

    bool isCurrentSelected(const CFx& fx) const override { return &fx == selected; }
    bool serializeFxForPreset(Json::Value& element, const CFx& fx) const override;
    bool serializeMidiParam(Json::Value& parameter, const CFx& fx, int index) const override;

    // The builder and serializer with the three component kinds, as the
    // product registers them.
    qv::GenericSigpathPresetBuilder builder{this};
    qv::GenericSigpathSerializer serializer{this};
    const CFx* selected = nullptr;

    // The "sigPath" array of a built chain as the preset writer writes it:
    // the root's blocks, and after the mixer the blocks of its chain.
    Json::Value write(const qv::audioprocessor::SerialAudioProcessorGroup& root) const;

private:
    TestRegistry m_registry;
};

// The same registry and decorators as the engine's own preset helper: what
// a live signal path owns in the engine tests. Effects are created through
// the effect factory; no global EQ, so a path's output is its chain's.
class TestPresetHelper : public qv::SigPathPresetHelper {
public:
    TestPresetHelper();
    TestRegistry& registry() const { return static_cast<TestRegistry&>(*m_registry); }

    std::unique_ptr<CFxMidiDeco> createFX(const Json::Value& element) const override;
    std::unique_ptr<CFxMidiDeco> createFXById(const std::string& id) const override;
    std::unique_ptr<CFxMidiDeco> createFXByDescriptor(const std::string& descriptor, const std::string& id) const override;
    bool isCurrentSelected(const CFx& fx) const override;
    bool serializeFxForPreset(Json::Value& element, const CFx& fx) const override;
    bool serializeMidiParam(Json::Value& parameter, const CFx& fx, int index) const override;
};

// The grapher entries a product writes, reduced to what the tests compare:
// "uniqueid", "active" and every parameter's "index" and "value"; the live
// view adds "selected".
class TestFxSerializer : public qv::GrapherFxSerializer {
public:
    Json::Value serialize(const CFxMidiDeco* effect, const qv::LiveSigPathImpl* path) override;
    Json::Value serializeScene(const CFxMidiDeco* effect, const qv::LiveSigPathImpl* path) override;
};

} // namespace enginetest
