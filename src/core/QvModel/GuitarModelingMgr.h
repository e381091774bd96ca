#pragma once

// The guitar-modelling manager: the instrument, profiling and preset lists
// with their files, the current preset id and the temporary preset (which
// preset, instrument, pickup slot and parameter values the block plays),
// which the guitar-modelling model saves with the plug-in state.
//
// Threads: the start-up load, the focus reload, the page's commands and the
// host's state calls come from different threads. One lock serialises them:
// every operation below takes it, and a caller that works on the lists
// directly (the command family) holds lock() for the whole of that work. It
// is never held while the block or the page is called.
#include "core/QvModel/GuitarModelingFileSystem.h"

#include <json/value.h>

#include <array>
#include <mutex>
#include <string>

class GuitarModelingMgr {
public:
    // Keys of the list files and of the temporary preset.
    struct PropertyNames {
        static constexpr const char* ENABLE_SKIP_INSTRUCTION_PAGE_STATUS = "skipInstructionPage";
        static constexpr const char* INSTRUMENT_LIST_ROOT_NAME = "InstrumentList";
        static constexpr const char* INSTRUMENT_UUID = "instrumentId";
        static constexpr const char* INSTRUMENT_NICK_NAME = "nickName";
        static constexpr const char* INSTRUMENT_TYPE = "type";
        static constexpr const char* INSTRUMENT_BODY = "body";
        static constexpr const char* INSTRUMENT_PICKUP_LIST = "pickupList";
        static constexpr const char* INSTRUMENT_PROFILING_LIST = "profilingList";
        static constexpr const char* INSTRUMENT_PROFILING_DATA_LIST_ROOT_NAME = "ProfilingDataList";
        static constexpr const char* INSTRUMENT_PROFILING_BINARY_PARAM_NAME = "binaryParam";
        static constexpr const char* INSTRUMENT_PROFILING_PARAM_DATA_ID = "id";
        static constexpr const char* INSTRUMENT_PROFILING_PARAM_VALUE_ID = "value";
        static constexpr const char* PRESET_FILE_LIST_ROOT_NAME = "GuitarModelingPresetList";
        static constexpr const char* PRESET_UUID = "presetId";
        static constexpr const char* PRESET_NAME = "presetName";
        static constexpr const char* PRESET_PARAM_ROOT_NAME = "param";
        static constexpr const char* PRESET_PICKUP_TYPE = "pickupType";
        static constexpr const char* MODULE_PRESET_FOLDER_NAME = "tarn.guitarmodeling";
        // An entry of a preset's "param": {"id": index, "value": value}.
        static constexpr const char* PARAM_ID = "id";
        static constexpr const char* PARAM_VALUE = "value";
    };

    // Pickup positions by name, in position order (0 neck, 1 middle, 2 bridge).
    static constexpr const char* kPickupPositionNeck = "neck";
    static constexpr const char* kPickupPositionMiddle = "middle";
    static constexpr const char* kPickupPositionBridge = "bridge";
    static constexpr const char* kPickupMappingTable[3] = {kPickupPositionNeck, kPickupPositionMiddle,
                                                           kPickupPositionBridge};
    // The position of a pickup name; -1 for any other name.
    static int pickupPosition(const std::string& name);

    // The three lists, empty, with their file names and root keys.
    GuitarModelingMgr();

    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(m_lock); }

    // The lists, for a caller holding lock().
    InstrumentList& instruments() { return m_instrumentList; }
    ProfilingList& profiling() { return m_profilingList; }
    GuitarModelingPresetFileList& presets() { return m_presetList; }

    // Loads the instrument, profiling and preset files, in that order
    // (start-up).
    void loadFromFileSystem();
    // Each list whose file changed on disk since it was last read or written
    // is emptied and read again (the window regained focus).
    void reloadChangedLists();
    // The files live in folder instead of the module-preset folder (tests).
    void setFolder(const std::filesystem::path& folder);

    // Stores value as the instrument's slot id (replacing a slot of that id)
    // and appends id to the instrument's "profilingList". Nothing for an
    // empty id or an instrument without a profiling item. False when a file
    // could not be written.
    bool AddProfilingData(const std::string& instrumentId, int id, const Json::Value& value);
    // The stored value of the slot; false (out unchanged) for an empty id,
    // false with a null out when nothing is stored.
    bool GetProfilingData(const std::string& instrumentId, int id, Json::Value& out);
    // Takes one id out of the "profilingList" of every instrument with that
    // id and the slot out of the instrument's profiling item. False when a
    // file could not be written.
    bool DeleteProfilingData(const std::string& instrumentId, int id);
    // False (nothing stored) for an empty instrument id.
    bool SetTempPresetInfo(const std::string& presetId, const std::string& instrumentId, int pickupType,
                           const Json::Value& param);
    // At start, when nothing was restored: the first instrument, the first
    // slot of its "profilingList" (0 without one) and its last preset in the
    // preset list, or params without a preset. Needs instruments and
    // profiling data; does nothing once a temporary preset is held.
    void InitTempPresetInfo(const Json::Value& params);
    // The items as JSON arrays (logged at DEBUG).
    Json::Value GetInstrumentList();
    Json::Value GetPresetList();

    // Copies, taken under the lock.
    Json::Value tempPresetInfo() const;
    std::string currentPresetId() const;
    void setCurrentPresetId(const std::string& id);

private:
    // Instruments, profiling, presets: the order they are read in.
    std::array<GuitarModelingFileSystem*, 3> lists();

    mutable std::recursive_mutex m_lock;
    std::string m_currentPresetId;
    Json::Value m_tempPresetInfo;
    InstrumentList m_instrumentList;
    ProfilingList m_profilingList;
    GuitarModelingPresetFileList m_presetList;
};
