// Every registered effect and both amplifier chains give the same output, bit
// for bit, under every instruction set the machine has. The instruction set
// is chosen once per process, so the test runs this binary once per set
// (LUMORA_ISA) with --print-hashes and compares what the runs print.
#include "fxlib/amps/AmpChains.h"
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "platform/VectorDispatch.h"
#include "support/CrossIsaRun.h"
#include "support/GuitarSignal.h"
#include "support/SampleHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kSeconds = 1;

// Block lengths that vary, so that kernels meet their short and odd tails.
int blockAt(int i)
{
    static constexpr int kBlocks[] = {128, 7, 333, 64, 1, 512, 96, 4096, 33};
    return kBlocks[i % 9];
}

// One second of stereo guitar through one effect at default settings, then
// one second more with random parameters.
std::uint64_t effectHash(const std::string& key)
{
    DravikLib::MultiChannelFx fx(key);
    fx.setChannels(2);
    fx.prepare(kRate, DravikLib::kDefaultMaxBlockSize);
    fx.powerOn(true);
    const int n = static_cast<int>(kRate) * kSeconds;
    std::vector<float> l(static_cast<size_t>(n)), r(l.size());
    std::uint64_t h = kSampleHashSeed;
    std::mt19937 random(11);
    for (int pass = 0; pass < 2; ++pass) {
        GuitarSignal(kRate, 1u + static_cast<unsigned>(pass)).fill(l.data(), n);
        GuitarSignal(kRate, 7u + static_cast<unsigned>(pass)).fill(r.data(), n);
        std::vector<float> outL(l.size()), outR(l.size()), spareL(l.size()), spareR(l.size());
        for (int done = 0, i = 0; done < n; ++i) {
            const int m = std::min(blockAt(i), n - done);
            float* ins[4] = {l.data() + done, r.data() + done, l.data() + done, r.data() + done};
            float* outs[4] = {outL.data() + done, outR.data() + done, spareL.data() + done, spareR.data() + done};
            fx.process(DravikLib::IFxCommon::ProcessParam{2, m, ins, outs, ins});
            done += m;
        }
        h = sampleHash(outR, sampleHash(outL, h));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int p = 0; p < fx.getNumParameters(); ++p)
            fx.setParameter(p, unit(random));
    }
    return h;
}

std::uint64_t chainHash(const std::vector<std::string>& keys, const std::vector<amps::Setting>& settings,
                        float rate = kRate)
{
    amps::AmpChain chain(keys, rate, 4096);
    chain.apply(settings);
    chain.switchOn(4096);
    const int n = static_cast<int>(rate) * kSeconds;
    std::vector<float> l(static_cast<size_t>(n)), r(l.size());
    GuitarSignal(rate, 1).fill(l.data(), n);
    GuitarSignal(rate, 7).fill(r.data(), n);
    for (int done = 0, i = 0; done < n; ++i) {
        const int m = std::min(blockAt(i), n - done);
        chain.process(l.data() + done, r.data() + done, m);
        done += m;
    }
    return sampleHash(r, sampleHash(l));
}

// Effects whose output is random by design: their generator is seeded from
// the system's random device, so no two runs agree.
bool randomByDesign(const std::string& key)
{
    return key == "WhiteNoiseGenerator";
}

// Name and hash of everything hashed, at the active instruction set; only the
// effects named in only where it is not empty ("Fx/<key>", for a quick look
// at a few keys).
std::map<std::string, std::uint64_t> hashes(const std::vector<std::string>& only = {})
{
    platform::ScopedFlushToZero ftz;
    std::map<std::string, std::uint64_t> all;
    if (!only.empty()) {
        for (const auto& name : only)
            if (name.rfind("Fx/", 0) == 0)
                all[name] = effectHash(name.substr(3));
        return all;
    }
    for (const auto& key : DravikLib::GetFxIds())
        if (!randomByDesign(key))
            all["Fx/" + key] = effectHash(key);
    const struct {
        const char* name;
        const std::vector<std::string>& keys;
        const std::vector<amps::Setting>& settings;
    } chains[] = {{"classic/default", amps::kClassicKeys, {}},
                  {"classic/heaviest", amps::kClassicKeys, amps::kClassicHeaviest},
                  {"vantor/default", amps::kVantorKeys, {}},
                  {"vantor/heaviest", amps::kVantorKeys, amps::kVantorHeaviest}};
    for (const auto& c : chains)
        if (amps::missingKeys(c.keys).empty())
            all[std::string("AmpChain/") + c.name] = chainHash(c.keys, c.settings);
    // The classic chain at 96 kHz too, where its preamp FIRs run through FFT
    // convolution.
    if (amps::missingKeys(amps::kClassicKeys).empty())
        all["AmpChain/classic/default/96kHz"] = chainHash(amps::kClassicKeys, {}, 96000.0f);
    return all;
}

TEST(CrossIsa, EveryEffectAndBothChainsGiveTheSameBitsUnderEverySet)
{
    const auto reference = crossisa::hashesUnder(platform::Isa::Baseline);
    ASSERT_GT(reference.size(), 4u) << "the baseline run printed nothing";
    ASSERT_TRUE(reference.count("AmpChain/classic/default"));
    crossisa::expectEveryWiderSetMatches(reference);
}

} // namespace

int main(int argc, char** argv)
{
    return crossisa::main(argc, argv, hashes);
}
