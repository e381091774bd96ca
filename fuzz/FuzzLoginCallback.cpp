// What the sign-in reads from outside: the request target of the browser's
// callback, and the account API's reply bodies (both token fields and what
// of a body reaches the log, which must stay one line of at most 256 bytes).
#include "core/Login/AccountRequests.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qv::oauth::readCallbackQuery(text);
    qv::oauth::dataMember(text, "access_token");
    qv::oauth::dataMember(text, "token");
    const auto logged = qv::oauth::bodyForLog(text);
    if (logged.size() > 256 || logged.find('\n') != std::string::npos)
        __builtin_trap();
    return 0;
}
