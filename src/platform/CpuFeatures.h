#pragma once

namespace platform {

// The widest instruction set of the running machine that the build has
// kernels for. The build itself targets the x86-64 baseline; a few hot loops
// are compiled a second and third time for AVX2 and AVX-512 and pick their
// version with this, once, outside the audio path. Every version does the
// same float operations in the same order (the build never fuses multiplies
// and adds), so the results do not depend on the machine. The environment
// variable LUMORA_ISA=baseline or avx2 caps the choice (for tests).
enum class Isa { Baseline, Avx2, Avx512 };

Isa bestIsa();

} // namespace platform
