#pragma once

// The product's registry keys (the suite's own test effects left out), and
// the reduced grid the sanitizer runs ask for.
#include "Lib/FxRegistry.h"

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
