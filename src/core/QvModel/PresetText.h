#pragma once

// The two text forms of a preset document: the compact line kept in the
// plug-in state and the undo history, and the styled file form with CR LF
// line ends (qv::styledJsonCrLf, with the JSON file helpers).
#include "core/JsonFile.h"

#include <json/value.h>

#include <string>

namespace qv {

// Compact, one line, followed by a newline.
std::string compactJsonLine(const Json::Value& value);

} // namespace qv
