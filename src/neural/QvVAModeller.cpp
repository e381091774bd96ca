#include "neural/QvVAModeller.h"

#include "neural/ModelLoader.h"

namespace qv {

QvVAModeller::QvVAModeller()
    : m_parameters{{"Input", 0.0f}, {"Output", 0.0f}}
{
}

void QvVAModeller::loadModel(std::string path)
{
    auto network = get_dsp(path);
    network->prepare(m_maxFrames);
    stageNetwork(std::move(network));
}

void QvVAModeller::stageNetwork(std::unique_ptr<DSP<float>> network)
{
    m_networks.stage(std::move(network));
}

void QvVAModeller::reset()
{
    m_networks.clear();
    NAMModeller::reset();
}

void QvVAModeller::applyDSPStaging()
{
    m_networks.take();
}

void QvVAModeller::doModelProcess(int /*channels: one mono buffer*/, int n)
{
    DSP<float>* network = m_networks.active();
    if (network == nullptr) {
        passThrough(n);
        return;
    }
    // Only the first channel of each array is used; the network is told one.
    std::array<float*, kMaxChannels> ins{}, outs{};
    ins[0] = m_monoInput.data();
    outs[0] = m_monoOutput.data();
    network->process(ins.data(), outs.data(), 1, n, 1.0f, 1.0f, m_parameters);
    network->finalize_(n);
}

} // namespace qv
