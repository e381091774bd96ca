/*
 * Runs one mono network for a neural block and reads the open-format model text. A load parses the
 * file, builds and prepares a network, then stages it; processBlock takes it over and cuts the
 * block into chunks for processChunk, which sums the inputs, calls doModelProcess and clamps the
 * result. The steps share the two mono buffers, so a subclass can swap the staging and the network
 * call and keep the rest. A new maximum length must be set before a load, which prepares the
 * network for the length held then.
 */
#include "neural/NAMModeller.h"

#include "neural/ModelFile.h"
#include "neural/ModelSettings.h"
#include "neural/NeuralLimits.h"

#include <algorithm>
#include <cmath>

using model_settings::member;

NAMModeller::NAMModeller()
{
    prepare(kDefaultMaxFrames);
}

void NAMModeller::prepare(int maxFrames)
{
    // The lower bound of 1 keeps processBlock's loop moving: with a maximum of 0 its chunks would
    // be empty and the offset would stay put.
    m_maxFrames = static_cast<int>(std::clamp<long>(maxFrames, 1, neural_limits::kMaxBlockFrames));
    m_monoInput.reserve(static_cast<std::size_t>(m_maxFrames));
    m_monoOutput.reserve(static_cast<std::size_t>(m_maxFrames));
}

void NAMModeller::setChannels(int inputs, int outputs)
{
    m_inputChannels.store(inputs, std::memory_order_relaxed);
    m_outputChannels.store(outputs, std::memory_order_relaxed);
}

void NAMModeller::loadModel(std::string path)
{
    nam::dspData data = readDspData(model_file::readModelFile(path));
    auto network = nam::get_dsp(data);
    // Comes before staging, because the audio thread may play the network as soon as it is staged.
    network->prepare(m_maxFrames);
    stageNetwork(std::move(network));
}

void NAMModeller::stageNetwork(std::unique_ptr<nam::DSP> network)
{
    m_networks.stage(std::move(network));
}

void NAMModeller::reset()
{
    m_networks.clear();
    setChannels(1, 1);
}

void NAMModeller::applyDSPStaging()
{
    m_networks.take();
}

void NAMModeller::doModelProcess(int /*channels: one mono buffer*/, int n)
{
    if (nam::DSP* network = m_networks.active()) {
        network->process(m_monoInput.data(), m_monoOutput.data(), n);
        network->finalize_(n);
    } else {
        passThrough(n);
    }
}

void NAMModeller::passThrough(int n)
{
    std::copy_n(m_monoInput.begin(), std::max(n, 0), m_monoOutput.begin());
}

void NAMModeller::processBlock(float** inputs, float** outputs, int n)
{
    applyDSPStaging();
    // The counts are the command thread's; the arrays hold two pointers.
    const int ins = std::min(m_inputChannels.load(std::memory_order_relaxed), kMaxChannels);
    const int outs = std::min(m_outputChannels.load(std::memory_order_relaxed), kMaxChannels);
    int offset = 0;
    // Runs once even for n = 0. With a maximum of 4096, a block of 10000 runs as 4096, 4096 and
    // 1808.
    do {
        const int chunk = std::clamp(n - offset, 0, m_maxFrames);
        processChunk(inputs, outputs, offset, chunk, ins, outs);
        offset += chunk;
    } while (offset < n);
}

void NAMModeller::processChunk(float** inputs, float** outputs, int offset, int n, int inputCount, int outputCount)
{
    // Within the prepared maximum these neither allocate nor, when the length
    // stays, touch the samples.
    if (m_monoInput.size() != static_cast<std::size_t>(n)) {
        m_monoInput.assign(static_cast<std::size_t>(n), 0.0f);
        m_monoOutput.assign(static_cast<std::size_t>(n), 0.0f);
    }

    // The channels are summed, not averaged.
    bool first = true;
    for (int c = 0; c < inputCount && n >= 1; ++c) {
        const float* in = inputs[c];
        if (in == nullptr)
            continue;
        // The first non-null channel overwrites the previous chunk's samples; later ones are added
        // to it.
        if (first)
            std::copy_n(in + offset, n, m_monoInput.begin());
        else
            for (int t = 0; t < n; ++t)
                m_monoInput[static_cast<std::size_t>(t)] += in[offset + t];
        first = false;
    }

    try {
        // On a throw, passThrough rewrites all n output samples, so nothing half-written by the
        // network is heard.
        doModelProcess(1, n);
    } catch (...) {
        // A network that fails mid-block is skipped for this chunk.
        passThrough(n);
    }

    for (int c = 0; c < outputCount; ++c) {
        float* out = outputs[c];
        if (out == nullptr)
            continue;
        for (int t = 0; t < n; ++t) {
            const float v = m_monoOutput[static_cast<std::size_t>(t)];
            // A NaN would poison every effect after this one: it becomes 0.
            out[offset + t] = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : std::isnan(v) ? 0.0f : v;
        }
    }
}

nam::dspData readDspData(std::string_view text)
{
    const nlohmann::json model = nlohmann::json::parse(text);
    nam::dspData data;
    // Read and checked ahead of the other settings, so an unsupported file fails on its version
    // first. A missing version is null, which toString rejects.
    data.version = model_settings::toString(member(model, "version"), "version");
    nam::verify_config_version(data.version);
    // Converted only after the weights, so missing weights are reported ahead of a missing
    // architecture.
    const nlohmann::json& architecture = member(model, "architecture");
    data.config = member(model, "config");
    if (!model.contains("weights"))
        throw std::runtime_error("Corrupted model file is missing weights.");
    data.weights = model_settings::toFloatList(model["weights"], "weights");
    data.architecture = model_settings::toString(architecture, "architecture");
    data.metadata = member(model, "metadata");
    if (model.contains("sample_rate"))
        data.expected_sample_rate = model_settings::toDouble(model["sample_rate"], "sample_rate");
    return data;
}
