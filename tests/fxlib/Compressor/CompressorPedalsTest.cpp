/*
 * Checks four compressor pedals through their common base against one gain law set by ratio,
 * threshold and make-up. A pedal is built and activated, fed a test signal, and then asked for the
 * envelope and gain it has reached. That state carries over into the next run on the same pedal,
 * so cases that need a clean start build a new one. The tests that run audio hold a
 * ScopedFlushToZero for their whole length.
 */
#include "Compressor/CompressorPedals.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

std::unique_ptr<PedalCompressor> make(const std::string& name)
{
    if (name == "Compressor")
        return testsig::makeActive<FxComp>(kRate);
    if (name == "BlueComp")
        return testsig::makeActive<FxBlueComp>(kRate);
    if (name == "RedComp")
        return testsig::makeActive<FxRedComp>(kRate);
    // A name that matches none of the three above also yields the BassComp.
    return testsig::makeActive<FxBassComp>(kRate);
}

float db(float gain)
{
    return 20.0f * std::log10(gain);
}

struct Defaults {
    const char* name;
    float ratio, thresDb, makeUpDb;
};

TEST(CompressorPedals, DefaultsGiveTheDocumentedLaws)
{
    const Defaults table[] = {
        {"Compressor", 9.4f, -31.3f, 2.0f},
        {"BlueComp", 12.4f, -39.2f, 10.0f},
        {"RedComp", 912011.0f, -19.3f, 0.0f},
        {"BassComp", 5.0f, -25.0f, 0.0f},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const auto fx = make(row.name);
        // The tolerance on the ratio is relative, because the ratios run from 5 to 912011 and no
        // single absolute margin would suit both.
        EXPECT_NEAR(fx->ratio(), row.ratio, row.ratio * 0.001f);
        EXPECT_NEAR(fx->thresholdDb(), row.thresDb, 0.05f);
        EXPECT_NEAR(db(fx->makeUp()), row.makeUpDb, 0.05f);
    }
}

// Steady input at levels below, at and above the threshold: the gain is 1
// below, and (L - T)(1/r - 1) dB from the threshold on; silence gives 1.
TEST(CompressorPedals, GainFollowsTheLawAroundTheThreshold)
{
    platform::ScopedFlushToZero ftz;
    for (const char* name : {"Compressor", "BlueComp", "RedComp", "BassComp"}) {
        // No offset is 0 dB, where rounding in the envelope could decide whether the gain is 1 or
        // follows the slope.
        for (float offsetDb : {-6.0f, 0.5f, 6.0f, 20.0f}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(offsetDb));
            auto fx = make(name);
            const float amplitude = std::pow(10.0f, (fx->thresholdDb() + offsetDb) / 20.0f);
            const auto out = testsig::runMono(*fx, std::vector<float>(48000, amplitude));
            // The level is read back from the envelope after one second rather than taken from the
            // input, so the law is tested apart from how closely the detector tracks. BassComp 20
            // dB over its threshold should give 20 * (1/5 - 1) = -16 dB, a gain near 0.158.
            const float level = db(fx->envelope());
            const float expected =
                level < fx->thresholdDb() ? 1.0f : std::pow(10.0f, (level - fx->thresholdDb()) * (1.0f / fx->ratio() - 1.0f) / 20.0f);
            EXPECT_NEAR(fx->gain(), expected, expected * 2e-4f);
            if (offsetDb < 0.0f) {
                EXPECT_EQ(fx->gain(), 1.0f);
            }
        }
        // A zero envelope has no finite level in dB, so silence needs its own check that the gain
        // is exactly 1 and the output exactly 0.
        auto quiet = make(name);
        const auto out = testsig::runMono(*quiet, std::vector<float>(4096, 0.0f));
        EXPECT_EQ(quiet->gain(), 1.0f) << name;
        for (float y : out)
            ASSERT_EQ(y, 0.0f) << name;
    }
}

TEST(CompressorPedals, RedCompHoldsTheEnvelopeAtItsThreshold)
{
    platform::ScopedFlushToZero ftz;
    auto fx = make("RedComp");
    for (float amplitude : {0.2f, 0.5f, 1.0f}) {
        testsig::runMono(*fx, std::vector<float>(24000, amplitude));
        // Envelope times gain is the compressed level before make-up. With a ratio of 912011 the
        // slope is nearly flat: at an envelope of 1.0, which is 19.3 dB over the threshold, the
        // level rises by only about 0.00002 dB.
        EXPECT_NEAR(db(fx->gain() * fx->envelope()), -19.3f, 0.05f) << amplitude;
    }
}

TEST(CompressorPedals, CompressionAtZeroLeavesTheSignalAlone)
{
    platform::ScopedFlushToZero ftz;
    auto comp = testsig::makeActive<FxComp>(kRate);
    auto blue = testsig::makeActive<FxBlueComp>(kRate);
    auto bass = testsig::makeActive<FxBassComp>(kRate);
    comp->setParameter(FxComp::kCompression, 0.0f);
    blue->setParameter(FxBlueComp::kCompression, 0.0f);
    bass->setParameter(FxBassComp::kCompression, 0.0f);
    // A threshold of 6 dB lies above the sine's peak of 0.9, so the BassComp has nothing to
    // compress.
    EXPECT_EQ(bass->thresholdDb(), 6.0f);
    const auto in = testsig::sine(440.0f, 0.9f, 48000, kRate);
    for (PedalCompressor* fx : std::initializer_list<PedalCompressor*>{comp.get(), blue.get(), bass.get()}) {
        testsig::runMono(*fx, in);
        EXPECT_EQ(fx->gain(), 1.0f);
        EXPECT_EQ(fx->makeUp(), 1.0f);
    }
    // BassComp at level 0 dB is then the identity (its glide settles a
    // rounding step short of 1).
    const auto out = testsig::runMono(*bass, in);
    // The loop above has already run bass for one second, which gives its glide time to settle
    // before this second run is compared.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i], 4e-6f) << i;
}

// Stored values out of range keep the ratio at 1 or more and the times
// positive; a negative index or one past the last changes nothing.
TEST(CompressorPedals, HostileValuesStayWithinTheKnobRange)
{
    platform::ScopedFlushToZero ftz;
    for (float value : {-1.0f, -0.5f, 2.0f, NAN}) {
        SCOPED_TRACE(value);
        auto comp = testsig::makeActive<FxComp>(kRate);
        auto blue = testsig::makeActive<FxBlueComp>(kRate);
        auto red = testsig::makeActive<FxRedComp>(kRate);
        auto bass = testsig::makeActive<FxBassComp>(kRate);
        for (int i = 0; i < FxComp::kNumParams; ++i)
            comp->setParameter(i, value);
        for (int i = 0; i < FxBlueComp::kNumParams; ++i)
            blue->setParameter(i, value);
        for (int i = 0; i < 2; ++i) {
            red->setParameter(i, value);
            bass->setParameter(i, value);
        }
        const auto in = testsig::guitar(9600, kRate);
        for (PedalCompressor* fx : std::initializer_list<PedalCompressor*>{comp.get(), blue.get(), red.get(), bass.get()}) {
            EXPECT_GE(fx->ratio(), 1.0f);
            EXPECT_GT(fx->attackSeconds(), 0.0f);
            // Valid ratios and times alone do not prove that the audio path copes with the
            // settings, so every output sample is checked as well.
            for (float y : testsig::runMono(*fx, in))
                ASSERT_TRUE(std::isfinite(y));
        }
    }
    auto comp = testsig::makeActive<FxComp>(kRate);
    const float ratio = comp->ratio();
    comp->setParameter(-1, 0.0f);
    comp->setParameter(FxComp::kNumParams, 0.0f);
    EXPECT_EQ(comp->ratio(), ratio);
    EXPECT_EQ(comp->getParameter(FxComp::kCompression), 0.6f);
}

TEST(CompressorPedals, OutputDoesNotDependOnTheBlockLength)
{
    platform::ScopedFlushToZero ftz;
    const auto in = testsig::guitar(9600, kRate);
    for (const char* name : {"Compressor", "BlueComp", "RedComp", "BassComp"}) {
        auto a = make(name);
        auto b = make(name);
        // 9600 samples make 75 full blocks of 128, but 259 blocks of 37 and a rest of 17. State
        // advanced per block instead of per sample would show up as a difference, as the
        // comparison is exact.
        const auto whole = testsig::runMono(*a, in, 128);
        const auto odd = testsig::runMono(*b, in, 37);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(whole[i], odd[i]) << name << " " << i;
    }
}

TEST(CompressorPedals, BassCompTexts)
{
    FxBassComp fx;
    // The text is formed from the value passed in, so the pedal needs neither activation nor a
    // stored setting.
    EXPECT_EQ(fx.getParameterText(FxBassComp::kCompression, 1.0f), L"10.0");
    EXPECT_EQ(fx.getParameterText(FxBassComp::kLevel, 0.5f), L"7.5dB");
}

} // namespace
