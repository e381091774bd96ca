#pragma once

// What the bank zip export and import do besides the zip itself: the
// archive's file list and its exported_bank.json, the screening of entry
// names before anything is unpacked, and the merge of unpacked banks into
// the user library. The zip reading and writing stay with the caller.
#include "core/PresetMenu/PresetMenu.h"

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::bank_exchange {

inline constexpr const char* kExportedBankFile = "exported_bank.json";

// What one import may unpack: archives beyond this are refused whole.
inline constexpr std::size_t kMaxEntries = 20000;
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{2} << 30;

// The local time as "%Y-%m-%d_%H-%M-%S".
std::string timeString(std::time_t time);
std::string currentTimeString();

// An archive entry's name as a path to unpack to: its parts joined by "/"
// and whether it names a folder (a trailing "/"). Nothing for a name that
// must be skipped: empty, absolute, holding a backslash, a drive colon, a
// NUL, or a "." or ".." part.
struct EntryPath {
    std::string relative;
    bool folder = false;
};
std::optional<EntryPath> screenEntryName(std::string_view name);

// A folder of this process's own under the system temporary folder (mode
// 0700, a fresh name), removed with its content when destroyed.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// An export: the files to archive as (stored name, file), the banks' files
// first in the order of the ids, each under "<id>/", and the document of
// exported_bank.json ({"LiveBanks": copies of the ids' bank.json entries,
// or null}).
struct ExportPlan {
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    Json::Value document;
};
// Nothing when an id is no UUID text, names no bank folder, or bank.json
// cannot be read while ids are given. Links in a bank folder are left out.
std::optional<ExportPlan> planExport(const Json::Value& bankIds, const std::filesystem::path& userPresets);

// The library's bank.json document with the exported banks appended: each
// with a fresh uuid, its name after "(Imported at <time>)" and the next
// display order; moves lists (folder in the archive, new uuid) for banks
// whose exported uuid is a UUID text. Nothing for an entry of the wrong
// form or a library list that is no array.
struct Merge {
    Json::Value library;
    std::vector<std::pair<std::string, std::string>> moves;
};
std::optional<Merge> mergeExportedBanks(const Json::Value& exported, const Json::Value& library,
                                        const std::string& time, const std::function<std::string()>& newUuid);

// Adds the banks unpacked in the folder to the library under its lock:
// merges exported_bank.json into bank.json, moves the bank folders in
// under their new uuids (their presets get new uuids as well, so the
// copies of a bank imported twice stay apart), writes bank.json and
// reloads. False when any of it failed; the bank folders already moved are
// then moved back and bank.json is not written. newUuid names the banks
// (fresh random uuids unless a test gives its own).
bool importUnpackedBanks(const std::filesystem::path& unpacked, PresetMenu& library, const std::string& time,
                         const std::function<std::string()>& newUuid = {});

} // namespace qv::bank_exchange
