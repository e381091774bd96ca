// The gear lists: the file layout (ciphertext, tag, nonce) under a fixed
// test key, and the decrypted document's decoding for every gear type.

#include "core/Gear/GearManager.h"

#include <fstream>
#include <unistd.h>

namespace {

// A file of its own for the process, removed at exit.
struct ScratchFile {
    ~ScratchFile()
    {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("lumora-fuzz-gear-list-" + std::to_string(::getpid()));
};

const std::filesystem::path& scratchFile()
{
    static const ScratchFile file;
    return file.path;
}

template <typename T>
void decodeAs(const nlohmann::json& document)
{
    (void)gearlist::decode<typename GearManager::GearData<T>::List>(document);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    {
        std::ofstream(scratchFile(), std::ios::binary) << text;
        (void)gearlist::decryptFile(scratchFile(), "000102030405060708090a0b0c0d0e0f");
    }

    (void)qv::Version::parse(text);
    const auto document = qv::json::parseString(text);
    if (document.hasValue()) {
        decodeAs<gear::Amp>(document.value());
        decodeAs<gear::Cab>(document.value());
        decodeAs<gear::Fx>(document.value());
    }
    return 0;
}
