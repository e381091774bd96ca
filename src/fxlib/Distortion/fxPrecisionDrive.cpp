/*
 * Filters a block with the attack shelf and two fixed low shelves, clips it at three times the
 * rate and blends the result with the unfiltered input. The bright shelves, fixed output sections,
 * a DC blocker and the level follow. The attack value picks a row of attackPositions that sets
 * both the shelf and the blend, so the two change together. A rate change rebuilds the fixed
 * filters and reapplies the knobs.
 */
#include "Distortion/fxPrecisionDrive.h"

#include "Common/DspMath.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Distortion/DriveSections.h"

#include <algorithm>
#include <cmath>

namespace {

std::wstring attackText(float value)
{
    return wstringWithFormat(L"Strike %d", fxPrecisionDrive::attackPosition(value));
}

constexpr float kAttackValues[] = {0.0f, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f};

constexpr std::array<FxParam, fxPrecisionDrive::kNumParams> kParams = {{
    {.name = "Drive", .defaultValue = 0.0f},
    {.name = "Attack", .defaultValue = 0.002f, .text = attackText, .choices = kAttackValues},
    {.name = "Bright", .defaultValue = 0.5f},
    {.name = "Level", .defaultValue = 0.5f},
}};

// Three times the rate (twice gave folded content at -51 dB at full drive).
constexpr int kFactor = 3;
constexpr float kInputScale = 7.943282f;   // +18 dB
// The two scales multiply to 1. A clipped peak approaches (0.45 + 1 / 1.3) * 0.126, about 0.15.
constexpr float kOutputScale = 0.12589255f; // -18 dB
// Knees at +-0.45 bending toward 0.45 + 1 / 1.3.
constexpr KneeCurve kClipper{0.45f, 1.0f, 1.3f, 1.0f};

// u, the position of x inside its quarter of the knob, 0..1.
float quarterPosition(float x, float quarterStart)
{
    return 4.0f * (x - quarterStart);
}

} // namespace

float fxPrecisionDrive::clip(float w)
{
    return kClipper.value(w);
}

// Four straight pieces that meet at 31, 41 and 45 dB and flatten toward the top. At x = 0.375, u
// is 0.5 and the result is 36 dB.
float fxPrecisionDrive::driveDb(float x)
{
    if (x <= 0.25f)
        return 14.0f + 17.0f * quarterPosition(x, 0.0f);
    if (x <= 0.5f)
        return 31.0f + 10.0f * quarterPosition(x, 0.25f);
    if (x <= 0.75f)
        return 41.0f + 4.0f * quarterPosition(x, 0.5f);
    return 45.0f + 2.0f * quarterPosition(x, 0.75f);
}

fxPrecisionDrive::BrightShelves fxPrecisionDrive::brightShelves(float x)
{
    if (x <= 0.25f) {
        const float u = quarterPosition(x, 0.0f);
        return {-13.5f + 5.3f * u, 490.0f - 160.0f * u, 1.9f, 6.0f - 0.7f * u, 4600.0f - 3420.0f * u, 2.2f - 0.4f * u};
    }
    if (x <= 0.5f) {
        const float u = quarterPosition(x, 0.25f);
        return {-8.2f + 8.2f * u, 330.0f + 70.0f * u, 1.9f - 0.15f * u, 5.3f - 5.3f * u, 1180.0f + 120.0f * u,
                1.8f + 0.5f * u};
    }
    if (x <= 0.75f) {
        const float u = quarterPosition(x, 0.5f);
        return {7.7f * u, 400.0f, 1.75f, 0.0f, 1300.0f, 2.3f};
    }
    const float u = quarterPosition(x, 0.75f);
    return {7.7f + 10.6f * u, 400.0f + 525.0f * u, 1.75f - 0.1f * u, 0.0f, 1300.0f, 2.3f};
}

int fxPrecisionDrive::attackPosition(float value)
{
    // floor(1000 v) in single precision, as the values 0.001 .. 0.005 were
    // written for it; NaN and negative values name position 5.
    const float scaled = 1000.0f * value;
    // The negated test also catches NaN, and the upper test keeps the cast in range: 0.5 scales to
    // 500 and gives 5.
    if (!(scaled >= 0.0f) || scaled >= 5.0f)
        return 5;
    return static_cast<int>(scaled);
}

fxPrecisionDrive::fxPrecisionDrive()
    : DriveFx(kParams)
{
    // Position 0 and flat bright shelves fill the filters before applyDefaults, which moves the
    // attack to position 2.
    const AttackPosition& first = attackPositions[0];
    wet_ = first.wet;
    dry_ = first.dry;
    attackShelf_.setLS(first.shelfDb, first.shelfHz, first.shelfQ, rate());
    bright_[0].setHS(0.0f, 400.0f, 1.75f, rate());
    bright_[1].setHS(0.0f, 1300.0f, 2.3f, rate());
    applyDefaults();
    onSampleRateChanged();
}

// The replacement value 1 scales to 1000 and so names position 5; the negated test sends NaN the
// same way.
void fxPrecisionDrive::setParameter(int index, float value)
{
    // An attack value that names no position 0 to 4 acts as position 5; a
    // negative one would otherwise be held to 0.
    if (index == kAttack && !(value >= 0.0f))
        value = 1.0f;
    DriveFx::setParameter(index, value);
}

void fxPrecisionDrive::applyParameter(int index, float v)
{
    switch (index) {
    case kDrive:
        driveGain_ = dbToGain(driveDb(v));
        break;
    case kAttack:
        attack_ = attackPosition(v);
        updateAttackKnob();
        break;
    case kBright:
        updateBrightKnob();
        break;
    case kLevel:
        level_ = v;
        break;
    }
}

void fxPrecisionDrive::updateAttackKnob()
{
    // attackPosition returns 0 to 5, which keeps this index inside the six rows.
    const AttackPosition& p = attackPositions[static_cast<size_t>(attack_)];
    wet_ = p.wet;
    dry_ = p.dry;
    attackShelf_.setLS(p.shelfDb, p.shelfHz, p.shelfQ, rate());
}

void fxPrecisionDrive::updateBrightKnob()
{
    const BrightShelves b = brightShelves(getParameter(kBright));
    bright_[0].setHS(b.gain1, b.hz1, b.q1, rate());
    bright_[1].setHS(b.gain2, b.hz2, b.q2, rate());
}

void fxPrecisionDrive::reset()
{
    attackShelf_.clearHistory();
    for (FiltBiquad& f : inputShelves_)
        f.clearHistory();
    for (FiltBiquad& f : bright_)
        f.clearHistory();
    clearSections(output_);
    dcBlocker_.clearState();
    stage_.clear();
    clipper_.clear(kClipper);
}

void fxPrecisionDrive::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    clipper_.prepare(blockCapacity() * stage_.factor());
    dcBlocker_.DCBlockSet(0.997f);
    inputShelves_[0].setLS(-20.0f, 30.0f, 4.0f, fs);
    inputShelves_[1].setLS(-16.0f, 165.0f, 2.8f, fs);
    setFixedSection(output_[0], kHighShelf, -18.0f, 4000.0f, 2.4f, fs);
    setFixedSection(output_[1], kHighShelf, -5.0f, 13500.0f, 2.4f, fs);
    setFixedSection(output_[2], kHighShelf, -18.0f, 20700.0f, 2.4f, fs);
    setFixedSection(output_[3], kPeaking, 0.5f, 650.0f, 0.7f, fs);
    reapply({kDrive, kAttack, kBright, kLevel});
}

void fxPrecisionDrive::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    // x is read again for the dry blend below, so it must be a separate buffer from y.
    std::copy(x, x + n, y);
    attackShelf_.vDSP_process(y, y, count);
    for (FiltBiquad& f : inputShelves_)
        f.vDSP_process(y, y, count);
    // At drive 0 this is 14 + 18 = 32 dB, about 39.8, so a filtered sample of 0.0113 already
    // reaches the 0.45 knee.
    const float gain = driveGain_ * kInputScale;
    stage_.process(y, n, [this, gain](float* s, int m) {
        for (int i = 0; i < m; ++i)
            s[i] *= gain;
        clipper_.process(kClipper, s, m);
        for (int i = 0; i < m; ++i)
            s[i] *= kOutputScale;
    });
    // The dry part skips the input shelves and the clipper but still passes through the bright
    // shelves, output sections and level.
    for (int i = 0; i < n; ++i)
        y[i] = wet_ * y[i] + dry_ * x[i];
    for (FiltBiquad& f : bright_)
        f.vDSP_process(y, y, count);
    runSections(output_, y, n);
    dcBlocker_.DCBlockProcess(y, y, count);
    // The level is a linear factor: 0.5 halves the signal and 0 mutes it.
    for (int i = 0; i < n; ++i)
        y[i] *= level_;
}
