/*
 * Settles one instruction set for the process and keeps a mutex-guarded list of registered
 * kernels. The CPU probe, capped by the environment, gives a value fixed on first use;
 * registration measures a kernel's versions against it and returns the set to run. The summary
 * formats a copy of the list, so the lock is not held meanwhile.
 */
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<KernelRecord> kernels;
};

Registry& registry()
{
    // Built on the first call, so kernels registering from static initialisers in other source
    // files find it ready.
    static Registry instance;
    return instance;
}

} // namespace

const char* isaName(Isa isa)
{
    switch (isa) {
    case Isa::Avx512: return "avx512";
    case Isa::Avx2: return "avx2";
    case Isa::Baseline: break;
    }
    return "baseline";
}

bool parseIsa(std::string_view name, Isa& isa)
{
    for (Isa candidate : {Isa::Baseline, Isa::Avx2, Isa::Avx512})
        if (name == isaName(candidate)) {
            isa = candidate;
            return true;
        }
    return false;
}

Isa machineIsa()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    // GCC's run-time library checks the operating system's support for the
    // wider registers too (it reads XCR0).
    if (__builtin_cpu_supports("avx512f"))
        return Isa::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return Isa::Avx2;
#endif
    return Isa::Baseline;
}

bool machineHasAvx512vl()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

Isa cappedIsa(Isa machine, const char* cap)
{
    Isa wanted = machine;
    if (cap == nullptr || !parseIsa(cap, wanted))
        return machine;
    // Relies on Isa being declared narrowest first: Avx2 capped by "avx512" stays Avx2, capped by
    // "baseline" drops to Baseline.
    return std::min(machine, wanted);
}

Isa activeIsa()
{
    static const Isa isa = cappedIsa(machineIsa(), std::getenv("LUMORA_ISA"));
    return isa;
}

Isa registerKernel(std::string_view name, std::span<const Isa> versions)
{
    // With Avx2 active, {Avx2, Avx512} gives Avx2 and {Avx512} alone stays at Baseline.
    Isa runs = Isa::Baseline;
    for (Isa v : versions)
        if (v <= activeIsa())
            runs = std::max(runs, v);
    Registry& r = registry();
    // Held across both search and insert, so two threads cannot add the same name twice.
    const std::lock_guard lock(r.mutex);
    const auto known = std::find_if(r.kernels.begin(), r.kernels.end(),
                                    [name](const KernelRecord& k) { return k.name == name; });
    if (known == r.kernels.end()) {
        // Baseline is seeded here, so the loop skips it to avoid listing it twice.
        KernelRecord record{std::string(name), {Isa::Baseline}, runs};
        for (Isa v : versions)
            if (v != Isa::Baseline)
                record.versions.push_back(v);
        std::sort(record.versions.begin(), record.versions.end());
        r.kernels.push_back(std::move(record));
    }
    return runs;
}

std::vector<KernelRecord> registeredKernels()
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.kernels;
}

std::string dispatchSummary()
{
    const auto kernels = registeredKernels();
    std::string text = isaName(activeIsa());
    text += " (" + std::to_string(kernels.size()) + " kernels";
    for (Isa isa : {Isa::Avx512, Isa::Avx2, Isa::Baseline}) {
        const auto n = std::count_if(kernels.begin(), kernels.end(), [isa](const KernelRecord& k) { return k.runs == isa; });
        // The text ends in 's' only right after "kernels", so the first entry gets ": " and later
        // ones ", ".
        if (n > 0)
            text += std::string(text.back() == 's' ? ": " : ", ") + std::to_string(n) + " " + isaName(isa);
    }
    return text + ")";
}

} // namespace platform
