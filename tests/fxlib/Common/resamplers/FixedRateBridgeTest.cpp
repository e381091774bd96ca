#include "Common/resamplers/FixedRateBridge.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// Linear interpolation at position num / d of x, written out from the stream's
// start with a division per sample; x[-1] (and earlier) is silence.
float at(const std::vector<float>& x, std::int64_t num, std::int64_t d)
{
    const std::int64_t whole = num >= 0 ? num / d : -((-num + d - 1) / d);
    const float f = static_cast<float>(num - whole * d) * (1.0f / static_cast<float>(d));
    const auto sample = [&x](std::int64_t i) { return i < 0 ? 0.0f : x[static_cast<size_t>(i)]; };
    return f == 0.0f ? sample(whole) : (1.0f - f) * sample(whole) + f * sample(whole + 1);
}

// A test signal that holds what an interpolation must not turn into something
// else: negative zeros before and after, infinities and not-a-numbers next to
// plain samples.
std::vector<float> awkwardSignal(int length)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        x[static_cast<size_t>(i)] = std::sin(0.05f * static_cast<float>(i)) * 0.7f;
    for (int i = 0; i + 40 < length; i += 97) {
        x[static_cast<size_t>(i)] = -0.0f;
        x[static_cast<size_t>(i + 1)] = -0.0f;
        x[static_cast<size_t>(i + 13)] = std::numeric_limits<float>::infinity();
        x[static_cast<size_t>(i + 29)] = -0.0f;
        x[static_cast<size_t>(i + 30)] = std::numeric_limits<float>::quiet_NaN();
    }
    return x;
}

void expectSameBits(const std::vector<float>& got, const std::vector<float>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
            << what << " sample " << i << ": " << got[i] << " against " << want[i];
}

} // namespace

// Every host rate a user picks, against both inner rates in use, at ragged
// block lengths: the inner stream and the way back are the exact-fraction
// interpolations of the whole stream, whether the bridge looks its fractions
// up (short cycles) or steps them (44101 Hz shares no factor worth a table).
// A second pair of bridges, standing alike, negates its inner samples in
// place and comes back through the shared pass.
TEST(FixedRateBridge, BothWaysAreTheExactInterpolationsAtEveryRateAndBlockLength)
{
    constexpr int kMaxBlock = 512;
    const int lengths[] = {1, 7, 128, 3, 512, 64, 2, 300, 0, 129};
    for (const float inner : {44100.0f, 11025.0f}) {
        for (const float host : {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f, 44101.0f}) {
            SCOPED_TRACE(testing::Message() << host << " Hz to " << inner << " Hz");
            const auto g = std::gcd(static_cast<std::int64_t>(host), static_cast<std::int64_t>(inner));
            const std::int64_t P = static_cast<std::int64_t>(host) / g, Q = static_cast<std::int64_t>(inner) / g;
            // Past a few of the longest cycle (2560 host samples at 192 kHz to 11025 Hz).
            const int total = 9000;
            const std::vector<float> x = awkwardSignal(total);

            FixedRateBridge alone, lead, follower;
            for (FixedRateBridge* b : {&alone, &lead, &follower})
                b->prepare(host, inner, kMaxBlock);
            std::vector<float> innerStream, out, leadOut, followerOut;
            std::vector<float> block(kMaxBlock), a(kMaxBlock), b(kMaxBlock);
            innerStream.reserve(static_cast<size_t>(total * 2 + 8));
            for (std::vector<float>* v : {&out, &leadOut, &followerOut})
                v->reserve(total);
            {
                AllocationScope noAllocation;
                for (int done = 0, k = 0; done < total; ++k) {
                    const int n = std::min(lengths[k % std::size(lengths)], total - done);
                    std::copy_n(x.begin() + done, n, block.begin());
                    const int m = alone.innerCount(n);
                    ASSERT_LE(m, alone.maxInnerBlock());
                    const float* made = alone.toInner(block.data(), n);
                    innerStream.insert(innerStream.end(), made, made + m);
                    alone.fromInner(a.data(), n);
                    out.insert(out.end(), a.begin(), a.begin() + n);

                    lead.toInner(block.data(), n);
                    float* negated = follower.toInnerAs(lead);
                    for (int i = 0; i < m; ++i)
                        negated[i] = -negated[i];
                    FixedRateBridge* pair[] = {&lead, &follower};
                    float* outs[] = {a.data(), b.data()};
                    FixedRateBridge::fromInnerAlike(pair, 2, outs, n);
                    leadOut.insert(leadOut.end(), a.begin(), a.begin() + n);
                    followerOut.insert(followerOut.end(), b.begin(), b.begin() + n);
                    done += n;
                }
                EXPECT_EQ(noAllocation.count(), 0);
            }

            std::vector<float> wantInner;
            for (std::int64_t m = 0; m * P <= static_cast<std::int64_t>(total - 1) * Q; ++m)
                wantInner.push_back(at(x, m * P, Q));
            expectSameBits(innerStream, wantInner, "inner");

            // The way back lags one inner sample: host sample i reads inner time i Q / P - 1.
            std::vector<float> wantOut, wantNegated;
            std::vector<float> negatedInner(wantInner.size());
            std::transform(wantInner.begin(), wantInner.end(), negatedInner.begin(), [](float v) { return -v; });
            for (std::int64_t i = 0; i < total; ++i) {
                wantOut.push_back(at(wantInner, i * Q - P, P));
                wantNegated.push_back(at(negatedInner, i * Q - P, P));
            }
            expectSameBits(out, wantOut, "back");
            expectSameBits(leadOut, wantOut, "back, shared pass");
            expectSameBits(followerOut, wantNegated, "back, shared pass, second bridge");
        }
    }
}
