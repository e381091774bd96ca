#pragma once

// The product's faces that the generic signal-path builders and serializers
// call: creating decorated effects for sig-path elements, and the product
// keys and selection written back.
#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"

#include <json/value.h>

#include <memory>
#include <string>

namespace qv {

class SigPathBuilderDelegate {
public:
    virtual ~SigPathBuilderDelegate() = default;
    // The decorated effect an element names by "dspId" (and "ampId"); empty
    // when none.
    virtual std::unique_ptr<CFxMidiDeco> createFX(const Json::Value& element) const = 0;
    virtual std::unique_ptr<CFxMidiDeco> createFXById(const std::string& id) const = 0;
    virtual std::unique_ptr<CFxMidiDeco> createFXByDescriptor(const std::string& descriptor, const std::string& id) const = 0;
    virtual std::unique_ptr<GlobalEQ> createGlobalEQ() const { return {}; }
};

class SigPathSerializerDelegate {
public:
    virtual ~SigPathSerializerDelegate() = default;
    virtual bool isCurrentSelected(const CFx& fx) const = 0;
    // Clears element and writes the product keys of fx; false when fx cannot
    // be written.
    virtual bool serializeFxForPreset(Json::Value& element, const CFx& fx) const = 0;
    virtual bool serializeMidiParam(Json::Value& parameter, const CFx& fx, int index) const = 0;
};

} // namespace qv
