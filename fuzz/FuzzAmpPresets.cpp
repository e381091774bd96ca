// amps.json of an amp-preset root (the presets' folders are missing, so
// every listed id ends as a logged bad entry).

#include "core/Gear/AmpPresets.h"
#include "base/Log.h"

#include <fstream>
#include <unistd.h>

namespace {

// A root of its own for the process, removed at exit.
struct ScratchRoot {
    ScratchRoot()
    {
        qv::log::Sinks::setDefaultSinks({});
        std::filesystem::create_directories(path);
    }
    ~ScratchRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("lumora-fuzz-amps-" + std::to_string(::getpid()));
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchRoot scratch;
    const auto& root = scratch.path;
    std::ofstream(root / "amps.json", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                              static_cast<std::streamsize>(size));
    (void)AmpPresets::fromFolder(root);
    return 0;
}
