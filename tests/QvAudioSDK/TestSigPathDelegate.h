#pragma once

// Stands in for the product's preset helper in the builder and serializer
// tests (and the reader's fuzz target): a registry of test descriptors, amp
// marks for the amp ids, and the selection written back.
#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"
#include "QvAudioSDK/live_integration/SigPathPresetBuilder/SigpathPresetBuilder.h"
#include "QvAudioSDK/live_integration/SigpathSerializer/SigpathSerializer.h"

#include <memory>
#include <set>
#include <string>

namespace enginetest {

// Amp ids ("dspId" "TarnOneAmp" with this "ampId") and the effect each plays.
inline const std::string kAmpId = "amp.classic";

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
    std::unique_ptr<CFxMidiDeco> decorate(IFxDescriptor* descriptor) const;

    struct Registry : FxDescriptorManager {
        IFxDescriptor* getFxProviderBySigPathElement(const Json::Value& element) const override;
    } m_registry;
    std::set<std::string> m_ampNames;
};

} // namespace enginetest
