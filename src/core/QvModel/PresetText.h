#pragma once

// The two text forms of a preset document: the compact line kept in the
// plug-in state and the undo history, and the styled file form with CR LF
// line ends.
#include <json/value.h>

#include <string>
#include <string_view>

namespace qv {

// Compact, one line, followed by a newline.
std::string compactJsonLine(const Json::Value& value);
// Three blanks of indentation, right margin 74, a final newline; every line
// end CR LF.
std::string styledJsonCrLf(const Json::Value& value);
// Every line end (LF, CR LF or a lone CR) written as CR LF.
std::string withCrLf(std::string_view text);

} // namespace qv
