#pragma once

#include <map>
#include <string>

// Effects whose design fixes a per-block behaviour on purpose. Their renders
// at different block lengths (or a long block against its pieces) cannot match
// sample for sample; their level must still hold within the given figure.
struct BlockwiseByDesign {
    double levelDb;
    const char* reason;
};

inline const BlockwiseByDesign* blockwiseByDesign(const std::string& key)
{
    static const std::map<std::string, BlockwiseByDesign> keys = {
        {"Amp.RetroSonicSampler",
         {0.5, "its sample-rate reducer resamples each block as a whole (n samples down to round(n r) and back), "
               "the lo-fi character of the amp"}},
        {"Doubler",
         {1.5, "it tells a note's attack and the silence after it by the level of whole blocks, as its design asks "
               "(a one-sample block is silent at every zero crossing), and draws its delay and gain at random"}},
        {"WhiteNoiseGenerator",
         {0.5, "every instance draws its own noise from the system's random device; with a fixed seed the noise "
                "is the same at every block length (its own test)"}},
    };
    const auto found = keys.find(key);
    return found == keys.end() ? nullptr : &found->second;
}
