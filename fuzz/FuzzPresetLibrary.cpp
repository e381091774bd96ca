// A preset library root made from the input: the parts between lines "%%"
// become, in turn, bank.json, the preset.json of two banks and the meta.json
// of a preset of each (fixed uuids, named by the seeds' bank.json). The
// library loads the root and runs what commands and reloads do: listings,
// favourites, a move within and across banks, a new preset, a removal, the
// live model's look-ups by uuid text and a reload after the changes.
#include "base/Log.h"
#include "core/PresetMenu/PresetMenu.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kBank1 = "B0000000-0000-0000-0000-000000000001";
const char* const kBank2 = "B0000000-0000-0000-0000-000000000002";
const char* const kPreset1 = "A0000000-0000-0000-0000-000000000001";
const char* const kPreset2 = "A0000000-0000-0000-0000-000000000002";

// A folder of this process's own, removed when the process ends.
const fs::path& scratch()
{
    static const struct Scratch {
        Scratch()
        {
            qv::log::Sinks::setDefaultSinks({});
            std::string pattern = (fs::temp_directory_path() / "fuzz-presets-XXXXXX").string();
            const char* made = ::mkdtemp(pattern.data());
            if (made == nullptr)
                std::abort();
            folder = made;
        }
        ~Scratch()
        {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
        fs::path folder;
    } scratch;
    return scratch.folder;
}

std::vector<std::string_view> parts(std::string_view input)
{
    std::vector<std::string_view> found;
    for (std::size_t at = 0;;) {
        const std::size_t end = input.find("\n%%\n", at);
        found.push_back(input.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            return found;
        at = end + 4;
    }
}

void write(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path root = scratch() / "root";
    std::error_code ec;
    fs::remove_all(root, ec);
    const std::vector<std::string_view> input = parts({reinterpret_cast<const char*>(data), size});
    const fs::path files[] = {root / "bank.json", root / kBank1 / "preset.json", root / kBank1 / kPreset1 / "meta.json",
                              root / kBank2 / "preset.json", root / kBank2 / kPreset2 / "meta.json"};
    for (std::size_t i = 0; i < input.size() && i < std::size(files); ++i)
        write(files[i], input[i]);

    qv::PresetMenu library(qv::PresetRoots{root, root});
    if (!library.load(false))
        return 0;
    const auto guard = library.lock();
    for (const std::string& bankUuid : library.bankOrder) {
        qv::Bank& bank = library.banks.at(bankUuid);
        for (const std::string& presetUuid : bank.presetOrder)
            bank.presets.at(presetUuid).toJson();
    }
    for (const auto& favorite : library.favorites)
        library.getOwnerBank(favorite.first);
    library.setCurrentPreset(input.size() > 5 ? std::string(input[5]) : kPreset1);
    library.getCurrentPreset();

    if (!library.bankOrder.empty()) {
        qv::Bank& first = library.banks.at(library.bankOrder.front());
        qv::Bank& last = library.banks.at(library.bankOrder.back());
        first.takePresetFrom(0, first, 1);
        first.takePresetFrom(0, last, 0);
        last.createPreset("C0000000-0000-0000-0000-000000000003", "new");
        if (!first.presetOrder.empty())
            first.removePreset(first.presetOrder.back());
        if (library.forgetRemoved())
            library.saveMeta();
        library.getNextBankOf(first.uuid);
    }
    library.load(false);
    library.load(true);
    return 0;
}
