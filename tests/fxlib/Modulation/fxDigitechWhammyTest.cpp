/*
 * Checks the pitch shifter's two modes, from the interval tables and texts through the pedal's
 * smoothing to the pitch that comes out. In Shifter mode the pedal runs from no shift to the
 * interval of the chosen row; in Harmony mode it moves between the two intervals of a pair. The
 * pedal in use follows its knob one step per block, so results depend on the block length, and the
 * exact comparisons keep to blocks of 128. Pitch is measured as a spectral peak, while the
 * strictest test steps a bare shifter alongside the effect and asks for identical samples.
 */
#include "Modulation/fxDigitechWhammy.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

namespace {

using Whammy = fxDigitechWhammy;

// Puts the shared sample rate back after each test, because the tests alternate between 44100 and
// 48000 Hz.
class WhammyTest : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

TEST_F(WhammyTest, TablesAndTexts)
{
    // The interval knob picks a row in steps of 0.1, so ten rows fill 0 to 0.9. The last two rows
    // are both two octaves down.
    const float shifter[] = {24, 12, 7, 5, 2, -5, -7, -12, -24, -24};
    const wchar_t* shifterNames[] = {L"2 Oct Up", L"1 Oct Up", L"P5 Up",      L"P4 Up",      L"M2 Up",
                                     L"P4 Down",  L"P5 Down",  L"1 Oct Down", L"2 Oct Down", L"2 Oct Down"};
    for (int i = 0; i < Whammy::kShifterRows; ++i) {
        EXPECT_EQ(Whammy::kShifterTable[static_cast<size_t>(i)].semitones, shifter[i]);
        EXPECT_EQ(Whammy::shiftFor(Whammy::Shifter, i, 1.0f), shifter[i]);
        EXPECT_EQ(Whammy::shiftFor(Whammy::Shifter, i, 0.0f), 0.0f);
        EXPECT_STREQ(Whammy::kShifterTable[static_cast<size_t>(i)].name, shifterNames[i]);
    }
    // Shift at heel, half way and toe for each pair.
    const struct {
        const wchar_t* name;
        float heel, middle, toe;
    } pairs[] = {{L"Oct Dn/Oct Up", -12, 0, 12}, {L"P5 Dn/P4 Dn", -7, -6, -5}, {L"P4 Dn/m3 Dn", -5, -4, -3},
                 {L"P5 Up/M7 Up", 7, 9, 11},     {L"P5 Up/M6 Up", 7, 8, 9},    {L"P4 Up/P5 Up", 5, 6, 7},
                 {L"M3 Up/P4 Up", 4, 4.5, 5},    {L"m3 Up/M3 Up", 3, 3.5, 4},  {L"M2 Up/M3 Up", 2, 3, 4}};
    for (int i = 0; i < Whammy::kHarmonyRows; ++i) {
        const auto& p = pairs[i];
        EXPECT_STREQ(Whammy::kHarmonyTable[static_cast<size_t>(i)].name, p.name);
        EXPECT_EQ(Whammy::shiftFor(Whammy::Harmony, i, 0.0f), p.heel) << i;
        // Half way is the plain mean of heel and toe, for example 4.5 between 4 and 5. The
        // expected values are whole or half semitones, which a float holds exactly, so they can be
        // compared with EXPECT_EQ.
        EXPECT_EQ(Whammy::shiftFor(Whammy::Harmony, i, 0.5f), p.middle) << i;
        EXPECT_EQ(Whammy::shiftFor(Whammy::Harmony, i, 1.0f), p.toe) << i;
    }

    Whammy fx;
    EXPECT_EQ(fx.getNumParameters(), 4);
    EXPECT_EQ(fx.mode(), Whammy::Harmony);
    EXPECT_EQ(fx.getParameterText(Whammy::kInterval), L"P4 Up/P5 Up");
    EXPECT_EQ(fx.getParameterText(Whammy::kMix), L"50%");
    EXPECT_EQ(fx.getParameterText(Whammy::kMix, 0.5f), L"5.0");
    EXPECT_EQ(fx.getParameterText(Whammy::kMode), L"Harmony");
    EXPECT_EQ(fx.getParameterText(Whammy::kInterval, 0.9f), L"9.0"); // no ninth pair
    EXPECT_EQ(fx.getParameterTypeAndValueList(Whammy::kInterval).second.size(), 9u);
    // 0.7 reads "Harmony" but floor(0.7) is Shifter.
    fx.setParameter(Whammy::kMode, 0.7f);
    EXPECT_EQ(fx.getParameterText(Whammy::kMode), L"Harmony");
    EXPECT_EQ(fx.mode(), Whammy::Shifter);
    // One stored interval value indexes both tables: row 5 read "P4 Up/P5 Up" in Harmony and reads
    // "P4 Down" here, though the knob was not touched.
    EXPECT_EQ(fx.getParameterText(Whammy::kInterval), L"P4 Down");
    EXPECT_EQ(fx.getParameterText(Whammy::kInterval, 0.9f), L"2 Oct Down");
    EXPECT_EQ(fx.getParameterText(Whammy::kMix), L"Off");
    const auto list = fx.getParameterTypeAndValueList(Whammy::kInterval);
    EXPECT_EQ(list.first, 1);
    ASSERT_EQ(list.second.size(), 10u);
    EXPECT_FLOAT_EQ(list.second[9], 0.9f);
}

TEST_F(WhammyTest, PedalStepsOncePerBlock)
{
    auto fx = testsig::makeActive<Whammy>(44100.0f);
    fx->setParameter(Whammy::kPedal, 1.0f);
    const std::vector<float> block(128, 0.0f);
    testsig::runMono(*fx, block);
    // The first step from rest is a small start of its own, half way to 0.001. Later blocks cover
    // a tenth of the distance left: 0.0005, then 0.10045, then 0.190405.
    EXPECT_FLOAT_EQ(fx->pedal(), 0.0005f);
    testsig::runMono(*fx, block);
    EXPECT_FLOAT_EQ(fx->pedal(), 0.0005f + 0.9995f * 0.1f);
    testsig::runMono(*fx, block);
    EXPECT_FLOAT_EQ(fx->pedal(), 0.10045f + 0.89955f * 0.1f);
}

TEST_F(WhammyTest, ShifterHeelIsTheDrySignalExactlyAlsoInPlace)
{
    const float fs = 48000.0f;
    auto fx = testsig::makeActive<Whammy>(fs);
    fx->setParameter(Whammy::kMode, 0.0f);
    const auto in = testsig::guitar(9600, fs);
    EXPECT_EQ(testsig::runMono(*fx, in), in);
    std::vector<float> shared = in;
    // 9600 samples are exactly 75 blocks of 128, so the last call does not run past the end of the
    // buffer.
    for (size_t start = 0; start < shared.size(); start += 128) {
        float* p = shared.data() + start;
        fx->process(&p, &p, 128);
    }
    EXPECT_EQ(shared, in);
}

TEST_F(WhammyTest, ToeOfTheOctaveRowIsAnOctaveUpAtOneAndAHalfTimes)
{
    const float fs = 44100.0f;
    auto fx = std::make_unique<Whammy>();
    fx->prepare(fs, fx->maxBlockSize());
    fx->setParameter(Whammy::kMode, 0.0f);
    fx->setParameter(Whammy::kInterval, 0.1f);
    fx->powerOn(true);
    // Two blocks of silence: the first passes during the power fades, so the inner shifter sees
    // 4096 samples. The bare shifter below must be given the same number, or the two would no
    // longer match sample for sample.
    testsig::runMono(*fx, std::vector<float>(8192, 0.0f), 4096);
    fx->setParameter(Whammy::kPedal, 1.0f);
    const auto in = testsig::sine(220.0f, 0.3f, 88200, fs);
    const auto out = testsig::runMono(*fx, in, 128);
    EXPECT_NEAR(testsig::peakFrequency(out, fs, 100.0f, 1000.0f, 0.5f, 44100), 440.0f, 1.0f);
    // The shifter's own output, raised by 1.5: a bare shifter led through
    // the same start (silence) and the same pedal steps, block by block.
    PvPitchShiftWhammy bare;
    bare.setSampleRate(fs);
    bare.reset();
    // (The effect's first block went by while its power fades ran.)
    std::vector<float> shifted(4096, 0.0f);
    bare.process(shifted.data(), shifted.data(), 4096);
    shifted = in;
    float pedal = 0.0f;
    for (size_t start = 0; start < shifted.size(); start += 128) {
        // Mirrors the effect's pedal smoothing, with one step before each block and the shift set
        // before the audio is processed.
        if (pedal < 0.0005f) {
            pedal += (0.001f - pedal) * 0.5f;
        } else {
            const float next = pedal + (1.0f - pedal) * 0.1f;
            // Near 1 a tenth of the distance becomes too small to change the float, and the pedal
            // would stall just short. An unchanged value therefore snaps to 1, which is why the
            // checks after the loop can ask for exactly 1.
            pedal = next == pedal ? 1.0f : next;
        }
        bare.setSemitone(12.0f * pedal);
        // 88200 is not a multiple of 128: after 689 full blocks, 8 samples remain for the last
        // call.
        const int n = static_cast<int>(std::min<size_t>(128, shifted.size() - start));
        bare.process(shifted.data() + start, shifted.data() + start, n);
    }
    EXPECT_EQ(pedal, 1.0f);
    EXPECT_EQ(fx->pedal(), 1.0f);
    for (size_t i = 2048; i < in.size(); ++i)
        ASSERT_EQ(out[i], shifted[i] * 1.5f) << i;
}

TEST_F(WhammyTest, HarmonyPairZeroGoesFromAnOctaveDownAtTheHeel)
{
    const float fs = 44100.0f;
    const auto in = testsig::sine(440.0f, 0.3f, 88200, fs);
    const struct {
        // The first pair runs from -12 to +12 semitones, so 440 Hz becomes 220 Hz at the heel and
        // 880 Hz at the toe. Full mix keeps the dry 440 Hz from being the strongest peak.
        float pedal, hz;
    } rows[] = {{0.0f, 220.0f}, {1.0f, 880.0f}};
    for (const auto& row : rows) {
        auto fx = testsig::makeActive<Whammy>(fs);
        fx->setParameter(Whammy::kInterval, 0.0f);
        fx->setParameter(Whammy::kMix, 1.0f);
        fx->setParameter(Whammy::kPedal, row.pedal);
        const auto out = testsig::runMono(*fx, in, 128);
        EXPECT_NEAR(testsig::peakFrequency(out, fs, 100.0f, 1500.0f, 0.5f, 44100), row.hz, 1.5f) << row.pedal;
    }
    // No mix: the dry signal, once the mix has glided away.
    auto fx = testsig::makeActive<Whammy>(fs);
    fx->setParameter(Whammy::kMix, 0.0f);
    const auto out = testsig::runMono(*fx, in, 128);
    // The first half second is left to the glide; after it the match must be exact, so no trace of
    // the shifted signal may remain.
    for (size_t i = 22050; i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i]) << i;
}

TEST_F(WhammyTest, HostileModeAndIntervalStillWriteTheBlock)
{
    const struct {
        float mode, interval;
        Whammy::Mode expected;
    } rows[] = {{2.0f, -3.0f, Whammy::Harmony}, {-1.0f, -0.5f, Whammy::Shifter}, {NAN, 7.0f, Whammy::Shifter},
                {1.5f, NAN, Whammy::Harmony}};
    for (const auto& row : rows) {
        auto fx = testsig::makeActive<Whammy>(48000.0f);
        fx->setParameter(Whammy::kMode, row.mode);
        fx->setParameter(Whammy::kInterval, row.interval);
        EXPECT_EQ(fx->mode(), row.expected) << row.mode;
        // Output starts at 1234, far above the input's level, so a sample the effect skipped would
        // still hold it. The check is that the whole block was written, not what it sounds like.
        std::vector<float> in = testsig::guitar(512, 48000.0f), out(512, 1234.0f);
        float* i = in.data();
        float* o = out.data();
        fx->process(&i, &o, 512);
        for (float v : out)
            ASSERT_NE(v, 1234.0f) << row.mode;
    }
}

} // namespace
