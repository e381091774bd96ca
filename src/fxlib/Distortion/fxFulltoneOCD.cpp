/*
 * Shapes the input with fixed filters and a drive-dependent shelf, clips it asymmetrically at a
 * raised rate, and voices the result with fixed sections, an optional group of four filters and a
 * moving tone group. applyParameter only stores targets and the switch. stepControls moves the
 * values in use towards those targets and redesigns what follows from them, so coefficients and
 * gains stay fixed while processBlock runs.
 */
#include "Distortion/fxFulltoneOCD.h"

#include "Common/DspMath.h"
#include "Common/StringFormat.h"
#include "Distortion/DriveSections.h"

#include <algorithm>

namespace {

constexpr const wchar_t* kHpLpLabels[] = {L"LP", L"HP"};
constexpr std::array<FxParam, fxFulltoneOCD::kNumParams> kParams = {{
    {.name = "Level", .defaultValue = 0.6f},
    {.name = "Tone", .defaultValue = 0.6f},
    {.name = "Drive", .defaultValue = 0.4f},
    switchParam("HpLpSwitch", 0.0f, kHpLpLabels),
}};

// Twice the rate, the clipper averaged over half steps (whole steps left
// folded content at -23 dB at full drive).
constexpr int kFactor = 2;
constexpr float kClipperOutputGain = 0.04315191f; // -27.3 dB
// Knees at +-0.08, limits 0.11 (bend slope 0.95) and -0.101.
constexpr AsymmetricKneeCurve kClipper{0.08f, 0.11f, 0.95f, -0.08f, -0.101f};

} // namespace

float fxFulltoneOCD::clip(float w)
{
    return kClipper.value(w);
}

fxFulltoneOCD::fxFulltoneOCD()
    : DriveFx(kParams)
{
    // The knobs in use start at 0.5 from their initialisers, so the filters and pre gain are made
    // to match before the defaults set new targets.
    updateToneKnob();
    updateDriveKnob();
    mapDriveToPregain();
    applyDefaults();
    onSampleRateChanged();
}

std::wstring fxFulltoneOCD::getParameterText(int index)
{
    return validIndex(index) ? DriveFx::getParameterText(index) : L"none";
}

void fxFulltoneOCD::applyParameter(int index, float v)
{
    switch (index) {
    case kLevel:
        levelTarget_ = v;
        break;
    case kTone:
        toneTarget_ = v;
        break;
    case kDrive:
        driveTarget_ = v;
        break;
    case kHpLpSwitch:
        // Unlike the three knobs, the switch is not smoothed and acts from the next block.
        switch_ = v;
        break;
    }
}

void fxFulltoneOCD::process(const ProcessParam& param)
{
    processDescription(param);
}

// Clears audio history only; the smoothed drive, tone and level stay where they are, so the
// current designs remain valid.
void fxFulltoneOCD::reset()
{
    for (FiltBiquad& f : pre_)
        f.clearHistory();
    driveShelf_.clearHistory();
    dcBlocker_.clearHistory();
    clearSections(post_);
    for (FiltBiquad& f : lowPassMode_)
        f.clearHistory();
    for (FiltBiquad& f : tone_)
        f.clearHistory();
    stage_.clear();
    clipper_.clear(kClipper);
}

void fxFulltoneOCD::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    clipper_.prepare(blockCapacity() * stage_.factor(), true);
    setDCBlocker(dcBlocker_, 0.997f);
    pre_[0].setLS(-38.68f, 40.0f, 0.45f, fs);
    pre_[1].setHS(-13.5f, 8500.0f, 1.0f, fs);
    pre_[2].setPK(-2.0f, 90.0f, 1.5f, fs);
    setFixedSection(post_[0], kHighShelf, 42.68f, 40.0f, 0.45f, fs);
    setFixedSection(post_[1], kHighShelf, -30.0f, 480.0f, 2.75f, fs);
    setFixedSection(post_[2], kHighShelf, -40.0f, 12300.0f, 2.85f, fs);
    // This section and the next mirror pre_[1] and pre_[2] with the sign turned: +13.5 dB against
    // -13.5 dB at 8500 Hz, and +2 dB against -2 dB at 90 Hz. A change on one side of the clipper
    // needs its counterpart on the other to keep the pairs balanced.
    setFixedSection(post_[3], kHighShelf, 13.5f, 8500.0f, 1.0f, fs);
    setFixedSection(post_[4], kPeaking, 2.0f, 90.0f, 1.5f, fs);
    setFixedSection(post_[5], kHighShelf, 24.0f, 20000.0f, 0.5f, fs);
    setFixedSection(post_[6], kPeaking, -13.8f, 13060.0f, 0.8f, fs);
    lowPassMode_[0].setLS(-1.03f, 716.77f, 2.16f, fs);
    lowPassMode_[1].setHS(-0.26f, 979.27f, 0.3f, fs);
    lowPassMode_[2].setPK(-0.56f, 4979.07f, 0.1f, fs);
    lowPassMode_[3].setHS(-5.68f, 159.22f, 1.55f, fs);
    // These redesigns are needed here because reapply only stores targets, and stepControls
    // redesigns a filter only while its knob differs from its target.
    updateToneKnob();
    updateDriveKnob();
    reapply({kDrive, kLevel, kTone, kHpLpSwitch});
}

void fxFulltoneOCD::updateToneKnob()
{
    const float fs = rate();
    const float t = toneKnob_;
    // Each filter takes three rows at the same knob position, so gain, frequency and q move
    // together. At t = 0.125, halfway between the first two points, tone 1 has a gain of -11.52
    // dB.
    const KnobVoicing<5, 15>& v = toneTable;
    tone_[0].setHS(v(kTone1Db, t), v(kTone1Hz, t), v(kTone1Q, t), fs);
    tone_[1].setHS(v(kTone2Db, t), v(kTone2Hz, t), v(kTone2Q, t), fs);
    tone_[2].setPK(v(kTone3Db, t), v(kTone3Hz, t), v(kTone3Q, t), fs);
    tone_[3].setHS(v(kTone4Db, t), v(kTone4Hz, t), v(kTone4Q, t), fs);
    tone_[4].setLP(v(kTone5Gain, t), v(kTone5Hz, t), v(kTone5Q, t), fs);
}

void fxFulltoneOCD::updateDriveKnob()
{
    // Only the upper half of the drive darkens the input: 0.5 gives 0 dB, 0.75 gives -8 dB and 1
    // gives -16 dB.
    const float gainDb = drive_ <= 0.5f ? 0.0f : (drive_ - 0.5f) / (1.0f - 0.5f) * -16.0f;
    driveShelf_.setHS(gainDb, 4000.0f, 1.0f, rate());
}

void fxFulltoneOCD::mapDriveToPregain()
{
    // Drive 0.4 lies 0.6 of the way from the 19 dB point to the 31 dB point, giving 26.2 dB.
    preGainDb_ = driveTable(0, drive_);
    preGain_ = dbToGain(preGainDb_);
}

void fxFulltoneOCD::stepControls()
{
    if (drive_ != driveTarget_) {
        // Each step covers a tenth of the remaining distance: from 0.5 towards 0.4 the drive goes
        // to 0.49, then 0.481.
        drive_ += 0.1f * (driveTarget_ - drive_);
        updateDriveKnob();
    }
    mapDriveToPregain();
    if (toneKnob_ != toneTarget_) {
        toneKnob_ += 0.1f * (toneTarget_ - toneKnob_);
        updateToneKnob();
    }
    level_ += 0.1f * (levelTarget_ - level_);
}

void fxFulltoneOCD::processBlock(const float* x, float* y, int n)
{
    std::copy(x, x + n, y);
    runSeries(y, n, {&pre_[0], &pre_[1], &pre_[2], &driveShelf_});
    const float pre = preGain_;
    stage_.process(y, n, [this, pre](float* s, int m) {
        for (int i = 0; i < m; ++i)
            s[i] *= pre;
        clipper_.process(kClipper, s, m);
        for (int i = 0; i < m; ++i)
            s[i] *= kClipperOutputGain;
    });
    FilterSeries output;
    output.add(dcBlocker_);
    addSections(output, post_);
    // In the other position these filters are not run, so their history stands still until the
    // switch returns or reset clears it.
    if (switch_ < 0.5f)
        for (FiltBiquad& f : lowPassMode_)
            output.add(f);
    output.addGain(level_ * 10.0f);
    for (FiltBiquad& f : tone_)
        output.add(f);
    output.process(y, y, n);
}
