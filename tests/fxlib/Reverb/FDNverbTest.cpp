/*
 * Tests a reverb network of twelve delay lines fed back through a matrix. ReferenceNetwork
 * computes the same network one sample at a time from the tested object's own constants and
 * settings, and the block version must equal it exactly. Other tests cover the resampled stream at
 * other host rates, clearing, the parameter ranges and the separation of the two stereo sides.
 */
#include "Reverb/FDNverb/FDNverb.h"
#include "Reverb/ReverbCore/LateFieldFDN.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace {

// The network one sample at a time, straight from its description: read all
// twelve lines, mix, inject, filter, write, advance.
class ReferenceNetwork {
public:
    // Copies the settings once, so the parameters of the tested object must be set before this is
    // built.
    explicit ReferenceNetwork(const FDNverb& shape) : rings_(12, std::vector<float>(8192, 0.0f))
    {
        for (int k = 0; k < 12; ++k) {
            float c[3];
            FDNverb::designShelf(c, FDNverb::kLeftLengths[static_cast<size_t>(k)], shape.crossoverHz(),
                                 shape.dcDecaySeconds(), shape.hfDecaySeconds());
            b0_[k] = c[0];
            b1_[k] = c[1];
            a_[k] = c[2];
        }
        gain_ = shape.loopGain();
    }

    float tick(float input)
    {
        const float x = input * 0.5f;
        float o[12];
        for (int k = 0; k < 12; ++k)
            o[k] = rings_[static_cast<size_t>(k)][static_cast<size_t>(read_[k])];
        float sum = 0.0f;
        for (int r = 0; r < 12; ++r) {
            float v = 0.0f;
            for (int k = 0; k < 12; ++k)
                v += FDNverb::kFeedbackMatrix[static_cast<size_t>(r)][static_cast<size_t>(k)] * o[k];
            // The output is the matrix result before the input is added, so an impulse is not
            // heard until a line gives it back.
            sum += v;
            const float u = v + 0.9f * x;
            // A first-order shelf in transposed form: s_ is its single state per line and carries
            // b1 * u - a * y into the next sample.
            const float y = b0_[r] * u + s_[r];
            s_[r] = b1_[r] * u - a_[r] * y;
            // The block test asks for exact equality, so regrouping these factors could change the
            // last bit and fail it.
            rings_[static_cast<size_t>(r)][static_cast<size_t>(write_[r])] = y * gain_ * 1.025f;
        }
        for (int k = 0; k < 12; ++k) {
            // The read slot trails the write slot by the line's length: for length 1531, write
            // slot 100 gives -1431, which wraps to 6761.
            write_[k] = write_[k] == 8191 ? 0 : write_[k] + 1;
            read_[k] = write_[k] - FDNverb::kLeftLengths[static_cast<size_t>(k)];
            if (read_[k] < 0)
                read_[k] += 8192;
        }
        return sum;
    }

private:
    std::vector<std::vector<float>> rings_;
    float b0_[12]{}, b1_[12]{}, a_[12]{}, s_[12]{};
    int write_[12]{}, read_[12]{};
    float gain_ = 1.0f;
};

TEST(FDNverb, ImpulseIsSilentForTheShortestLeftLine)
{
    platform::ScopedFlushToZero ftz;
    FDNverb fdn;
    std::vector<float> x(1600, 0.0f);
    x[0] = 1.0f;
    fdn.process_mono(x.data(), x.data(), static_cast<int>(x.size()));
    for (int i = 0; i < 1531; ++i)
        ASSERT_EQ(x[static_cast<size_t>(i)], 0.0f) << i;
    float column = 0.0f;
    for (int r = 0; r < 12; ++r)
        column += FDNverb::kFeedbackMatrix[static_cast<size_t>(r)][0];
    EXPECT_FLOAT_EQ(x[1531], 0.45f * fdn.filterB0(0) * 1.025f * fdn.loopGain() * column);
}

TEST(FDNverb, BlocksMatchTheSampleBySampleNetwork)
{
    platform::ScopedFlushToZero ftz;
    FDNverb fdn;
    fdn.setParameter(2, 0.6f);
    fdn.setParameter(3, 0.3f);
    fdn.setParameter(5, 0.7f);
    ReferenceNetwork reference(fdn);
    const auto in = testsig::guitar(20000, 44100.0f);
    std::vector<float> out(in.size());
    // Lengths on both sides of 64 and well past it make the network carry its state over shifting
    // block edges.
    const int lengths[] = {1, 63, 64, 65, 200, 1000};
    size_t done = 0;
    for (int b = 0; done < in.size(); ++b) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(lengths[b % 6]), in.size() - done));
        std::vector<float> chunk(in.begin() + static_cast<long>(done), in.begin() + static_cast<long>(done) + n);
        fdn.core_process_mono(chunk.data(), out.data() + done, n);
        done += static_cast<size_t>(n);
    }
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], reference.tick(in[i])) << "sample " << i;
}

// At another host rate the network is resampled around as a stream: the tail
// is the same whatever lengths the host cuts its blocks to.
TEST(FDNverb, TheTailAtAnotherRateIsTheSameAtEveryBlockLength)
{
    platform::ScopedFlushToZero ftz;
    for (float rate : {32000.0f, 48000.0f, 96000.0f}) {
        const auto in = testsig::guitar(static_cast<int>(rate / 2), rate);
        auto render = [&](const std::vector<int>& lengths) {
            FDNverb fdn;
            fdn.prepare(rate, 512);
            std::vector<float> out(in.size());
            size_t done = 0;
            for (size_t call = 0; done < in.size(); ++call) {
                const int n = std::min(lengths[call % lengths.size()], static_cast<int>(in.size() - done));
                std::vector<float> chunk(in.begin() + static_cast<long>(done), in.begin() + static_cast<long>(done) + n);
                fdn.process_mono(chunk.data(), out.data() + done, n);
                done += static_cast<size_t>(n);
            }
            return out;
        };
        const auto reference = render({512});
        // Two silent renders would also be equal, so this rules that out.
        EXPECT_GT(testsig::rms(reference), 1e-3) << rate;
        // Lengths past the prepared maximum run in pieces.
        EXPECT_EQ(render({1, 7, 333, 2000, 64}), reference) << rate;
    }
}

TEST(FDNverb, ClearingRoundsTheValueToThousandths)
{
    platform::ScopedFlushToZero ftz;
    // The tail after a clear: only what the decay filters still hold.
    auto tailAfter = [](float value) {
        FDNverb fdn;
        auto x = testsig::guitar(4000, 44100.0f);
        fdn.core_process_mono(x.data(), x.data(), 4000);
        fdn.setParameter(0, value);
        std::vector<float> silence(4000, 0.0f);
        fdn.core_process_mono(silence.data(), silence.data(), 4000);
        return testsig::rms(silence);
    };
    // Parameter 0 acts as a trigger: a value that rounds to 0.000 empties the lines, and the
    // others tried leave the tail alone. 0.0004 rounds to 0 and clears, while 0.0005 rounds to
    // 0.001 and must match the untouched tail exactly.
    const double kept = tailAfter(1.0f);
    EXPECT_GT(kept, 1e-3);
    EXPECT_LT(tailAfter(0.0004f), kept * 1e-3);
    EXPECT_LT(tailAfter(0.0f), kept * 1e-3);
    EXPECT_EQ(tailAfter(0.0005f), kept);
}

TEST(FDNverb, ParametersMapAndHoldTheirRanges)
{
    FDNverb fdn;
    EXPECT_FLOAT_EQ(fdn.dcDecaySeconds(), 10.0f);
    EXPECT_FLOAT_EQ(fdn.hfDecaySeconds(), 6.0f);
    EXPECT_FLOAT_EQ(fdn.crossoverHz(), 6430.0f);
    fdn.setParameter(2, 0.5f);
    EXPECT_FLOAT_EQ(fdn.loopGain(), 0.9f);
    EXPECT_EQ(fdn.getParameter(2), 0.0f);
    fdn.setParameter(5, 0.0f);
    EXPECT_FLOAT_EQ(fdn.crossoverHz(), 50.0f);
    // The decay times are linear in the value: 0.01 + 9.99 * v for parameter 3, so 0 gives 0.01
    // and 2 gives 19.99, and 0.01 + 5.99 * v for parameter 4, so 1.5 gives 8.995.
    fdn.setParameter(3, 0.0f);
    EXPECT_FLOAT_EQ(fdn.dcDecaySeconds(), 0.01f);
    fdn.setParameter(6, 1.0f);
    fdn.setParameter(-1, 1.0f);
    EXPECT_FLOAT_EQ(fdn.dcDecaySeconds(), 0.01f);
    // The overdriven spring's extended decay times, and no further.
    fdn.setParameter(3, 2.0f);
    EXPECT_FLOAT_EQ(fdn.dcDecaySeconds(), 19.99f);
    fdn.setParameter(4, 1.5f);
    EXPECT_FLOAT_EQ(fdn.hfDecaySeconds(), 8.995f);
    // A loop gain above 1 or a negative decay time would let the network grow.
    fdn.setParameter(2, 3.0f);
    EXPECT_EQ(fdn.loopGain(), 1.0f);
    fdn.setParameter(3, -2.0f);
    EXPECT_FLOAT_EQ(fdn.dcDecaySeconds(), 0.01f);
    // The names from the two headers must denote one and the same type.
    EXPECT_TRUE((std::is_same_v<LateFieldFDN, FDNverb>));
}

TEST(FDNverb, StereoNetworksNeverExchangeEnergy)
{
    platform::ScopedFlushToZero ftz;
    FDNverb fdn;
    auto left = testsig::guitar(8000, 44100.0f);
    std::vector<float> right(8000, 0.0f);
    float* io[2] = {left.data(), right.data()};
    // The silent right side has to stay at exactly zero while the left one rings; a leak through a
    // shared line or filter would show as a non-zero level.
    fdn.process_stereo(io, io, 8000);
    EXPECT_GT(testsig::rms(left), 0.0);
    EXPECT_EQ(testsig::rms(right), 0.0);
}

} // namespace
