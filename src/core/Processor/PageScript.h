#pragma once

#include <nlohmann/json.hpp>

#include <string>

// "Native.onNativeNotify('<event>')" for a null value, else
// "Native.onNativeNotify('<event>', <compact value>)". The event name goes
// in unescaped: callers pass fixed names.
std::string getNotifyScript(const std::string& event, const nlohmann::json& value);
