#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The one place that knows which x86-64 instruction set the vector kernels
// run with. The build targets the x86-64 baseline (SSE2); a kernel that has
// versions for wider sets registers here and gets the version of the widest
// set the machine has, chosen once when the kernel is registered (at start-up,
// never on the audio path).
//
// Every version of a kernel is one loop written for the register width of its
// set (4 floats baseline, 8 on AVX2, 16 on AVX-512) and does the same float
// operations in the same order per output: the build never fuses multiplies
// and adds, so every machine computes the same floats, bit for bit.
//
// LUMORA_ISA=baseline, avx2 or avx512 caps the set (to run the narrower
// versions on a wider machine); it never raises it past what the machine has.
namespace platform {

// Narrowest first: a set includes every set before it.
enum class Isa { Baseline, Avx2, Avx512 };

// Floats in one register of the set.
constexpr int lanesOf(Isa isa)
{
    return isa == Isa::Avx512 ? 16 : (isa == Isa::Avx2 ? 8 : 4);
}

// "baseline", "avx2", "avx512": the names LUMORA_ISA takes.
const char* isaName(Isa isa);
// False (isa untouched) for any other name.
bool parseIsa(std::string_view name, Isa& isa);

// The widest set of the running machine, its operating system's support for
// the wider registers included.
Isa machineIsa();
// Whether the machine has AVX-512's vector-length extension (the 32
// registers for eight- and four-float vectors). A kernel whose AVX-512
// version is built with it registers that version only where this holds.
bool machineHasAvx512vl();
// The machine's set capped by a LUMORA_ISA value (null or unknown: no cap).
Isa cappedIsa(Isa machine, const char* cap);
// The set kernels run with: machineIsa() capped by LUMORA_ISA, read once.
Isa activeIsa();

// A vector of Lanes floats in one register (GCC vector extension). Kernels
// name it through their set: FloatsOf<isa>.
template <int Lanes>
struct FloatVector;
template <>
struct FloatVector<4> {
    using type = float __attribute__((vector_size(16)));
};
template <>
struct FloatVector<8> {
    using type = float __attribute__((vector_size(32)));
};
template <>
struct FloatVector<16> {
    using type = float __attribute__((vector_size(64)));
};
template <Isa isa>
using FloatsOf = typename FloatVector<lanesOf(isa)>::type;

// One register of the set's width from (to) floats at any alignment.
template <Isa isa>
[[gnu::always_inline]] inline FloatsOf<isa> loadFloats(const float* p)
{
    FloatsOf<isa> v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <Isa isa>
[[gnu::always_inline]] inline void storeFloats(float* p, FloatsOf<isa> v)
{
    std::memcpy(p, &v, sizeof v);
}

// One registered kernel: its name, the sets it has versions for, and the set
// of the version that runs.
struct KernelRecord {
    std::string name;
    std::vector<Isa> versions;
    Isa runs = Isa::Baseline;
};

// Registers a kernel with versions for the given sets (the baseline is always
// assumed) and returns the set to run: the widest of them not wider than
// activeIsa(). Registering one name again (a template's instantiations)
// keeps one record.
Isa registerKernel(std::string_view name, std::span<const Isa> versions);
inline Isa registerKernel(std::string_view name, std::initializer_list<Isa> versions)
{
    return registerKernel(name, std::span<const Isa>(versions.begin(), versions.size()));
}
// Every kernel registered so far, in registration order.
std::vector<KernelRecord> registeredKernels();
// "avx2 (23 kernels: 20 avx2, 3 baseline)": for benchmark tables and logs.
std::string dispatchSummary();

// A kernel held as a function pointer per set; the constructor registers it
// and keeps the version to run. A null version falls back to the next
// narrower one.
template <class Fn>
class Kernel {
public:
    Kernel(std::string_view name, Fn* baseline, Fn* avx2, Fn* avx512)
    {
        Isa sets[2];
        std::size_t count = 0;
        if (avx2 != nullptr)
            sets[count++] = Isa::Avx2;
        if (avx512 != nullptr)
            sets[count++] = Isa::Avx512;
        isa_ = registerKernel(name, std::span<const Isa>(sets, count));
        fn_ = isa_ == Isa::Avx512 ? avx512 : (isa_ == Isa::Avx2 ? avx2 : baseline);
    }

    template <class... Args>
    decltype(auto) operator()(Args&&... args) const
    {
        return fn_(static_cast<Args&&>(args)...);
    }

    Isa isa() const { return isa_; }

private:
    Fn* fn_ = nullptr;
    Isa isa_ = Isa::Baseline;
};

} // namespace platform
