#pragma once

// Lookups and parsing of nlohmann-json values that report failures as
// results: every exception of the JSON library becomes the error text.
// Parsing is strict (no comments).

#include "base/Result.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::json {

// Errors: "file does not exist", "failed to open file", "json parsing error: "
// followed by the library's message.
Result<nlohmann::json, std::string> parseFile(const std::filesystem::path& path);
Result<nlohmann::json, std::string> parseString(std::string_view text);

// The member under `key`; the library's message when `value` is not an object
// or has no such member.
Result<const nlohmann::json&, std::string> getElement(const nlohmann::json& value, std::string_view key);

// A reference to the value when it holds exactly type T (std::string,
// bool, std::int64_t, double, object or array types); else the library's
// type error.
template <typename T>
Result<const T&, std::string> as(const nlohmann::json& value)
{
    try {
        return value.get_ref<const T&>();
    } catch (const nlohmann::json::exception& e) {
        return ErrorResult(std::string(e.what()));
    }
}

template <typename T>
Result<const T&, std::string> getElementAs(const nlohmann::json& value, std::string_view key)
{
    auto element = getElement(value, key);
    if (element.hasError())
        return ErrorResult(std::move(element).error());
    return as<T>(element.value());
}

// Converts with T's JSON conversion; a thrown conversion error becomes the
// error text.
template <typename T>
Result<T, std::string> to(const nlohmann::json& value)
{
    try {
        return value.get<T>();
    } catch (const std::exception& e) {
        return ErrorResult(std::string(e.what()));
    }
}

} // namespace qv::json
