#pragma once

#include "neural/DSP.h"
#include "neural/NAMModeller.h"
#include "neural/NetworkHandOver.h"

#include <array>

namespace qv {

// The host of the maker's networks (".qvnam" files, built by qv::get_dsp):
// the open-format host's buffers and block algorithm around a runner of its
// own kind, run with unit gains and the host's two parameters.
class QvVAModeller : public NAMModeller {
public:
    QvVAModeller();

    void loadModel(std::string path) override;
    void reset() override;
    void doModelProcess(int channels, int n) override;
    void applyDSPStaging() override;

    // Command thread: the last step of a load, for a network built here.
    void stageNetwork(std::unique_ptr<DSP<float>> network);

private:
    NetworkHandOver<DSP<float>> m_networks;
    // Built once: "Input" and "Output", both 0.
    const DSP<float>::Parameters m_parameters;
};

} // namespace qv
