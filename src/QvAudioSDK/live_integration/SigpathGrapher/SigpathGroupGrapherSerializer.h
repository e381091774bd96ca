#pragma once

// The grapher's group list as the JSON array the page draws and the scene
// slots are built from: one object per group, {"purpose", "Fxs"}. A single,
// mixer or middle-effect group is "single" with its entries in order (the
// mixer group starts with the mixer's entry); a dual group is "dual" with
// one array per path. What each entry holds is the delegate's: a null entry
// is left out. No groups at all give JSON null.
#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroupGrapher.h"

#include <json/value.h>

namespace qv {

class SigpathGroupGrapherSerializeDelegate {
public:
    virtual ~SigpathGroupGrapherSerializeDelegate() = default;
    // The entry of one processor; null for none.
    virtual Json::Value Serialize(const audioprocessor::AudioProcessor& processor) const = 0;
};

class SigpathGroupGrapherSerializer {
public:
    explicit SigpathGroupGrapherSerializer(const SigpathGroupGrapherSerializeDelegate& delegate) : m_delegate(delegate) {}

    Json::Value Serialize(const SigpathGroupGrapher& grapher) const;
    // One group object.
    Json::Value Serialize(const SigpathGroup& group) const;

private:
    // The delegate's non-null entries of one channel of the group.
    Json::Value serializeChannel(const SigpathGroup& group, int channel) const;

    const SigpathGroupGrapherSerializeDelegate& m_delegate;
};

} // namespace qv
