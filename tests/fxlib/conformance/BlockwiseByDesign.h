#pragma once

#include <map>
#include <string>

// Effects whose output is random by design: no two renders match sample for
// sample, at any block lengths; their level must still hold within the given
// figure. Every other effect sounds the same whatever the host's blocks.
struct BlockwiseByDesign {
    double levelDb;
    const char* reason;
};

inline const BlockwiseByDesign* blockwiseByDesign(const std::string& key)
{
    static const std::map<std::string, BlockwiseByDesign> keys = {
        {"Doubler",
         {1.5, "its design draws the right channel's delay and gain at random at every attack, from a generator "
               "each instance seeds from the system's random device when it is made; with a fixed seed it is the "
               "same at every block length (its own test)"}},
        {"WhiteNoiseGenerator",
         {0.5, "its design draws every instance's noise from the system's random device; with a fixed seed the "
               "noise is the same at every block length (its own test)"}},
    };
    const auto found = keys.find(key);
    return found == keys.end() ? nullptr : &found->second;
}
