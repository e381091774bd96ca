#pragma once

// settings.json in the documents folder: the page's own settings, read and
// written whole. The native side reads one key of it, "paymentMode"
// ("Production" or "Staging", exact), which picks the server environment.

#include <nlohmann/json.hpp>

#include <filesystem>

std::filesystem::path getUserSettingsPath();

namespace tarn_settings {

// The parsed settings; null when the file is missing (silently) or cannot be
// read or parsed (logged).
nlohmann::json load();

// Replaces settings.json with the value as compact JSON. A failure is logged
// and leaves the previous file as it was.
void save(const nlohmann::json& settings);

} // namespace tarn_settings
