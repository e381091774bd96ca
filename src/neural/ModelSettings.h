#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

// Reading a model file's settings. Sizes and flags follow one set of
// conversions on both file formats: an integer or float setting takes any
// number (a fraction cut toward zero for integers) and true or false as 1
// or 0; a boolean takes only true or false; a string only a string. An
// absent key reads as null, which no conversion takes. A list takes an
// array, and null or an empty object as an empty list. Anything else throws
// std::runtime_error naming the setting.
namespace model_settings {

// The member `key` of an object, or null when the object lacks it or is
// null itself; throws for any other value.
const nlohmann::json& member(const nlohmann::json& object, const char* key);

int toInt(const nlohmann::json& value, const char* what);
float toFloat(const nlohmann::json& value, const char* what);
double toDouble(const nlohmann::json& value, const char* what);
bool toBool(const nlohmann::json& value, const char* what);
std::string toString(const nlohmann::json& value, const char* what);
std::vector<int> toIntList(const nlohmann::json& value, const char* what);
// Every element as a float, in order.
std::vector<float> toFloatList(const nlohmann::json& value, const char* what);

// The error both formats give for a file of a version they do not read.
std::runtime_error unsupportedVersion(const std::string& version);

} // namespace model_settings
