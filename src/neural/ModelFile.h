#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Finding and reading model files. A model name comes from the page and a
// model file's bytes from wherever the user found it: a name selects a file
// of the model folder only, and only regular files of a bounded size are
// read.
namespace model_file {

inline constexpr std::uintmax_t kMaxModelFileBytes = std::uintmax_t{64} << 20;
inline constexpr std::size_t kMaxModelNameBytes = 255;

// The file `name` names in `folder`, resolved through any links. Throws
// std::runtime_error, before opening anything, unless name is a plain file
// name (not empty, no '/' or '\\', not "." or "..", no NUL, at most 255
// bytes) whose resolved path lies inside the resolved folder and is a
// regular file of at most 64 MiB.
std::filesystem::path modelPathIn(const std::filesystem::path& folder, const std::string& name);

// The whole content of a model file. Throws std::runtime_error "Config JSON
// doesn't exist!\n" when there is no such file, and refuses (throws) a path
// whose last part is a link, anything but a regular file, and a file over
// 64 MiB, without reading from it.
std::string readModelFile(const std::string& path);

} // namespace model_file
