#pragma once

// The product's signal path under test: the factory amp presets read from
// the source tree as the amp catalogue (every preset an amplifier), a few
// in-memory presets, and test effects under keys the registry fill treats
// specially. prepare() installs them once, before the first helper.
#include "support/FolderAmpCatalogue.h"

#include <json/value.h>

#include <string>

namespace productfixture {

// A small amp whose layout has a knob, a composite switch of three and a
// knob again; its cabinet parameters are [{"id": 3, "value": 0.5}].
inline const std::string kPanelAmp = "test.panel";
// An amp preset whose id is also an effect key.
inline const std::string kOverridden = "Test.Overridden";
// A preset id that the neural amp's descriptor takes over.
inline const std::string kNeuralName = "native.NAMAmp";
inline const std::string kClassicAmp = "lumora.classic.plexi";
inline const std::string kVantorAmp = "lumora.vantor.dual-rectifier";

void prepare();
// A base that prepares before the members of the class deriving from it.
struct Prepared {
    Prepared() { prepare(); }
};
Json::Value parseJson(const std::string& text);

// A preset of an amp, a spring tank and the cabinet with the amp's cabinet
// model; "bpm" 100.
Json::Value ampPreset(const std::string& name, const std::string& ampId);

} // namespace productfixture
