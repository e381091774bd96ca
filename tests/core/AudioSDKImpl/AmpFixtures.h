/*
 * Turns JSON text into a working amp block without touching the disk. FixturePresets parses and
 * stores a preset's two documents by id; AmpUnderTest builds a descriptor on that source, has it
 * create the effect and gives access to its stages. A preset must be added before the amp that
 * uses it is built.
 */
#pragma once

// Amp presets for the amp-block tests, held in memory, and helpers to build
// an amp block from one.
#include "core/AudioSDKImpl/TarnAmp.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <map>
#include <string>

namespace ampfixture {

// Broken JSON marks the running test as failed but does not stop it; the caller still gets a
// value.
inline Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(text);
    EXPECT_TRUE(Json::parseFromStream(builder, stream, &value, &errors)) << errors << text;
    return value;
}

class FixturePresets : public AmpPresetSource {
public:
    std::optional<AmpPresetDocuments> find(const std::string& id) const override
    {
        const auto found = presets.find(id);
        if (found == presets.end())
            return std::nullopt;
        return found->second;
    }
    void add(const std::string& id, const std::string& data, const std::string& layout)
    {
        presets[id] = {parse(data), parse(layout)};
    }
    std::map<std::string, AmpPresetDocuments> presets;
};

// Two stages whose parameters read back as written (held to 0..1).
inline const char* kTwoStages = R"({"sigPath": {"blocks": {"items": [
    {"id": "Amp.Transformer", "isActive": true, "selected": "true"},
    {"id": "Amp.PostProcessing", "isActive": true}]}}})";

// A knob on a stage parameter, as layout JSON.
inline std::string knob(const std::string& stage, int instanceOrder, int index, const std::string& name = "Knob")
{
    return R"({"type": "knob", "displayName": ")" + name + R"(", "blockInfo": {"id": ")" + stage
           + R"(", "instanceOrder": )" + std::to_string(instanceOrder) + R"(, "index": )" + std::to_string(index)
           + "}}";
}

struct AmpUnderTest {
    // The id is widened byte by byte, which suits ASCII ids. The cast to a reference throws
    // std::bad_cast if the descriptor creates another kind of effect.
    AmpUnderTest(const AmpPresetSource& presets, const std::string& id)
        : descriptor(std::wstring(id.begin(), id.end()), presets), owned(descriptor.createFx()),
          amp(dynamic_cast<TarnAmp&>(*owned))
    {
    }
    BlockModel* stage(const std::string& id, int order = 0) { return amp.model().block(id, order); }
    // The id must name a stage the preset has; its first instance is used.
    float stageValue(const std::string& id, int index) { return stage(id)->paramValueForIndex(index); }
    void setStage(const std::string& id, int index, float value) { stage(id)->setParamValueTo(value, index); }

    // Keep this order: the descriptor creates the effect that amp refers to, and destruction runs
    // the other way round.
    TarnAmpDescriptor descriptor;
    std::unique_ptr<CFx> owned;
    TarnAmp& amp;
};

} // namespace ampfixture
