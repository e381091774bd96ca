#pragma once

// The component builders: one effect element, the Mixer element with the
// chain after it, and the Splitter element with its paths and middle effects.
#include "QvAudioSDK/live_integration/SigPathPresetBuilder/SigpathPresetBuilder.h"

#include <unordered_map>

namespace qv::detail {

// Accepts every "dspId": keep it last.
class SigpathCFXBuilder : public SigpathComponentBuilder {
public:
    bool isAccept(const std::string&) const override { return true; }
    bool create(SigpathBuildingParam& param, const Json::Value& element) const override;
    // Creates and configures one block without placing it; null when none.
    static std::unique_ptr<CFx> createAndConfigureFx(const Json::Value& element, SigpathBuildingParam& param);
};

class SigpathMixerBuilder : public SigpathComponentBuilder {
public:
    bool isAccept(const std::string& dspId) const override { return dspId == "Mixer"; }
    bool create(SigpathBuildingParam& param, const Json::Value& element) const override;
};

class SigpathSplitterBuilder : public SigpathComponentBuilder {
public:
    bool isAccept(const std::string& dspId) const override { return dspId == "Splitter"; }
    bool create(SigpathBuildingParam& param, const Json::Value& element) const override;
};

class SplitterParameterApplier {
public:
    explicit SplitterParameterApplier(SigpathBuildingParam& param) : m_param(param) {}
    std::unique_ptr<audioprocessor::SerialAudioProcessorGroup> CreateAndApplySigpath(const SigPathBuilderDelegate& delegate,
                                                                                   const Json::Value& path, bool requireAmp) const;
    bool ApplySigpathIntoSplitter(std::unique_ptr<audioprocessor::SerialAudioProcessorGroup> path, const Json::Value& pathJson) const;

private:
    SigpathBuildingParam& m_param;
};

// The Mixer element's automation members and the mixer parameter each binds.
const std::unordered_map<const std::string*, int>& getAutomationKeyIndexMap();

} // namespace qv::detail
