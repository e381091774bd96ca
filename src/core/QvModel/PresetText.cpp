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

std::string styledJsonCrLf(const Json::Value& value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The styled writer's layout (margin 74, arrays of short values on one
    // line) is the preset files' own; the stream writer lays them out apart.
    Json::StyledWriter writer;
    return withCrLf(writer.write(value));
#pragma GCC diagnostic pop
}

std::string withCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace qv
