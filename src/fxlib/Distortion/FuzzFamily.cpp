/*
 * Turns knob values into decibels, gains and switch modes, and supplies the bias curves and set-up
 * of the oversampled envelope stage. The knob laws bound their input first. Core::prepare() must
 * run before Core::process(), which writes into the buffers sized there and uses the one
 * coefficient c for both envelope and bias.
 */
#include "Distortion/FuzzFamily.h"

#include "Common/ParamBounds.h"

#include <cmath>

namespace fuzz {

float volumeLawDb(float value, float topDb)
{
    const float v = boundedUnit(value);
    const std::array<float, 8> xs = {0.0f, 0.13f, 0.25f, 0.38f, 0.5f, 0.62f, 0.75f, 1.0f};
    const std::array<float, 8> ys = {-100.0f, -45.0f, -33.0f, -25.0f, -18.0f, -12.0f, -6.0f, topDb};
    // Stopping at the second-last point keeps i + 1 in range. With topDb 0, v = 0.875 gives -3 dB.
    size_t i = 0;
    while (i + 2 < xs.size() && v > xs[i + 1])
        ++i;
    return ys[i] + (ys[i + 1] - ys[i]) * (v - xs[i]) / (xs[i + 1] - xs[i]);
}

float fromDb(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

float volumeTarget(float v, float makeUpDb, float topDb)
{
    // Make-up is added in dB, so it multiplies the gain; knob 0 without make-up gives 10^-5, not
    // exact zero.
    return fromDb(volumeLawDb(v, topDb) + makeUpDb);
}

int sagMode(float value)
{
    const float v = boundedUnit(value);
    return v < 0.25f ? 0 : (v < 0.75f ? 1 : 2);
}

std::wstring sagText(int mode)
{
    switch (mode) {
    case 0: return L"No Sag";
    case 1: return L"Sag 1";
    case 2: return L"Sag 2";
    default: return L"Error";
    }
}

std::wstring sagLaw(float value)
{
    return sagText(sagMode(value));
}

namespace {

constexpr std::array<float, 7> kSiliconKnob = {0.0f, 0.25f, 0.38f, 0.5f, 0.62f, 0.75f, 1.0f};

float line(const std::array<float, 7>& ys, float value)
{
    const float v = boundedUnit(value);
    size_t i = 0;
    // Both silicon tables share these knob positions, so their entries must stay aligned: a drive
    // knob at 0.875 gives 33 dB.
    while (i + 2 < kSiliconKnob.size() && v > kSiliconKnob[i + 1])
        ++i;
    return ys[i] + (ys[i + 1] - ys[i]) * (v - kSiliconKnob[i]) / (kSiliconKnob[i + 1] - kSiliconKnob[i]);
}

} // namespace

float siliconShelfDb(float g)
{
    return line({0.0f, -4.5f, -4.5f, -4.5f, -3.0f, 0.0f, 0.0f}, g);
}

float siliconDriveDb(float g)
{
    return line({0.0f, 3.0f, 10.0f, 14.0f, 23.0f, 30.0f, 36.0f}, g);
}

float curveFuzz(float e)
{
    // The first piece of each bias curve has no constant term, so a zero envelope asks for zero
    // bias. Here the line from 0.9 on takes over at the quartic's value, about -0.268234, and
    // keeps large envelopes off its fourth-power growth.
    if (e < 0.19952623f)
        return 93.936028f * e * e * e * e - 50.677227f * e * e * e + 8.8202009f * e * e - 0.42027035f * e;
    if (e < 0.9f)
        return -0.79438764f * e * e * e * e + 2.210624f * e * e * e - 2.3942482f * e * e + 0.6957026f * e -
               0.045372594f;
    return -0.57f * (e - 0.9f) - 0.268234f;
}

float curveRogerMayer(float e)
{
    if (e < 0.15f)
        return -1.4110322f * e * e - 0.40884104f * e;
    return -0.87f * (e - 0.15f) - 0.093074381f;
}

float curveOctavia(float e)
{
    if (e < 0.07f)
        return -358.63046f * e * e * e * e + 48.193428f * e * e * e + 1.4133545f * e * e + 0.04955855f * e;
    return 0.47f * (e - 0.07f) + 0.018466394f;
}

float curveSiFuzz(float e)
{
    if (e < 0.5f)
        return 7.6688943f * e * e * e * e - 9.9365368f * e * e * e + 4.9738903f * e * e - 0.5568046f * e;
    return 0.73f * (e - 0.5f) + 0.20321277f;
}

float envelopeCoefficient(int factor, float rate)
{
    // Factor 2 at 48 kHz makes 0.1 ms 9.6 samples, so the result is about 0.099.
    return 1.0f - std::exp(-1.0f / (static_cast<float>(factor) * rate * 0.0001f));
}

void Core::prepare(int maxBlock, float rate)
{
    stage.prepare(2, maxBlock, rate);
    // The factor is read after stage.prepare(), and every oversampled sample needs its own slot in
    // env and bias.
    const int room = maxBlock * stage.factor();
    env.reserve(room);
    env.resizeTo(room);
    bias.reserve(room);
    bias.resizeTo(room);
    c = envelopeCoefficient(stage.factor(), rate);
    follower.clear();
}

} // namespace fuzz
