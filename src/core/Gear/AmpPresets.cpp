/*
 * Builds the preset catalogue from a list file and one folder per listed id. Each entry passes
 * through id lookup, the folder-name check and the loading of three JSON files, and joins the
 * result only when all of these succeed. Lookups afterwards work on memory alone.
 */
#include "core/Gear/AmpPresets.h"

#include "core/JsonHelpers.h"
#include "base/Log.h"

namespace {

const qv::log::Logger& presetLogger()
{
    static const qv::log::Logger logger{"preset"};
    return logger;
}

std::string compact(const nlohmann::json& value)
{
    // Invalid UTF-8 is replaced, since the default handling would throw while a warning is being
    // logged.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

bool isPresetFolderName(const std::string& id)
{
    // An embedded NUL would end the path early at the system call, so the folder opened would
    // differ from the id.
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos
           && id.find('\0') == std::string::npos;
}

qv::Result<AmpPresets, std::string> AmpPresets::fromFolder(const std::filesystem::path& root)
{
    auto list = qv::json::parseFile(root / "amps.json");
    if (list.hasError())
        return qv::ErrorResult("failed to read amps.json: " + list.error());

    // These pointers refer into `list`, which therefore has to stay alive and unchanged until the
    // loop below is done.
    std::vector<const nlohmann::json*> entries;
    const nlohmann::json& top = list.value();
    if (top.is_array() || top.is_object()) {
        // Iterating a JSON object yields its member values, so {"a": {"id": "x"}} and [{"id":
        // "x"}] give the same entries; the member names are ignored.
        for (const auto& entry : top)
            entries.push_back(&entry);
    } else if (!top.is_null()) {
        entries.push_back(&top);
    }

    using Loaded = qv::FileSynced<nlohmann::json, qv::TextFileHandler, false>;
    AmpPresets result;
    for (const nlohmann::json* entry : entries) {
        const auto id = qv::json::getElementAs<std::string>(*entry, "id");
        if (id.hasError()) {
            presetLogger().warn("no id in the amp - {}", compact(*entry));
            continue;
        }
        // The id becomes a folder name: anything that could reach outside the
        // root is refused.
        if (!isPresetFolderName(id.value())) {
            presetLogger().warn("invalid format in amp preset - {}: {}", id.value(), "id is not a folder name");
            continue;
        }

        const auto folder = root / id.value();
        AmpPreset preset;
        std::string failure;
        const std::pair<const char*, Loaded*> files[] = {
            {"cabParams", &preset.cabParams}, {"data", &preset.data}, {"layout", &preset.layout}};
        for (const auto& [name, target] : files) {
            auto loaded = Loaded::fromFile(folder / (std::string(name) + ".json"));
            if (loaded.hasError()) {
                failure = "error in " + std::string(name) + ": " + loaded.error();
                // The first file that fails settles the matter: the partly filled preset is
                // dropped and the next entry is tried.
                break;
            }
            *target = std::move(loaded).value();
        }
        if (!failure.empty()) {
            presetLogger().warn("invalid format in amp preset - {}: {}", id.value(), failure);
            continue;
        }
        // When an id is listed twice the first preset stays, as try_emplace does not overwrite.
        result.presets.try_emplace(id.value(), std::move(preset));
    }
    return result;
}

const AmpPreset* AmpPresets::find(const std::string& id) const
{
    // The returned pointer refers into the map and is valid only while that preset stays in it.
    const auto it = presets.find(id);
    return it == presets.end() ? nullptr : &it->second;
}

std::vector<std::string> AmpPresets::ids() const
{
    std::vector<std::string> all;
    all.reserve(presets.size());
    // The map is unordered, so callers cannot rely on the order of the ids.
    for (const auto& [id, preset] : presets)
        all.push_back(id);
    return all;
}
