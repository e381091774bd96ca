/*
 * Maps a preset between its fields and the meta.json in its folder; load and getMeta must agree on
 * the member names, and paths come from the owning bank through folderCallback, which has to be
 * set first.
 */
#include "core/PresetMenu/Preset.h"

#include "base/Log.h"

namespace fs = std::filesystem;

namespace qv {

namespace {
const qv::log::Logger fileIOLogger{"fileIO"};
} // namespace

fs::path Preset::getPath(bool factoryRoot) const
{
    return folderCallback(factoryRoot) / uuid;
}

fs::path Preset::getFile(FileType kind, bool factoryRoot) const
{
    switch (kind) {
    case FileType::meta:
        return getPath(factoryRoot) / "meta.json";
    case FileType::thumbnail:
        return getPath(factoryRoot) / "thumbnail.png";
    case FileType::data:
        return getPath(factoryRoot) / "data.json";
    case FileType::midi:
        return getPath(factoryRoot) / "midi.json";
    }
    // Reached only by a value outside the enumeration; the caller then gets an empty path.
    fileIOLogger.error("unexpected preset file type");
    return {};
}

void Preset::load(bool factoryRoot)
{
    const fs::path file = getFile(FileType::meta, factoryRoot);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return;
    using namespace preset_utils;
    const Json::Value meta = readAsJson(file);
    // A missing or mistyped member resets its field: without "is_new" the preset ends as not new,
    // though a fresh object starts as new.
    name = textOf(member(meta, "name"));
    author = textOf(member(meta, "author"));
    isNew = flagOf(member(meta, "is_new"));
    addTime = toTime(member(meta, "add_time"));
    modifiedTime = toTime(member(meta, "modified_time"));
    cloudId = textOf(member(meta, "cloud_id"));
    syncTime = textOf(member(meta, "sync_time"));
    metaFileTime = fileTime(file);
}

Json::Value Preset::getMeta() const
{
    Json::Value meta(Json::objectValue);
    meta["name"] = name;
    meta["author"] = author;
    meta["is_new"] = isNew;
    meta["add_time"] = preset_utils::timeText(addTime);
    meta["modified_time"] = preset_utils::timeText(modifiedTime);
    if (!cloudId.empty())
        meta["cloud_id"] = cloudId;
    if (!syncTime.empty())
        meta["sync_time"] = syncTime;
    return meta;
}

// metaFileTime is left alone here, so PresetMenu::isFresh can find the written file newer and have
// the library read it again.
bool Preset::saveMeta() const
{
    return preset_utils::saveAsJson(getMeta(), getFile(FileType::meta, false));
}

Json::Value Preset::toJson() const
{
    Json::Value json(Json::objectValue);
    json["preset_uuid"] = uuid;
    json["preset_name"] = name;
    Json::Value meta = getMeta();
    // The name already stands outside "meta", as "preset_name".
    meta.removeMember("name");
    json["meta"] = meta;
    return json;
}

} // namespace qv
