/*
 * Turns a parsed model record into a network that runs mono blocks. get_dsp picks a builder by
 * architecture name, keeps the concrete runner just long enough to read how many frames it needs
 * to settle, then wraps it in a DSP and feeds it that much silence. The wrapper forwards its calls
 * to the network, which also gets the output gain. Every process must be followed by finalize_
 * with the same count, the order settle keeps too. get_dsp does not look at the record's version;
 * verify_config_version is a separate check.
 */
#include "neural/nam/DSP.h"

#include "neural/ModelBuilders.h"
#include "neural/ModelSettings.h"
#include "neural/NeuralLimits.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace nam {

namespace {

// An LSTM has no receptive field to fill: its state settles within half a
// second of silence at the usual training rate.
constexpr long kLstmSettleFrames = 24000;
constexpr int kSettleBlock = 2048;

// Frames until a runner's fade-in, which starts a receptive field before the
// first sample, has ended.
template <typename Runner>
long fadeEnd(const Runner& runner)
{
    // A start below zero lengthens the run: position -100 with length 50 gives 150 frames.
    return static_cast<long>(runner.fade_length - runner.fade_position);
}

void settle(DSP& dsp, long frames)
{
    // A count of 24000 runs as eleven blocks of 2048 and one of 1472; a count of 0 only prepares.
    std::vector<float> silence(kSettleBlock, 0.0f), out(kSettleBlock);
    dsp.prepare(kSettleBlock);
    while (frames > 0) {
        const int n = static_cast<int>(std::min<long>(frames, kSettleBlock));
        dsp.process(silence.data(), out.data(), n);
        dsp.finalize_(n);
        frames -= n;
    }
}

} // namespace

DSP::DSP(std::unique_ptr<::DSP<float>> network, float outputGain, double expectedSampleRate, nlohmann::json metadata)
    : network_(std::move(network))
    , outputGain_(outputGain)
    , expectedSampleRate_(expectedSampleRate)
    , metadata_(std::move(metadata))
{
}

void DSP::process(float* input, float* output, int frames)
{
    // The addresses of the two parameters act as one-entry channel lists, valid for this call.
    network_->process(&input, &output, 1, frames, 1.0f, outputGain_, noParameters_);
}

void DSP::finalize_(int frames)
{
    network_->finalize_(frames);
}

void DSP::prepare(int maxFrames)
{
    network_->prepare(maxFrames);
}

void verify_config_version(const std::string& version)
{
    std::istringstream parts(version);
    std::string major, minor, patch;
    std::getline(parts, major, '.');
    std::getline(parts, minor, '.');
    // The last read takes all the remaining text: "0.5.1" leaves "1" in patch, while "0.5" and
    // "0.5." have nothing left to read and throw.
    if (major != "0" || minor != "5" || !std::getline(parts, patch))
        throw model_settings::unsupportedVersion(version);
}

std::unique_ptr<DSP> get_dsp(dspData& config)
{
    const std::span<const float> weights(config.weights);
    std::unique_ptr<::DSP<float>> network;
    float outputGain = 1.0f;
    long settleFrames = 0;
    if (config.architecture == "Linear") {
        auto linear = model_builders::makeLinear(config.config, weights);
        // Read before the move, which leaves the concrete pointer null.
        settleFrames = linear->receptive_field;
        network = std::move(linear);
    } else if (config.architecture == "ConvNet") {
        auto convnet = model_builders::makeConvNet(config.config, weights);
        settleFrames = fadeEnd(*convnet);
        network = std::move(convnet);
    } else if (config.architecture == "LSTM") {
        network = model_builders::makeLSTM(config.config, weights, nullptr);
        settleFrames = kLstmSettleFrames;
    } else if (config.architecture == "WaveNet") {
        // The head scale follows the network's own weights.
        const std::span<const float> own = weights.empty() ? weights : weights.first(weights.size() - 1);
        auto wavenet = model_builders::makeWaveNet(config.config, own, {});
        neural_limits::checkFinite("WaveNet head scale", weights.last(1));
        // With 101 weights the network is built from 100 and the last becomes the gain.
        outputGain = weights.back();
        settleFrames = fadeEnd(*wavenet);
        network = std::move(wavenet);
    } else {
        throw std::runtime_error("Unrecognized architecture");
    }
    auto dsp = std::make_unique<DSP>(std::move(network), outputGain, config.expected_sample_rate, config.metadata);
    settle(*dsp, settleFrames);
    return dsp;
}

} // namespace nam
