#pragma once

// A test binary that holds its own output to the same bits under every
// instruction set: the set is chosen once per process, so the test runs the
// binary once per set (LUMORA_ISA) with --print-hashes and compares each
// set's "name hash" lines with the baseline's.

#include "platform/VectorDispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace crossisa {

using Hashes = std::map<std::string, std::uint64_t>;

// This binary's path, for the runs under each set.
inline std::string& self()
{
    static std::string path = "/proc/self/exe";
    return path;
}

// The hashes this binary prints under the set.
inline Hashes hashesUnder(platform::Isa isa)
{
    const std::string command = "LUMORA_ISA=" + std::string(platform::isaName(isa)) + " '" + self() + "' --print-hashes";
    Hashes all;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return all;
    char name[256];
    unsigned long long h = 0;
    while (std::fscanf(pipe, "%255s %llx", name, &h) == 2)
        all[name] = h;
    pclose(pipe);
    return all;
}

// Every wider set the machine has gives the reference's hashes, name by
// name; a set the machine lacks is said and passed over.
inline void expectEveryWiderSetMatches(const Hashes& reference)
{
    const platform::Isa machine = platform::machineIsa();
    if (machine == platform::Isa::Baseline)
        GTEST_SKIP() << "this machine has only the baseline set";
    for (platform::Isa isa : {platform::Isa::Avx2, platform::Isa::Avx512}) {
        if (isa > machine) {
            std::printf("this machine has no %s: not compared\n", platform::isaName(isa));
            continue;
        }
        SCOPED_TRACE(platform::isaName(isa));
        const Hashes wide = hashesUnder(isa);
        ASSERT_EQ(wide.size(), reference.size());
        for (const auto& [name, h] : reference)
            EXPECT_EQ(wide.at(name), h) << name << " differs from the baseline";
    }
}

// The binary's main: with --print-hashes it prints what hashes(the further
// arguments) gives; otherwise it runs its tests.
inline int main(int argc, char** argv, const std::function<Hashes(const std::vector<std::string>&)>& hashes)
{
    if (argc > 1 && std::strcmp(argv[1], "--print-hashes") == 0) {
        for (const auto& [name, h] : hashes(std::vector<std::string>(argv + 2, argv + argc)))
            std::printf("%s %016llx\n", name.c_str(), static_cast<unsigned long long>(h));
        return 0;
    }
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        self() = path;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace crossisa
