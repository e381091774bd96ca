#pragma once

// Writes one element of the "sigPath" document for one block of the live
// chain: an effect element, the Splitter element (the whole dual-path
// section) or the Mixer element. Component serializers are asked in order;
// the product's delegate writes its own keys and the selection.
#include "QvAudioSDK/live_integration/SoundFlow/SigPathDelegates.h"

#include <json/value.h>

#include <memory>
#include <vector>

namespace qv {

namespace detail {

class SigpathComponentSerializer {
public:
    virtual ~SigpathComponentSerializer() = default;
    virtual bool isAccept(const CFx& block) const = 0;
    virtual bool serializeToJson(Json::Value& out, const SigPathSerializerDelegate& delegate, const CFx& block, int index) const = 0;
};

class SigpathCFXSerializer : public SigpathComponentSerializer {
public:
    bool isAccept(const CFx& block) const override { return !block.isMixer() && !block.isSplitter(); }
    bool serializeToJson(Json::Value& out, const SigPathSerializerDelegate& delegate, const CFx& block, int index) const override;
};

class SigpathMixerSerializer : public SigpathComponentSerializer {
public:
    bool isAccept(const CFx& block) const override { return block.isMixer(); }
    bool serializeToJson(Json::Value& out, const SigPathSerializerDelegate& delegate, const CFx& block, int index) const override;
};

class SigpathSplitterSerializer : public SigpathComponentSerializer {
public:
    bool isAccept(const CFx& block) const override { return block.isSplitter(); }
    bool serializeToJson(Json::Value& out, const SigPathSerializerDelegate& delegate, const CFx& block, int index) const override;
};

} // namespace detail

class SigpathSerializer {
public:
    virtual ~SigpathSerializer() = default;
    virtual Json::Value serialize(const CFx& block, int index) const;
    virtual void serialize(const CFx& block, int index, Json::Value& out) const = 0;
    // Appends unless that very serializer is in the list already.
    void appendComponentSerializer(std::unique_ptr<detail::SigpathComponentSerializer>&& serializer);

protected:
    std::vector<std::unique_ptr<detail::SigpathComponentSerializer>> m_components;
};

class GenericSigpathSerializer : public SigpathSerializer {
public:
    explicit GenericSigpathSerializer(const SigPathSerializerDelegate* delegate) : m_delegate(delegate) {}
    using SigpathSerializer::serialize;
    // Every accepting serializer writes into out in turn; one that fails
    // ends the walk.
    void serialize(const CFx& block, int index, Json::Value& out) const override;

private:
    const SigPathSerializerDelegate* m_delegate;
};

} // namespace qv
