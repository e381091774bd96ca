#pragma once

// Library roots written by a test: a fresh folder with "user" and "factory"
// roots, and helpers that write and read their files.
#include "TemporaryHome.h"

#include "core/PresetMenu/PresetMenu.h"

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace libraryfiles {

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

struct Roots {
    explicit Roots(const std::string& name)
        : folder(freshFolder(name)), roots{folder / "user", folder / "factory"}
    {
    }

    // bank.json of a root from its two arrays (JSON texts).
    void bankList(bool factory, const std::string& banks, const std::string& favorites = "[]") const
    {
        writeText(root(factory) / "bank.json",
                  "{\"LiveBanks\": " + banks + ", \"Favorites\": " + favorites + "}");
    }
    // A bank's preset.json from its "LivePresets" array (a JSON text).
    void presetList(bool factory, const std::string& bank, const std::string& presets) const
    {
        writeText(root(factory) / bank / "preset.json", "{\"LivePresets\": " + presets + "}");
    }
    void presetFile(bool factory, const std::string& bank, const std::string& preset, const std::string& file,
                    const std::string& text) const
    {
        writeText(root(factory) / bank / preset / file, text);
    }
    const std::filesystem::path& root(bool factory) const { return factory ? roots.factory : roots.user; }

    std::filesystem::path folder;
    qv::PresetRoots roots;
};

// Bank and preset uuids for fixtures: the n-th of a kind.
inline std::string bankUuid(int n)
{
    return "B0000000-0000-0000-0000-00000000000" + std::to_string(n);
}
inline std::string presetUuid(int n)
{
    return "A0000000-0000-0000-0000-00000000000" + std::to_string(n);
}

} // namespace libraryfiles
