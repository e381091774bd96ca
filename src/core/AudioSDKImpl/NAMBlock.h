#pragma once

// The neural block ("native.NAMBlock"): a chain member that plays the model
// host installed in it, and passes its input on (producing nothing) while it
// holds none. It has no parameters and ignores sample rate, channel and
// tempo changes: a model runs at whatever rate the host application runs.
#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"

#include "neural/VAModeller.h"

#include <memory>

class NAMBlock : public CFx {
public:
    explicit NAMBlock(const IFxDescriptor* descriptor);
    ~NAMBlock() override;

    // Active and holding a host: the host on channels 0 and 1 (only 0 for a
    // one-channel block), and true.
    bool Process(qv::audioprocessor::ProcessParam* p) override;
    std::string name() const override { return "native.NAMBlock"; }
    void onSystemParamChanged(const qv::audioprocessor::SystemParam&) override {}
    void reset() override {}
    void setSampleRate(double) override {}
    // The host's input channel count; 1 without a host.
    int channels() const override;
    // Both of the host's channel counts; nothing without a host.
    void setChannels(int n) override;
    std::wstring getName() const override { return L"native.NAMBlock"; }
    int getNumParameters() const override { return 0; }
    std::wstring getParameterName(int) const override { return {}; }
    float getParameter(int) const override { return 0.0f; }
    std::wstring getParameterText(int) const override { return {}; }
    void setParameter(int, float) override {}

    // Puts host in place of the one held, which it returns. The caller keeps
    // the audio thread out meanwhile (the neural amp holds its group's lock).
    std::unique_ptr<VAModeller> exchangeModeller(std::unique_ptr<VAModeller> host);

private:
    std::unique_ptr<VAModeller> m_host;
};
