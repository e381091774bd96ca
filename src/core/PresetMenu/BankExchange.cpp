/*
 * Prepares the files and JSON for exporting banks, and brings banks from an unpacked archive into
 * the user library. For an export, planExport gathers each bank's files and its bank.json entry
 * into one plan. For an import, the caller screens entry names and unpacks first;
 * importUnpackedBanks then has mergeExportedBanks work out the new bank.json in memory, moves the
 * bank folders in and writes the list last. The library's lock is held from the reading of
 * bank.json to the reload, and a failure on the way takes the moved folders out again.
 */
#include "core/PresetMenu/BankExchange.h"

#include "core/JsonFile.h"
#include "core/PresetMenu/PresetFiles.h"
#include "core/PresetMenu/PresetFolders.h"

#include "QvAudioSDK/util/TextHelpers.h"
#include "QvAudioSDK/util/UuidText.h"

#include <algorithm>
#include <stdlib.h>

namespace fs = std::filesystem;
using qv::preset_utils::member;
using qv::preset_utils::textOf;

namespace qv::bank_exchange {

namespace {

// The values of an array or of an object's members; none for anything else.
std::vector<const Json::Value*> elementsOf(const Json::Value& value)
{
    // The pointers lead into value itself, so they are good only while that document lives and is
    // not changed.
    std::vector<const Json::Value*> elements;
    if (value.isArray() || value.isObject())
        for (const Json::Value& element : value)
            elements.push_back(&element);
    return elements;
}

// A scalar member as text (numbers and flags as their text, null as "");
// nothing for an array or an object.
std::optional<std::string> scalarText(const Json::Value& value)
{
    // asString throws on an array or an object, so these are turned away first.
    if (value.isArray() || value.isObject())
        return std::nullopt;
    return value.isNull() ? std::string() : value.asString();
}

// Adds the folder's files under prefix: files first, then subfolders, each
// in name order; links are left out.
void addFolder(const fs::path& folder, const std::string& prefix,
               std::vector<std::pair<std::string, fs::path>>& files)
{
    std::vector<fs::path> regular, folders;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // symlink_status describes the entry itself, so a link is neither a regular file nor a
        // folder here and falls through both branches. Following folder links could also lead the
        // recursion round in a circle.
        const fs::file_status status = it->symlink_status(ec);
        if (fs::is_regular_file(status))
            regular.push_back(it->path());
        else if (fs::is_directory(status))
            folders.push_back(it->path());
    }
    // A directory iterator gives its entries in no set order; sorting makes the same folder give
    // the same list each time.
    std::sort(regular.begin(), regular.end());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& file : regular)
        files.emplace_back(prefix + file.filename().string(), file);
    for (const fs::path& sub : folders)
        addFolder(sub, prefix + sub.filename().string() + "/", files);
}

// New uuids for the presets of a bank folder just moved in: their folders
// are renamed and preset.json rewritten. A list that cannot be read is
// left alone (the library ignores it too).
bool renewPresetUuids(const fs::path& bankFolder)
{
    const fs::path listFile = bankFolder / "preset.json";
    Json::Value doc;
    // isObject has to come before the lookup by key, which jsoncpp does not allow on an array or a
    // text. The result is true so that such a bank still counts as imported.
    if (!json::readJsonFile(json::StyledFile{listFile}, doc) || !doc.isObject() || !doc["LivePresets"].isArray())
        return true;
    for (Json::Value& item : doc["LivePresets"]) {
        if (!item.isObject())
            continue;
        const std::string old = uuidFromText(textOf(member(item, "preset_uuid")));
        const std::string fresh = getUUID();
        std::error_code ec;
        // A preset listed without a folder still gets its new uuid in the list; only the rename is
        // left out.
        if (fs::is_directory(fs::symlink_status(bankFolder / old, ec))) {
            fs::rename(bankFolder / old, bankFolder / fresh, ec);
            // Folders renamed so far keep their new names while preset.json still holds the old
            // ones; importUnpackedBanks then takes the whole bank folder out of the library.
            if (ec)
                return false;
        }
        item["preset_uuid"] = fresh;
    }
    return json::writeJsonToFile(doc, json::StyledFile{listFile});
}

} // namespace

std::string timeString(std::time_t time)
{
    std::tm local{};
    // localtime_r fills the caller's own struct, where localtime would share one static buffer
    // between threads.
    localtime_r(&time, &local);
    char text[64];
    // A result such as "2024-01-31_09-05-07" takes 19 characters, well within the buffer; strftime
    // returns 0 when the text does not fit, which would give an empty string.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return std::string(text, length);
}

std::string currentTimeString()
{
    return timeString(std::time(nullptr));
}

std::optional<EntryPath> screenEntryName(std::string_view name)
{
    // The length 3 is given because the set ends in a NUL, which would otherwise end the literal
    // early and never be searched for.
    if (name.empty() || name.front() == '/' || name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
        return std::nullopt;
    EntryPath path;
    path.folder = name.back() == '/';
    std::size_t at = 0;
    // Empty parts are dropped, so "a//b/" gives the parts "a", "", "b" and "" and ends as relative
    // "a/b" with folder true. After the last part, at is size + 1, which ends the loop.
    while (at <= name.size()) {
        const std::size_t end = std::min(name.find('/', at), name.size());
        const std::string_view part = name.substr(at, end - at);
        at = end + 1;
        if (part.empty())
            continue;
        // Whole parts are compared, so "a..b" is accepted while "a/../b" is refused.
        if (part == "." || part == "..")
            return std::nullopt;
        if (!path.relative.empty())
            path.relative += '/';
        path.relative += part;
    }
    if (path.relative.empty())
        return std::nullopt;
    return path;
}

ScratchFolder::ScratchFolder()
{
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "lumora-banks-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, hence the writable string; m_path is
    // set only once the folder exists.
    if (!ec && ::mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    if (!m_path.empty())
        fs::remove_all(m_path, ec);
}

std::optional<ExportPlan> planExport(const Json::Value& bankIds, const fs::path& userPresets)
{
    const std::vector<const Json::Value*> ids = elementsOf(bankIds);
    Json::Value library;
    // A failed read is only remembered here: with no ids the list is not needed and an empty plan
    // is still returned.
    const bool libraryRead = json::readJsonFile(json::StyledFile{userPresets / "bank.json"}, library);
    ExportPlan plan;
    Json::Value entries(Json::arrayValue);
    for (const Json::Value* element : ids) {
        const std::string id = textOf(*element);
        std::error_code ec;
        // The id is checked before it becomes part of a path, and one bad id refuses the whole
        // export.
        if (!libraryRead || !isUuidFolderName(id) || !fs::is_directory(fs::symlink_status(userPresets / id, ec)))
            return std::nullopt;
        addFolder(userPresets / id, id + "/", plan.files);
        for (const Json::Value* entry : elementsOf(member(library, "LiveBanks")))
            if (member(*entry, "bank_uuid").isString() && member(*entry, "bank_uuid").asString() == id)
                entries.append(*entry);
    }
    plan.document = Json::Value(Json::objectValue);
    // No matching entry gives null instead of an empty array; mergeExportedBanks reads both as no
    // banks.
    plan.document["LiveBanks"] = entries.empty() ? Json::Value() : entries;
    return plan;
}

std::optional<Merge> mergeExportedBanks(const Json::Value& exported, const Json::Value& library,
                                        const std::string& time, const std::function<std::string()>& newUuid)
{
    const std::vector<const Json::Value*> imported = elementsOf(member(exported, "LiveBanks"));
    // Works on a copy, so the caller's document is untouched when an entry is refused halfway.
    // With nothing to import, that copy is returned whatever its form.
    Merge merge{library, {}};
    if (imported.empty())
        return merge;
    if (!merge.library.isObject())
        return std::nullopt;
    // The lookup creates a missing "LiveBanks" as null, which is accepted as an empty list: its
    // size is 0 and the first append makes it an array.
    Json::Value& banks = merge.library["LiveBanks"];
    if (!banks.isNull() && !banks.isArray())
        return std::nullopt;
    // Taken before anything is appended: with 3 banks in the library, two imported ones get the
    // display orders 3 and 4.
    const Json::UInt start = banks.size();
    for (std::size_t k = 0; k < imported.size(); ++k) {
        const Json::Value& entry = *imported[k];
        if (!entry.isObject())
            return std::nullopt;
        const std::optional<std::string> name = scalarText(member(entry, "bank_name"));
        const std::optional<std::string> old = scalarText(member(entry, "bank_uuid"));
        if (!name || !old)
            return std::nullopt;
        const std::string fresh = newUuid();
        // Members other than the three set below are carried over as exported.
        Json::Value copy = entry;
        copy["bank_name"] = "(Imported at " + time + ")" + *name;
        copy["bank_uuid"] = fresh;
        copy["display_order"] = static_cast<Json::UInt>(start + k);
        banks.append(copy);
        // Only a UUID names a folder of the archive: no other text may
        // reach outside the unpack folder.
        if (isUuidFolderName(*old))
            merge.moves.emplace_back(*old, fresh);
    }
    return merge;
}

bool importUnpackedBanks(const fs::path& unpacked, PresetMenu& library, const std::string& time,
                         const std::function<std::string()>& newUuid)
{
    Json::Value exported;
    if (!json::readJsonFile(json::StyledFile{unpacked / kExportedBankFile}, exported))
        return false;
    // Taken before bank.json is read, so that no other holder of the lock can change the list
    // between this read and the write below.
    const PresetMenu::Lock guard = library.lock();
    const fs::path userPresets = library.getPath(false);
    Json::Value current;
    if (!json::readJsonFile(json::StyledFile{userPresets / "bank.json"}, current))
        return false;
    // Merging comes before any move, so a refused entry ends the import with the disk unchanged.
    // An empty newUuid falls back to getUUID.
    const std::optional<Merge> merge =
        mergeExportedBanks(exported, current, time, newUuid ? newUuid : std::function<std::string()>(getUUID));
    if (!merge)
        return false;

    std::vector<std::pair<fs::path, fs::path>> moved; // (where it is now, where it came from)
    bool whole = true;
    for (const auto& [old, fresh] : merge->moves) {
        std::error_code ec;
        const fs::path source = unpacked / old;
        const fs::path target = userPresets / fresh;
        if (!fs::is_directory(fs::symlink_status(source, ec)))
            continue; // listed without presets
        // Checked because a rename can replace an empty folder without an error.
        if (fs::exists(fs::symlink_status(target, ec))) {
            whole = false;
            break;
        }
        fs::rename(source, target, ec);
        if (ec) {
            whole = false;
            break;
        }
        // Noted before the presets are renewed, so that a failure there takes this folder back as
        // well.
        moved.emplace_back(target, source);
        if (!renewPresetUuids(target)) {
            whole = false;
            break;
        }
    }
    // Written last, so bank.json never lists a bank whose folder has yet to be moved; after a
    // failed move the write is skipped.
    whole = whole && json::writeJsonToFile(merge->library, json::StyledFile{userPresets / "bank.json"});
    if (!whole) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            std::error_code ec;
            fs::rename(it->first, it->second, ec);
            // A folder that cannot go back is deleted, so that it does not stay in the library
            // without an entry in bank.json.
            if (ec)
                removeFolder(userPresets, it->first);
        }
        return false;
    }
    library.load(false);
    return true;
}

} // namespace qv::bank_exchange
