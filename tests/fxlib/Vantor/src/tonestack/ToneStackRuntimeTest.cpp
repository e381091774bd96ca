/*
 * Checks how three knob positions become the designs of a low shelf, a peak and a high shelf, and
 * checks the amplifier tables those designs are read from. Expected results come from filters
 * configured directly with known settings and then compared by coefficient. A hand-made linear
 * table gives the right answer at any knob position, while the real tables are checked at grid
 * points and against bounds. Where a table is used, it is assigned before initialise sets the
 * rate, and the knobs follow.
 */
#include "Vantor/src/tonestack/ToneStackRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Vantor::Common::DSP::BiquadFilter;

// Compares coefficients, not settings, by designing a second filter from the expected values. The
// small tolerance leaves room for rounding in the interpolation.
void expectDesign(const BiquadFilter& actual, BiquadFilter::Type type, float fc, float q, float gain, float rate)
{
    BiquadFilter expected;
    expected.configure(type, fc, q, gain, rate);
    const auto a = actual.coefficients(), e = expected.coefficients();
    EXPECT_NEAR(a.b0, e.b0, 1e-6f);
    EXPECT_NEAR(a.b1, e.b1, 1e-6f);
    EXPECT_NEAR(a.b2, e.b2, 1e-6f);
    EXPECT_NEAR(a.a1, e.a1, 1e-6f);
    EXPECT_NEAR(a.a2, e.a2, 1e-6f);
}

// A small hand-made table: 2 bass, 2 middle and 3 treble points, every
// setting a linear function of the knobs, which the interpolation must
// reproduce anywhere in the cube.
struct LinearTable {
    static constexpr float bassAxis[2] = {0.0f, 1.0f};
    static constexpr float midAxis[2] = {0.0f, 1.0f};
    static constexpr float trebleAxis[3] = {0.0f, 0.5f, 1.0f};
    // One array per field, ordered gain, fc, q for the low shelf, then the peak, then the high
    // shelf. The table points into these arrays, so they must not grow after construction, and a
    // copied struct would still point into the original.
    std::vector<float> arrays[9];
    ToneStackTable table{};

    // Base plus one slope per knob. Field 0 with all knobs at 0.5 gives -10 + 3 + 0.5 + 0.25 =
    // -6.25.
    static float value(int field, float b, float m, float t)
    {
        const float base[9] = {-10, 100, 0.5f, -8, 500, 0.7f, -6, 2000, 0.6f};
        const float slope[9][3] = {{6, 1, 0.5f}, {40, 10, 5}, {0.1f, 0.05f, 0}, {1, 5, 1}, {100, 200, 50},
                                   {0.1f, 0.3f, 0}, {0.5f, 1, 6}, {200, 300, 1500}, {0, 0.1f, 0.2f}};
        return base[field] + slope[field][0] * b + slope[field][1] * m + slope[field][2] * t;
    }

    LinearTable()
    {
        // Treble runs fastest and bass slowest, so a point sits at (b * 2 + m) * 3 + t: b = 1, m =
        // 0, t = 2 is element 8.
        for (int f = 0; f < 9; ++f)
            for (int b = 0; b < 2; ++b)
                for (int m = 0; m < 2; ++m)
                    for (int t = 0; t < 3; ++t)
                        arrays[f].push_back(value(f, bassAxis[b], midAxis[m], trebleAxis[t]));
        // The pointers are taken only after the arrays are full, because push_back may move their
        // storage.
        table = {2, 2, 3, bassAxis, midAxis, trebleAxis,
                 arrays[0].data(), arrays[1].data(), arrays[2].data(),
                 arrays[3].data(), arrays[4].data(), arrays[5].data(),
                 arrays[6].data(), arrays[7].data(), arrays[8].data()};
    }
};

TEST(VantorToneStackRuntime, InterpolatesTrilinearlyBetweenGridPoints)
{
    LinearTable linear;
    ToneStackRuntime runtime;
    runtime.table = &linear.table;
    runtime.initialise(48000.0f);
    struct Row {
        float bass, mid, treble;
    };
    // Treble 0.3 and 0.75 fall in the lower and the upper cell, 0.5 on the inner grid point, and 0
    // and 1 on the ends, where there is no further point on one side.
    const Row rows[] = {{0.5f, 0.5f, 0.5f}, {0.1f, 0.9f, 0.3f}, {1.0f, 0.0f, 0.75f}, {0.0f, 0.0f, 0.0f}, {0.33f, 0.66f, 1.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.bass << " " << r.mid << " " << r.treble);
        runtime.setKnobs(r.bass, r.mid, r.treble);
        // Fields are stored as gain, fc, q but a design takes fc, q, gain, hence the index order
        // 1, 2, 0 below.
        auto v = [&](int f) { return LinearTable::value(f, r.bass, r.mid, r.treble); };
        expectDesign(runtime.lowShelf(), BiquadFilter::LowShelf, v(1), v(2), v(0), 48000.0f);
        expectDesign(runtime.peak(), BiquadFilter::Peaking, v(4), v(5), v(3), 48000.0f);
        expectDesign(runtime.highShelf(), BiquadFilter::HighShelf, v(7), v(8), v(6), 48000.0f);
    }
}

TEST(VantorToneStackRuntime, KnobsOutsideTheRangeSoundAsTheirLimits)
{
    LinearTable linear;
    ToneStackRuntime a, b;
    a.table = b.table = &linear.table;
    a.initialise(44100.0f);
    b.initialise(44100.0f);
    // For the lookup these positions count as 0, 1 and 1, the same corner of the cube that b is
    // set to.
    a.setKnobs(-1.0f, 2.0f, 7.0f);
    b.setKnobs(0.0f, 1.0f, 1.0f);
    // The getters give back the knobs as they were set; the limits apply only to the filter
    // designs.
    EXPECT_EQ(a.bass(), -1.0f);
    EXPECT_EQ(a.treble(), 7.0f);
    // Exact equality holds because both runtimes compute from the same limited position.
    for (auto [x, y] : {std::pair{&a.lowShelf(), &b.lowShelf()}, {&a.peak(), &b.peak()}, {&a.highShelf(), &b.highShelf()}}) {
        EXPECT_EQ(x->coefficients().b0, y->coefficients().b0);
        EXPECT_EQ(x->coefficients().a1, y->coefficients().a1);
    }
}

TEST(VantorToneStackRuntime, AnAxisOfOnePointUsesItsOnlyValue)
{
    // With a single point there is no interval to interpolate across, so bass 0.9 and middle 0.1
    // must make no difference.
    static constexpr float one[1] = {0.5f};
    static constexpr float two[2] = {0.0f, 1.0f};
    const float gain[2] = {-3.0f, -9.0f}, fc[2] = {100.0f, 100.0f}, q[2] = {0.7f, 0.7f};
    const ToneStackTable table = {1, 1, 2, one, one, two, gain, fc, q, gain, fc, q, gain, fc, q};
    ToneStackRuntime runtime;
    runtime.table = &table;
    runtime.initialise(48000.0f);
    runtime.setKnobs(0.9f, 0.1f, 0.25f);
    // Only treble moves the gain: a quarter of the way from -3 to -9 is -4.5.
    expectDesign(runtime.lowShelf(), BiquadFilter::LowShelf, 100.0f, 0.7f, -3.0f - 0.25f * 6.0f, 48000.0f);
}

TEST(VantorToneStackRuntime, WithoutATableItReportsAndKeepsItsFilters)
{
    ToneStackRuntime runtime;
    // Capturing has to start before the call that prints the message.
    testing::internal::CaptureStderr();
    runtime.setKnobs(0.2f, 0.3f, 0.4f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: ToneStackRuntime::setKnobs - No table set!\n");
    // The knob positions are stored even though no filter could be designed from them.
    EXPECT_EQ(runtime.mid(), 0.3f);
    EXPECT_TRUE(runtime.peak().isPassThrough());
}

TEST(VantorToneStackRuntime, FiltersInSeriesInPlace)
{
    ToneStackRuntime runtime;
    runtime.table = &EVH_5150III_Table;
    runtime.initialise(48000.0f);
    std::vector<float> in(300), out(300);
    // A repeating pattern of eleven levels from -0.5 to about 0.41, the same on each run.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>((i * 37) % 11) / 11.0f - 0.5f;
    auto io = in;
    runtime.process(in.data(), out.data(), 300);
    // The in-place run needs its own runtime, since the filters of the first one already carry
    // state from 300 samples.
    ToneStackRuntime again;
    again.table = &EVH_5150III_Table;
    again.initialise(48000.0f);
    again.process(io.data(), io.data(), 300);
    EXPECT_EQ(out, io);
    // The copies keep the coefficients but also the state left by the run, so each is reset to
    // start where process started.
    BiquadFilter ls = runtime.lowShelf(), pk = runtime.peak(), hs = runtime.highShelf();
    ls.reset();
    pk.reset();
    hs.reset();
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(out[i], hs.process(pk.process(ls.process(in[i]))));
}

// The generated grids: the documented rows exactly, every value within the
// documented bounds, the documented axes.
TEST(VantorToneStackTables, PassThroughTheDocumentedRowsWithinTheBounds)
{
    struct Known {
        const ToneStackTable* table;
        // Grid indexes, not knob positions: index 2 on an axis of five points is the knob at 0.5.
        int b, m, t;
        float values[9]; // gain, fc, q of the low shelf, the peak, the high shelf
    };
    const Known known[] = {
        {&EVH_5150III_Table, 0, 0, 0, {-19.44f, 74.67f, 0.6547f, -16.30f, 1000.0f, 0.1f, -20.19f, 3103.0f, 0.666f}},
        {&EVH_5150III_Table, 2, 2, 2, {-10.89f, 39.58f, 0.4022f, -12.75f, 523.4f, 0.3213f, -5.95f, 2445.0f, 0.509f}},
        {&EVH_5150III_Table, 4, 4, 4, {-9.147f, 48.41f, 0.4068f, -12.20f, 367.2f, 0.3139f, -0.2619f, 774.4f, 0.5899f}},
        {&Rectifier_Table, 2, 2, 2, {-18.05f, 106.6f, 0.2784f, -9.509f, 444.3f, 0.4529f, -8.708f, 601.0f, 0.4797f}},
        {&SLO100_Table, 2, 2, 2, {-8.059f, 34.17f, 0.4251f, -10.96f, 536.2f, 0.3449f, -4.923f, 2314.0f, 0.5219f}},
        {&Mark_IV_Table, 2, 2, 2, {-9.435f, 191.3f, 0.3242f, -18.02f, 501.8f, 0.3170f, -9.914f, 1180.0f, 0.3285f}},
        {&Orange_rockverb_Table, 2, 2, 2, {-18.05f, 50.00f, 0.4297f, -7.574f, 391.7f, 0.3592f, -5.099f, 600.0f, 0.5665f}},
        {&PRS_Archon_Table, 2, 2, 2, {-10.84f, 36.62f, 0.4092f, -11.75f, 516.5f, 0.3313f, -5.490f, 2321.0f, 0.5202f}},
        {&VH4_Table, 2, 2, 2, {-17.39f, 38.21f, 0.3886f, -11.61f, 599.9f, 0.2980f, -6.897f, 2765.0f, 0.5209f}},
        {&SwitchBlade_Table, 2, 2, 2, {-10.32f, 190.8f, 0.3365f, -18.01f, 507.2f, 0.3162f, -10.25f, 1067.0f, 0.3174f}},
    };
    // The order here has to match both the known values above and the bounds below.
    auto fields = [](const ToneStackTable& t) {
        return std::array<const float*, 9>{t.gainLS, t.fcLS, t.qLS, t.gainPK, t.fcPK, t.qPK, t.gainHS, t.fcHS, t.qHS};
    };
    for (const Known& k : known) {
        // Treble runs fastest: 2, 2, 2 is element 62, and 4, 4, 4 is element 124, the last of 125.
        const int element = (k.b * 5 + k.m) * 5 + k.t;
        const auto arrays = fields(*k.table);
        for (int f = 0; f < 9; ++f)
            EXPECT_EQ(arrays[static_cast<size_t>(f)][element], k.values[f]) << "field " << f;
    }

    // Lowest and highest allowed value of each field, both inclusive and shared by all eight
    // tables.
    const float bounds[9][2] = {{-20.5f, -2.8f}, {20, 200}, {0.12f, 0.85f}, {-20.8f, -0.4f}, {200, 1000},
                                {0.1f, 1.34f},   {-23.8f, 2.4f}, {600, 5572}, {0.2f, 2.0f}};
    for (const ToneStackTable* table : {&EVH_5150III_Table, &Rectifier_Table, &SLO100_Table, &Mark_IV_Table,
                                        &Orange_rockverb_Table, &PRS_Archon_Table, &VH4_Table, &SwitchBlade_Table}) {
        EXPECT_EQ(table->nBass, 5);
        EXPECT_EQ(table->nMid, 5);
        EXPECT_EQ(table->nTreb, 5);
        for (int i = 0; i < 5; ++i) {
            // Multiples of 0.25 are exact in binary, so no tolerance is needed.
            EXPECT_EQ(table->kBass[i], 0.25f * static_cast<float>(i));
            EXPECT_EQ(table->kMid[i], 0.25f * static_cast<float>(i));
            EXPECT_EQ(table->kTreb[i], 0.25f * static_cast<float>(i));
        }
        const auto arrays = fields(*table);
        for (int f = 0; f < 9; ++f)
            for (int i = 0; i < 125; ++i) {
                // An assertion stops the test at the first bad value instead of reporting up to 8
                // * 9 * 125 = 9000 of them.
                ASSERT_GE(arrays[static_cast<size_t>(f)][i], bounds[f][0]) << "field " << f << " element " << i;
                ASSERT_LE(arrays[static_cast<size_t>(f)][i], bounds[f][1]) << "field " << f << " element " << i;
            }
    }
}

TEST(VantorToneStackTables, AQuarterTurnLandsExactlyOnTheGrid)
{
    ToneStackRuntime runtime;
    runtime.table = &EVH_5150III_Table;
    runtime.initialise(48000.0f);
    runtime.setKnobs(0.25f, 0.25f, 0.25f);
    // Knob 0.25 is index 1 on each axis, which makes this element 31.
    const int element = (1 * 5 + 1) * 5 + 1;
    const ToneStackTable& t = EVH_5150III_Table;
    BiquadFilter ls, pk, hs;
    ls.configure(BiquadFilter::LowShelf, t.fcLS[element], t.qLS[element], t.gainLS[element], 48000.0f);
    pk.configure(BiquadFilter::Peaking, t.fcPK[element], t.qPK[element], t.gainPK[element], 48000.0f);
    hs.configure(BiquadFilter::HighShelf, t.fcHS[element], t.qHS[element], t.gainHS[element], 48000.0f);
    // No tolerance here: at a grid point the interpolation must return the stored settings without
    // any rounding from the neighbouring points.
    for (auto [x, y] : {std::pair{&runtime.lowShelf(), &ls}, {&runtime.peak(), &pk}, {&runtime.highShelf(), &hs}}) {
        const auto a = x->coefficients(), e = y->coefficients();
        EXPECT_EQ(a.b0, e.b0);
        EXPECT_EQ(a.b1, e.b1);
        EXPECT_EQ(a.b2, e.b2);
        EXPECT_EQ(a.a1, e.a1);
        EXPECT_EQ(a.a2, e.a2);
    }
}

} // namespace
