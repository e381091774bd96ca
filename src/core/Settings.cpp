/*
 * Loads and replaces the page's settings file as one JSON value. Neither direction reports failure
 * to its caller except through the log, and a load that fails yields null.
 */
#include "core/Settings.h"

#include "core/FileWrite.h"
#include "core/JsonHelpers.h"
#include "base/Log.h"
#include "core/ProductConstant.h"

namespace {
const qv::log::Logger fileIOLogger{"fileIO"};
}

std::filesystem::path getUserSettingsPath()
{
    return product_constant::std_path::doc() / "settings.json";
}

namespace tarn_settings {

nlohmann::json load()
{
    const auto path = getUserSettingsPath();
    std::error_code ec;
    // An error while checking the path also counts as a missing file and is not logged.
    if (!std::filesystem::exists(path, ec))
        return nullptr;
    auto parsed = qv::json::parseFile(path);
    if (parsed.hasError()) {
        // The parser quotes the text it stopped at; the page's settings stay
        // out of the log (and so out of crash reports).
        const auto& error = parsed.error();
        // Without the marker, find gives npos and substr keeps the whole message.
        fileIOLogger.error("failed to load user setting files: {}", error.substr(0, error.find("; last read:")));
        return nullptr;
    }
    return std::move(parsed).value();
}

void save(const nlohmann::json& settings)
{
    std::string text;
    try {
        // dump() throws on text that is not valid UTF-8; serialising first means such a failure
        // never reaches the file.
        text = settings.dump();
    } catch (const std::exception& e) {
        fileIOLogger.error("failed to save to file: {}", std::string("failed to write json: ") + e.what());
        return;
    }
    if (const auto error = qv::replaceFileContent(getUserSettingsPath(), text))
        fileIOLogger.error("failed to save to file: {}",
                           *error == qv::FileWriteError::open ? "failed to open file" : "failed to write file");
}

} // namespace tarn_settings
