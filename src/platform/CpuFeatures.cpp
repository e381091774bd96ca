#include "platform/CpuFeatures.h"

#include <cstdlib>
#include <cstring>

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

// LUMORA_ISA=baseline or avx2 caps the choice, so that a machine with more
// can run the narrower kernels too (every version must give the same floats).
Isa cap(Isa isa)
{
    const char* wanted = std::getenv("LUMORA_ISA");
    if (wanted == nullptr)
        return isa;
    if (std::strcmp(wanted, "baseline") == 0)
        return Isa::Baseline;
    if (std::strcmp(wanted, "avx2") == 0 && isa == Isa::Avx512)
        return Isa::Avx2;
    return isa;
}

} // namespace

Isa bestIsa()
{
    static const Isa isa = cap(detect());
    return isa;
}

} // namespace platform
