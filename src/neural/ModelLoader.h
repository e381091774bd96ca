#pragma once

#include "neural/DSP.h"

#include <memory>
#include <string>
#include <string_view>

// The reader of the maker's model files (".qvnam"): one JSON object with
// "version", "architecture", "config", "weights" and an optional
// "metadata", built into one of the network runners.
namespace qv {

// Accepts versions 0.5.x: the text is split at its first two dots and each
// part read as a base-10 integer (leading blanks and a sign allowed, text
// after the digits ignored). Throws std::invalid_argument "Invalid version
// string: <version>" for a part without a number or "Negative version
// component: <version>", std::out_of_range "Version string out of range:
// <version>", and std::runtime_error (the unsupported-version message) for
// any major other than 0 or minor other than 5.
void verifyModelVersion(const std::string& version);

// The network of the model file at path, new (from its initial state).
// Throws on any failure: "Config JSON doesn't exist!\n" for a missing file,
// the JSON parser's errors, the version errors, "Corrupted model file is
// missing weights.", "Unrecognized architecture", a setting's conversion
// error, or the runner's own construction errors.
std::unique_ptr<DSP<float>> get_dsp(const std::string& path);
// The same from the file's text.
std::unique_ptr<DSP<float>> get_dsp_from_json(std::string_view text);

} // namespace qv
