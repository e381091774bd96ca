#pragma once

// The product's registry keys (the suite's own test effects left out), a
// key as a test name, and the reduced grid the sanitizer runs ask for.
#include "Lib/FxRegistry.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<std::string> registryKeys()
{
    DravikLib::initFactories();
    std::vector<std::string> keys;
    for (const auto& key : DravikLib::GetFxIds())
        if (key.rfind("Test.", 0) != 0)
            keys.push_back(key);
    return keys;
}

inline bool reducedGrid()
{
    const char* grid = std::getenv("LUMORA_CONFORMANCE_GRID");
    return grid != nullptr && std::string(grid) == "reduced";
}

// The key with every character that is not a letter or digit as '_'.
inline std::string keyTestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}
