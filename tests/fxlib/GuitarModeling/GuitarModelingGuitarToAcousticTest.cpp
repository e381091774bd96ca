/*
 * Checks the guitar-to-acoustic voicing in three ways: settings read back through its accessors,
 * sound compared between instances, and the whole chain compared with one rebuilt by hand.
 * Expected filter sections are designed from a small table with the FiltBiquad setters and matched
 * coefficient by coefficient. Most audio checks go through render(), which feeds process() block
 * by block. Processing carries state from block to block, so sound comparisons start from
 * instances that have not processed anything yet.
 */
#include "GuitarModeling/GuitarModelingGuitarToAcoustic.h"

#include "Common/DspMath.h"
#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The rate in LibCommon is shared state, so it is put back to 44100 Hz around each test. Otherwise
// a test that leaves another rate there could change what the next one constructs.
class AcousticVoicingTest : public ::testing::Test {
protected:
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

// Equality is exact because both sides come from the same design code and the same float inputs; a
// tolerance could hide a slightly wrong frequency, Q or gain.
bool sameCoefficients(const FiltBiquad& a, const FiltBiquad& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// block must be above zero or the loop would not advance. The last block takes what is left: 1000
// samples at 128 give seven full blocks and one of 104.
std::vector<float> render(GuitarModelingGuitarToAcoustic& v, const std::vector<float>& in, int block = 128)
{
    std::vector<float> out(in.size());
    for (size_t at = 0; at < in.size(); at += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(in.size() - at, static_cast<size_t>(block)));
        v.process(in.data() + at, out.data() + at, n);
    }
    return out;
}

// Designed sections, spot rows of each type: (section, kind, gain, Hz, Q).
struct SectionRow {
    // Sections count from 0 here but from 1 in failure messages, so section 15 is reported as 16.
    int type, section;
    char kind;
    // gainDb is not read for 'H' and 'L' rows; designed() passes 0 dB to those filters.
    float gainDb, hz, q;
};
const SectionRow kSectionRows[] = {
    {0, 0, 'H', 0.0f, 72.0f, 0.55f},      {0, 1, 'S', 10.5f, 80.0f, 3.2f},
    {0, 5, 'L', 0.0f, 11000.0f, 0.9f},    {0, 8, 'S', -9.0f, 14000.0f, 4.5f},
    {0, 13, 'P', -21.0f, 8100.0f, 7.6f},  {0, 15, 'P', 0.0f, 12200.0f, 7.0f},
    {1, 0, 'H', 0.0f, 90.0f, 0.55f},      {1, 3, 'P', 13.0f, 460.0f, 2.0f},
    {1, 5, 'L', 0.0f, 12500.0f, 0.9f},    {1, 8, 'P', 2.2f, 560.0f, 2.1f},
    {1, 14, 'P', 2.0f, 1500.0f, 3.0f},    {1, 15, 'S', 4.0f, 1500.0f, 3.4f},
};

FiltBiquad designed(const SectionRow& row, float rate)
{
    FiltBiquad f;
    switch (row.kind) {
    case 'H': f.setHP(0.0f, row.hz, row.q, rate); break;
    case 'L': f.setLP(0.0f, row.hz, row.q, rate); break;
    case 'S': f.setHS(row.gainDb, row.hz, row.q, rate); break;
    default: f.setPK(row.gainDb, row.hz, row.q, rate); break;
    }
    return f;
}

// type is the voicing expected to be in force, which after an unknown type is not the one last
// requested. Rows exist for types 0 and 1 only; another value would match no row and check
// nothing.
void expectSections(const GuitarModelingGuitarToAcoustic& v, int type, float rate)
{
    for (const SectionRow& row : kSectionRows) {
        if (row.type == type) {
            EXPECT_TRUE(sameCoefficients(v.section(row.section), designed(row, rate)))
                << "type " << type << " section " << row.section + 1 << " at " << rate;
        }
    }
}

} // namespace

TEST_F(AcousticVoicingTest, ConstructionAndTypes)
{
    auto v = std::make_unique<GuitarModelingGuitarToAcoustic>();
    EXPECT_EQ(v->sampleRate(), 44100.0f);
    EXPECT_EQ(v->pickUpPosition(), 0);
    EXPECT_EQ(v->acousticType(), 1);
    EXPECT_EQ(v->outputGainDb(), 3.0f);
    expectSections(*v, 1, 44100.0f);
    // Compressor settings: spot values of each.
    auto& first = const_cast<fxGuitarToAcousticComp&>(v->compressor(0));
    auto& second = const_cast<fxGuitarToAcousticComp&>(v->compressor(1));
    EXPECT_EQ(first.getParameter(0), 0.9f);
    EXPECT_EQ(first.getParameter(6), 0.0f);
    EXPECT_EQ(first.getParameter(14), 0.396f);
    EXPECT_EQ(second.getParameter(4), 0.629f);
    EXPECT_EQ(second.getParameter(11), 0.88f);
    EXPECT_EQ(second.getParameter(13), 1.0f);
    EXPECT_EQ(first.getParameterText(5), L"band_01_divied freq 258Hz");
    EXPECT_EQ(second.getParameterText(12), L"Band2 thres -27.4dB");

    v->setTargetAcousticType(0);
    EXPECT_EQ(v->acousticType(), 0);
    expectSections(*v, 0, 44100.0f);

    // An unknown type keeps type 0's sections and gain, and the sound.
    const auto in = testsig::guitar(8192, 44100.0f);
    // The reference goes straight to type 0, while v is also sent on to type 2, so equal output
    // shows that the extra request left no trace.
    auto reference = std::make_unique<GuitarModelingGuitarToAcoustic>();
    reference->setTargetAcousticType(0);
    v->setTargetAcousticType(2);
    expectSections(*v, 0, 44100.0f);
    EXPECT_EQ(v->outputGainDb(), 3.0f);
    EXPECT_EQ(render(*v, in), render(*reference, in));
}

TEST_F(AcousticVoicingTest, PickupPositionDoesNotChangeTheSound)
{
    const auto in = testsig::guitar(16384, 44100.0f);
    std::vector<float> first;
    // Position 0 has to come first, since its output is the one the other two are compared with.
    for (int position : {0, 1, 2}) {
        auto v = std::make_unique<GuitarModelingGuitarToAcoustic>();
        v->setTargetAcousticType(0);
        v->setPickUpPosition(position);
        EXPECT_EQ(v->pickUpPosition(), position);
        const auto out = render(*v, in);
        if (position == 0)
            first = out;
        else
            EXPECT_EQ(out, first) << position;
    }
    // And the voicing does something: the two types differ, and neither is
    // the input.
    auto other = std::make_unique<GuitarModelingGuitarToAcoustic>();
    const auto typeOne = render(*other, in);
    EXPECT_NE(typeOne, first);
    double difference = 0.0;
    // The first 4096 samples, about 93 ms, are left out. The remaining 12288 must differ by more
    // than 1.0 in total, a mean of roughly 0.00008 per sample.
    for (size_t i = 4096; i < in.size(); ++i)
        difference += std::fabs(first[i] - in[i]);
    EXPECT_GT(difference, 1.0);
    for (float s : typeOne)
        ASSERT_TRUE(std::isfinite(s));
}

TEST_F(AcousticVoicingTest, RateChangeRedesignsTheSectionsInPlace)
{
    // At 22050 Hz the band ends at 11025 Hz, so type 0's 14000 Hz shelf and 12200 Hz peak are
    // designed above it; the finite-output check covers that case too.
    for (float rate : {48000.0f, 96000.0f, 22050.0f}) {
        auto v = std::make_unique<GuitarModelingGuitarToAcoustic>();
        v->setTargetAcousticType(0);
        v->setTargetAcousticType(2); // type 0's sections stay, and follow the rate
        v->setSampleRate(rate);
        EXPECT_EQ(v->sampleRate(), rate);
        expectSections(*v, 0, rate);
        // The expected value is worked out from the band's own attack time, so this tests that the
        // coefficient follows the rate, not which time is set.
        EXPECT_EQ(v->compressor(1).band(0).attackCoef,
                  onePoleCoefficient(v->compressor(1).band(0).attackSeconds, rate));
        const auto out = render(*v, testsig::guitar(8192, rate));
        for (float s : out)
            ASSERT_TRUE(std::isfinite(s)) << rate;
    }
}

TEST_F(AcousticVoicingTest, ProcessAndSettersAllocateNothingAtAnyBlockLength)
{
    auto prepared = std::make_unique<GuitarModelingGuitarToAcoustic>();
    auto small = std::make_unique<GuitarModelingGuitarToAcoustic>();
    prepared->prepare(8192);
    small->prepare(256); // longer blocks run in pieces
    const auto in = testsig::guitar(20000, 44100.0f);
    std::vector<float> a(in.size()), b(in.size());
    {
        // Instances, input and output vectors are all built before this scope opens, so their
        // allocations are not counted.
        AllocationScope scope;
        size_t at = 0;
        for (int n : {1, 128, 7, 4096, 255, 256, 257, 1000, 3, 4096, 64, 9837}) {
            // This length occurs once, so the settings change a single time, at sample 4232, for
            // both instances alike. The setters thereby fall under the allocation count as well.
            if (n == 255)
                for (auto* v : {prepared.get(), small.get()}) {
                    v->setTargetAcousticType(0);
                    v->setPickUpPosition(2);
                }
            prepared->process(in.data() + at, a.data() + at, n);
            std::copy_n(in.data() + at, n, b.data() + at);
            small->process(b.data() + at, b.data() + at, n); // in place
            at += static_cast<size_t>(n);
        }
        // The block lengths must add up to the 20000 input samples; a larger sum would run past
        // the buffers.
        EXPECT_EQ(at, in.size());
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(a, b);
}

TEST_F(AcousticVoicingTest, ChainIsTwoCompressorsThenSixteenSectionsThenThreeDecibels)
{
    // The compressor settings as documented, first and second compressor.
    const float settings[2][17] = {
        {0.9f, 0.0f, 0.396f, 0.089f, 0.5f, 0.2f, 0.0f, 0.01f, 0.19f, 0.01f, 0.5f, 0.36f, 0.9f, 0.0f, 0.396f, 0.089f,
         0.5f},
        {0.77f, 0.1f, 0.27f, 0.17f, 0.629f, 0.109f, 0.909f, 0.0f, 0.09f, 0.04f, 0.5f, 0.88f, 0.66f, 1.0f, 0.0f, 0.04f,
         0.5f},
    };
    auto v = std::make_unique<GuitarModelingGuitarToAcoustic>();
    v->setTargetAcousticType(0);
    fxGuitarToAcousticComp comps[2];
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 17; ++i)
            comps[c].setParameter(i, settings[c][i]);
        comps[c].powerOn(true);
    }
    std::array<FiltBiquad, 16> sections;
    // Copied before render() runs v, so the reference filters start from the same state as the
    // ones inside it.
    for (int i = 0; i < 16; ++i)
        sections[static_cast<size_t>(i)] = v->section(i);

    const auto in = testsig::guitar(8192, 44100.0f);
    const auto out = render(*v, in, 512);
    std::vector<float> expected(in.size());
    // The fixed 512 works because 8192 is exactly 16 blocks; another input length would need a
    // shorter last block.
    for (size_t at = 0; at < in.size(); at += 512) {
        comps[0].process(in.data() + at, expected.data() + at, 512);
        comps[1].process(expected.data() + at, expected.data() + at, 512);
        for (FiltBiquad& s : sections)
            s.vDSP_process(expected.data() + at, expected.data() + at, 512);
        for (size_t k = at; k < at + 512; ++k)
            expected[k] *= dbToGain(3.0f);
    }
    // Float rounding depends on the order of operations, so an exact match ties down the order of
    // the stages as well as their settings.
    EXPECT_EQ(out, expected);
}
