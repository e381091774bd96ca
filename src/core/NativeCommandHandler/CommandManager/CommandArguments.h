#pragma once

// Readers of a native command's JSON arguments. A member of the wrong JSON
// type reads like a missing one, so a page sending a text where a number
// belongs cannot make the JSON library throw. Arguments that are no object
// have no members.
#include <json/value.h>

#include <optional>
#include <string>

namespace qv::native_command_handler {

// An integer member within the int range (a real is cut toward zero);
// fallback otherwise.
int intArgument(const Json::Value& args, const char* key, int fallback = 0);
// A text member; numbers and booleans as their text; fallback for objects,
// arrays, null and missing members.
std::string textArgument(const Json::Value& args, const char* key, const std::string& fallback = {});
// An id the page sends as an integer or as its decimal text: a number as
// intArgument reads it; a text by its leading decimal digits after blanks
// and a sign ("5", " -2x"); 0 without digits or beyond the int range.
int idArgument(const Json::Value& args, const char* key);
// A number member; fallback for anything else.
double numberArgument(const Json::Value& args, const char* key, double fallback = 0.0);
// A boolean or number member (a number is true unless 0); fallback for
// anything else.
bool boolArgument(const Json::Value& args, const char* key, bool fallback = false);
// Strict forms for members a command applies only when given: a boolean
// member (a number or "true" is not one); a number member. Nothing for any
// other JSON type.
std::optional<bool> boolMember(const Json::Value& args, const char* key);
std::optional<double> numberMember(const Json::Value& args, const char* key);

} // namespace qv::native_command_handler
