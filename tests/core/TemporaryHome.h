#pragma once

#include <filesystem>

// The temporary folder that HOME and the XDG folders point at for the whole
// test binary (set before any test runs, removed at exit).
const std::filesystem::path& temporaryHome();

// A fresh empty folder under the temporary home.
std::filesystem::path freshFolder(const std::string& name);
