// A user impulse-response file, read as the cabinet block reads it.

#include "core/AudioSDKImpl/IRFileReader.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// Writes each input to a temporary file named after the process, reads it as an impulse response
// and deletes it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("lumora-fuzz-ir-" + std::to_string(::getpid()) + ".wav");
    // The unnamed stream closes when this statement ends, so the bytes are written out before the
    // read.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    (void)readIRFile(file);
    std::filesystem::remove(file);
    return 0;
}
