#pragma once

// Builds a preset's "sigPath" into processors: a serial group of the chain's
// blocks, a dual-path section as a splitter (paths and middle effects inside)
// followed by a mixer (the chain after it inside). Each element goes to the
// first component builder that accepts its "dspId"; every effect is created
// through the builder delegate. A document that breaks the format builds
// nothing: the failure is logged (the preset named, its body only at DEBUG)
// and the result is empty.
#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"
#include "QvAudioSDK/live_integration/SoundFlow/SigPathDelegates.h"

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace qv {

class Splitter;
class Mixer;
class MiddleFx;

class SigpathPresetBuilder {
public:
    struct BuildResult {
        // The top-level blocks in document order (owned, not activated);
        // empty when the build failed.
        std::shared_ptr<audioprocessor::SerialAudioProcessorGroup> container;
        CFx* selected = nullptr;
    };
    virtual ~SigpathPresetBuilder() = default;
    virtual BuildResult create(const Json::Value& preset) const = 0;
};

namespace detail {

// The state of one build.
struct SigpathBuildingParam {
    const SigPathBuilderDelegate* delegate = nullptr;
    std::shared_ptr<audioprocessor::SerialAudioProcessorGroup> container;
    Splitter* splitter = nullptr;
    Mixer* mixer = nullptr;
    CFx* selected = nullptr;
    bool amp = false; // set once any built block is an amp

    // Appends to the splitter's middle-effect list; false without a splitter
    // or a middle effect.
    bool appendSplitterMiddleFx(std::unique_ptr<MiddleFx> middle);
};

class SigpathComponentBuilder {
public:
    virtual ~SigpathComponentBuilder() = default;
    virtual bool isAccept(const std::string& dspId) const = 0;
    virtual bool create(SigpathBuildingParam& param, const Json::Value& element) const = 0;
};

} // namespace detail

class GenericSigpathPresetBuilder : public SigpathPresetBuilder {
public:
    explicit GenericSigpathPresetBuilder(const SigPathBuilderDelegate* delegate) : m_delegate(delegate) {}
    // Appends unless that very builder is in the list already.
    void appendComponentBuilder(std::unique_ptr<detail::SigpathComponentBuilder>&& builder);
    BuildResult create(const Json::Value& preset) const override;
    bool buildComponent(detail::SigpathBuildingParam& param, const Json::Value& element) const;

private:
    std::vector<std::unique_ptr<detail::SigpathComponentBuilder>> m_builders;
    const SigPathBuilderDelegate* m_delegate;
};

// A short, safe description of a JSON element for log lines at ERROR (its
// "dspId" and "id"); the element itself goes to DEBUG.
std::string describeElement(const Json::Value& element);

} // namespace qv
