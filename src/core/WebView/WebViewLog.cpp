#include "WebViewLog.h"

#include <array>
#include <cstdlib>
#include <mutex>

namespace qv::webview_log {

void write(Level level, std::string_view category, const char* file, int line, const std::string& message)
{
    static constexpr std::array<const char*, 4> names{"DEBUG", "INFO", "WARN", "ERROR"};
    // Standard error takes INFO and above, like the product's own sink;
    // LUMORA_WEBVIEW_DEBUG adds the DEBUG lines.
    static const bool debug = std::getenv("LUMORA_WEBVIEW_DEBUG") != nullptr;
    if (level == Level::debug && ! debug)
        return;
    std::string text = fmt::format("[{:5}] ", names[static_cast<std::size_t>(level)]);
    if (! category.empty())
        text += fmt::format("<{:^{}}> ", category, 11);
    text += fmt::format("{{{}:{}}} {}\n", file, line, message);
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::fputs(text.c_str(), stderr);
}

} // namespace qv::webview_log
