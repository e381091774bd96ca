// The guitar-modelling list files from arbitrary bytes: the same bytes are
// each of the three files (a document may hold all three root keys), read as
// the start-up reads them; then the manager's operations run on the items
// found, each change written back, and the lists are reloaded.
#include "core/QvModel/GuitarModelingMgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder of this process's own, removed at exit.
struct Folder {
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "lumora-fuzz-gm-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Folder folder;
    for (const char* name : {"InstrumentList.json", "ProfilingList.json", "PresetList.json"})
        std::ofstream(folder.path / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    GuitarModelingMgr manager;
    manager.setFolder(folder.path);
    manager.loadFromFileSystem();
    Json::Value params(Json::arrayValue);
    params.append(Json::Value(Json::objectValue))["id"] = 0;
    manager.InitTempPresetInfo(params);
    manager.GetInstrumentList();
    manager.GetPresetList();

    const Json::Value instruments = manager.GetInstrumentList();
    for (Json::ArrayIndex i = 0; i < instruments.size() && i < 4; ++i) {
        const Json::Value& instrument = instruments[i];
        const std::string id = guitar_modeling::textOf(guitar_modeling::member(instrument, "instrumentId"));
        manager.instruments().GetNickName(id);
        Json::Value out;
        manager.GetProfilingData(id, static_cast<int>(i), out);
        manager.AddProfilingData(id, static_cast<int>(i) + 3, params);
        manager.DeleteProfilingData(id, static_cast<int>(i));
        manager.SetTempPresetInfo(id, id, static_cast<int>(i), out);
    }
    manager.AddProfilingData("", 0, params);
    manager.presets().updateListToFileSystem();
    manager.reloadChangedLists();
    manager.tempPresetInfo();
    return 0;
}
