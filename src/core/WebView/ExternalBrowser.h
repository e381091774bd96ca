#pragma once
// Opens addresses the page wants shown outside the plug-in in the user's
// default browser or mail program.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::external_browser {

// Only http, https and mailto URLs with no control characters or blanks are
// opened; everything else is refused.
bool isOpenable(std::string_view url);

// Starts "xdg-open <url>" as an argument vector (never through a shell).
// False when the URL is refused or the program cannot be started.
bool open(std::string_view url);

// Replaces the program start for tests: receives the argument vector.
using Launcher = std::function<bool(const std::vector<std::string>& arguments)>;
void setLauncherForTesting(Launcher launcher);

} // namespace qv::external_browser
