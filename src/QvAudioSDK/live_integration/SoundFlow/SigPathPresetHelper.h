#pragma once

// The product's answer to what the generic signal-path code leaves open:
// which effect to create for a sig-path element, a name or a kind with an
// id, and which product keys to write when an effect is saved. It owns the
// product's descriptor registry, the sig-path builder and the sig-path
// serializer; the live signal path that takes it attaches its sound flow.
#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"
#include "QvAudioSDK/live_integration/SoundFlow/SigPathDelegates.h"

#include <memory>

namespace qv {

class LiveSoundFlow;
class SigpathPresetBuilder;
class SigpathSerializer;

class SigPathPresetHelper : public SigPathBuilderDelegate, public SigPathSerializerDelegate {
public:
    SigPathPresetHelper() = default;
    SigPathPresetHelper(const SigPathPresetHelper&) = delete;
    SigPathPresetHelper& operator=(const SigPathPresetHelper&) = delete;
    // Releases the registry first, then the serializer, then the builder.
    ~SigPathPresetHelper() override;

    // The sound flow whose selection isCurrentSelected reads; null until the
    // live signal path attaches itself.
    LiveSoundFlow* liveSoundFlow() const { return m_liveSoundFlow; }
    void setLiveSoundFlow(LiveSoundFlow* flow) { m_liveSoundFlow = flow; }
    const SigpathPresetBuilder* sigpathBuilder() const { return m_builder.get(); }
    const SigpathSerializer* sigpathSerializer() const { return m_serializer.get(); }
    FxDescriptorManager* descriptorManager() const { return m_registry.get(); }

protected:
    LiveSoundFlow* m_liveSoundFlow = nullptr;
    std::unique_ptr<SigpathPresetBuilder> m_builder;
    std::unique_ptr<SigpathSerializer> m_serializer;
    std::unique_ptr<FxDescriptorManager> m_registry;
};

} // namespace qv
