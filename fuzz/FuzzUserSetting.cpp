// The user-setting file and settings.json from arbitrary bytes: each read
// as the start-up and the page's commands read it, then a read-modify-write
// cycle of the user-setting file and a save of settings that parsed.
#include "core/ProductConstant.h"
#include "core/Settings.h"
#include "core/UserSetting.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A documents folder of this process's own, chosen before the product
// folders are first worked out, and removed at exit.
struct Documents {
    Documents()
    {
        std::string pattern = (fs::temp_directory_path() / "lumora-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        ::setenv("XDG_DOCUMENTS_DIR", pattern.c_str(), 1);
        fs::create_directories(product_constant::docPath());
    }
    ~Documents()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
};

void writeBytes(const fs::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Documents documents;
    const fs::path userSetting = qv::user_setting::defaultPath();
    writeBytes(userSetting, data, size);
    // As the start-up takes the page's data, and as a save writes it back.
    Json::Value store;
    if (const Json::Value document = qv::user_setting::read(userSetting); document.isObject())
        store = document["FrontEndData"];
    if (!store.isObject())
        store = Json::Value(Json::objectValue);
    store["key"] = 1;
    qv::user_setting::update([&store](Json::Value& document) { document["FrontEndData"] = store; }, userSetting);
    qv::user_setting::read(userSetting);

    writeBytes(getUserSettingsPath(), data, size);
    const nlohmann::json settings = tarn_settings::load();
    if (settings.is_object())
        tarn_settings::save(settings);
    return 0;
}
