#pragma once

// The product's two live signal paths. TarnLiveSigPathImpl is the user's
// chain followed by gain compensation (created off), with the product's
// amplifier and cabinet operations. NormalizationLiveSigPathImpl is the
// loudness-measuring twin: white noise before the chain, a loudness meter
// after it, both on. Call initProcessorAndTopology() on either before it
// runs.
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

#include <map>
#include <memory>
#include <string>

class FxAmpCab;

namespace qv {

class TarnLiveSigPathImpl : public LiveSigPathImpl {
public:
    TarnLiveSigPathImpl();
    ~TarnLiveSigPathImpl() override;

    std::vector<audioprocessor::AudioProcessor*> getCustomProcessorsToInsertAfterSigPath() override;

    // Puts the amp preset amp["ampId"] at ampIndex under a new unique id.
    // With replaceCab a new cabinet block takes cabIndex, the same id and
    // the preset's cabinet parameters; without, the cabinet there takes
    // the id, so the two stay a pair.
    void replaceProductAmp(const FxIndex& ampIndex, const Json::Value& amp, bool replaceCab, const FxIndex& cabIndex) override;
    // The last amplifier and cabinet of an unsplit chain; {null, null} once
    // the chain is split.
    std::pair<CFxMidiDeco*, CFxMidiDeco*> getAmpCabPairOnSinglePath() const override;
    // Copies a classic amp's parameters, the cabinet's impulse-response
    // files and then the cabinet's parameters; nothing for another amp.
    void copyParamsToClonedAmpAndCab(const CFxMidiDeco* fromAmp, CFxMidiDeco* toAmp, const CFxMidiDeco* fromCab,
                                     CFxMidiDeco* toCab) const override;
    // The parameter's value in a fresh effect of fx's name (a mixer reads the
    // stereo mixing effect), made once per name and kept. Nothing (ERROR
    // "failed to create default effect.") when none can be made; the next
    // call tries again.
    std::optional<float> extractFxParameterDefaultValue(const CFx* fx, int paramIndex) override;

    // The cabinet block at the address for microphone 0 or 1; null (ERROR
    // "invalid cab index" when the address holds none).
    FxAmpCab* toCabIfValid(const FxIndex& index, int micPosition) const;
    void copyConcreteCabStates(const CFxMidiDeco* from, CFxMidiDeco* to) const;

    CFxMidiDeco* gainCompensator() const { return m_gainCompensator.get(); }

private:
    std::shared_ptr<CFxMidiDeco> m_gainCompensator;
    std::map<std::string, std::unique_ptr<CFx>> m_defaultEffects;
};

class NormalizationLiveSigPathImpl : public LiveSigPathImpl {
public:
    NormalizationLiveSigPathImpl();
    ~NormalizationLiveSigPathImpl() override;

    std::vector<audioprocessor::AudioProcessor*> getCustomProcessorsToInsertBeforeSigPath() override;
    std::vector<audioprocessor::AudioProcessor*> getCustomProcessorsToInsertAfterSigPath() override;

    CFxMidiDeco* noiseGenerator() const { return m_noiseGenerator.get(); }
    CFxMidiDeco* loudnessMeter() const { return m_loudnessMeter.get(); }

private:
    std::shared_ptr<CFxMidiDeco> m_noiseGenerator;
    std::shared_ptr<CFxMidiDeco> m_loudnessMeter;
};

} // namespace qv
