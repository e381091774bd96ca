#pragma once

#include <filesystem>
#include <string>

// The temporary folder that HOME and the XDG folders point at for the whole
// test binary (set before any test runs, removed at exit).
const std::filesystem::path& temporaryHome();

// A fresh empty folder under the temporary home.
std::filesystem::path freshFolder(const std::string& name);

namespace testfiles {

// A file's whole content; empty when it cannot be read.
std::string readText(const std::filesystem::path& path);
// Writes the text as the file's whole content, making its folders first.
void writeText(const std::filesystem::path& path, const std::string& text);

} // namespace testfiles
