/*
 * Forwards audio to the model host it owns, if there is one, and lets the owner swap that host.
 */
#include "core/AudioSDKImpl/NAMBlock.h"

using qv::audioprocessor::ProcessParam;

NAMBlock::NAMBlock(const IFxDescriptor* descriptor)
    : CFx(descriptor, nullptr)
{
}

NAMBlock::~NAMBlock()
{
    m_host.reset();
}

bool NAMBlock::Process(ProcessParam* p)
{
    if (!IsActive() || !m_host)
        return false;
    const bool stereo = p->channels >= 2;
    // A one-channel block has no second buffer, so the host gets null there.
    float* inputs[2] = {p->in[0].data, stereo ? p->in[1].data : nullptr};
    float* outputs[2] = {p->out[0].data, stereo ? p->out[1].data : nullptr};
    m_host->processBlock(inputs, outputs, p->in[0].size);
    return true;
}

int NAMBlock::channels() const
{
    return m_host ? m_host->inputChannels() : 1;
}

void NAMBlock::setChannels(int n)
{
    if (m_host)
        m_host->setChannels(n, n);
}

std::unique_ptr<VAModeller> NAMBlock::exchangeModeller(std::unique_ptr<VAModeller> host)
{
    // After the swap the parameter holds the old host. Passing null empties the block, and Process
    // then returns false.
    m_host.swap(host);
    return host;
}
