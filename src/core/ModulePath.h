#pragma once

// Where the code of this process's copy of the product lives on disk: the
// shared object a host loaded (the VST3 or LV2 binary) or the program (the
// Standalone), with links resolved. Formats find what travels with them
// (the web view helper, the resources) from here.
#include <filesystem>

namespace qv {

// The folder of the binary holding this code; empty when it cannot be
// worked out.
std::filesystem::path moduleFolder();

} // namespace qv
