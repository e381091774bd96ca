// debug.json: read as the one-time set-up reads it (comments allowed) and
// applied to a debug-mode record.

#include "core/DebugModeManager.h"
#include "core/JsonFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Json::Value settings;
    if (json::parseJsonText(std::string_view(reinterpret_cast<const char*>(data), size), settings)) {
        qv::DebugModeManager record;
        record.apply(settings);
    }
    return 0;
}
