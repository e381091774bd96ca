#pragma once

// Where the editor's web view finds its page.
#include <filesystem>
#include <optional>
#include <string>

namespace qv {

// A non-empty debugUrl is the address as it is. Otherwise the page is
// <resourceFolder>/HTML/index.html as a "file://" address; a path with
// blanks is percent-encoded (a blank becomes %20). Nothing, after an ERROR
// line, when the file is missing.
std::optional<std::string> getHTMLPath(const std::filesystem::path& resourceFolder, const std::string& debugUrl);

} // namespace qv
