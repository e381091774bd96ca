#include "platform/CpuFeatures.h"

namespace platform {

namespace {

Isa detect()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    // The checks include the operating system's support for the wider
    // registers (GCC's run-time library reads XCR0).
    if (__builtin_cpu_supports("avx512f"))
        return Isa::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return Isa::Avx2;
#endif
    return Isa::Baseline;
}

} // namespace

Isa bestIsa()
{
    static const Isa isa = detect();
    return isa;
}

} // namespace platform
