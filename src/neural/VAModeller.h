#pragma once

#include <memory>
#include <string>

// A model host: sits in a neural block and turns the block's input into the
// output of one network, block by block, on the audio thread. A load on a
// command thread builds a network and stages it; the audio thread takes it
// over at the start of its next block. Until a network plays, the host
// passes the sum of its input channels through. Every output is clamped to
// -1..1.
class VAModeller {
public:
    virtual ~VAModeller() = default;

    // Command thread: builds a network from the model file and stages it.
    // Throws when the file cannot be used; what was staged stays.
    virtual void loadModel(std::string path) = 0;
    // Frees every network and sets both channel counts to 1; no thread may
    // be processing with the host.
    virtual void reset() = 0;
    // Audio thread: n samples of the input channels (up to two pointers,
    // null ones skipped) to the output channels.
    virtual void processBlock(float** inputs, float** outputs, int n) = 0;
    // Audio thread, from processBlock: the network on the mono buffers, or
    // the input copied when none plays.
    virtual void doModelProcess(int channels, int n) = 0;
    // Audio thread, from processBlock: takes a staged network over.
    virtual void applyDSPStaging() = 0;

    // Before the first load, while no thread processes with the host: the
    // buffers, and every network loaded later, are made ready for blocks of
    // up to maxFrames (at most 8192); longer blocks are run in chunks.
    virtual void prepare(int maxFrames) = 0;
    // Atomic: set by the command thread, read once per block.
    virtual int inputChannels() const = 0;
    virtual void setChannels(int inputs, int outputs) = 0;
};

// The host for a model file name: the maker's kind when the name contains
// ".qvnam" anywhere, the open format's otherwise.
std::unique_ptr<VAModeller> makeModeller(const std::string& modelName);
