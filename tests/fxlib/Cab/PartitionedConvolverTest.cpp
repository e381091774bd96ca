#include "Cab/PartitionedConvolver.h"

#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<float> randomSignal(size_t n, unsigned seed, float amplitude)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> v(n);
    for (auto& x : v)
        x = u(random);
    return v;
}

// A decaying response like a cabinet's, normalised to a unit sum of magnitudes
// at most, so full-scale input gives at most full-scale output.
std::vector<float> decayingResponse(size_t n, unsigned seed)
{
    auto h = randomSignal(n, seed, 1.0f);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        h[i] *= std::exp(-4.0f * static_cast<float>(i) / static_cast<float>(n));
        sum += std::fabs(h[i]);
    }
    for (auto& v : h)
        v = static_cast<float>(v / sum * 4.0);
    return h;
}

// The direct form: out[k] = sum over i of h[i] x[k - i], in double.
std::vector<float> direct(const std::vector<float>& x, const std::vector<float>& h, size_t changeAt = 0,
                          const std::vector<float>* h2 = nullptr)
{
    std::vector<float> y(x.size());
    for (size_t k = 0; k < x.size(); ++k) {
        const auto& taps = (h2 != nullptr && k >= changeAt) ? *h2 : h;
        double sum = 0.0;
        for (size_t i = 0; i < taps.size() && i <= k; ++i)
            sum += static_cast<double>(taps[i]) * x[k - i];
        y[k] = static_cast<float>(sum);
    }
    return y;
}

// Runs x through the convolver in blocks whose sizes cycle through a list.
std::vector<float> chunked(PartitionedConvolver& c, const std::vector<float>& x, const std::vector<int>& sizes)
{
    std::vector<float> y(x.size());
    size_t done = 0;
    for (size_t b = 0; done < x.size(); ++b) {
        const int n = std::min<int>(sizes[b % sizes.size()], static_cast<int>(x.size() - done));
        c.process(x.data() + done, y.data() + done, n);
        done += static_cast<size_t>(n);
    }
    return y;
}

float maxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float m = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

TEST(PartitionedConvolver, EqualsTheDirectFormForEveryLengthAndBlockPattern)
{
    platform::ScopedFlushToZero ftz;
    const std::vector<std::vector<int>> patterns = {{1}, {128}, {4096}, {37, 1, 500, 64, 3, 129}, {63, 65, 7}};
    for (int length : {1, 50, 64, 65, 576, 2304, 4608, 8960, 40000}) {
        const auto h = decayingResponse(static_cast<size_t>(length), static_cast<unsigned>(length));
        const auto x = randomSignal(static_cast<size_t>(length) + 6000, 11, 1.0f);
        const auto reference = direct(x, h);
        for (const auto& pattern : patterns) {
            if (length == 40000 && pattern.size() == 1 && pattern[0] == 1)
                continue; // sample by sample over 46000 samples adds nothing but time
            PartitionedConvolver c;
            c.setResponse(h);
            EXPECT_LE(maxDifference(chunked(c, x, pattern), reference), 1e-5f)
                << "length " << length << " first block " << pattern[0];
        }
    }
}

TEST(PartitionedConvolver, ANewResponseOfTheSameLengthPlaysOnTheOldTail)
{
    platform::ScopedFlushToZero ftz;
    const auto h1 = decayingResponse(2304, 1);
    auto h2 = decayingResponse(2304, 2);
    std::fill(h2.begin() + 1000, h2.end(), 0.0f); // silent partitions are skipped, not lost
    const auto x = randomSignal(12000, 3, 1.0f);
    const size_t changeAt = 5000 + 37;
    const auto reference = direct(x, h1, changeAt, &h2);

    PartitionedConvolver c;
    c.setResponse(h1);
    std::vector<float> y(x.size());
    c.process(x.data(), y.data(), static_cast<int>(changeAt));
    c.setResponse(h2);
    c.process(x.data() + changeAt, y.data() + changeAt, static_cast<int>(x.size() - changeAt));
    EXPECT_LE(maxDifference(y, reference), 1e-5f);
}

TEST(PartitionedConvolver, ResetForgetsTheInputAndProcessRunsInPlaceWithoutAllocating)
{
    platform::ScopedFlushToZero ftz;
    const auto h = decayingResponse(4608, 4);
    PartitionedConvolver c;
    c.setResponse(h);
    auto noise = randomSignal(3000, 5, 1.0f);
    c.process(noise.data(), noise.data(), 3000);
    c.reset();
    auto x = randomSignal(9000, 6, 1.0f);
    const auto reference = direct(x, h);
    AllocationScope scope;
    for (size_t done = 0; done < x.size(); done += 300)
        c.process(x.data() + done, x.data() + done, 300);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_LE(maxDifference(x, reference), 1e-5f);
}

} // namespace

namespace {

TEST(PartitionedConvolver, ResponsesShareTheInputUnheardOnesCatchUpAndMixesCombine)
{
    platform::ScopedFlushToZero ftz;
    const auto a = decayingResponse(2879, 7);
    const auto b = decayingResponse(2879, 8);
    const std::vector<float> none(2879, 0.0f);
    const auto x = randomSignal(9000, 9, 1.0f);
    const auto ya = direct(x, a), yb = direct(x, b);

    PartitionedConvolver c;
    c.setResponses({a, b, none});
    std::vector<float> outA(x.size()), outB(x.size()), mix(x.size());
    const std::pair<int, float> terms[2] = {{0, 0.25f}, {1, 0.75f}};
    bool combined = false;
    size_t done = 0;
    for (size_t block = 0; done < x.size(); ++block) {
        const size_t n = std::min<size_t>(std::vector<size_t>{100, 7, 300, 128}[block % 4], x.size() - done);
        // Response b is heard only in every third block; from sample 5000 on
        // only the mix of both is computed.
        float* outs[3] = {outA.data() + done, block % 3 == 0 ? outB.data() + done : nullptr, nullptr};
        if (done >= 5000) {
            if (!combined)
                c.combine(2, terms);
            combined = true;
            outs[0] = outs[1] = nullptr;
            outs[2] = mix.data() + done;
        }
        c.process(x.data() + done, outs, static_cast<int>(n));
        done += n;
    }
    float worst = 0.0f;
    done = 0;
    for (size_t block = 0; done < x.size(); ++block) {
        const size_t n = std::min<size_t>(std::vector<size_t>{100, 7, 300, 128}[block % 4], x.size() - done);
        for (size_t k = done; k < done + n; ++k) {
            if (done < 5000) {
                worst = std::max(worst, std::fabs(outA[k] - ya[k]));
                if (block % 3 == 0)
                    worst = std::max(worst, std::fabs(outB[k] - yb[k]));
            } else {
                worst = std::max(worst, std::fabs(mix[k] - (0.25f * ya[k] + 0.75f * yb[k])));
            }
        }
        done += n;
    }
    EXPECT_LE(worst, 1e-5f);
}

} // namespace

namespace {

// Two convolvers run as a pair give exactly what each gives alone: blocks
// short and long, pieces that cross a head group, responses unheard on one
// side only, different head counts per side, and a pair out of step (one
// side having taken a few samples more), which runs one side after the other.
TEST(PartitionedConvolver, PairGivesEachConvolverItsOwnOutputBitForBit)
{
    platform::ScopedFlushToZero ftz;
    const auto x = randomSignal(6000, 21, 1.0f), z = randomSignal(6000, 22, 1.0f);
    const std::vector<std::vector<int>> patterns = {{16}, {7, 100, 33, 1}, {128}, {300, 16, 64}};
    for (const int lead : {0, 5}) {
        for (const auto& sizes : patterns) {
            SCOPED_TRACE(::testing::Message() << "lead " << lead << ", first block " << sizes[0]);
            const auto r1 = decayingResponse(2000, 31), r2 = decayingResponse(2000, 32),
                       r3 = decayingResponse(2000, 33);
            PartitionedConvolver soloA, soloB, pairA, pairB;
            soloA.setResponses({r1, r2, r3});
            pairA.setResponses({r1, r2, r3});
            soloB.setResponses({r2, r3});
            pairB.setResponses({r2, r3});
            // One side ahead of the other by `lead` samples.
            std::vector<float> spill(static_cast<size_t>(lead) + 1);
            soloB.process(z.data(), spill.data(), lead);
            pairB.process(z.data(), spill.data(), lead);

            std::vector<float> soloOut[5], pairOut[5];
            for (int k = 0; k < 5; ++k) {
                soloOut[k].assign(x.size(), 0.0f);
                pairOut[k].assign(x.size(), 0.0f);
            }
            size_t done = 0;
            const size_t length = x.size() - static_cast<size_t>(lead);
            for (size_t b = 0; done < length; ++b) {
                const int n = std::min<int>(sizes[b % sizes.size()], static_cast<int>(length - done));
                // Side a hears its second response only in odd blocks.
                const bool second = b % 2 == 1;
                float* soloA3[3] = {soloOut[0].data() + done, second ? soloOut[1].data() + done : nullptr,
                                    soloOut[2].data() + done};
                float* pairA3[3] = {pairOut[0].data() + done, second ? pairOut[1].data() + done : nullptr,
                                    pairOut[2].data() + done};
                float* soloB2[2] = {soloOut[3].data() + done, soloOut[4].data() + done};
                float* pairB2[2] = {pairOut[3].data() + done, pairOut[4].data() + done};
                soloA.process(x.data() + done, soloA3, n);
                soloB.process(z.data() + lead + done, soloB2, n);
                PartitionedConvolver::processPair(pairA, x.data() + done, pairA3, pairB, z.data() + lead + done,
                                                  pairB2, n);
                done += static_cast<size_t>(n);
            }
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(0, std::memcmp(soloOut[k].data(), pairOut[k].data(), sizeof(float) * length))
                    << "output " << k;
        }
    }
}

// Both sides with the same responses (two channels of one cabinet), one of
// them ending early: each side's outputs stay its own, bit for bit, also
// while one side's responses change and after they are the same again.
TEST(PartitionedConvolver, PairWithTheSameResponsesOnBothSidesStaysBitForBit)
{
    platform::ScopedFlushToZero ftz;
    const auto x = randomSignal(9000, 51, 1.0f), z = randomSignal(9000, 52, 1.0f);
    const auto full = decayingResponse(2300, 53), other = decayingResponse(2300, 54);
    auto early = decayingResponse(2300, 55);
    std::fill(early.begin() + 1500, early.end(), 0.0f);
    // The shorter response first and second; blocks of whole head groups
    // and of pieces.
    for (const bool shortFirst : {true, false}) {
        for (const auto& sizes : std::vector<std::vector<int>>{{128}, {128, 64, 64, 300, 128}}) {
            SCOPED_TRACE(::testing::Message() << "short first " << shortFirst << ", first block " << sizes[0]);
            const auto set = [&](PartitionedConvolver& c, const std::vector<float>& longer) {
                if (shortFirst)
                    c.setResponses({early, longer});
                else
                    c.setResponses({longer, early});
            };
            PartitionedConvolver soloA, soloB, pairA, pairB;
            for (auto* c : {&soloA, &soloB, &pairA, &pairB})
                set(*c, full);
            std::vector<float> soloOut[4], pairOut[4];
            for (int k = 0; k < 4; ++k) {
                soloOut[k].assign(x.size(), 0.0f);
                pairOut[k].assign(x.size(), 0.0f);
            }
            size_t done = 0;
            for (size_t b = 0; done < x.size(); ++b) {
                if (b == 12 || b == 30) {
                    // Side b's longer response changes, then comes back.
                    set(soloB, b == 12 ? other : full);
                    set(pairB, b == 12 ? other : full);
                }
                const int n = std::min<int>(sizes[b % sizes.size()], static_cast<int>(x.size() - done));
                float* soloA2[2] = {soloOut[0].data() + done, soloOut[1].data() + done};
                float* soloB2[2] = {soloOut[2].data() + done, soloOut[3].data() + done};
                float* pairA2[2] = {pairOut[0].data() + done, pairOut[1].data() + done};
                float* pairB2[2] = {pairOut[2].data() + done, pairOut[3].data() + done};
                soloA.process(x.data() + done, soloA2, n);
                soloB.process(z.data() + done, soloB2, n);
                PartitionedConvolver::processPair(pairA, x.data() + done, pairA2, pairB, z.data() + done, pairB2, n);
                done += static_cast<size_t>(n);
            }
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(0, std::memcmp(soloOut[k].data(), pairOut[k].data(), sizeof(float) * x.size()))
                    << "output " << k;
        }
    }
}

} // namespace

namespace {

// A convolver that skips stretches of input (nobody hears it) plays, once
// heard again, exactly what one that computed throughout plays: stretches
// shorter and longer than its history, one FFT stage and two, whole head
// groups and pieces, and a reset or a new response right after a stretch.
TEST(PartitionedConvolver, AfterSkippedBlocksPlaysBitForBitAsIfItHadComputedThem)
{
    platform::ScopedFlushToZero ftz;
    struct Case {
        int length;
        std::vector<int> sizes;
        int skipped; // samples per skipped stretch
    };
    const Case cases[] = {{2304, {128}, 640}, {2304, {128}, 6400}, {2304, {7, 100, 33}, 3000},
                          {4608, {128}, 3072}, {4608, {128}, 12288}, {4608, {300, 16}, 9000}};
    const auto x = randomSignal(40000, 41, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << ", skipped " << c.skipped << ", first block "
                                          << c.sizes[0]);
        const auto h = decayingResponse(static_cast<size_t>(c.length), 42);
        const auto h2 = decayingResponse(static_cast<size_t>(c.length), 43);
        PartitionedConvolver computed, skipping;
        computed.setResponses({h, h2});
        skipping.setResponses({h, h2});
        std::vector<float> a(x.size()), a2(x.size()), b(x.size()), b2(x.size());
        std::vector<char> heard(x.size(), 0);
        size_t done = 0;
        int stretch = 0; // which stretch of c.skipped samples: odd ones are skipped
        for (size_t block = 0; done < x.size(); ++block) {
            const int n = std::min<int>(c.sizes[block % c.sizes.size()], static_cast<int>(x.size() - done));
            const int nowStretch = static_cast<int>(done) / c.skipped;
            if (nowStretch != stretch && nowStretch == 4) {
                // A new pair of responses of the same length right after a
                // skipped stretch plays on the old tail; later a reset.
                computed.setResponses({h2, h});
                skipping.setResponses({h2, h});
            } else if (nowStretch != stretch && nowStretch == 6) {
                computed.reset();
                skipping.reset();
            }
            stretch = nowStretch;
            float* outsA[2] = {a.data() + done, a2.data() + done};
            computed.process(x.data() + done, outsA, n);
            if (stretch % 2 == 1) {
                skipping.skip(x.data() + done, n);
            } else {
                float* outsB[2] = {b.data() + done, b2.data() + done};
                skipping.process(x.data() + done, outsB, n);
                std::fill_n(heard.begin() + static_cast<long>(done), n, 1);
            }
            done += static_cast<size_t>(n);
        }
        size_t mismatches = 0;
        for (size_t k = 0; k < x.size(); ++k) {
            if (heard[k] == 0)
                continue;
            mismatches += std::memcmp(&a[k], &b[k], sizeof(float)) != 0 || std::memcmp(&a2[k], &b2[k], sizeof(float)) != 0;
        }
        EXPECT_EQ(mismatches, 0u);
        EXPECT_GT(std::count(heard.begin(), heard.end(), 1), 20000);
    }
}

} // namespace
