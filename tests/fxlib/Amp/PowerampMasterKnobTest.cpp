/*
 * Checks a master knob through the two gains it derives and through the sound it produces. The
 * fixture pins the shared library rate, and a helper builds an instance with a type and a knob
 * position; some tests then read the gains in dB, others send signals through and compare levels
 * or whole outputs. Filter memory lives in each instance, so measurements that must not influence
 * each other use separate ones.
 */
#include "Amp/PowerampMasterKnob.h"

#include "Common/DspMath.h"
#include "Common/LibCommon.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

class PowerampMasterKnobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // LibCommon::sampleRate is shared by all tests in the process, so it is saved here and put
        // back in TearDown.
        saved_ = LibCommon::sampleRate;
        LibCommon::sampleRate = 44100.0f;
    }
    void TearDown() override { LibCommon::sampleRate = saved_; }

    static std::unique_ptr<PowerampMasterKnob> make(int type, float knob)
    {
        auto m = std::make_unique<PowerampMasterKnob>();
        m->setSampleRate(44100.0f);
        m->setType(type);
        m->setMasterKnob(knob);
        return m;
    }

private:
    float saved_ = 44100.0f;
};

// Steady-state gain in dB of a constant (0 Hz) or alternating (Nyquist) input.
float steadyGainDb(PowerampMasterKnob& m, bool nyquist)
{
    // An even length keeps the alternation unbroken between blocks: index 4095 is -1 and the next
    // block starts at +1. Forty blocks are 163840 samples, about 3.7 s at 44.1 kHz, which lets low
    // shelves settle.
    std::vector<float> x(4096);
    float last = 0.0f;
    for (int block = 0; block < 40; ++block) {
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = nyquist && i % 2 == 1 ? -1.0f : 1.0f;
        m.process(x.data(), x.data(), static_cast<int>(x.size()));
        last = std::fabs(x.back());
    }
    return gainToDb(last);
}

TEST_F(PowerampMasterKnobTest, KnobLawsGiveTheStatedGains)
{
    struct Case {
        int type;
        float knob;
        float preDb;
        float postDb;
    };
    const Case cases[] = {
        {1, 0.5f, 0.0f, 0.0f},      {2, 0.5f, 0.0f, 0.0f},     {3, 0.5f, 0.0f, 0.0f},
        {1, 1.0f, 6.0f, 0.0f},      {2, 1.0f, 9.0f, 0.0f},     {3, 1.0f, 12.0f, 0.0f},
        {1, 0.05f, -31.0f, 0.0f},   {8, 1.0f, 20.6f, -2.5f},   {8, 0.875f, 18.415f, -2.25f},
        {9, 1.0f, 16.23f, -2.0f},   {10, 0.5f, 5.25f, 0.0f},   {11, 0.75f, 8.0f, -1.5f},
        {6, 0.25f, -15.45f, 0.0f},  {7, 1.0f, 16.44f, 0.0f},   {4, 0.05f, -22.7f, 0.0f},
        {5, 0.75f, 6.0f, 0.0f},     {12, 0.4f, -5.0f, 0.0f},   {13, 1.0f, 6.3f, 0.0f},
        {13, 0.7f, 1.65f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " knob " << c.knob);
        const auto m = make(c.type, c.knob);
        EXPECT_NEAR(gainToDb(m->getPreGain()), c.preDb, 1e-3f);
        EXPECT_NEAR(gainToDb(m->getPostGain()), c.postDb, 1e-3f);
    }
}

TEST_F(PowerampMasterKnobTest, FlatZeroIsAPolynomialThatIsSilentAtZero)
{
    const auto owner = make(0, 0.0f);
    auto& m = *owner;
    // Compared as a plain factor, since zero gain has no finite level in dB.
    EXPECT_EQ(m.getPreGain(), 0.0f);
    EXPECT_EQ(m.getPostGain(), 1.0f);
    m.setMasterKnob(0.5f);
    EXPECT_NEAR(m.getPreGain(), 1.0f, 1e-3f);
    m.setMasterKnob(1.0f);
    // Each power of the knob is 1 here, so the polynomial reduces to the sum of its coefficients:
    // about 1.000899 times 1.4227, or 1.424.
    EXPECT_NEAR(m.getPreGain(), 1.4227f * (2.1152706f - 1.8343599f + 0.9410628f - 0.2210745f), 1e-5f);
}

TEST_F(PowerampMasterKnobTest, NewKnobIsFlatOneAtZero)
{
    PowerampMasterKnob m;
    EXPECT_EQ(m.getType(), 1);
    EXPECT_EQ(m.getMasterKnob(), 0.0f);
    EXPECT_NEAR(gainToDb(m.getPreGain()), -50.0f, 1e-4f);
    EXPECT_EQ(m.getSampleRate(), 44100.0f);
}

TEST_F(PowerampMasterKnobTest, TypesOutsideTheTableAreHeldOrIgnored)
{
    // Type 20 is held to 13, so knob 1 must give that type's 6.3 dB.
    const auto owner = make(20, 1.0f);
    auto& m = *owner;
    EXPECT_EQ(m.getType(), 13);
    EXPECT_EQ(m.getTypeName(), L"Master Bassman50 Bass");
    EXPECT_NEAR(gainToDb(m.getPreGain()), 6.3f, 1e-3f);

    // A negative type is stored as given, and the gain derived before it stays in force even when
    // the knob moves.
    m.setType(-1);
    EXPECT_EQ(m.getType(), -1);
    EXPECT_EQ(m.getTypeName(), L"??");
    m.setMasterKnob(0.5f);
    EXPECT_NEAR(gainToDb(m.getPreGain()), 6.3f, 1e-3f) << "a negative type derives nothing";
}

TEST_F(PowerampMasterKnobTest, TypeNames)
{
    const wchar_t* names[] = {L"Master Flat0",        L"Master Flat1",       L"Master Flat2",
                              L"Master Flat3",        L"Master DC30",        L"Master JCM800",
                              L"Master VH4",          L"Master MarkIIc+",    L"Master XTC100",
                              L"Master 6505",         L"Master DeluxeReverb", L"Master Rockerverb100MKII",
                              L"Master Bassman50 Normal", L"Master Bassman50 Bass"};
    PowerampMasterKnob m;
    for (int t = 0; t < 14; ++t) {
        m.setType(t);
        EXPECT_EQ(m.getTypeName(), names[t]);
    }
}

// Shelves pass their full gain at one end of the band and nothing at the
// other, and a peak passes nothing at either: the summed shelf gains of a
// voicing show at 0 Hz and at Nyquist, plus the pre gain.
TEST_F(PowerampMasterKnobTest, EqualisersShowTheirShelfGainsAtTheBandEdges)
{
    struct Case {
        int type;
        float knob;
        float dcDb;
        float nyquistDb;
    };
    // Written as sums to keep the terms visible: type 5 at knob 1 reaches 8 + 12 = 20 dB at 0 Hz
    // but only the 8 dB at Nyquist.
    const Case cases[] = {
        {6, 0.5f, -4.2f + 7.7f, -2.5f + 7.2f - 5.8f},
        {7, 0.5f, 0.8f + 7.5f, 6.5f - 2.3f},
        {9, 0.5f, -8.0f, -4.0f},
        {11, 0.5f, 6.0f - 1.5f - 4.0f, 3.0f - 3.0f},
        {11, 1.0f, 16.0f + 0.5f, 16.0f - 2.0f},
        {4, 0.1f, -13.5f, -13.5f + 1.21f + 0.7f},
        {5, 1.0f, 8.0f + 12.0f, 8.0f},
        {12, 1.0f, 5.8f + 3.0f, 5.8f + 4.3f},
        {1, 0.75f, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " knob " << c.knob);
        // One instance per measurement, so the memory left by the constant cannot colour the
        // Nyquist reading.
        const auto dc = make(c.type, c.knob);
        const auto nyquist = make(c.type, c.knob);
        // Single-precision shelves at a few tens of Hz miss their 0 Hz gain by
        // a few hundredths of a dB.
        EXPECT_NEAR(steadyGainDb(*dc, false), c.dcDb, 0.1f);
        EXPECT_NEAR(steadyGainDb(*nyquist, true), c.nyquistDb, 0.02f);
    }
}

TEST_F(PowerampMasterKnobTest, SwitchingToAVoicingWithoutEqLeavesTheSignalUntouched)
{
    const auto owner = make(6, 0.5f);
    auto& m = *owner;
    std::vector<float> x(512);
    GuitarSignal(44100.0f).fill(x.data(), 512);
    std::vector<float> y(512);
    // Loads the type 6 filters with signal, so that a stage still running after the switch would
    // show in the next output. Exact equality also needs a gain of exactly 1 for type 8 at knob
    // 0.5.
    m.process(x.data(), y.data(), 512);
    m.setType(8);
    m.process(x.data(), y.data(), 512);
    EXPECT_EQ(y, x);
}

TEST_F(PowerampMasterKnobTest, DeluxeReverbPlaysTheBassmanFiltersAtItsMappedPosition)
{
    // Type 10 at 0.5 must sound like type 12 at 0.75 once each output is divided by its own pre
    // gain, which leaves only the filters to compare.
    const auto deluxe = make(10, 0.5f);
    const auto bassman = make(12, 0.75f);
    std::vector<float> x(2048), a(2048), b(2048);
    GuitarSignal(44100.0f).fill(x.data(), 2048);
    deluxe->process(x.data(), a.data(), 2048);
    bassman->process(x.data(), b.data(), 2048);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(a[i] / deluxe->getPreGain(), b[i] / bassman->getPreGain(), 1e-5f) << i;
}

} // namespace
