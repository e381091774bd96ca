#pragma once

// The neural amp ("native.NAMAmp"): a neural block followed by a three-band
// tone control, run as an inner serial group, mixed with the dry input. The
// page loads a model file into it; which model it plays is not saved.
#include "core/AudioSDKImpl/NAMBlock.h"

#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

class NAMAmp : public CFx {
public:
    // All 0 to 1. Bass, mid and treble are the tone control's bands 0 to 2
    // (gain value x 30 - 15 dB: low shelf 150 Hz, peak 400 Hz, peak 1500 Hz;
    // its fourth band stays flat); mix is the share of the processed signal,
    // stored as given (not clamped).
    enum Param { kBass = 0, kMid = 1, kTreble = 2, kMix = 3, kParamCount = 4 };

    explicit NAMAmp(const IFxDescriptor& descriptor);
    ~NAMAmp() override;

    // The inner group, then out = mix x out + (1 - mix) x in per channel.
    bool Process(qv::audioprocessor::ProcessParam* p) override;
    // Passes what changed (rate, channels, clamped tempo or a flagged tempo
    // change, maximum block) on to the inner group.
    void onSystemParamChanged(const qv::audioprocessor::SystemParam& s) override;
    std::wstring getName() const override { return L"native.NAMAmp"; }
    int getNumParameters() const override { return kParamCount; }
    // Outside 0 to 3: empty names and texts, value 0, and setting does nothing.
    std::wstring getParameterName(int index) const override;
    float getParameter(int index) const override;
    // The tone control's own texts; the mix as ten times its value, "%f".
    std::wstring getParameterText(int index) const override;
    void setParameter(int index, float value) override;

    // Installs host in the neural block under the inner group's lock and
    // returns the host it replaces, for the caller to destroy outside it.
    std::unique_ptr<VAModeller> setModeller(std::unique_ptr<VAModeller> host);

    // Command thread: loads the model file `name` of `folder` into a new host
    // (made ready for the settings' longest block) and installs it only
    // when the load succeeded. False, with a log line, when the name or file
    // is refused or does not load; the amp then keeps playing what it
    // played. Loads into one amp run one at a time.
    bool loadModel(const std::filesystem::path& folder, const std::string& name);

    const qv::audioprocessor::SerialAudioProcessorGroup& innerGroup() const { return m_group; }

private:
    qv::audioprocessor::SerialAudioProcessorGroup m_group;
    NAMBlock m_block;
    std::shared_ptr<GlobalEQ> m_toneControl;
    std::atomic<float> m_mix{1.0f};
    // The longest block of the settings, for the hosts loads make.
    std::atomic<int> m_maxBlockSize{qv::audioprocessor::SystemParam{}.maxBlockSize};
    std::mutex m_loadMutex;
};
