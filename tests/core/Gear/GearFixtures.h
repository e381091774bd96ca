#pragma once

// Files for the gear catalogue's tests: gear lists encrypted the way they are
// installed (support/GearListFiles.h), amp preset folders.

#include "TemporaryHome.h"

#include "support/GearListFiles.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gearfixture {

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// An amp preset folder: root/amps.json lists `ids`, each with its three files.
inline void writeAmpRoot(const std::filesystem::path& root, const std::vector<std::string>& ids,
                         const std::string& tag = "")
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& id : ids) {
        list.push_back({{"id", id}, {"name", id + " amp"}});
        writeText(root / id / "cabParams.json", R"([{"id": 3, "value": 0.5}])");
        writeText(root / id / "data.json", nlohmann::json({{"sigPath", {}}, {"tag", tag}}).dump());
        writeText(root / id / "layout.json", R"({"knobs": []})");
    }
    writeText(root / "amps.json", list.dump());
}

} // namespace gearfixture
