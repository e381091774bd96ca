#pragma once

#include "neural/DSP.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace neural_test {

// Runs a network over the input in blocks of the given lengths (cycled), with
// unit gains and the host's two parameters, calling finalize_ after every
// block as the host does; returns the output.
std::vector<float> render(DSP<float>& network, std::span<const float> input, std::span<const int> blocks,
                          const DSP<float>::Parameters& parameters = {{"Input", 0.0f}, {"Output", 0.0f}});

// A reproducible guitar-like test signal: decaying plucked partials, peak
// about 0.5.
std::vector<float> pluck(int frames, unsigned seed = 1);

// Reads whitespace-separated floats from a text file.
std::vector<float> readFloats(const std::string& path);

} // namespace neural_test
