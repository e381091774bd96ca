// debug.json: read as the one-time set-up reads it (comments allowed) and
// applied to a debug-mode record.

#include "core/DebugModeManager.h"

#include <json/reader.h>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value settings;
    std::string errors;
    const auto* text = reinterpret_cast<const char*>(data);
    if (reader->parse(text, text + size, &settings, &errors)) {
        qv::DebugModeManager record;
        record.apply(settings);
    }
    return 0;
}
