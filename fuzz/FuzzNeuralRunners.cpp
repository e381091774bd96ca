// The network runners built from the sizes and weights a model file gives
// them: any sizes either build a network that runs, or fail with an error
// before anything sizeable is allocated.

#include "neural/ConvNet.h"
#include "neural/LSTM.h"
#include "neural/Linear.h"
#include "neural/WaveNet.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads values off the input, zeros once it runs out.
class Reader {
public:
    // Keeps the pointer without copying, so the input bytes must outlive the reader.
    Reader(const std::uint8_t* data, std::size_t size)
        : data_(data), size_(size)
    {
    }
    // Takes up to four bytes in the machine's byte order and fills the rest with zeros: six bytes
    // of input give one full value, one built from two bytes, then zeros for good.
    std::int32_t next()
    {
        std::int32_t v = 0;
        // at_ never passes size_, so the subtraction cannot wrap.
        const std::size_t n = size_ - at_ < sizeof v ? size_ - at_ : sizeof v;
        std::memcpy(&v, data_ + at_, n);
        at_ += n;
        return v;
    }
    // The remainder keeps the sign of the drawn value, so the result lies strictly between -range
    // and range; callers that need a count mask it or negate it.
    std::int32_t small(std::int32_t range) { return next() % range; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

const char* const kActivations[] = {"Tanh", "Hardtanh", "Fasttanh", "ReLU", "Sigmoid", "Swish"};

// Each architecture consumes the input in its own fixed order, so changing the order or number of
// reads gives existing inputs another meaning. Constructor exceptions pass through to the caller.
std::unique_ptr<DSP<float>> build(Reader& in)
{
    const int architecture = static_cast<int>(static_cast<std::uint32_t>(in.next()) % 4);
    // The weight count is drawn too, near the right one or anywhere.
    const std::int32_t weightCount = in.small(1 << 16);
    // The count's magnitude stays below 65536, so negating it cannot overflow.
    std::vector<float> weights(static_cast<std::size_t>(weightCount < 0 ? -weightCount : weightCount));
    // The weights repeat every 17 entries from -0.08 to 0.08, which keeps them small and the same
    // on every run.
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] = 0.01f * static_cast<float>(static_cast<int>(i % 17) - 8);
    switch (architecture) {
    case 0: {
        const int rf = in.next();
        return std::make_unique<Linear<float>>(rf, (in.next() & 1) != 0, weights);
    }
    case 1: {
        const int channels = in.next();
        // The mask turns a negative remainder into a valid count from 0 to 7: -3 becomes 5.
        std::vector<int> dilations(static_cast<std::size_t>(in.small(8) & 7));
        for (int& d : dilations)
            d = in.next();
        const bool batchnorm = (in.next() & 1) != 0;
        return std::make_unique<convnet::ConvNet<float>>(channels, dilations, batchnorm,
                                                         kActivations[static_cast<unsigned>(in.next()) % 6], weights);
    }
    case 2: {
        const int layers = in.next(), inputSize = in.next(), hidden = in.next();
        nlohmann::json parametric = nlohmann::json::object();
        // Counts down from at most 3, so p1 exists whenever there is any parameter; the process
        // calls set that name.
        for (int p = in.small(4) & 3; p > 0; --p) {
            std::string name = "p";
            name += std::to_string(p);
            parametric[name] = 0.5;
        }
        return std::make_unique<lstm::LSTM<float>>(layers, inputSize, hidden, weights, parametric);
    }
    default: {
        std::vector<qv::LayerArrayParams> arrays(static_cast<std::size_t>(in.small(4) & 3));
        for (auto& a : arrays) {
            a.channels = in.next();
            a.head_size = in.next();
            a.kernel_size = in.next();
            a.dilations.resize(static_cast<std::size_t>(in.small(8) & 7));
            for (int& d : a.dilations)
                d = in.next();
            // The cast to unsigned keeps the index within 0 to 5 for negative draws.
            a.activation = kActivations[static_cast<unsigned>(in.next()) % 6];
            a.gated = (in.next() & 1) != 0;
        }
        return std::make_unique<qv::WaveNet<float>>(arrays, (in.next() & 1) != 0, std::vector<std::string>{},
                                                    weights);
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The WaveNet runner reports a successful load on standard output.
    std::cout.setstate(std::ios::failbit);
    Reader in(data, size);
    std::unique_ptr<DSP<float>> network;
    // An exception derived from std::exception is an accepted refusal of the sizes; any other type
    // escapes and counts as a failure.
    try {
        network = build(in);
    } catch (const std::exception&) {
        return 0;
    }
    std::vector<float> input(64), output(64);
    for (std::size_t t = 0; t < input.size(); ++t)
        input[t] = 0.01f * static_cast<float>(t % 13);
    float* ins[1] = {input.data()};
    float* outs[1] = {output.data()};
    network->prepare(64);
    // No length exceeds the 64 frames prepared and buffered; the full block is followed by shorter
    // ones, each finalized with its own length before the next begins.
    for (int n : {64, 1, 17}) {
        network->process(ins, outs, 1, n, 1.0f, 1.0f, {{"Input", 0.0f}, {"p1", 0.25f}});
        network->finalize_(n);
    }
    return 0;
}
