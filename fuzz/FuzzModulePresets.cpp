// A module-preset name and file as the page and the user's folder hand them
// over: the first line is a name, the rest a file. The name goes through
// the path-component check and the preset path (which must stay directly
// in its effect folder); the file through the reader, the applier on a
// small real chain (amp, spring tank, cabinet, EQ) and the writer's content
// building.

#include "support/ProductEngineRig.h"

#include "core/NativeCommandHandler/LiveSigPath/ModulePresetFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace fs = std::filesystem;

namespace {

qv::TarnLiveSigPathImpl& chain()
{
    static const std::unique_ptr<qv::TarnLiveSigPathImpl> path = [] {
        auto made = rig::productPath();
        float bpm = 0.0f;
        if (!made->loadPresetFromJson(rig::readPreset(rig::sourcePath("bench/presets/classic-spring.json")), bpm))
            std::abort();
        return made;
    }();
    return *path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string name(input.substr(0, lineEnd));
    const std::string_view file = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

    const fs::path folder = "/module-presets";
    for (const auto& [dspId, preset] : {std::pair{name, std::string("x")}, std::pair{std::string("x"), name}}) {
        const auto path = qv::modulepreset::presetFile(folder, dspId, preset);
        if (path.has_value() != (qv::isPathComponent(dspId) && qv::isPathComponent(preset)))
            std::abort();
        // A name that passes stays one component: the file lies in its
        // effect's folder, nowhere else.
        if (path && (path->lexically_normal() != *path || path->parent_path() != folder / dspId))
            std::abort();
    }

    const Json::Value preset = qv::modulepreset::parsePreset(file);
    qv::modulepreset::applyPreset(chain(), {0, 0, 1}, preset);
    qv::modulepreset::presetFromBlock(preset);
    return 0;
}
