#include "Common/dynamics/Dynamics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

using namespace dynamics;

TEST(Dynamics, GainComputersGiveTheDocumentedGains)
{
    struct Case {
        const char* what;
        float gainDb;
        float expected;
    };
    const Case cases[] = {
        {"mid expander 1.5:1, -60 dB, envelope at -70 dB", downwardExpanderGainDb(-70, -60, 1.5f, 0, -60, -60), -5},
        {"mid expander above its threshold", downwardExpanderGainDb(-50, -60, 1.5f, 0, -60, -60), 0},
        {"low expander 2:1, -30 dB, envelope at -20 dB", upwardExpanderGainDb(-20, -30, 2, 0, -30, -30), 10},
        {"low expander below its threshold", upwardExpanderGainDb(-40, -30, 2, 0, -30, -30), 0},
        {"compressor 10:1 above -30 dB", compressorGainDb(-20, -30, 10, 7.5f, -33.75f, -26.25f), -9},
        {"compressor ratio 1", compressorGainDb(0, -30, 1, 5, -32.5f, -27.5f), 0},
        {"noise expander 1.5:1 ten dB under", downwardExpanderGainDb(-80, -70, 1.5f, 5, -72.5f, -67.5f), -5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.gainDb, c.expected, 1e-4f) << c.what;
}

TEST(Dynamics, GainComputerFollowsTheLibraryFormulaAndSkipsOnlyWhereTheGainIsKnown)
{
    // Every envelope from far below the -100 dB floor to +20 dB, dense around
    // the knee edges. The fast logarithm and power keep the gain within
    // 1e-5 of dbToGain(gainDb(levelDb(e))) (a ten-thousandth of a dB). Where
    // that formula gives the floor's gain or exactly 1, so do the shortcuts,
    // save within a rounding of a hard knee's edge, which the two logarithms
    // may put on different sides.
    // The branch-free form and the block routine (in this machine's widest
    // vectors, blocks of every length up to 19) give the very same floats.
    struct Unit {
        float thres, ratio, knee;
    };
    const Unit units[] = {{-30, 4, 6}, {-60, 1.5f, 0}, {-22.5f, 3, 22.5f}, {-120, 2, 10}, {0.05f, 1, 5}};
    auto check = [](auto law, const Unit& u) {
        using Computer = dynamics::GainComputer<decltype(law)::value>;
        const float lo = u.thres - u.knee * 0.5f, hi = u.thres + u.knee * 0.5f;
        const Computer computer(u.thres, u.ratio, u.knee, lo, hi);
        std::vector<float> envelopes{0.0f};
        for (float db = -140.0f; db <= 20.0f; db += 0.0137f)
            envelopes.push_back(std::pow(10.0f, db / 20.0f));
        for (float edge : {lo, hi, -100.0f})
            for (int k = -40; k <= 40; ++k)
                envelopes.push_back(dbToGain(edge) * (1.0f + static_cast<float>(k) * 1e-6f));
        for (float e : envelopes) {
            const float full = dbToGain(computer.gainDb(levelDb(e)));
            const float gain = computer.gainFor(e);
            ASSERT_EQ(computer.gainForEach(e), gain) << "envelope " << e;
            const float level = levelDb(e);
            const bool nearEdge = std::fabs(level - lo) < 1e-4f || std::fabs(level - hi) < 1e-4f;
            if (e < 0.00001f || (full == 1.0f && !nearEdge))
                ASSERT_EQ(gain, full) << "envelope " << e;
            else
                ASSERT_NEAR(gain / full, 1.0f, 1e-5f) << "envelope " << e;
        }
        // Past any level the law is meant for, the block routine still gives
        // the scalar form's floats: exponents beyond the power's range and
        // envelopes that are not finite.
        for (float e : {1e30f, 3e38f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()})
            envelopes.push_back(e);
        std::vector<float> gains(envelopes.size());
        for (size_t at = 0, n = 1; at < envelopes.size(); at += n, n = n % 19 + 1) {
            n = std::min(n, envelopes.size() - at);
            gainsFor(computer, envelopes.data() + at, gains.data() + at, static_cast<int>(n));
        }
        for (size_t i = 0; i < envelopes.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(gains[i]), std::bit_cast<std::uint32_t>(computer.gainFor(envelopes[i])))
                << "envelope " << envelopes[i];
    };
    for (const Unit& u : units) {
        check(std::integral_constant<GainLaw, GainLaw::Compressor>{}, u);
        check(std::integral_constant<GainLaw, GainLaw::DownwardExpander>{}, u);
        check(std::integral_constant<GainLaw, GainLaw::UpwardExpander>{}, u);
    }
}

TEST(Dynamics, KneesJoinTheStraightPartsOnBothSides)
{
    // A step would show as a jump far above the slope times 2 eps.
    const float thres = -30.0f, knee = 6.0f, lo = -33.0f, hi = -27.0f;
    const float eps = 1e-3f;
    EXPECT_NEAR(compressorGainDb(lo + eps, thres, 4, knee, lo, hi), compressorGainDb(lo - eps, thres, 4, knee, lo, hi), 5e-3f);
    EXPECT_NEAR(compressorGainDb(hi - eps, thres, 4, knee, lo, hi), compressorGainDb(hi + eps, thres, 4, knee, lo, hi), 5e-3f);
    EXPECT_NEAR(downwardExpanderGainDb(lo + eps, thres, 2, knee, lo, hi),
                downwardExpanderGainDb(lo - eps, thres, 2, knee, lo, hi), 5e-3f);
    EXPECT_NEAR(downwardExpanderGainDb(hi - eps, thres, 2, knee, lo, hi),
                downwardExpanderGainDb(hi + eps, thres, 2, knee, lo, hi), 5e-3f);
    EXPECT_NEAR(upwardExpanderGainDb(lo + eps, thres, 2, knee, lo, hi), upwardExpanderGainDb(lo - eps, thres, 2, knee, lo, hi),
                5e-3f);
    EXPECT_NEAR(upwardExpanderGainDb(hi - eps, thres, 2, knee, lo, hi), upwardExpanderGainDb(hi + eps, thres, 2, knee, lo, hi),
                5e-3f);
}

TEST(Dynamics, EnvelopeBelowTenMicroCountsAsMinus100Db)
{
    EXPECT_EQ(levelDb(0.0f), -100.0f);
    EXPECT_EQ(levelDb(0.0000099f), -100.0f);
    EXPECT_NEAR(levelDb(0.00001f), -100.0f, 5e-3f);
    EXPECT_NEAR(levelDb(0.1f), -20.0f, 1e-5f);
    // Attack coefficient 1: the envelope jumps to a louder sample.
    EXPECT_EQ(followEnvelope(0.2f, 0.5f, 1.0f, 0.01f), 0.5f);
    EXPECT_FLOAT_EQ(followEnvelope(0.5f, 0.1f, 1.0f, 0.01f), 0.495f);
}

// The block forms used by the compressor effects agree with the dB laws:
// a gliding threshold equal to the fixed one gives the plain soft knee, and
// the hard-knee form is 1 exactly below its threshold.
TEST(Dynamics, GlidingFormsFollowTheDbLaws)
{
    const float thres = -20.0f, ratio = 4.0f, knee = 10.0f;
    const GlidingKnee soft(ratio, knee, thres - knee / 2.0f, thres + knee / 2.0f);
    const float glide = thres * fastmath::kOctavesPerDb;
    std::vector<float> env, glides;
    for (float level = -110.0f; level <= 6.0f; level += 0.37f) {
        env.push_back(std::pow(10.0f, level / 20.0f));
        glides.push_back(glide);
    }
    std::vector<float> kneeOut(env.size()), hardOut(env.size());
    kneeGains(soft, env.data(), glides.data(), kneeOut.data(), static_cast<int>(env.size()));
    thresholdGains(env.data(), glides.data(), glide, 1.0f / ratio - 1.0f, hardOut.data(), static_cast<int>(env.size()));
    for (size_t i = 0; i < env.size(); ++i) {
        const float level = levelDb(env[i]);
        SCOPED_TRACE(level);
        const float kneeDb = compressorGainDb(level, thres, ratio, knee, thres - knee / 2.0f, thres + knee / 2.0f);
        EXPECT_NEAR(kneeOut[i], std::pow(10.0f, kneeDb / 20.0f), 2e-5f);
        if (level < thres - 0.01f)
            EXPECT_EQ(hardOut[i], 1.0f);
        else
            EXPECT_NEAR(hardOut[i], std::pow(10.0f, (level - thres) * (1.0f / ratio - 1.0f) / 20.0f), 2e-5f);
    }
}

// The block forms skip the logarithm for a register of envelopes under the
// knee or the threshold: whatever mix of quiet and loud envelopes a register
// holds, and at every block length, each gain is the scalar form's, bit for
// bit. Envelopes crowd the skip edges, the floor, and include zero and NaN.
TEST(Dynamics, BlockFormsGiveTheScalarGainsAcrossTheirShortcuts)
{
    const float thres = -20.0f, knee = 10.0f;
    const float thresOct = thres * fastmath::kOctavesPerDb;
    std::vector<float> env{0.0f, std::nanf(""), -std::nanf(""), 0.0000099f, 1e30f};
    for (float db : {thres - knee / 2.0f, thres, -100.0f})
        for (int k = -60; k <= 60; ++k)
            env.push_back(dbToGain(db) * (1.0f + static_cast<float>(k) * 1e-6f));
    for (float db = -130.0f; db <= 12.0f; db += 0.71f)
        env.push_back(dbToGain(db));
    // Runs of quiet envelopes, so that whole registers are skipped.
    for (int k = 0; k < 160; ++k)
        env.push_back(dbToGain(-40.0f - 0.25f * static_cast<float>(k)));
    std::vector<float> glide(env.size());
    for (size_t i = 0; i < env.size(); ++i)
        glide[i] = thresOct + 0.01f * static_cast<float>(i % 7);
    const GlidingKnee soft(4.0f, knee, thres - knee / 2.0f, thres + knee / 2.0f);
    const GlidingKnee hard(4.0f, 0.0f, thres, thres);
    // A threshold above 0 dB gives a negative knee width: no knee, and a
    // lower bound above the upper one.
    const GlidingKnee swapped(10.0f, -3.0f, 7.5f, 4.5f);
    const GainComputer<GainLaw::DownwardExpander> expander(thres, 2.0f, knee, thres - knee / 2.0f, thres + knee / 2.0f);
    const auto total = static_cast<int>(env.size());
    std::vector<float> out(env.size());
    // Every short length, and lengths that fill groups of the widest registers.
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n)
        lengths.push_back(n);
    for (int n : {63, 64, 65, 96, 128, 200})
        lengths.push_back(n);
    for (int n : lengths) {
        for (const GlidingKnee* law : {&soft, &hard, &swapped}) {
            for (int at = 0; at < total; at += n)
                kneeGains(*law, env.data() + at, glide.data() + at, out.data() + at, std::min(n, total - at));
            for (size_t i = 0; i < env.size(); ++i)
                ASSERT_EQ(out[i], law->gain(env[i], glide[i])) << "envelope " << env[i] << ", block " << n;
        }
        for (int at = 0; at < total; at += n)
            thresholdGains(env.data() + at, glide.data() + at, thresOct, -0.75f, out.data() + at,
                           std::min(n, total - at));
        for (size_t i = 0; i < env.size(); ++i)
            ASSERT_EQ(out[i], thresholdGain(env[i], thresOct, glide[i], -0.75f)) << "envelope " << env[i];
        for (int at = 0; at < total; at += n)
            gainsFor(expander, env.data() + at, out.data() + at, std::min(n, total - at));
        for (size_t i = 0; i < env.size(); ++i)
            ASSERT_EQ(out[i], expander.gainForEach(env[i])) << "envelope " << env[i];
    }
}
