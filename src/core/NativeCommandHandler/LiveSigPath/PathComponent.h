#pragma once

#include <string_view>

namespace qv {

// Whether a name the page or a file gives can stand as one component of a
// path: not empty, no separator ('/' or '\') or NUL, not "." or "..". Names
// that fail would reach outside the folder they are meant to name.
inline bool isPathComponent(std::string_view name)
{
    return !name.empty() && name != "." && name != ".."
           && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace qv
