// What every drive shares: parameters held to 0..1 and stored, indexes
// outside the count ignored, knob texts, the rate change that returns the
// same coefficients, full-scale input with every knob up, hostile input.
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using drivetest::DriveKey;

class DriveFrame : public ::testing::TestWithParam<DriveKey> {
protected:
    platform::ScopedFlushToZero ftz_;
};

bool allFinite(const std::vector<float>& v)
{
    for (float s : v)
        if (!std::isfinite(s))
            return false;
    return true;
}

TEST_P(DriveFrame, ValuesAreHeldToTheUnitRangeAndOutsideIndexesChangeNothing)
{
    auto fx = drivetest::makeMono(GetParam().key, 44100.0f);
    const int count = fx->getNumParameters();
    std::vector<float> before;
    for (int i = 0; i < count; ++i)
        before.push_back(fx->getParameter(i));
    fx->setParameter(-1, 0.3f);
    fx->setParameter(count, 0.3f);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(fx->getParameter(i), before[static_cast<size_t>(i)]) << "index " << i;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float hostile : {nan, inf, -inf, -1.0f, 2.0f, 1e30f}) {
        for (int i = 0; i < count; ++i) {
            fx->setParameter(i, hostile);
            const float v = fx->getParameter(i);
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << "index " << i << " given " << hostile;
        }
        const auto out = drivetest::runBlocks(*fx, testsig::guitar(4096, 44100.0f), 128);
        EXPECT_TRUE(allFinite(out)) << "after " << hostile;
    }
}

TEST_P(DriveFrame, KnobTextsAreTenTimesTheValueWithOneDecimal)
{
    auto fx = drivetest::makeMono(GetParam().key, 44100.0f);
    for (int i = 0; i < fx->getNumParameters(); ++i) {
        if (fx->getParameterTypeAndValueList(i).first != 0)
            continue;
        // Switches whose text for a value is their label still read as words.
        const std::wstring one = fx->getParameterText(i, 1.0f);
        if (one.find_first_not_of(L"0123456789.-") != std::wstring::npos)
            continue;
        EXPECT_EQ(one, L"10.0") << "index " << i;
        EXPECT_EQ(fx->getParameterName(i), std::to_wstring(i));
    }
    // The first parameter of every drive is a knob or a switch stored as a
    // number; 0.35 reads 3.5 wherever the text is a number.
    fx->setParameter(0, 0.35f);
    const std::wstring stored = fx->getParameterText(0);
    if (stored.find_first_not_of(L"0123456789.-") == std::wstring::npos) {
        EXPECT_EQ(stored, L"3.5");
    }
}

TEST_P(DriveFrame, ARateChangeAndBackGivesTheSameSound)
{
    // 44.1 -> 48 -> 44.1 kHz before any audio: every coefficient back where
    // it was, so the output matches a fresh instance sample for sample.
    auto fresh = drivetest::makeMono(GetParam().key, 44100.0f);
    auto moved = std::make_unique<DravikLib::MultiChannelFx>(GetParam().key);
    moved->setChannels(1);
    moved->setSampleRate(44100.0f);
    moved->setSampleRate(48000.0f);
    moved->setSampleRate(44100.0f);
    moved->powerOn(true);
    for (int i = 0; i < fresh->getNumParameters(); ++i)
        EXPECT_EQ(moved->getParameter(i), fresh->getParameter(i));
    const auto in = testsig::guitar(22050, 44100.0f);
    EXPECT_EQ(drivetest::runBlocks(*moved, in, 128), drivetest::runBlocks(*fresh, in, 128));
}

TEST_P(DriveFrame, FullScaleInputWithEveryKnobUpStaysFiniteForOneMinute)
{
    // A minute at 44.1 kHz; ten seconds at 22.05 kHz, where the filters near
    // Nyquist are held or left out.
    for (const auto& [rate, seconds] : {std::pair{44100.0f, 60.0f}, std::pair{22050.0f, 10.0f}}) {
        auto fx = drivetest::makeMono(GetParam().key, rate);
        for (int i = 0; i < fx->getNumParameters(); ++i)
            fx->setParameter(i, 1.0f);
        const int minute = static_cast<int>(seconds * rate);
        std::vector<float> block(4096);
        bool finite = true;
        float peak = 0.0f;
        for (int done = 0; done < minute; done += 4096) {
            // A full-scale square sweeping up through the band, then full-scale DC.
            for (int i = 0; i < 4096; ++i) {
                const float t = static_cast<float>(done + i) / rate;
                block[static_cast<size_t>(i)] =
                    done < minute / 2 ? (std::sin(6.2831853f * (50.0f + 400.0f * t) * t) >= 0.0f ? 1.0f : -1.0f) : 1.0f;
            }
            const auto out = drivetest::runBlocks(*fx, block, 4096);
            finite = finite && allFinite(out);
            for (float v : out)
                peak = std::max(peak, std::fabs(v));
        }
        EXPECT_TRUE(finite) << "at " << rate;
        EXPECT_LT(peak, 1000.0f) << "at " << rate;
    }
}

TEST_P(DriveFrame, ANonFiniteInputSampleLeavesNoTrace)
{
    auto clean = drivetest::makeMono(GetParam().key, 44100.0f);
    auto hit = drivetest::makeMono(GetParam().key, 44100.0f);
    // Past the power switch's fades (while bypassed the input is copied as it is).
    for (auto* fx : {clean.get(), hit.get()})
        drivetest::runBlocks(*fx, std::vector<float>(4096, 0.0f), 128);
    auto in = testsig::guitar(8192, 44100.0f);
    auto spoiled = in;
    spoiled[100] = std::numeric_limits<float>::quiet_NaN();
    spoiled[101] = std::numeric_limits<float>::infinity();
    const auto out = drivetest::runBlocks(*hit, spoiled, 128);
    EXPECT_TRUE(allFinite(out));
    // The samples enter as silence: the rest of the output is what the clean
    // input with those two samples silent gives.
    in[100] = 0.0f;
    in[101] = 0.0f;
    EXPECT_EQ(out, drivetest::runBlocks(*clean, in, 128));
}

TEST_P(DriveFrame, AHugeFiniteBurstLeavesTheEffectWorking)
{
    auto fx = drivetest::makeMono(GetParam().key, 44100.0f);
    for (const auto& [index, value] : GetParam().topGain)
        fx->setParameter(index, value);
    auto in = testsig::guitar(44100, 44100.0f);
    for (size_t i = 4096; i < 4096 + 64; ++i)
        in[i] = (i % 2 == 0 ? 1.0f : -1.0f) * (i % 3 == 0 ? std::numeric_limits<float>::max() : 1e30f);
    const auto out = drivetest::runBlocks(*fx, in, 128);
    EXPECT_TRUE(allFinite(out));
    float peak = 0.0f;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out[i]));
    EXPECT_GT(peak, 1e-3f);
    EXPECT_LT(peak, 1000.0f);
}

std::string keyName(const ::testing::TestParamInfo<DriveKey>& info)
{
    return info.param.key;
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveFrame, ::testing::ValuesIn(drivetest::driveKeys()), keyName);

} // namespace
