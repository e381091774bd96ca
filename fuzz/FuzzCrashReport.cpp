// What the crash-report kit reads that it did not write this run: a crash
// marker left by an earlier process, the service's Retry-After header, and
// the DSN text; the event it builds from a marker must stay valid JSON text.
#include "platform/crash/Dsn.h"
#include "platform/crash/Envelope.h"
#include "platform/crash/Uploader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    crashkit::retryAfterSeconds(text);
    crashkit::parseDsn(text);
    if (const auto crash = crashkit::parseCrashRecord(text, 0)) {
        const crashkit::EventContext context{"r", "e", std::nullopt, "/home/u"};
        const auto envelope = crashkit::crashEnvelope(context, *crash);
        if (envelope.find('\n') == std::string::npos)
            __builtin_trap();
    }
    return 0;
}
