// isa_run ISA PROGRAM [ARGS...]: runs PROGRAM with its vector kernels forced
// to ISA (LUMORA_ISA). Exits 77, which CTest counts as skipped, when ISA is
// not narrower than this machine's widest set: the suite's own run covers the
// widest, and a set the machine lacks cannot run here.
#include "platform/VectorDispatch.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    platform::Isa isa = platform::Isa::Baseline;
    if (argc < 3 || !platform::parseIsa(argv[1], isa)) {
        std::fprintf(stderr, "usage: isa_run baseline|avx2|avx512 PROGRAM [ARGS...]\n");
        return 2;
    }
    const platform::Isa machine = platform::machineIsa();
    if (isa > machine) {
        std::printf("this machine has no %s (its widest set is %s)\n", argv[1], platform::isaName(machine));
        return 77;
    }
    if (isa == machine) {
        std::printf("%s is this machine's widest set: the suite's own run covers it\n", argv[1]);
        return 77;
    }
    setenv("LUMORA_ISA", argv[1], 1);
    execv(argv[2], argv + 2);
    std::perror(argv[2]);
    return 2;
}
