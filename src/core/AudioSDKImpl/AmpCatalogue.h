#pragma once

// What the product's signal path reads of the amp catalogue: the amp
// presets (their documents, their ids, their cabinet parameters) and the
// ids of the amplifier gear list.
#include "core/AudioSDKImpl/AmpPresetSource.h"

#include <optional>
#include <string>
#include <vector>

class AmpCatalogue : public AmpPresetSource {
public:
    // The amp-preset ids, in the catalogue's order.
    virtual std::vector<std::string> presetIds() const = 0;
    // The ids of the amplifier gear list (the effects that count as amps).
    virtual std::vector<std::string> amplifierIds() const = 0;
    // The preset's cabinet-parameter document as compact JSON text, or
    // nothing for an unknown id.
    virtual std::optional<std::string> cabinetParamsText(const std::string& id) const = 0;
};

namespace qv {

// The catalogue the preset helpers, the amp names and the product path
// read: the gear catalogue, unless a tool or a test installed another.
const AmpCatalogue& ampCatalogue();
// Installs catalogue (null: the gear catalogue again); it must outlive its
// use. The amp names are read once per process, so install it before the
// first preset helper is built.
void setAmpCatalogue(const AmpCatalogue* catalogue);

} // namespace qv
