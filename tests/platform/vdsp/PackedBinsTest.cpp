/*
 * Compares split-complex product sums and a reversed deal with plain scalar loops. The single sum
 * is checked against the scalar loop and then supplies expected values for the two-response and
 * two-by-two forms, so those checks lean on it. These results are compared as raw bytes, which
 * pins down the order of additions, because float addition is not associative. The lengths include
 * odd ones and ones just past a power of two, where a blocked loop would have a remainder.
 */
#include "platform/vdsp/PackedBins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The generator is taken by reference and moves on with each call, so successive arrays differ
// while a fixed seed keeps the run repeatable.
std::vector<float> randomValues(size_t n, std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = u(rng);
    return v;
}

// Whatever the instruction set, each bin is the scalar sum in order from 0,
// bit for bit; bin 0 holds the two real products.
TEST(PackedBins, PackedMulSumIsTheScalarSumBitForBit)
{
    std::mt19937 rng(7);
    for (int half : {1, 3, 8, 37, 64, 256, 257}) {
        for (int count : {1, 2, 4, 5}) {
            SCOPED_TRACE(testing::Message() << "half " << half << " count " << count);
            std::vector<std::vector<float>> data;
            // Four arrays per partition, in the order input real, input imaginary, response real,
            // response imaginary; partition 1 owns entries 4 to 7.
            for (int i = 0; i < 4 * count; ++i)
                data.push_back(randomValues(static_cast<size_t>(half), rng));
            std::vector<const float*> xr, xi, hr, hi;
            for (int q = 0; q < count; ++q) {
                xr.push_back(data[static_cast<size_t>(4 * q)].data());
                xi.push_back(data[static_cast<size_t>(4 * q + 1)].data());
                hr.push_back(data[static_cast<size_t>(4 * q + 2)].data());
                hi.push_back(data[static_cast<size_t>(4 * q + 3)].data());
            }
            std::vector<float> re(static_cast<size_t>(half)), im(re.size()), wantRe(re.size()), wantIm(re.size());
            for (int k = 0; k < half; ++k) {
                float r = 0.0f, i = 0.0f;
                for (int q = 0; q < count; ++q) {
                    const float a = xr[q][k], b = xi[q][k], c = hr[q][k], d = hi[q][k];
                    // Bin 0 packs two real values, so a * c and b * d stay apart: (2, 3) times (4,
                    // 5) gives (8, 15), where the complex product used for later bins gives (-7,
                    // 22).
                    r += k == 0 ? a * c : a * c - b * d;
                    i += k == 0 ? b * d : a * d + b * c;
                }
                wantRe[static_cast<size_t>(k)] = r;
                wantIm[static_cast<size_t>(k)] = i;
            }
            vdsp::packed_mul_sum(xr.data(), xi.data(), hr.data(), hi.data(), count, re.data(), im.data(),
                                 static_cast<vdsp::Length>(half));
            EXPECT_EQ(std::memcmp(re.data(), wantRe.data(), re.size() * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(im.data(), wantIm.data(), im.size() * sizeof(float)), 0);
            // With a second response on the same input and as many
            // partitions or one more: each sum as the single one's.
            for (int more : {0, 1}) {
                // The second response is the first with its partitions reversed, so mixing up the
                // two changes the result once count exceeds 1.
                std::vector<const float*> xr2(xr), xi2(xi), gr(hr.rbegin(), hr.rend()), gi(hi.rbegin(), hi.rend());
                // The extra partition borrows existing arrays with their roles swapped: the first
                // response serves as input and the first input as response. The first sum still
                // stops at count, so it must not pick up this entry.
                if (more == 1) {
                    xr2.push_back(data[2].data());
                    xi2.push_back(data[3].data());
                    gr.push_back(data[0].data());
                    gi.push_back(data[1].data());
                }
                const int countG = count + more;
                std::vector<float> twoRe(re.size()), twoIm(re.size()), otherRe(re.size()), otherIm(re.size());
                std::vector<float> wantOtherRe(re.size()), wantOtherIm(re.size());
                vdsp::packed_mul_sum(xr2.data(), xi2.data(), gr.data(), gi.data(), countG, wantOtherRe.data(),
                                     wantOtherIm.data(), static_cast<vdsp::Length>(half));
                vdsp::packed_mul_sum_two(xr2.data(), xi2.data(), hr.data(), hi.data(), count, gr.data(), gi.data(),
                                         countG, twoRe.data(), twoIm.data(), otherRe.data(), otherIm.data(),
                                         static_cast<vdsp::Length>(half));
                EXPECT_EQ(std::memcmp(twoRe.data(), wantRe.data(), re.size() * sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(twoIm.data(), wantIm.data(), im.size() * sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(otherRe.data(), wantOtherRe.data(), re.size() * sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(otherIm.data(), wantOtherIm.data(), im.size() * sizeof(float)), 0);

                // And two inputs on both responses: the second input is the
                // first with its lists reversed.
                std::vector<const float*> yr(xr2.rbegin(), xr2.rend()), yi(xi2.rbegin(), xi2.rend());
                // Result s is 2 * input + response, with its real part in sums[2 * s] and its
                // imaginary part in sums[2 * s + 1]. Input 1 with response 0 is s = 2, so it lands
                // in sums[4] and sums[5].
                std::vector<float> sums[8], want[4][2];
                for (auto& v : sums)
                    v.assign(re.size(), 0.0f);
                const std::vector<const float*>* inputs[2][2] = {{&xr2, &xi2}, {&yr, &yi}};
                const std::vector<const float*>* responses[2][2] = {{&hr, &hi}, {&gr, &gi}};
                for (int c = 0; c < 2; ++c)
                    for (int r = 0; r < 2; ++r) {
                        auto& w = want[2 * c + r];
                        w[0].assign(re.size(), 0.0f);
                        w[1].assign(re.size(), 0.0f);
                        // Both input lists hold countG entries, but response 0 has just count
                        // partitions, so its sums leave out the last input entry when more is 1.
                        vdsp::packed_mul_sum(inputs[c][0]->data(), inputs[c][1]->data(), responses[r][0]->data(),
                                             responses[r][1]->data(), r == 0 ? count : countG, w[0].data(),
                                             w[1].data(), static_cast<vdsp::Length>(half));
                    }
                const vdsp::TwoByTwoSums out{sums[0].data(), sums[1].data(), sums[2].data(), sums[3].data(),
                                             sums[4].data(), sums[5].data(), sums[6].data(), sums[7].data()};
                vdsp::packed_mul_sum_two_by_two(xr2.data(), xi2.data(), yr.data(), yi.data(), hr.data(), hi.data(),
                                                count, gr.data(), gi.data(), countG, out,
                                                static_cast<vdsp::Length>(half));
                for (int s = 0; s < 4; ++s) {
                    EXPECT_EQ(std::memcmp(sums[2 * s].data(), want[s][0].data(), re.size() * sizeof(float)), 0) << s;
                    EXPECT_EQ(std::memcmp(sums[2 * s + 1].data(), want[s][1].data(), re.size() * sizeof(float)), 0)
                        << s;
                }
            }
            if (count == 1) {
                // In place over the input.
                std::vector<float> inRe = data[0], inIm = data[1];
                // The addresses of these two pointers act as one-entry partition lists. Inputs and
                // outputs share memory, so a bin's real and imaginary inputs must both be read
                // before either result is stored.
                const float* pr = inRe.data();
                const float* pi = inIm.data();
                vdsp::packed_mul_sum(&pr, &pi, hr.data(), hi.data(), 1, inRe.data(), inIm.data(),
                                     static_cast<vdsp::Length>(half));
                EXPECT_EQ(inRe, wantRe);
                EXPECT_EQ(inIm, wantIm);
            }
        }
    }
}

TEST(PackedBins, DealReversedSplitsGroupsNewestFirst)
{
    std::mt19937 rng(11);
    for (int factor : {1, 2, 3, 4, 8}) {
        for (int used : {0, 1, 15, 16, 17, 100, 271}) {
            SCOPED_TRACE(testing::Message() << "factor " << factor << " used " << used);
            // Three spare floats end each row; they keep the -7 fill in want, so a write past used
            // shows up as a mismatch.
            const int stride = used + 3;
            // The extra float keeps the source non-empty when used is 0.
            const std::vector<float> s = randomValues(static_cast<size_t>(factor * used + 1), rng);
            std::vector<float> rows(static_cast<size_t>(factor * stride), -7.0f), want = rows;
            // Row r takes position factor - 1 - r of each group: with factor 3, samples 0 to 5
            // give row 0 = 2, 5, row 1 = 1, 4 and row 2 = 0, 3.
            for (int r = 0; r < factor; ++r)
                for (int t = 0; t < used; ++t)
                    want[static_cast<size_t>(r * stride + t)] = s[static_cast<size_t>(factor * t + factor - 1 - r)];
            vdsp::deal_reversed(s.data(), static_cast<vdsp::Length>(factor), rows.data(),
                                static_cast<vdsp::Length>(stride), static_cast<vdsp::Length>(used));
            EXPECT_EQ(rows, want);
        }
    }
}

} // namespace
