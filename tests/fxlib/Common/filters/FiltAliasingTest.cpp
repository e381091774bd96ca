#include "Common/resamplers/AudioUpDn.h"
#include "Common/filters/FiltAliasing.h"
#include "Common/filters/FiltAliasingTables.h"
#include "support/AllocationCounter.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Sets the library rate for one test and restores it.
class RateScope {
public:
    explicit RateScope(float rate)
        : saved_(LibCommon::sampleRate)
    {
        LibCommon::sampleRate = rate;
    }
    ~RateScope() { LibCommon::sampleRate = saved_; }

private:
    float saved_;
};

std::vector<float> guitar(size_t n, float rate = 48000.0f)
{
    std::vector<float> v(n);
    GuitarSignal(rate).fill(v.data(), static_cast<int>(n));
    return v;
}

struct Choice {
    float rate;
    int requested;
    int factor;
    const float* table;
    int length;
};

TEST(FiltAliasing, ChoosesItsTableByLibraryRateAndFactor)
{
    const Choice choices[] = {
        {44100, 2, 2, fir_2x_44k_Coef.data(), 22},
        {44100, 3, 3, fir_3x_44k_Coef.data(), 35},
        {44100, 4, 4, fir_4x_44k_Coef.data(), 128},
        {44100, 8, 8, fir_8x_44k_Coef.data(), 448},
        {48000, 8, 8, fir_8x_48k_Coef.data(), 512},
        {88200, 4, 4, fir_4x_88k_Coef.data(), 256},
        {96000, 3, 3, fir_3x_96k_Coef.data(), 75},
        {96000, 8, 8, fir_8x_96k_Coef.data(), 1024},
        // A factor without a table is stored; the table stays.
        {44100, 5, 5, fir_2x_44k_Coef.data(), 22},
        // Only factor 2 at the low rates.
        {32000, 4, 2, fir_2x_32k_Coef.data(), 32},
        {22050, 8, 2, fir_2x_22k_Coef.data(), 22},
        // Rates without tables use the nearest rate's.
        {192000, 8, 8, fir_8x_96k_Coef.data(), 1024},
        {176400, 4, 4, fir_4x_96k_Coef.data(), 288},
        {16000, 4, 2, fir_2x_22k_Coef.data(), 22},
    };
    for (const Choice& c : choices) {
        RateScope rate(c.rate);
        FiltAliasing f;
        f.setUpSampleFactor(c.requested);
        EXPECT_EQ(f.factor, c.factor) << c.rate << " x" << c.requested;
        EXPECT_EQ(f.coefficients, c.table) << c.rate << " x" << c.requested;
        EXPECT_EQ(f.length, c.length) << c.rate << " x" << c.requested;
        EXPECT_EQ(f.history().size, c.length - 1) << c.rate << " x" << c.requested;
    }
}

TEST(FiltAliasing, ConstructionTakesTheFactorTwoTableEvenAtRatesWithoutTables)
{
    for (float r : {44100.0f, 96000.0f, 192000.0f}) {
        RateScope rate(r);
        FiltAliasing f;
        EXPECT_EQ(f.factor, 2);
        EXPECT_EQ(f.coefficients, r == 44100.0f ? fir_2x_44k_Coef.data() : fir_2x_96k_Coef.data());
        EXPECT_EQ(f.history().size, f.length - 1);
    }
}

TEST(FiltAliasing, HistoryIsClearedOnlyWhenTheLengthChanges)
{
    RateScope rate(44100.0f);
    FiltAliasing f;
    auto x = guitar(64);
    f.vDSP_firProcess(x.data(), x.data(), 64);
    const std::vector<float> before(f.history().data, f.history().data + f.history().size);
    ASSERT_NE(before, std::vector<float>(before.size(), 0.0f));

    // 22 taps at 44.1 kHz factor 2 and at 22.05 kHz: the history stays.
    LibCommon::sampleRate = 22050.0f;
    f.setUpSampleFactor(2);
    EXPECT_EQ(std::vector<float>(f.history().data, f.history().data + f.history().size), before);

    LibCommon::sampleRate = 44100.0f;
    f.setUpSampleFactor(8);
    EXPECT_EQ(f.history().size, 447);
    EXPECT_EQ(std::vector<float>(f.history().data, f.history().data + 447), std::vector<float>(447, 0.0f));
}

TEST(FiltAliasing, FiltersAsTheCausalFirOfItsTable)
{
    RateScope rate(44100.0f);
    FiltAliasing f;
    const auto x = guitar(100);
    std::vector<float> y(100);
    f.vDSP_firProcess(x.data(), y.data(), 100);
    for (size_t i = 0; i < x.size(); ++i) {
        double expected = 0.0;
        for (size_t k = 0; k < 22 && k <= i; ++k)
            expected += double(fir_2x_44k_Coef[k]) * x[i - k];
        EXPECT_NEAR(y[i], expected, 1e-6) << i;
    }
}

TEST(FiltAliasing, TwoHalvesGiveTheSameOutputAsOneBlock)
{
    RateScope rate(48000.0f);
    FiltAliasing whole, halves;
    whole.setUpSampleFactor(8);
    halves.setUpSampleFactor(8);
    const auto x = guitar(1000);
    std::vector<float> a(1000), b = x;
    whole.vDSP_firProcess(x.data(), a.data(), 1000);
    halves.vDSP_firProcess(b.data(), b.data(), 500);
    halves.vDSP_firProcess(b.data() + 500, b.data() + 500, 500);
    EXPECT_EQ(a, b);
}

// Pieces of uneven lengths (one empty, one a single sample, one longer than
// the filter) filter in place as one block does, and leave the history
// that block leaves: the next block after them comes out the same too.
TEST(FiltAliasing, PiecesGiveTheOutputAndHistoryOfOneBlock)
{
    RateScope rate(48000.0f);
    FiltAliasing whole, pieces;
    whole.setUpSampleFactor(4);
    pieces.setUpSampleFactor(4);
    const auto x = guitar(1600);
    std::vector<float> a(x.size()), b = x;
    whole.vDSP_firProcess(x.data(), a.data(), 1000);
    pieces.openPieces(1000);
    unsigned at = 0;
    for (unsigned count : {64u, 0u, 1u, 7u, 300u, 628u}) {
        pieces.piece(b.data(), at, count);
        at += count;
    }
    ASSERT_EQ(at, 1000u);
    pieces.closePieces(1000);
    whole.vDSP_firProcess(x.data() + 1000, a.data() + 1000, 600);
    pieces.vDSP_firProcess(b.data() + 1000, b.data() + 1000, 600);
    EXPECT_EQ(a, b);
}

// The stage of an owner in its direct form (hold, filter, filter, keep the
// last of each group) against the fused polyphase calls.
struct Stage {
    FiltAliasing up, down;
    explicit Stage(int factor)
    {
        up.setUpSampleFactor(factor);
        down.setUpSampleFactor(factor);
    }
};

void expectFusedEqualsDirect(float rateHz, int factor)
{
    RateScope rate(rateHz);
    Stage direct(factor), fused(factor);
    const int k = direct.up.factor;
    AudioUpDn updn;
    const auto x = guitar(1200, rateHz);
    std::vector<float> workA(1200 * static_cast<size_t>(k)), workB(workA.size());
    std::vector<float> upA, upB, outA, outB;
    size_t at = 0;
    double peak = 0.0, worstUp = 0.0, worstDown = 0.0;
    for (unsigned n : {1u, 64u, 127u, 500u, 8u, 500u}) {
        const unsigned m = n * static_cast<unsigned>(k);
        updn.upSample(x.data() + at, workA.data(), static_cast<unsigned>(k), n);
        direct.up.vDSP_firProcess(workA.data(), workA.data(), m);
        fused.up.upSampleProcess(x.data() + at, workB.data(), n);
        for (unsigned i = 0; i < m; ++i) {
            worstUp = std::max(worstUp, double(std::fabs(workA[i] - workB[i])));
            peak = std::max(peak, double(std::fabs(workA[i])));
            // A nonlinearity between the filters: both forms see the same input.
            workA[i] = workB[i] = std::tanh(3.0f * workA[i]);
        }
        std::vector<float> a(n), b(n);
        direct.down.vDSP_firProcess(workA.data(), workA.data(), m);
        updn.dnSample(workA.data(), a.data(), static_cast<unsigned>(k), n);
        fused.down.dnSampleProcess(workB.data(), b.data(), n);
        for (unsigned i = 0; i < n; ++i)
            worstDown = std::max(worstDown, double(std::fabs(a[i] - b[i])));
        at += n;
    }
    ASSERT_GT(peak, 0.1);
    EXPECT_LT(worstUp, 2e-6 * peak) << rateHz << " x" << factor;
    EXPECT_LT(worstDown, 2e-6) << rateHz << " x" << factor;
    for (int i = 0; i < direct.up.history().size; ++i)
        ASSERT_NEAR(direct.up.history().data[i], fused.up.history().data[i], 1e-7) << i;
}

TEST(FiltAliasing, PolyphaseFormEqualsTheDirectFormWithinRounding)
{
    for (float rate : {44100.0f, 96000.0f})
        for (int factor : {2, 3, 4, 8})
            expectFusedEqualsDirect(rate, factor);
    // A factor without its own table, and one beyond the polyphase rows.
    expectFusedEqualsDirect(44100.0f, 5);
    expectFusedEqualsDirect(44100.0f, 20);
    expectFusedEqualsDirect(32000.0f, 2);
}

TEST(FiltAliasing, UpSamplerTakesOverAHistoryOfHeldInput)
{
    RateScope rate(44100.0f);
    FiltAliasing direct, mixed;
    direct.setUpSampleFactor(8);
    mixed.setUpSampleFactor(8);
    AudioUpDn updn;
    const auto x = guitar(200);
    std::vector<float> a(800), b(800);
    // The first block through the direct form in both.
    updn.upSample(x.data(), a.data(), 8, 100);
    std::copy(a.begin(), a.end(), b.begin());
    direct.vDSP_firProcess(a.data(), a.data(), 800);
    mixed.vDSP_firProcess(b.data(), b.data(), 800);
    updn.upSample(x.data() + 100, a.data(), 8, 100);
    direct.vDSP_firProcess(a.data(), a.data(), 800);
    mixed.upSampleProcess(x.data() + 100, b.data(), 100);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 2e-6) << i;
}

// The up-sampler writes its history only when it is read; what is read must
// be what holding and filtering in the direct form leaves, sample for sample,
// through short and long blocks, a history that did not come from held
// input, a clear, the other forms and a new factor.
TEST(FiltAliasing, HistoryIsTheHeldStreamWhateverTheFormsAndBlocks)
{
    RateScope rate(48000.0f);
    FiltAliasing direct, fused;
    for (FiltAliasing* f : {&direct, &fused})
        f->setUpSampleFactor(4);
    AudioUpDn updn;
    const auto x = guitar(6000);
    size_t at = 0;
    std::vector<float> a(8 * 1500), b(a.size());
    const auto upSample = [&](unsigned n) {
        const unsigned k = static_cast<unsigned>(direct.factor);
        updn.upSample(x.data() + at, a.data(), k, n);
        direct.vDSP_firProcess(a.data(), a.data(), n * k);
        fused.upSampleProcess(x.data() + at, b.data(), n);
        at += n;
    };
    const auto expectSameHistory = [&](const char* when) {
        const AutoBuffer& h = direct.history();
        const AutoBuffer& g = fused.history();
        ASSERT_EQ(h.size, g.size) << when;
        EXPECT_EQ(std::vector<float>(h.data, h.data + h.size), std::vector<float>(g.data, g.data + g.size)) << when;
    };
    // Not held input: the short blocks after it leave the older part.
    for (FiltAliasing* f : {&direct, &fused})
        f->vDSP_firProcess(x.data() + 3000, a.data(), 30);
    for (unsigned n : {1u, 3u, 16u, 7u})
        upSample(n);
    expectSameHistory("short blocks after the direct form");
    // Past the window's end, and one block longer than the window.
    for (unsigned n : {16u, 128u, 128u, 128u, 128u, 128u, 128u, 128u, 128u, 1500u, 5u})
        upSample(n);
    expectSameHistory("long run");
    for (FiltAliasing* f : {&direct, &fused})
        f->clearHistory();
    for (int i = 0; i < 5; ++i)
        upSample(2);
    expectSameHistory("after a clear");
    upSample(9);
    for (FiltAliasing* f : {&direct, &fused})
        f->dnSampleProcess(x.data() + 4000, a.data(), 11);
    upSample(4);
    upSample(4);
    expectSameHistory("after the down-sampler");
    upSample(10);
    for (FiltAliasing* f : {&direct, &fused})
        f->setUpSampleFactor(8);
    upSample(3);
    expectSameHistory("after a new factor");
    upSample(6);
    for (FiltAliasing* f : {&direct, &fused}) {
        f->history().data[0] = NAN;
        f->clearHistoryIfNonFinite();
    }
    upSample(1);
    expectSameHistory("after clearing a non-finite history");
}

TEST(FiltAliasing, SteadyBlocksAllocateNothing)
{
    RateScope rate(48000.0f);
    Stage s(8);
    auto x = guitar(128);
    std::vector<float> work(1024);
    auto block = [&] {
        s.up.upSampleProcess(x.data(), work.data(), 128);
        s.down.dnSampleProcess(work.data(), x.data(), 128);
        s.up.vDSP_firProcess(work.data(), work.data(), 1024);
    };
    block();
    AllocationScope scope;
    block();
    EXPECT_EQ(scope.count(), 0u);
}

TEST(FiltAliasing, ZeroSamplesDoNothing)
{
    RateScope rate(44100.0f);
    FiltAliasing f;
    f.vDSP_firProcess(nullptr, nullptr, 0);
    f.upSampleProcess(nullptr, nullptr, 0);
    f.dnSampleProcess(nullptr, nullptr, 0);
    EXPECT_EQ(std::vector<float>(f.history().data, f.history().data + f.history().size), std::vector<float>(21, 0.0f));
}

} // namespace
