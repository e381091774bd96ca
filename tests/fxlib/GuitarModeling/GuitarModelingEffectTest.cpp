// The guitar-modelling effect and its simple twin: one suite over both where
// they agree, a table of their differences, and the full effect's input
// check, correction filter and measuring on their own.
#include "GuitarModeling/GuitarTargetTables.h"
#include "GuitarModeling/fxGuitarModeling.h"
#include "GuitarModeling/fxGuitarModelingSimple.h"
#include "GuitarModeling/InputQualityWindow.h"

#include "Common/LibCommon.h"
#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Effect = GuitarModelingEffect;
constexpr int kBins = Effect::kBins;

// Fails the test when the effect refuses the index; the -1 then returned stands apart from the
// values the tests expect.
float realtime(Effect& fx, int index)
{
    float v = -1.0f;
    EXPECT_TRUE(fx.getRealtimeData(index, &v, sizeof v));
    return v;
}

// Copies the built-in table, so a test can spoil a value without touching the shared data.
std::vector<float> defaultResponse(int index)
{
    const float* table = defaultFreqResponse(index);
    return {table, table + kBins};
}

// Picked notes every `spacing` seconds: a sharp attack, three harmonics and
// an exponential decay; the previous note still rings under the next.
class Plucker {
public:
    // The spacing is cut to whole samples: 0.5 s at 44.1 kHz is 22050.
    Plucker(float rate, float hz, double spacing = 0.5, float amplitude = 0.3f)
        : rate_(rate), hz_(hz), period_(static_cast<long>(spacing * rate)), amplitude_(amplitude)
    {
    }
    // Going back to sample 0 starts the new pitch with its attack at once and drops the ringing of
    // the old one.
    void setPitch(float hz)
    {
        hz_ = hz;
        t_ = 0;
    }
    float next()
    {
        const long inNote = t_ % period_;
        float v = note(inNote);
        // Only one earlier note is added, and none during the first period. It enters at exp(-0.5
        // / 0.3), about 0.19 of its start, with the default spacing; by the time it is dropped it
        // is near 0.04.
        if (t_ >= period_)
            v += note(inNote + period_);
        ++t_;
        return v;
    }

private:
    float note(long samples) const
    {
        const double t = static_cast<double>(samples) / rate_;
        const double s = std::sin(2.0 * 3.141592653589793 * hz_ * t);
        const double c = std::cos(2.0 * 3.141592653589793 * hz_ * t);
        // The second and third harmonics come from the sine and cosine already computed: sin 2x =
        // 2sc and sin 3x = 3s - 4s³. Their weights 1, 0.5 and 0.25 add up to 1.75, so dividing by
        // that keeps a single note within the amplitude.
        const double tone = s + 0.5 * (2.0 * s * c) + 0.25 * (3.0 * s - 4.0 * s * s * s);
        return static_cast<float>(amplitude_ / 1.75 * std::exp(-t / 0.3) * tone);
    }

    float rate_;
    float hz_;
    long period_;
    float amplitude_;
    // Samples since the start or the last change of pitch.
    long t_ = 0;
};

// Runs an effect on stereo blocks of a source; keeps the last block.
class Rig {
public:
    // Keeps a reference, so the effect must outlive the rig.
    Rig(Effect& fx, int block) : fx_(fx), block_(block)
    {
        for (auto* group : {&in_, &out_})
            for (auto& b : *group)
                b.assign(static_cast<size_t>(block), 0.0f);
    }

    // One block; the source writes the left channel, the right one copies it
    // scaled by 0.5 (so the channels differ).
    void block(const std::function<float()>& source)
    {
        for (int i = 0; i < block_; ++i) {
            in_[0][static_cast<size_t>(i)] = source();
            in_[1][static_cast<size_t>(i)] = 0.5f * in_[0][static_cast<size_t>(i)];
        }
        // The input is copied before processing because the effect receives writable pointers to
        // it; comparisons with dry() must see what went in.
        dry_[0] = in_[0];
        dry_[1] = in_[1];
        float* ins[2] = {in_[0].data(), in_[1].data()};
        float* outs[2] = {out_[0].data(), out_[1].data()};
        fx_.process(DravikLib::IFxCommon::ProcessParam{2, block_, ins, outs, nullptr});
    }
    // Blocks covering `seconds`; watch(block index) after each, stopping
    // early when it returns false.
    void run(double seconds, float rate, const std::function<float()>& source,
             const std::function<bool(long)>& watch = [](long) { return true; })
    {
        // Rounded up to whole blocks: 0.05 s at 44.1 kHz in blocks of 256 is 8.6, so 9 run.
        const long blocks = static_cast<long>(std::ceil(seconds * rate / block_));
        for (long b = 0; b < blocks; ++b) {
            block(source);
            if (!watch(b))
                return;
        }
    }

    const std::vector<float>& out(int c) const { return out_[static_cast<size_t>(c)]; }
    const std::vector<float>& dry(int c) const { return dry_[static_cast<size_t>(c)]; }

private:
    Effect& fx_;
    int block_;
    std::array<std::vector<float>, 2> in_, out_, dry_;
};

std::function<float()> guitar(float rate)
{
    // Shared, because copying a std::function copies its lambda; all copies then draw from one
    // generator and the signal goes on without a restart.
    auto g = std::make_shared<GuitarSignal>(rate, 3);
    return [g] { return g->next(); };
}

std::function<float()> sine(float rate, float hz, float amplitude)
{
    // The sample counter is shared for the same reason, which keeps the phase running from block
    // to block.
    auto t = std::make_shared<long>(0);
    return [=] { return amplitude * static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * (*t)++ / rate)); };
}

// The differences between the two effects.
struct Twin {
    const char* name;
    std::function<std::unique_ptr<Effect>()> make;
    // Captures needed before the response is estimated.
    int steps;
    // False where the input reads as OK from the start.
    bool checksInput;
    // Whether the pickup position and the acoustic type reach the converters.
    bool tellsConverters;
};

// The order matters: tests for one effect alone pick the full one as entry 0 and the simple one as
// entry 1.
const Twin kTwins[] = {
    {"Full", [] { return std::make_unique<fxGuitarModeling>(); }, 7, true, true},
    {"Simple", [] { return std::make_unique<fxGuitarModelingSimple>(); }, 4, false, false},
};

class GuitarModelingTest : public ::testing::Test {
protected:
    // The library's sample rate is global, so it goes back to 44.1 kHz before the next test,
    // whatever rate this one used.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    // A powered effect at a rate, past its power fade.
    static std::unique_ptr<Effect> make(const Twin& twin, float rate = 44100.0f)
    {
        auto fx = twin.make();
        fx->prepare(rate, fx->maxBlockSize());
        fx->powerOn(true);
        return fx;
    }

    // Plays notes, a new pitch per step (fret 2k on the A string), until
    // `captures` steps were captured or maxSecondsPerStep passes without one.
    static int measure(Effect& fx, Rig& rig, float rate, int captures, double maxSecondsPerStep = 12.0)
    {
        int done = 0;
        // Each call starts again at 110 Hz, also when it continues a measurement begun by an
        // earlier call.
        Plucker plucker(rate, 110.0f);
        long sinceCapture = 0;
        const long limit = static_cast<long>(maxSecondsPerStep * rate);
        float step = realtime(fx, Effect::kStepIndex);
        while (done < captures && sinceCapture < limit) {
            rig.block([&] { return plucker.next(); });
            // Counts the samples of one block, so the rig passed in must have been made with
            // blocks of 512.
            sinceCapture += 512;
            const float now = realtime(fx, Effect::kStepIndex);
            // A capture shows only as a change of the step index. This also catches the last one,
            // where the index does not go up but returns to 1.
            if (now != step) {
                ++done;
                step = now;
                sinceCapture = 0;
                // Two semitones up per capture: after the first, 110 Hz becomes about 123.5 Hz.
                plucker.setPitch(110.0f * std::pow(2.0f, 2.0f * static_cast<float>(done) / 12.0f));
            }
        }
        return done;
    }

    // Keeps denormals flushed to zero for as long as the fixture lives.
    platform::ScopedFlushToZero ftz_;
};

class GuitarModelingTwins : public GuitarModelingTest, public ::testing::WithParamInterface<Twin> {};

TEST_P(GuitarModelingTwins, FreshEffectIsResetOnTheNeckWithFlatSettings)
{
    auto fx = GetParam().make();
    EXPECT_EQ(fx->state(), Effect::kReset);
    EXPECT_EQ(fx->getParameterText(Effect::kState), L"Reset");
    EXPECT_EQ(fx->getParameterText(Effect::kTarget), L"Suhr Strat");
    EXPECT_EQ(fx->getParameterText(Effect::kPickup), L"Neck Pickup");
    EXPECT_EQ(fx->getParameterText(Effect::kMix), L"100.0%");
    EXPECT_EQ(fx->getParameterText(Effect::kFretReset), L"Reset to fret 0");
    const std::vector<std::pair<int, float>> defaults = {
        {0, 0.0f}, {1, 0.0f}, {2, 0.0f},  {3, 0.5f},      {4, 0.5f},  {5, 0.5f},  {6, 0.5f}, {7, 0.5f},
        {8, 1.0f}, {9, 0.5f}, {10, 0.0f}, {11, 44100.0f}, {12, 0.0f}, {13, 0.0f}, {14, 0.0f}};
    for (const auto& [index, value] : defaults)
        EXPECT_EQ(fx->getParameter(index), value) << index;
    EXPECT_EQ(realtime(*fx, Effect::kResponseValid), 0.0f);
    EXPECT_EQ(realtime(*fx, Effect::kInputOK), GetParam().checksInput ? 0.0f : 1.0f);
    EXPECT_EQ(realtime(*fx, Effect::kPreviewStatus), 0.0f);
    // Targets 22 to 25 are reached only by setting the value directly.
    EXPECT_EQ(fx->getParameterTypeAndValueList(Effect::kTarget).second.size(), 22u);
    EXPECT_EQ(fx->getParameterTypeAndValueList(Effect::kFretReset).second.size(), 7u);
    EXPECT_EQ(fx->getParameterTypeAndValueList(Effect::kMix).first, 0);
}

TEST_P(GuitarModelingTwins, TextsFollowTheirTables)
{
    auto fx = GetParam().make();
    // The values are scaled steps: state in quarters, target in thousandths, fret reset in tenths
    // with two frets to a step, so 0.3 is step 3 and reads fret 6. Target 0.026 is one past the
    // last entry.
    const struct {
        int index;
        float value;
        const wchar_t* text;
    } rows[] = {
        {0, 0.1f, L"Reset"},          {0, 0.25f, L"Input Check"}, {0, 0.5f, L"Analyzing"},
        {0, 0.75f, L"Standby"},       {0, 1.0f, L"Play"},         {1, 0.024f, L"D type Acoustic Guitar"},
        {1, 0.026f, L"target error"}, {2, 2.0f, L"Bridge Pickup"}, {2, 3.0f, L"pickup error"},
        {8, 0.55f, L"5.5"},           {10, 0.3f, L"Reset to fret 6"}, {3, 0.25f, L"2.5"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(fx->getParameterText(row.index, row.value), row.text) << row.index << " " << row.value;
    fx->setParameter(Effect::kMix, 0.25f);
    EXPECT_EQ(fx->getParameterText(Effect::kMix), L"25.0%");
    fx->setParameter(Effect::kPickup, 1.0f);
    EXPECT_EQ(fx->getParameterText(Effect::kPickup), L"Middle Pickup");
    EXPECT_EQ(fx->getParameterText(Effect::kEqPeak880), L"empty");
    // Rejected values are stored all the same and change nothing.
    fx->setParameter(Effect::kTarget, 0.3f);
    EXPECT_EQ(fx->getParameter(Effect::kTarget), 0.3f);
    EXPECT_EQ(fx->getParameterText(Effect::kTarget), L"Suhr Strat");
    // This slot goes on reporting the rate; the 0.5 set here does not come back.
    fx->setParameter(Effect::kRateSlot, 0.5f);
    EXPECT_EQ(fx->getParameter(Effect::kRateSlot), 44100.0f);
}

TEST_P(GuitarModelingTwins, EveryStateButPlayGivesTheInputBitForBit)
{
    auto fx = make(GetParam());
    fx->setParameter(Effect::kMix, 0.3f);
    fx->setParameter(Effect::kOutputGain, 0.9f);
    // The mix, the gain and a response for the selected pickup are all set to change the sound, so
    // an exact copy shows that none of them is applied outside Play.
    fx->setBinaryData(0, defaultResponse(3).data(), Effect::kResponseBytes);
    Rig rig(*fx, 256);
    const auto source = guitar(44100.0f);
    rig.run(0.05, 44100.0f, source); // past the power fade
    for (float state : {0.75f, 0.0f, 0.25f, 0.5f}) {
        fx->setParameter(Effect::kState, state);
        for (int b = 0; b < 40; ++b) {
            rig.block(source);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(rig.out(c), rig.dry(c)) << "state " << state << " channel " << c;
        }
    }
}

TEST_P(GuitarModelingTwins, PlayWithoutAResponseGivesTheDryShareOnly)
{
    // With no response the wet share is silent and (1 - mix) of the input remains: nothing at mix
    // 1, 0.6 of it at mix 0.4.
    for (float mix : {1.0f, 0.4f}) {
        auto fx = make(GetParam());
        fx->setParameter(Effect::kMix, mix);
        fx->setParameter(Effect::kState, 1.0f);
        EXPECT_EQ(fx->state(), Effect::kPlay);
        Rig rig(*fx, 512);
        rig.run(1.0, 44100.0f, guitar(44100.0f)); // the glides settle
        // The glide's step of 0.001 of the distance stalls within 3e-5 of
        // its target (about -90 dB of dry at mix 1).
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < rig.out(c).size(); ++i)
                ASSERT_NEAR(rig.out(c)[i], (1.0f - mix) * rig.dry(c)[i], 4e-5f * std::fabs(rig.dry(c)[i]) + 1e-9f)
                    << "mix " << mix;
    }
}

TEST_P(GuitarModelingTwins, LoadedResponseValidOnlyForItsPickup)
{
    auto fx = GetParam().make();
    const std::vector<float> neck = defaultResponse(3), middle = defaultResponse(4);
    ASSERT_TRUE(fx->setBinaryData(0, const_cast<float*>(neck.data()), Effect::kResponseBytes));
    // The effect holds one loaded response at a time. This one takes the place of the neck
    // response, which is why index 0 can no longer be read further down.
    ASSERT_TRUE(fx->setBinaryData(1, const_cast<float*>(middle.data()), Effect::kResponseBytes));
    fx->setParameter(Effect::kPickup, 1.0f);
    EXPECT_EQ(realtime(*fx, Effect::kResponseValid), 1.0f);
    std::vector<float> back(kBins);
    ASSERT_TRUE(fx->getBinaryData(1, back.data(), Effect::kResponseBytes));
    EXPECT_EQ(back, middle);
    fx->setParameter(Effect::kPickup, 0.0f);
    EXPECT_EQ(realtime(*fx, Effect::kResponseValid), 0.0f);
    EXPECT_FALSE(fx->getBinaryData(0, back.data(), Effect::kResponseBytes));
    // The defaults are served as they are; nothing past 74.
    ASSERT_TRUE(fx->getBinaryData(63, back.data(), Effect::kResponseBytes));
    // Built-in responses are read through the same index range as loaded ones, shifted by 36:
    // index 63 gives table 27.
    EXPECT_EQ(back, defaultResponse(27));
    EXPECT_EQ(fx->getBinaryDataSize(74), 8192);
    EXPECT_EQ(fx->getBinaryDataSize(75), 0);
    // Index 3 can't be written, and a block 4 bytes short is refused even for a valid index.
    EXPECT_FALSE(fx->setBinaryData(3, back.data(), Effect::kResponseBytes));
    EXPECT_FALSE(fx->setBinaryData(0, back.data(), Effect::kResponseBytes - 4));
}

TEST_P(GuitarModelingTwins, ResponsesWithNonFiniteOrNegativeValuesAreRefusedWhole)
{
    auto fx = GetParam().make();
    std::vector<float> loaded = defaultResponse(5);
    ASSERT_TRUE(fx->setBinaryData(0, loaded.data(), Effect::kResponseBytes));
    for (float bad : {std::nanf(""), INFINITY, -0.5f}) {
        std::vector<float> junk = defaultResponse(6);
        // A single bad value far into the block: the values before it must not have been taken
        // over by the time it is found.
        junk[700] = bad;
        // Sent to another pickup than the one loaded, so a partial load would show both as a lost
        // neck response and as a readable middle one.
        EXPECT_FALSE(fx->setBinaryData(1, junk.data(), Effect::kResponseBytes)) << bad;
    }
    // Nothing changed: the neck response still holds and is still the only one.
    std::vector<float> back(kBins);
    ASSERT_TRUE(fx->getBinaryData(0, back.data(), Effect::kResponseBytes));
    EXPECT_EQ(back, loaded);
    EXPECT_FALSE(fx->getBinaryData(1, back.data(), Effect::kResponseBytes));
}

TEST_P(GuitarModelingTwins, TargetSelectsConversionKind)
{
    auto fx = GetParam().make();
    const struct {
        float value;
        int kind;
        const wchar_t* name;
    } rows[] = {{0.024f, Effect::kAcoustic, L"D type Acoustic Guitar"},
                {0.003f, Effect::kNoConversion, L"StarPlayerTV"},
                {0.023f, Effect::kBass, L"Fender Precision Bass"},
                {0.025f, Effect::kAcoustic, L"OM type Acoustic Guitar"}};
    for (const auto& row : rows) {
        fx->setParameter(Effect::kTarget, row.value);
        // The kind follows the parameter at once; no block has been processed yet.
        EXPECT_EQ(fx->conversionKind(), row.kind) << row.value;
        EXPECT_EQ(fx->getParameterText(Effect::kTarget), row.name);
    }
    // The converters take their settings at the next block.
    fx->setParameter(Effect::kTarget, 0.024f);
    fx->setParameter(Effect::kPickup, 2.0f);
    fx->powerOn(true);
    Rig rig(*fx, 64);
    rig.run(0.01, 44100.0f, guitar(44100.0f));
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(fx->bassConverter(c).bassType(), 1);
        // The simple effect leaves the converters at acoustic type 1 and pickup position 0, though
        // target 24 and the bridge pickup are selected. The full one passes on type 0 and position
        // 2.
        EXPECT_EQ(fx->acousticConverter(c).acousticType(), GetParam().tellsConverters ? 0 : 1);
        EXPECT_EQ(fx->acousticConverter(c).pickUpPosition(), GetParam().tellsConverters ? 2 : 0);
        EXPECT_EQ(fx->bassConverter(c).pickUpPosition(), GetParam().tellsConverters ? 2 : 0);
    }
}

TEST_P(GuitarModelingTwins, MeasuringAllStepsEstimatesTheResponseAndStandsBy)
{
    const Twin& twin = GetParam();
    auto fx = make(twin);
    fx->setParameter(Effect::kPickup, 1.0f);
    fx->setParameter(Effect::kState, 0.5f);
    fx->setParameter(Effect::kFretReset, 0.0f);
    Rig rig(*fx, 512);
    // Stops one capture short, to show that an incomplete set gives no response and does not leave
    // Analyzing.
    ASSERT_EQ(measure(*fx, rig, 44100.0f, twin.steps - 1), twin.steps - 1);
    EXPECT_EQ(realtime(*fx, Effect::kStepIndex), static_cast<float>(twin.steps - 1));
    EXPECT_EQ(realtime(*fx, Effect::kResponseValid), 0.0f) << "one step short";
    EXPECT_EQ(fx->getParameterText(Effect::kState), L"Analyzing");
    ASSERT_EQ(measure(*fx, rig, 44100.0f, 1), 1);
    EXPECT_EQ(fx->getParameterText(Effect::kState), L"Standby");
    // The effect changed state by itself. The parameter keeps the value last set, so state() or
    // the text has to be read to learn the actual state.
    EXPECT_EQ(fx->getParameter(Effect::kState), 0.5f);
    // After the last capture the index reads 1, not the number of steps.
    EXPECT_EQ(realtime(*fx, Effect::kStepIndex), 1.0f);
    EXPECT_EQ(realtime(*fx, Effect::kResponseValid), 1.0f);
    EXPECT_EQ(realtime(*fx, Effect::kNoteCount), 0.0f) << "not analysing any more";
    std::vector<float> estimate(kBins);
    ASSERT_TRUE(fx->getBinaryData(1, estimate.data(), Effect::kResponseBytes));
    EXPECT_EQ(estimate[2047], 0.0f);
    // The low bands join the envelope above them: bin 63 is env3[64], which
    // is bin 64 itself.
    EXPECT_NEAR(estimate[63], estimate[64], 1e-6f * estimate[64]);
    EXPECT_GT(estimate[64], 0.0f);
    for (float v : estimate)
        ASSERT_TRUE(std::isfinite(v) && v >= 0.0f);
    // Analyzing from Standby does nothing; Play builds the correction from it.
    fx->setParameter(Effect::kState, 0.5f);
    EXPECT_EQ(fx->state(), Effect::kStandby);
    fx->setParameter(Effect::kState, 1.0f);
    // No block runs in between, so the taps are already built when setting Play returns.
    const std::vector<float> taps = fx->taps();
    EXPECT_TRUE(std::any_of(taps.begin(), taps.end(), [](float t) { return t != 0.0f; }));
}

TEST_P(GuitarModelingTwins, FretStepsPastTheLastCaptureNothingAndOutsideAnalyzingAreIgnored)
{
    const Twin& twin = GetParam();
    auto fx = make(twin);
    // Outside Analyzing a step other than 0 changes nothing.
    fx->setParameter(Effect::kFretReset, 0.3f);
    EXPECT_EQ(realtime(*fx, Effect::kStepIndex), 0.0f);
    fx->setParameter(Effect::kState, 0.5f);
    Rig rig(*fx, 512);
    ASSERT_EQ(measure(*fx, rig, 44100.0f, 1), 1);
    // A step past the last, then a note there: stored nowhere, no estimate.
    const float past = static_cast<float>(twin.steps + 1) / 10.0f;
    fx->setParameter(Effect::kFretReset, past);
    EXPECT_EQ(realtime(*fx, Effect::kStepIndex), static_cast<float>(twin.steps + 1));
    EXPECT_EQ(realtime(*fx, Effect::kNoteCount), 0.0f) << "the detector starts again";
    Plucker plucker(44100.0f, 196.0f);
    // About 20 notes, far more than one capture needs, so an unchanged index means that nothing
    // was captured.
    rig.run(10.0, 44100.0f, [&] { return plucker.next(); });
    EXPECT_EQ(realtime(*fx, Effect::kStepIndex), static_cast<float>(twin.steps + 1));
    EXPECT_EQ(fx->state(), Effect::kAnalyzing);
    EXPECT_EQ(realtime(*fx, Effect::kResponseValid), 0.0f);
}

TEST_P(GuitarModelingTwins, PlayRunsEveryKindAtEveryRateAndBlockLengthWithoutAllocating)
{
    for (float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f}) {
        auto fx = make(GetParam(), rate);
        fx->setMaxBlockSize(4096);
        // Loaded for pickup 2, the one selected next; a response for another pickup would not be
        // valid and Play would have no wet sound.
        ASSERT_TRUE(fx->setBinaryData(2, defaultResponse(5).data(), Effect::kResponseBytes));
        fx->setParameter(Effect::kPickup, 2.0f);
        fx->setParameter(Effect::kState, 1.0f);
        for (float target : {0.013f, 0.022f, 0.025f}) {
            SCOPED_TRACE(::testing::Message() << "rate " << rate << " target " << target);
            fx->setParameter(Effect::kTarget, target);
            // The shortest and the longest prepared block. The rig and the source allocate, so
            // both are made before the counting scope opens.
            for (int block : {1, 4096}) {
                Rig rig(*fx, block);
                const auto source = guitar(rate);
                rig.block(source); // the converters take their settings
                double energy = 0.0;
                AllocationScope scope;
                // This lambda becomes a std::function inside the counting scope. It captures
                // references only, which keeps it small enough to be stored without the heap;
                // larger captures could be counted as allocations.
                rig.run(0.1, rate, source, [&](long) {
                    for (int c = 0; c < 2; ++c)
                        for (float v : rig.out(c)) {
                            if (!std::isfinite(v))
                                return false;
                            energy += static_cast<double>(v) * v;
                        }
                    return true;
                });
                EXPECT_EQ(scope.count(), 0u) << "block " << block;
                EXPECT_TRUE(std::isfinite(energy) && energy > 0.0) << "block " << block;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, GuitarModelingTwins, ::testing::ValuesIn(kTwins),
                         [](const ::testing::TestParamInfo<Twin>& info) { return std::string(info.param.name); });

TEST_F(GuitarModelingTest, SimpleFretFiveSetsTheStepAndClearsNothing)
{
    auto fx = make(kTwins[1]);
    fx->setParameter(Effect::kState, 0.5f);
    Rig rig(*fx, 512);
    // Three of the simple effect's four steps are captured, so a single further capture tells
    // whether they survived the jump to step 5.
    ASSERT_EQ(measure(*fx, rig, 44100.0f, 3), 3);
    fx->setParameter(Effect::kFretReset, 0.5f);
    EXPECT_EQ(realtime(*fx, Effect::kStepIndex), 5.0f);
    // Back to step 3: the three captures are still there, one more estimates.
    fx->setParameter(Effect::kFretReset, 0.3f);
    ASSERT_EQ(measure(*fx, rig, 44100.0f, 1), 1);
    EXPECT_EQ(fx->getParameterText(Effect::kState), L"Standby");
    EXPECT_EQ(realtime(*fx, Effect::kResponseValid), 1.0f);
    // Input Check only reads OK in the simple effect.
    fx->setParameter(Effect::kState, 0.25f);
    EXPECT_EQ(realtime(*fx, Effect::kInputOK), 1.0f);
    EXPECT_EQ(realtime(*fx, Effect::kPreviewStatus), 0.0f);
}

TEST_F(GuitarModelingTest, PeakValleyEnvelopeAveragesLinesThroughTheExtrema)
{
    // Maxima at 1 and 4, minima at 2 and 5; the ends are anchors of both.
    const std::vector<float> in = {1.0f, 5.0f, 1.0f, 2.0f, 6.0f, 0.0f, 3.0f};
    std::vector<float> out(in.size()), peak(in.size()), valley(in.size());
    Effect::PeakValleyEnv(in.data(), out.data(), 7, peak.data(), valley.data());
    // The upper line runs through (0, 1), (1, 5), (4, 6) and (6, 3), the lower through (0, 1), (2,
    // 1), (5, 0) and (6, 3). At index 3 they read 5.667 and 0.667, so the envelope is 3.167 where
    // the input is 2.
    const std::vector<float> peaks = {1.0f, 5.0f, 5.0f + 1.0f / 3.0f, 5.0f + 2.0f / 3.0f, 6.0f, 4.5f, 3.0f};
    const std::vector<float> valleys = {1.0f, 1.0f, 1.0f, 1.0f / 3.0f * 2.0f, 1.0f / 3.0f, 0.0f, 3.0f};
    for (size_t k = 0; k < in.size(); ++k) {
        EXPECT_FLOAT_EQ(peak[k], peaks[k]) << k;
        EXPECT_FLOAT_EQ(valley[k], valleys[k]) << k;
        EXPECT_FLOAT_EQ(out[k], (peaks[k] + valleys[k]) / 2.0f) << k;
    }
    // No interior extremum: the straight line between the ends.
    const std::vector<float> ramp = {0.0f, 1.0f, 3.0f, 4.0f};
    std::vector<float> line(4);
    Effect::PeakValleyEnv(ramp.data(), line.data(), 4, peak.data(), valley.data());
    // From 0 to 4 in three equal steps of 4/3; the inner values 1 and 3 have no influence.
    EXPECT_EQ(line, (std::vector<float>{0.0f, 4.0f / 3.0f, 8.0f / 3.0f, 4.0f}));
}

TEST_F(GuitarModelingTest, TapCountsPerRateAndTheSameWetLevelAtEachRate)
{
    // The resampled count is 1024 x rate / 44100, rounded: 1114.6 gives 1115 at 48 kHz. The tap
    // count is the same or lower: 48 kHz is held to 1024, 96 and 192 kHz to 2048, while 32 kHz
    // keeps its 743.
    const struct {
        float rate;
        int taps;
        int resampled;
    } rows[] = {{44100.0f, 1024, 1024}, {48000.0f, 1024, 1115}, {88200.0f, 2048, 2048}, {96000.0f, 2048, 2229},
                {22050.0f, 512, 512},   {32000.0f, 743, 743},   {192000.0f, 2048, 4458}};
    for (const auto& row : rows) {
        EXPECT_EQ(Effect::tapCountFor(row.rate), row.taps) << row.rate;
        EXPECT_EQ(Effect::resampledCountFor(row.rate), row.resampled) << row.rate;
    }
    std::vector<double> levels;
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f}) {
        auto fx = make(kTwins[0], rate);
        ASSERT_TRUE(fx->setBinaryData(0, defaultResponse(3).data(), Effect::kResponseBytes));
        fx->setParameter(Effect::kState, 1.0f);
        EXPECT_EQ(fx->tapCount(), Effect::tapCountFor(rate)) << rate;
        Rig rig(*fx, 512);
        double sum = 0.0;
        long count = 0;
        // The first half second is left out of the level, so the fade and the glides don't colour
        // it: 43 blocks at 44.1 kHz.
        const long settle = static_cast<long>(0.5 * rate / 512);
        rig.run(1.0, rate, sine(rate, 1000.0f, 0.05f), [&](long b) {
            if (b >= settle)
                for (float v : rig.out(0)) {
                    sum += static_cast<double>(v) * v;
                    ++count;
                }
            return true;
        });
        // Mean square in dB; each rate is then compared with the 44.1 kHz result.
        levels.push_back(10.0 * std::log10(sum / static_cast<double>(count)));
    }
    for (size_t k = 1; k < levels.size(); ++k)
        EXPECT_NEAR(levels[k], levels[0], 0.1) << "rate " << k;
}

TEST_F(GuitarModelingTest, InputCheckRisesAfterFourSecondsOfGoodInput)
{
    auto fx = make(kTwins[0]);
    fx->setParameter(Effect::kState, 0.25f);
    Rig rig(*fx, 512);
    // Block indices of the first good status and of the first OK. Both blocks count themselves,
    // hence 172 and 344 in the sum below for 173 and 345 entries.
    long firstGood = -1, raised = -1;
    rig.run(12.0, 44100.0f, sine(44100.0f, 196.0f, 0.05f), [&](long b) {
        if (firstGood < 0 && realtime(*fx, Effect::kPreviewStatus) == 2.0f)
            firstGood = b;
        if (raised < 0 && realtime(*fx, Effect::kInputOK) == 1.0f)
            raised = b;
        return raised < 0;
    });
    // Four seconds are 344.5 blocks of 512 at 44.1 kHz, held as 345 entries.
    EXPECT_EQ(fx->qualityRingLength(), 345);
    ASSERT_GE(firstGood, 0);
    // Two seconds of good entries (173 blocks) fill half the window, then
    // four seconds (345 blocks) accumulate.
    EXPECT_EQ(raised, firstGood + 172 + 344);
    // Entering Input Check again starts over.
    fx->setParameter(Effect::kState, 0.25f);
    EXPECT_EQ(realtime(*fx, Effect::kInputOK), 0.0f);
}

TEST(InputQualityWindow, BadStatusHoldsTheCountForTheWholeWindow)
{
    InputQualityWindow window;
    window.reserveFor(44100.0f);
    window.restart();
    // Seconds per block, about 11.6 ms; the window works out its length from this.
    const float b = 512.0f / 44100.0f;
    // Without the bad block the flag would rise at 172 + 344 = 516. Block 400 comes before that,
    // while time is still accumulating, and moves it to 1089.
    long raised = -1;
    for (long k = 0; k < 2000 && raised < 0; ++k) {
        // Good throughout, except one bad block at 400.
        window.push(k == 400 ? 3 : 2, b);
        if (window.inputOK())
            raised = k;
    }
    EXPECT_EQ(window.length(), 345);
    // The bad entry leaves the window 345 blocks later; 4 s accumulate after.
    EXPECT_EQ(raised, 400 + 345 + 344);
}

TEST(InputQualityWindow, ShorterWindowBringsThePositionBackInside)
{
    InputQualityWindow window;
    window.reserveFor(48000.0f);
    window.restart();
    for (int k = 0; k < 1000; ++k)
        window.push(2, 64.0f / 48000.0f); // 3000 entries
    EXPECT_EQ(window.length(), 3000);
    EXPECT_EQ(window.position(), 1000);
    // Going from 3000 entries to 47 leaves the old position, 1000, far outside the window, so it
    // has to be brought back before anything is written there.
    window.push(2, 4096.0f / 48000.0f); // 47 entries
    EXPECT_EQ(window.length(), 47);
    EXPECT_LT(window.position(), 47);
    // One-sample blocks span 4 s of samples without growing the storage.
    for (int k = 0; k < 10; ++k)
        window.push(2, 1.0f / 48000.0f);
    // 4 s x 48000 is the longest window at this rate, one entry per sample, and what reserveFor()
    // has to provide for.
    EXPECT_EQ(window.length(), 192000);
}

} // namespace
