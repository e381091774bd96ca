#include "core/ModulePath.h"

#include <dlfcn.h>
#include <link.h>

namespace qv {

std::filesystem::path moduleFolder()
{
    Dl_info info{};
    link_map* module = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&moduleFolder), &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) ==
        0)
        return {};
    // The program itself has an empty name in the loader's list (dladdr
    // would give argv[0], which may be a bare name found on PATH).
    const bool program = module == nullptr || module->l_name == nullptr || module->l_name[0] == '\0';
    const std::filesystem::path binary = program ? std::filesystem::path("/proc/self/exe") : module->l_name;
    std::error_code ec;
    const auto resolved = std::filesystem::canonical(binary, ec);
    return ec ? std::filesystem::path() : resolved.parent_path();
}

} // namespace qv
