#pragma once

// A stereo effect run as a broken host, preset or upstream plug-in would
// drive it, and the checks that it recovers afterwards. Shared by the
// conformance cases that feed hostile values and signals.
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "fxlib/conformance/RegistryKeys.h"
#include "support/GuitarSignal.h"
#include "support/KeyRender.h"
#include "support/ProbeFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace hostile {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

// Every registered key, with the probe that proves the suite itself.
inline std::vector<std::string> conformanceKeys()
{
    DravikLib::initFactories();
    DravikLib::addFactory("Test.Probe", std::make_unique<DravikLib::FxFactory<ProbeFx>>());
    return DravikLib::GetFxIds();
}

// Sanitizer builds run a reduced grid (LUMORA_CONFORMANCE_GRID=reduced).
using ::reducedGrid;

inline std::vector<float> hostileValues()
{
    if (reducedGrid())
        return {kNaN, kInf, -1.0e9f, 2.0f};
    return {kNaN, kInf, -kInf, -1.0f, 2.0f, 1.0e9f, -1.0e9f};
}

// What one run of blocks gave.
struct RunResult {
    bool finite = true;
    float peak = 0.0f;     // largest finite output magnitude
    double tailEnergy = 0; // energy of the run's final quarter, all outputs
    long lastAbove = -1;   // last sample index at or above the run's watch level (-1: none)
};

// A stereo effect in the dual-path layout: inputs in four slots (path A
// channels 0 and 1, then path B's), outputs in four (the main pair, then the
// second pair a splitter writes). Every block is refilled by a source.
class Rig {
public:
    using Source = std::function<void(float* const* slots, int n, long t0)>;

    Rig(DravikLib::MultiChannelFx& fx, float rate, int block)
        : fx_(fx), rate_(rate), block_(block)
    {
        for (auto& b : in_)
            b.assign(static_cast<size_t>(block), 0.0f);
        for (auto& b : out_)
            b.assign(static_cast<size_t>(block), 0.0f);
    }

    // Runs whole blocks covering the samples. A positive watch level notes
    // the last sample at or above it; stopWhenQuietFor > 0 ends the run once
    // that many samples in a row stayed below it.
    RunResult run(long samples, const Source& source, float watch = 0.0f, long stopWhenQuietFor = 0)
    {
        RunResult r;
        const long tailFrom = samples - samples / 4;
        for (long t0 = 0; t0 < samples; t0 += block_) {
            float* ins[4] = {in_[0].data(), in_[1].data(), in_[2].data(), in_[3].data()};
            float* outs[4] = {out_[0].data(), out_[1].data(), out_[2].data(), out_[3].data()};
            source(ins, block_, t0);
            DravikLib::IFxCommon::ProcessParam p;
            p.iChannels = 2;
            p.iNumSamples = block_;
            p.inputs = ins;
            p.outputs = outs;
            p.groupInputs = ins;
            fx_.process(p);
            for (const auto& ch : out_)
                for (int i = 0; i < block_; ++i) {
                    const float v = ch[static_cast<size_t>(i)];
                    if (!std::isfinite(v)) {
                        r.finite = false;
                        r.lastAbove = t0 + i;
                        continue;
                    }
                    r.peak = std::max(r.peak, std::fabs(v));
                    if (watch > 0.0f && std::fabs(v) >= watch)
                        r.lastAbove = std::max(r.lastAbove, t0 + i);
                    if (t0 + block_ > tailFrom)
                        r.tailEnergy += static_cast<double>(v) * v;
                }
            if (stopWhenQuietFor > 0 && t0 + block_ - 1 - r.lastAbove >= stopWhenQuietFor)
                break;
        }
        return r;
    }

    // The guitar in every slot, the same signal on both paths.
    Source guitar(uint32_t seed = 1)
    {
        auto left = std::make_shared<GuitarSignal>(rate_, seed);
        auto right = std::make_shared<GuitarSignal>(rate_, seed + 6);
        return [left, right](float* const* s, int n, long) {
            left->fill(s[0], n);
            right->fill(s[1], n);
            std::copy(s[0], s[0] + n, s[2]);
            std::copy(s[1], s[1] + n, s[3]);
        };
    }

    static Source silence()
    {
        return [](float* const* s, int n, long) {
            for (int c = 0; c < 4; ++c)
                std::fill(s[c], s[c] + n, 0.0f);
        };
    }

    // A sane, deterministic workout: guitar, then silence long enough for a
    // fresh instance's tail to die (or, when quick, a short look at both).
    // Returns the silent part's result.
    RunResult recover(RunResult* played = nullptr, bool quick = false)
    {
        const RunResult g = run(static_cast<long>(rate_ * (quick ? 0.02f : 0.05f)), guitar(11));
        if (played != nullptr)
            *played = g;
        return run(quick ? static_cast<long>(rate_ * 0.02f) : recoverySilence(), silence());
    }

    long recoverySilence() const { return static_cast<long>(rate_ * 0.25f); }
    float rate() const { return rate_; }
    int block() const { return block_; }

private:
    DravikLib::MultiChannelFx& fx_;
    float rate_;
    int block_;
    std::array<std::vector<float>, 4> in_, out_;
};

using keyrender::makeStereo;

// How many further stretches of silence a recovery check may wait for.
inline constexpr int kRecoveryStretches = 12;

// The silent tail of a fresh instance after the recovery workout, and of
// every further stretch of silence: the yardstick for an instance that went
// through hostile cases (a long delay's echo of the workout may come back
// only in a later stretch). The stretches are rendered when first asked for.
class FreshTail {
public:
    FreshTail(const std::string& key, float rate, int block)
        : fx_(makeStereo(key, rate)), rig_(*fx_, rate, block)
    {
        rig_.run(static_cast<long>(rate * 0.05f), Rig::silence());
        energies_.push_back(rig_.recover().tailEnergy);
    }

    // The loudest of the stretches up to this one.
    double loudestUpTo(size_t stretch)
    {
        while (energies_.size() <= stretch)
            energies_.push_back(rig_.run(rig_.recoverySilence(), Rig::silence()).tailEnergy);
        return *std::max_element(energies_.begin(), energies_.begin() + static_cast<long>(stretch) + 1);
    }

private:
    std::unique_ptr<DravikLib::MultiChannelFx> fx_;
    Rig rig_;
    std::vector<double> energies_;
};

// After sane values and reset() the output is finite and (unless only a
// quick look is asked for) silence settles as in a fresh instance.
inline void expectRecovered(DravikLib::MultiChannelFx& fx, Rig& rig, FreshTail& freshTail, const std::string& what,
                            bool quick = false)
{
    fx.reset();
    RunResult played;
    const RunResult tail = rig.recover(&played, quick);
    EXPECT_TRUE(played.finite) << what << ": output not finite after reset";
    EXPECT_TRUE(tail.finite) << what << ": silent tail not finite after reset";
    if (quick)
        return;
    // An effect whose design keeps its state across reset may take longer
    // to settle than a fresh instance. It gets there within three seconds,
    // or (a reverb still ringing from input far beyond full scale, which
    // takes a minute) its tail dies away steadily, by 30 dB at least.
    auto limit = [&](size_t stretch) { return freshTail.loudestUpTo(stretch) * 1.5 + 1e-8; };
    double energy = tail.tailEnergy;
    const double first = energy;
    bool falling = true;
    size_t stretch = 0;
    while (energy > limit(stretch) && stretch < static_cast<size_t>(kRecoveryStretches)) {
        const double next = rig.run(rig.recoverySilence(), Rig::silence()).tailEnergy;
        falling = falling && next < energy;
        energy = next;
        ++stretch;
    }
    if (energy > limit(stretch)) {
        EXPECT_TRUE(falling && energy < first * 1e-3) << what << ": silence does not settle (" << first << " to "
                                                      << energy << ", fresh " << limit(stretch) << ")";
    }
}

// A test name from a key.
inline std::string testName(const ::testing::TestParamInfo<std::string>& info)
{
    return keyTestName(info);
}

} // namespace hostile
