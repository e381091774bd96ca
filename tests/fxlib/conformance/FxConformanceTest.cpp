// Every effect of the registry, checked the same way: finite output at every
// host rate and block size, also after random and out-of-range parameters; no
// heap allocation in process, also when the block length changes on every
// call, and blocks longer than the prepared maximum run in pieces; the same
// output when the host hands one buffer as input and output; tempos that are
// not numbers, zero, negative or absurd change nothing or stay harmless; the
// power switch fades to the exact bypass copy and reset clears the tail;
// moved to a new rate, an effect plays as one made at that rate; texts
// independent of the host's locale.
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"
#include "support/GuitarSignal.h"
#include "support/ProbeFx.h"
#include "fxlib/conformance/BlockwiseByDesign.h"
#include "fxlib/conformance/RegistryKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using DravikLib::MultiChannelFx;

namespace {

constexpr const char* kProbeKey = "Test.Probe";

std::vector<std::string> conformanceKeys()
{
    // The probe proves the suite itself; it is not part of the product's table.
    DravikLib::initFactories();
    DravikLib::addFactory(kProbeKey, std::make_unique<DravikLib::FxFactory<ProbeFx>>());
    return DravikLib::GetFxIds();
}

std::vector<float> rates()
{
    if (reducedGrid())
        return {22050.0f, 48000.0f, 192000.0f};
    return {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
}

std::vector<int> blockSizes()
{
    if (reducedGrid())
        return {1, 128, 4096};
    return {1, 64, 128, 512, 4096};
}

// Two channels of input and output, refilled from the guitar signal per block
// (an effect may scale its input in place).
class StereoRunner {
public:
    StereoRunner(MultiChannelFx& fx, float rate, int blockSize)
        : fx_(fx), left_(rate, 1), right_(rate, 7), block_(blockSize)
    {
        for (auto& b : in_)
            b.assign(static_cast<size_t>(blockSize), 0.0f);
        for (auto& b : out_)
            b.assign(static_cast<size_t>(blockSize), 0.0f);
        for (auto& b : dry_)
            b.assign(static_cast<size_t>(blockSize), 0.0f);
        for (auto& b : pathB_)
            b.assign(static_cast<size_t>(blockSize), 0.0f);
    }

    // Runs one block; silent input when quiet is set. Returns false when any
    // output sample is not finite.
    bool block(bool quiet = false)
    {
        if (quiet) {
            std::fill(in_[0].begin(), in_[0].end(), 0.0f);
            std::fill(in_[1].begin(), in_[1].end(), 0.0f);
        } else {
            left_.fill(in_[0].data(), block_);
            right_.fill(in_[1].data(), block_);
        }
        std::copy(in_[0].begin(), in_[0].end(), dry_[0].begin());
        std::copy(in_[1].begin(), in_[1].end(), dry_[1].begin());
        // Effects that join or split the two paths of a dual-path section take
        // four channel slots (path A channels 0 and 1, then path B's); path B
        // carries the same signal.
        std::copy(in_[0].begin(), in_[0].end(), pathB_[0].begin());
        std::copy(in_[1].begin(), in_[1].end(), pathB_[1].begin());
        float* ins[4] = {in_[0].data(), in_[1].data(), pathB_[0].data(), pathB_[1].data()};
        float* outs[4] = {out_[0].data(), out_[1].data(), pathB_[2].data(), pathB_[3].data()};
        DravikLib::IFxCommon::ProcessParam p;
        p.iChannels = 2;
        p.iNumSamples = block_;
        p.inputs = ins;
        p.outputs = outs;
        p.groupInputs = ins;
        fx_.process(p);
        for (const auto& ch : out_)
            for (float v : ch)
                if (!std::isfinite(v))
                    return false;
        for (int c = 2; c < 4; ++c)
            for (float v : pathB_[c])
                if (!std::isfinite(v))
                    return false;
        return true;
    }

    // Runs blocks covering at least the given number of samples.
    bool run(long samples, bool quiet = false)
    {
        bool finite = true;
        for (long done = 0; done < samples; done += block_)
            finite = block(quiet) && finite;
        return finite;
    }

    double energy() const
    {
        double sum = 0.0;
        for (const auto& ch : out_)
            for (float v : ch)
                sum += static_cast<double>(v) * v;
        return sum;
    }

    const std::vector<float>& out(int c) const { return out_[c]; }
    const std::vector<float>& dry(int c) const { return dry_[c]; }

private:
    MultiChannelFx& fx_;
    GuitarSignal left_, right_;
    int block_;
    std::vector<float> in_[2], out_[2], dry_[2];
    std::vector<float> pathB_[4]; // path B inputs, then path B outputs
};

std::unique_ptr<MultiChannelFx> makeStereo(const std::string& key, float rate,
                                           int maxBlock = DravikLib::kDefaultMaxBlockSize)
{
    auto fx = std::make_unique<MultiChannelFx>(key);
    fx->setChannels(2);
    fx->prepare(rate, maxBlock);
    return fx;
}

void setAll(MultiChannelFx& fx, std::mt19937& random, bool outOfRange)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int n = fx.getNumParameters();
    for (int i = 0; i < n; ++i)
        fx.setParameter(i, outOfRange ? (random() % 2 == 0 ? -1.0f : 2.0f) : unit(random));
}

class FxConformance : public ::testing::TestWithParam<std::string> {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_P(FxConformance, OutputStaysFiniteAtEveryRateAndBlockSize)
{
    for (float rate : rates()) {
        for (int blockSize : blockSizes()) {
            SCOPED_TRACE(::testing::Message() << "rate " << rate << " block " << blockSize);
            auto fx = makeStereo(GetParam(), rate);
            fx->powerOn(true);
            StereoRunner run(*fx, rate, blockSize);
            const long span = std::max<long>(static_cast<long>(rate * 0.1f), 2L * blockSize);
            ASSERT_TRUE(run.run(span)) << "defaults";
            std::mt19937 random(static_cast<unsigned>(rate) + static_cast<unsigned>(blockSize));
            setAll(*fx, random, false);
            ASSERT_TRUE(run.run(span)) << "random parameters";
            setAll(*fx, random, true);
            ASSERT_TRUE(run.run(span)) << "out-of-range parameters";
        }
    }
}

TEST_P(FxConformance, ProcessDoesNotAllocateOnceWarmedUp)
{
    const float rate = 48000.0f;
    auto fx = makeStereo(GetParam(), rate);
    std::mt19937 random(3);
    setAll(*fx, random, false);
    fx->powerOn(true);
    StereoRunner run(*fx, rate, 128);
    run.run(static_cast<long>(rate * 0.2f));
    AllocationScope scope;
    run.run(static_cast<long>(rate * 0.1f));
    // A full power cycle runs reset() on the audio thread too.
    fx->powerOn(false);
    run.run(4096);
    fx->powerOn(true);
    run.run(4096);
    EXPECT_EQ(scope.count(), 0u);
}

// Block lengths a host may hand over, changing on every call: the shortest,
// odd ones, the prepared maximum and its neighbours.
const int kChangingBlocks[] = {1, 7, 128, 4096, 33, 512, 2, 4095, 64, 1000, 3, 256, 2048, 1, 4096, 17};

TEST_P(FxConformance, BlockLengthsChangingEveryCallNeverAllocate)
{
    const float rate = 48000.0f;
    auto fx = makeStereo(GetParam(), rate);
    std::mt19937 random(5);
    setAll(*fx, random, false);
    fx->powerOn(true);
    StereoRunner warm(*fx, rate, 128);
    warm.run(static_cast<long>(rate * 0.05f));
    // One runner per length, built before the scope is armed.
    std::vector<std::unique_ptr<StereoRunner>> runners;
    for (int n : kChangingBlocks)
        runners.push_back(std::make_unique<StereoRunner>(*fx, rate, n));
    AllocationScope scope;
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < runners.size(); ++i)
            ASSERT_TRUE(runners[i]->block()) << "block of " << kChangingBlocks[i];
    EXPECT_EQ(scope.count(), 0u);
}

// One stereo block of n samples from each input pointer to each output
// pointer (path B's slots carry the same signal).
void processStereo(MultiChannelFx& fx, const float* left, const float* right, float* outLeft, float* outRight, int n)
{
    std::vector<float> in[2] = {{left, left + n}, {right, right + n}};
    std::vector<float> pathB[4] = {in[0], in[1], std::vector<float>(n), std::vector<float>(n)};
    float* ins[4] = {in[0].data(), in[1].data(), pathB[0].data(), pathB[1].data()};
    float* outs[4] = {outLeft, outRight, pathB[2].data(), pathB[3].data()};
    fx.process(DravikLib::IFxCommon::ProcessParam{2, n, ins, outs, ins});
}

TEST_P(FxConformance, BlocksLongerThanThePreparedMaximumRunInPieces)
{
    const float rate = 48000.0f;
    constexpr int kMax = 256;
    constexpr int kLong = 1000; // three pieces of the maximum and one of 232
    constexpr int kTotal = 4 * kLong;
    std::vector<float> in[2], whole[2], pieces[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kTotal);
        GuitarSignal(rate, c == 0 ? 1u : 7u).fill(in[c].data(), kTotal);
        whole[c].assign(kTotal, 0.0f);
        pieces[c].assign(kTotal, 0.0f);
    }
    auto longFx = makeStereo(GetParam(), rate, kMax);
    auto pieceFx = makeStereo(GetParam(), rate, kMax);
    for (auto* fx : {longFx.get(), pieceFx.get()})
        fx->powerOn(true);
    for (int t = 0; t < kTotal; t += kLong)
        processStereo(*longFx, &in[0][t], &in[1][t], &whole[0][t], &whole[1][t], kLong);
    for (int t = 0; t < kTotal; t += kMax) {
        const int n = std::min(kMax, kLong - t % kLong);
        processStereo(*pieceFx, &in[0][t], &in[1][t], &pieces[0][t], &pieces[1][t], n);
        t += n - kMax;
    }
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < kTotal; ++t) {
            ASSERT_TRUE(std::isfinite(whole[c][t])) << "channel " << c << " sample " << t;
            if (blockwiseByDesign(GetParam()) == nullptr) {
                ASSERT_EQ(whole[c][t], pieces[c][t]) << "channel " << c << " sample " << t;
            }
        }
}

// Keys whose output with one buffer as input and output differs from their
// output with two, known and left as they are; every other key must match.
const char* inPlaceKnownToFail(const std::string& key)
{
    static const std::map<std::string, const char*> keys = {
        {"WhiteNoiseGenerator", "every instance draws its own noise from the system's random device, so no two "
                                "instances match, in place or not"},
    };
    const auto found = keys.find(key);
    return found == keys.end() ? nullptr : found->second;
}

// The same phrase with separate buffers and with each output pointer equal
// to its input pointer (the main pair; path B's slots stay apart).
TEST_P(FxConformance, OneBufferAsInputAndOutputGivesTheSameOutput)
{
    if (const char* reason = inPlaceKnownToFail(GetParam()))
        GTEST_SKIP() << "known to fail in place: " << reason;
    const float rate = 48000.0f;
    const int block = 256;
    const int total = static_cast<int>(rate * 0.5f) / block * block;
    std::vector<float> source[2];
    for (int c = 0; c < 2; ++c) {
        source[c].resize(static_cast<size_t>(total));
        GuitarSignal(rate, c == 0 ? 1u : 7u).fill(source[c].data(), total);
    }
    // Both instances are built at the same library rate (the first instance
    // of a process is built before any rate is set), so only the buffers
    // differ between them.
    makeStereo(GetParam(), rate);
    auto apart = makeStereo(GetParam(), rate);
    auto shared = makeStereo(GetParam(), rate);
    apart->powerOn(true);
    shared->powerOn(true);
    std::vector<float> in[2], out[2], one[2], pathB[4];
    for (auto* group : {&in, &out, &one})
        for (auto& b : *group)
            b.assign(static_cast<size_t>(block), 0.0f);
    for (auto& b : pathB)
        b.assign(static_cast<size_t>(block), 0.0f);
    for (int t = 0; t < total; t += block) {
        for (int c = 0; c < 2; ++c) {
            std::copy_n(source[c].begin() + t, block, in[c].begin());
            std::copy_n(source[c].begin() + t, block, one[c].begin());
            std::copy_n(source[c].begin() + t, block, pathB[c].begin());
        }
        float* ins[4] = {in[0].data(), in[1].data(), pathB[0].data(), pathB[1].data()};
        float* outs[4] = {out[0].data(), out[1].data(), pathB[2].data(), pathB[3].data()};
        apart->process(DravikLib::IFxCommon::ProcessParam{2, block, ins, outs, ins});
        for (int c = 0; c < 2; ++c)
            std::copy_n(source[c].begin() + t, block, pathB[c].begin());
        float* both[4] = {one[0].data(), one[1].data(), pathB[0].data(), pathB[1].data()};
        float* bothOut[4] = {one[0].data(), one[1].data(), pathB[2].data(), pathB[3].data()};
        shared->process(DravikLib::IFxCommon::ProcessParam{2, block, both, bothOut, both});
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ(one[c][static_cast<size_t>(i)], out[c][static_cast<size_t>(i)])
                    << "channel " << c << " sample " << t + i;
    }
}

// A preset, the host or the page may hand any tempo. One that is not a
// number, zero or negative is ignored (the last tempo stays); an absurdly
// fast one is taken and must stay harmless; a sane one afterwards works.
TEST_P(FxConformance, HostileTemposAreIgnoredOrHarmless)
{
    const float rate = 48000.0f;
    auto fx = makeStereo(GetParam(), rate);
    fx->powerOn(true);
    StereoRunner run(*fx, rate, 256);
    const long span = static_cast<long>(rate * 0.1f);
    ASSERT_TRUE(run.run(span));
    fx->setBpm(90.0f);
    ASSERT_TRUE(run.run(span));
    for (float bpm : {std::nanf(""), 0.0f, -1.0f}) {
        SCOPED_TRACE(bpm);
        fx->setBpm(bpm);
        EXPECT_EQ(fx->bpm(), 90.0f) << "tempo taken";
        ASSERT_TRUE(run.run(span)) << "output not finite";
    }
    fx->setBpm(1.0e9f);
    ASSERT_TRUE(run.run(span)) << "output not finite at 1e9 BPM";
    fx->setBpm(120.0f);
    EXPECT_EQ(fx->bpm(), 120.0f);
    float peak = 0.0f;
    for (long done = 0; done < 4 * span; done += 256) {
        ASSERT_TRUE(run.block()) << "output not finite at 120 BPM";
        for (int c = 0; c < 2; ++c)
            for (float v : run.out(c))
                peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LT(peak, 1000.0f);
}

TEST_P(FxConformance, PowerOffFadesToTheExactBypassCopy)
{
    for (float rate : {44100.0f, 48000.0f}) {
        for (int blockSize : {64, 128, 512}) {
            SCOPED_TRACE(::testing::Message() << "rate " << rate << " block " << blockSize);
            auto fx = makeStereo(GetParam(), rate);
            fx->powerOn(true);
            StereoRunner run(*fx, rate, blockSize);
            run.run(static_cast<long>(rate * 0.05f));

            const long fade = static_cast<long>(std::floor(rate * 0.003f));
            // The fade-out covers L-1 samples; the rest of that block is silent,
            // then the dry copy rises over L samples and passes exactly.
            const long silentEnd = ((fade - 1) / blockSize + 1) * blockSize;
            const long exactFrom = silentEnd + fade;
            fx->powerOn(false);
            for (long t0 = 0; t0 < exactFrom + 2L * blockSize; t0 += blockSize) {
                run.block();
                for (int c = 0; c < 2; ++c) {
                    for (int i = 0; i < blockSize; ++i) {
                        const long t = t0 + i;
                        const float dry = run.dry(c)[static_cast<size_t>(i)];
                        const float out = run.out(c)[static_cast<size_t>(i)];
                        if (t >= fade - 1 && t < silentEnd) {
                            ASSERT_EQ(out, 0.0f) << "sample " << t << " must be silent";
                        } else if (t >= silentEnd && t < exactFrom) {
                            ASSERT_LE(std::fabs(out), std::fabs(dry)) << "sample " << t << " fades in the dry copy";
                        } else if (t >= exactFrom) {
                            ASSERT_EQ(out, dry) << "sample " << t << " must be the dry copy";
                        }
                    }
                }
            }
        }
    }
}

// Effects whose design keeps every signal state across reset (a power cycle
// resumes where it stopped); for them the tail must still die away, within
// the given number of 256-sample blocks at 48 kHz (0: not such an effect).
// The spring reverbs ring on for seconds.
int blocksForKeptTailToDie(const std::string& key)
{
    if (key == "Amp.RetroSonicSampler")
        return 400;
    // Its sample-rate reducers keep their filters' memory across reset.
    if (key == "VHSModulator")
        return 80;
    if (key == "63Spring" || key == "SpringReverbHD" || key == "Amp.SpringReverbTank" || key == "DualSpring")
        return 2400;
    // Network reverbs whose reset leaves the network ringing.
    if (key == "ReverbProRack" || key == "OverDrivenResonance")
        return 2400;
    // Its network's decay time stays at 10 s and its long echo recirculates.
    if (key == "Nebula")
        return 4800;
    // Its network rings for seconds and the shimmer feeds it an octave up.
    if (key == "AmbientReverb")
        return 4800;
    // Its crossovers keep their memory across reset; the bands' tails do not
    // cancel once each band is compressed apart.
    if (key == "ThreeBandComp")
        return 80;
    // Compressors whose filters ahead of (or behind) the gain keep their
    // memory across reset.
    if (key == "AdvComp" || key == "Squasher" || key == "LA2A")
        return 80;
    // Sweeping filters whose resonance rings on through reset by design.
    if (key == "AutoWah01" || key == "VoxWah" || key == "BassEnvelopeFilter")
        return 200;
    // The synth's analyser envelopes fall 10 % per hop to their floor.
    if (key == "MetalSynth")
        return 300;
    // Phasers and vibes whose feedback memory, stages or shelf carry over a
    // power cycle, so the sweep resumes where it stood; the ring modulator's
    // reset does nothing; the flanger's feedback memory outlives its cleared
    // lines.
    if (key == "Flanger" || key == "MutronPhaserII" || key == "PhaserPro" || key == "MoogMF103Phaser" || key == "VoodooVibeJR" ||
        key == "UniVibe" || key == "MoogRingModulator")
        return 200;
    // The fuzzes' reset clears their envelopes, biases and volume glides
    // only; filter, oversampler, DC-blocker and shifter states carry over.
    static const std::set<std::string> fuzzes = {"Fuzz", "FuzzFactory", "FuzzModeler", "HarmonixBigMuff",
                                                 "MaestroFuzzToneFZ1", "MarshallSupaFuzz", "RogerMayerAxisFuzz",
                                                 "TavoMXROctavia", "TavoMXRSiFuzz", "TrebleBooster"};
    if (fuzzes.count(key) > 0)
        return 400;
    return 0;
}

bool resetKeepsState(const std::string& key)
{
    return blocksForKeptTailToDie(key) > 0;
}

// Effects with a stage whose curve is offset from zero by design, the offset
// taken out by the filters after it: reset puts those filters at rest, so
// they settle again as in a fresh instance's first blocks. The tail is
// compared once that start-up has passed.
bool resettleAfterReset(const std::string& key)
{
    // The drives' biased clippers and tube curves, each followed by a DC
    // blocker or a low cut.
    static const std::set<std::string> keys = {"Amp.UniversalPreampX", "AcousticPreamp", "BKTubeDriver", "Booster",
                                               "Crayon", "DsOne", "MoonShineV2", "PellixBooster", "VoxV810"};
    return keys.count(key) > 0;
}

TEST_P(FxConformance, ResetClearsTheTail)
{
    const float rate = 48000.0f;
    auto fresh = makeStereo(GetParam(), rate);
    auto used = makeStereo(GetParam(), rate);
    fresh->powerOn(true);
    used->powerOn(true);
    StereoRunner freshRun(*fresh, rate, 256);
    StereoRunner usedRun(*used, rate, 256);
    usedRun.run(static_cast<long>(rate * 0.5f));
    freshRun.run(static_cast<long>(rate * 0.5f), true);
    used->reset();
    const bool keepsState = resetKeepsState(GetParam()) || resettleAfterReset(GetParam());
    const int blocks = resetKeepsState(GetParam()) ? blocksForKeptTailToDie(GetParam()) : (keepsState ? 400 : 40);
    double freshEnergy = 0.0, usedEnergy = 0.0;
    for (int b = 0; b < blocks; ++b) {
        freshRun.block(true);
        usedRun.block(true);
        if (!keepsState || b >= blocks - 40) {
            freshEnergy += freshRun.energy();
            usedEnergy += usedRun.energy();
        }
    }
    // After reset the effect answers silence as a fresh instance does (an
    // effect that makes sound of its own makes as much as a fresh one).
    EXPECT_LE(usedEnergy, freshEnergy * 1.5 + 1e-8);
}

// Every design an effect derives from the rate is made again when the rate
// changes: moved to a new rate (and reset, as an owner does) before its first
// block, an effect plays sample for sample as one made at that rate. Moved
// after it has played, most effects keep through reset what they are meant
// to keep (LFO phases, smoothers, followers), at any rate alike, so only an
// effect that has not played yet compares. Effects whose output is random by
// design never match another instance.
TEST_P(FxConformance, MovedToANewRatePlaysAsAnEffectMadeAtIt)
{
    if (blockwiseByDesign(GetParam()) != nullptr)
        GTEST_SKIP() << blockwiseByDesign(GetParam())->reason;
    for (auto [from, to] : {std::pair{48000.0f, 96000.0f}, std::pair{96000.0f, 44100.0f}}) {
        SCOPED_TRACE(::testing::Message() << from << " Hz to " << to << " Hz");
        auto moved = makeStereo(GetParam(), from);
        moved->prepare(to, moved->maxBlockSize());
        moved->reset();
        auto fresh = makeStereo(GetParam(), to);
        moved->powerOn(true);
        fresh->powerOn(true);
        StereoRunner movedRun(*moved, to, 256);
        StereoRunner freshRun(*fresh, to, 256);
        long differing = -1;
        for (long done = 0; done < static_cast<long>(to * 0.25f) && differing < 0; done += 256) {
            movedRun.block();
            freshRun.block();
            for (int c = 0; c < 2; ++c)
                if (movedRun.out(c) != freshRun.out(c) && differing < 0)
                    differing = done;
        }
        EXPECT_EQ(differing, -1) << "the outputs part in the block from sample " << differing;
    }
}

TEST_P(FxConformance, TextsIgnoreTheHostLocale)
{
    auto fx = makeStereo(GetParam(), 48000.0f);
    auto texts = [&] {
        std::vector<std::wstring> all;
        for (int i = 0; i < fx->getNumParameters(); ++i) {
            all.push_back(fx->getParameterName(i));
            all.push_back(fx->getParameterText(i));
            for (float v : {0.0f, 0.001f, 0.25f, 0.5f, 0.7531f, 1.0f})
                all.push_back(fx->getParameterText(i, v));
        }
        return all;
    };
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const auto inC = texts();
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
        if (std::setlocale(LC_ALL, name) != nullptr) {
            comma = name;
            break;
        }
    ASSERT_NE(comma, nullptr) << "no decimal-comma locale installed (scripts/setup generates de_DE.UTF-8)";
    const auto inComma = texts();
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(inC, inComma);
}

INSTANTIATE_TEST_SUITE_P(Registry, FxConformance, ::testing::ValuesIn(conformanceKeys()), keyTestName);

} // namespace
