#pragma once

// Where the amp block finds the data and layout documents of an amp preset:
// the gear catalogue in the product, a fixture in tests.
#include <json/value.h>

#include <optional>
#include <string>

struct AmpPresetDocuments {
    Json::Value data;   // "data.json": {"sigPath": {"blocks": {"items": [...]}}}
    Json::Value layout; // "layout.json": the control array
};

class AmpPresetSource {
public:
    virtual ~AmpPresetSource() = default;
    // Copies of the preset's two documents, or nothing when the source has
    // no preset of that id. Holds the source's lock only while it copies.
    virtual std::optional<AmpPresetDocuments> find(const std::string& id) const = 0;
};
