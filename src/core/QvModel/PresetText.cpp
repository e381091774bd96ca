/*
 * Writes a JSON value as one line: {"a": 1} becomes {"a":1} plus a newline.
 */
#include "core/QvModel/PresetText.h"

#include <json/writer.h>

namespace qv {

std::string compactJsonLine(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["commentStyle"] = "None";
    builder["indentation"] = "";
    return Json::writeString(builder, value) + "\n";
}

} // namespace qv
