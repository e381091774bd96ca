#pragma once

// Reads a user impulse response: the first channel of a WAV file (decided by
// its header, not its name), integer formats scaled to floats in +-1. Only
// an absolute path to a regular file is opened (never a FIFO, device or
// folder), and only a header rate of 8 to 384 kHz with at most 10 s of audio
// is read, so a hostile path or header cannot block or exhaust the reader.
#include "QvAudioSDK/util/Buffer.h"

#include "base/Result.h"

#include <filesystem>

struct IRFile {
    double sampleRate;                              // Hz, the file's own
    qv::Buffer<float, qv::SplitChannelsLayout> samples; // one channel
};

enum class IRFileError {
    NotFound,       // empty, relative or missing path, or a folder
    LoadingFailure, // anything else: not a regular file, not a WAV, empty, out of bounds, a read error
};

// The samples of 2048 samples at 44.1 kHz, whatever the file's rate:
// rate x 2048 / 44100, truncated.
int irLengthForRate(double sampleRate);

// The first irLengthForRate(rate) samples of the file's first channel,
// zeros past its end.
qv::Result<IRFile, IRFileError> readIRFile(const std::filesystem::path& path);
