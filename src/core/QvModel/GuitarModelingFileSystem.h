#pragma once

// The guitar-modelling lists: the player's instruments, the profiling data
// measured for them and the guitar-modelling presets. Each list holds its
// items in memory in file order and mirrors one JSON file in the folder
// "tarn.guitarmodeling" of the user's module-preset folder:
//   { "<root key>": [ item, item, ... ] }
// written in the styled layout with CR LF line ends after every change.
//
// Reading: other members of the top object are dropped; a root member that
// is an object gives its members' values, in key order; a root member of any
// other kind (or a top value that is no object) gives no items. A file that
// does not parse is logged (ERROR, "preset") and the list keeps what it held;
// before the next write replaces it, the damaged file is kept beside it as
// "<name>.bad", so nothing the user had is lost unseen.
//
// Threads: each list's file lock is held for reading while the file is read
// and for writing while it is written; the item list has its own mutex for
// each change. Look-ups and in-place edits of items take neither: the owner
// (GuitarModelingMgr) serialises every use of the lists under its own lock.
#include "QvAudioSDK/fundamental/ObservableVector.h"

#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <string>

class GuitarModelingFileSystem {
public:
    GuitarModelingFileSystem();
    virtual ~GuitarModelingFileSystem() = default;
    GuitarModelingFileSystem(const GuitarModelingFileSystem&) = delete;
    GuitarModelingFileSystem& operator=(const GuitarModelingFileSystem&) = delete;

    // Appends the file's items. False, with items and file time unchanged,
    // when there is no file (silently) or it does not parse (logged).
    virtual bool loadFromFileSystem();
    // Removes every item, then loads.
    virtual bool reloadFromFileSystem();
    // { root key: [copies of the items in order] }.
    virtual Json::Value serializedToJson() const;
    // Whether the file's modification time still equals the one recorded at
    // the last load or write.
    virtual bool validateFileSystemTimeStamp();
    // Writes the whole list and records the file's new time. False (logged)
    // when the file could not be written, or a damaged file in its place
    // could not be kept aside.
    virtual bool updateListToFileSystem();

    void setFileName(std::string name) { m_fileName = std::move(name); }
    void setRootKey(std::string key) { m_rootKey = std::move(key); }
    // The folder of the file; empty (the default) stands for
    // <module-preset folder>/tarn.guitarmodeling, worked out at each use.
    void setFolder(std::filesystem::path folder) { m_folder = std::move(folder); }
    std::filesystem::path filePath() const;

    int size() const { return m_items.size(); }
    bool empty() const { return m_items.size() == 0; }
    Json::Value& at(int index) { return *m_items.at(index); }
    // Takes ownership of item.
    void PushBack(Json::Value* item) { m_items.PushBack(item); }
    void Remove(int index) { m_items.Remove(index); }
    // The first item whose member `key` is the text `id`, and its index
    // (-1 and null when none matches, or for an empty id).
    int indexOf(const char* key, const std::string& id) const;
    Json::Value* find(const char* key, const std::string& id);

private:
    ObservableVector<Json::Value*> m_items;
    std::string m_fileName;
    std::string m_rootKey;
    std::filesystem::path m_folder;
    std::shared_mutex m_fileLock;
    std::int64_t m_fileTimeMs = 0;
    // The file on disk did not parse at the last load.
    bool m_damaged = false;
};

// "InstrumentList.json" / "InstrumentList".
class InstrumentList : public GuitarModelingFileSystem {
public:
    // The "nickName" of the first instrument with that id; empty for an
    // empty or unknown id.
    std::string GetNickName(const std::string& instrumentId);
};

// "ProfilingList.json" / "ProfilingDataList".
class ProfilingList : public GuitarModelingFileSystem {
public:
    // The "value" of the slot `id` in the instrument's first profiling item;
    // null for an empty id or when nothing matches.
    Json::Value GetProfilingData(const std::string& instrumentId, int id);
    // Removes that slot and writes the file; nothing (true) when no slot
    // matches. False when the write failed.
    bool RemoveProfilingData(const std::string& instrumentId, int id);
};

// "PresetList.json" / "GuitarModelingPresetList".
class GuitarModelingPresetFileList : public GuitarModelingFileSystem {};

// Readers for items that come from files: a value of another JSON kind than
// expected reads as missing, never as an exception.
namespace guitar_modeling {

// The member of an object; null for any other value.
const Json::Value& member(const Json::Value& item, const char* key);
// A string's text; empty for any other value.
std::string textOf(const Json::Value& value);
// A number cut toward zero to an int; nothing for any other value or one
// outside the int range.
std::optional<int> intOf(const Json::Value& value);
// Whether value is a number equal to the integer n.
bool isInteger(const Json::Value& value, int n);
// The index of the first slot of a profiling item's "binaryParam" whose
// "id" is n; -1 when none.
int slotIndexOf(const Json::Value& profilingItem, int n);

} // namespace guitar_modeling
