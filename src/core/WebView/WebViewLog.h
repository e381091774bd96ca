#pragma once
// The web view's log calls. They go to standard error in the product's line
// format until the process-wide logging facility is linked in; every call in
// this folder goes through here, so switching over is one edit.
#include <fmt/format.h>

#include <cstdio>
#include <string_view>

namespace qv::webview_log {

enum class Level { debug, info, warn, error };

void write(Level level, std::string_view category, const char* file, int line, const std::string& message);

template <class... Args>
void log(Level level, std::string_view category, const char* file, int line, fmt::format_string<Args...> format,
         Args&&... args)
{
    write(level, category, file, line, fmt::format(format, std::forward<Args>(args)...));
}

} // namespace qv::webview_log

#define QV_WEBVIEW_LOG(level, category, ...) \
    ::qv::webview_log::log(::qv::webview_log::Level::level, category, __FILE__, __LINE__, __VA_ARGS__)
