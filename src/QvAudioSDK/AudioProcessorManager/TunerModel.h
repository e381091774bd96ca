#pragma once

// The tuner in front of the top chain: it feeds input channel 0 to the
// tuner and, while muted, silences the block; unmuted it copies the input
// through, so the chain's result replaces it.
#include "QvAudioSDK/fundamental/AudioProcessor.h"

#include "Tuner/ITuner.h"

#include <atomic>
#include <memory>

namespace qv::tarn {

class TunerModel : public audioprocessor::AudioProcessor {
public:
    // The range of A4 the tuner accepts, Hz.
    static constexpr float kMinA4Hz = 420.0f;
    static constexpr float kMaxA4Hz = 460.0f;

    TunerModel();
    ~TunerModel() override;

    // Inactive: false. Otherwise true: zeros in the first outChannels
    // outputs while muted, else the input copied through.
    bool Process(audioprocessor::ProcessParam* p) override;
    std::string name() const override { return "TunerModel"; }
    // Stores the settings and gives the tuner their rate.
    void onSystemParamChanged(const audioprocessor::SystemParam& settings) override;

    bool muted() const { return m_muted.load(std::memory_order_relaxed); }
    void setMuted(bool muted) { m_muted.store(muted, std::memory_order_relaxed); }
    float a4Hz() const { return m_a4Hz.load(std::memory_order_relaxed); }
    // Refuses (false) a value outside kMinA4Hz to kMaxA4Hz.
    bool setA4Hz(float hz);
    ITuner& tuner() const { return *m_tuner; }

private:
    std::unique_ptr<ITuner> m_tuner;
    std::atomic<float> m_a4Hz{440.0f};
    std::atomic<bool> m_muted{false};
};

} // namespace qv::tarn
