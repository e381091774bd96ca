/*
 * Inverts the input, drives it through nine filter sections into a clipper at three times the
 * rate, and shapes the result with a second filter chain before the level. The drive position sets
 * gains and filters on both sides of the clipper, so one knob changes the level and the tone
 * together. applyParameter stores targets, the update methods design from the knob's current
 * value, and a rate change marks both designs stale.
 */
#include "Distortion/FxJHSMorningGloryV4.h"

#include "Common/DspMath.h"
#include "Common/Taper.h"
#include "Distortion/DriveSections.h"

#include <cmath>

namespace {

constexpr std::array<FxParam, FxJHSMorningGloryV4::kNumParams> kParams = {{
    {.name = "Drive", .defaultValue = 0.4f},
    {.name = "Tone", .defaultValue = 0.5f},
    {.name = "Volume", .defaultValue = 0.62f},
    // The switches read as knobs here and in the value list; only the
    // stored text names their position (getParameterText).
    {.name = "GainSwitch", .defaultValue = 0.0f},
    {.name = "LowPassSwitch", .defaultValue = 0.0f},
}};

// Three times the rate with the clipper averaged over half steps: the drive
// voicing boosts the clipper's input by some 60 dB, and at twice the rate what
// folds back would reach -50 dB.
constexpr int kFactor = 3;

} // namespace

FxJHSMorningGloryV4::FxJHSMorningGloryV4()
    : VoicedDriveFx(kParams)
{
    // The first designs use the knobs' starting values, so gains and filters are set before the
    // defaults move the targets. onSampleRateChanged comes last and marks these designs stale.
    updateDriveKnob();
    updateToneKnob();
    applyDefaults();
    onSampleRateChanged();
}

void FxJHSMorningGloryV4::applyParameter(int index, float v)
{
    switch (index) {
    case kDrive:
        drive_.target = voicedKnobMap(v);
        break;
    case kTone:
        // The tone tables run from bright to dark, so the knob is reversed: v = 1 reads t = 0,
        // where the 1000 Hz shelf is -0.5 dB, and v = 0 reads t = 1 with -18 dB.
        tone_.target = 1.0f - v;
        break;
    case kVolume:
        level_.target = v < 0.5f ? Taper::law(3, 2.0f * v) : dbToGain(24.0f * (v - 0.5f));
        break;
    case kGainSwitch:
        gainOffsetDb_ = v > 0.5f ? 9.0f : 0.0f;
        // The offset takes effect only inside updateDriveKnob, so the switch must force a new
        // design. The low-pass flag needs none, as processBlock reads it directly.
        drive_.designed = kStale;
        break;
    case kLowPassSwitch:
        lowPassOn_ = v > 0.5f;
        break;
    }
}

std::wstring FxJHSMorningGloryV4::getParameterText(int index)
{
    if (index == kGainSwitch)
        return getParameter(index) > 0.5f ? L"High" : L"Low";
    if (index == kLowPassSwitch)
        return getParameter(index) > 0.5f ? L"ON" : L"OFF";
    return VoicedDriveFx::getParameterText(index);
}

void FxJHSMorningGloryV4::reset()
{
    // The three gain glides are not reset, so they carry on from their present values.
    envelope_.clear();
    for (FiltBiquad& f : inputVoicing_)
        f.clearHistory();
    for (FiltBiquad& f : driveVoicing_)
        f.clearHistory();
    for (FiltBiquad& f : toneFilters_)
        f.clearHistory();
    for (FiltBiquad& f : outputVoicing_)
        f.clearHistory();
    topPeak_.clearHistory();
    clipperShelf_.clearHistory();
    dcBlocker_.clearHistory();
    lowPass_.clearState();
    highPass_.clearState();
    stage_.clear();
    clipper_.clear(kFamilyKnee);
}

void FxJHSMorningGloryV4::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    clipper_.prepare(blockCapacity() * stage_.factor(), true);
    envelopeCoeff_ = onePoleCoefficient(0.001f * static_cast<float>(stage_.factor()), fs);
    inputVoicing_[0].setHS(2.0f, 250.0f, 4.0f, fs);
    inputVoicing_[1].setHS(-2.0f, 6000.0f, 4.0f, fs);
    inputVoicing_[2].setLS(-4.0f, 80.0f, 4.0f, fs);
    // 9 dB is what the table holds for drive positions up to 0.5; updateDriveKnob designs this
    // section again, down to 0 dB from position 0.88.
    inputVoicing_[3].setPK(9.0f, 100.0f, 2.0f, fs);
    highPass_.setHPF(6.5f, fs);
    outputVoicing_[1].setHS(5.0f, 8000.0f, 3.0f, fs);
    setFixedSection(topPeak_, kPeaking, -4.0f, 12500.0f, 2.0f, fs);
    lowPass_.setLPF(3000.0f, fs);
    // Built as a biquad so that it can join the output series with the other sections.
    setDCBlocker(dcBlocker_, onePolePole(20.0f, fs));
    drive_.designed = tone_.designed = kStale;
    reapply({kDrive, kTone, kGainSwitch});
}

void FxJHSMorningGloryV4::updateDriveKnob()
{
    const float fs = rate();
    const float d = drive_.value;
    // The two tables have different positions, and each is interpolated on its own. At d = 0.3
    // high shelf 2 is 22.25 dB at 2250 Hz from the first, and the output gain is -12.3 dB from the
    // second.
    const KnobVoicing<9, 6>& v = driveVoicing;
    const KnobVoicing<6, 5>& g = gainVoicing;
    // At d = 0.5 this is 12 dB with the switch low and 21 dB with it high.
    inputGain_.target = dbToGain(g(kInputGainDb, d) + gainOffsetDb_);
    outputGain_.target = dbToGain(g(kOutputGainDb, d));
    driveVoicing_[0].setHP(0.0f, 22.0f, 0.7f, fs);
    driveVoicing_[1].setLS(v(kLowShelf55Db, d), 55.0f, 2.3f, fs);
    driveVoicing_[2].setHS(v(kShelf1Db, d), v(kShelf1Hz, d), 2.0f, fs);
    driveVoicing_[3].setHS(v(kShelf2Db, d), v(kShelf2Hz, d), 1.5f, fs);
    driveVoicing_[4].setPK(v(kPeak150Db, d), 150.0f, 0.7f, fs);
    outputVoicing_[0].setLS(g(kOutputShelf60Db, d), 60.0f, 3.5f, fs);
    // The clipper shelf is linear: run after the decimation, at the shelf's
    // own frequency at the effect's rate, it shapes the band as it would at
    // the oversampled rate, for a fraction of the work.
    clipperShelf_.setHS(g(kClipperShelfDb, d), 10000.0f, 2.0f, fs);
    inputVoicing_[3].setPK(g(kDrivePeak100Db, d), 100.0f, 2.0f, fs);
}

void FxJHSMorningGloryV4::updateToneKnob()
{
    const float fs = rate();
    const float t = tone_.value;
    toneFilters_[0].setHS(-5.95f, 20.0f, 2.5f, fs);
    toneFilters_[1].setHS(toneVoicing(kShelf1000Db, t), 1000.0f, 2.0f, fs);
    toneFilters_[2].setHS(toneVoicing(kToneShelfDb, t), toneVoicing(kToneShelfHz, t), 2.0f, fs);
}

void FxJHSMorningGloryV4::processBlock(const float* x, float* y, int n)
{
    // x is read only here; the later steps work in y.
    for (int i = 0; i < n; ++i)
        y[i] = -x[i];
    inputGain_.apply(y, n, 0.01f);
    FilterSeries input;
    for (FiltBiquad& f : inputVoicing_)
        input.add(f);
    for (FiltBiquad& f : driveVoicing_)
        input.add(f);
    input.process(y, y, n);
    stage_.process(y, n, [this](float* s, int m) {
        envelope_.process(s, m, envelopeCoeff_, 1.0f, 0.1f, 0.0f);
        clipper_.process(kFamilyKnee, s, m);
    });
    outputGain_.apply(y, n, 0.01f);
    // The series is put together for each block, so the low-pass and the top peak can be left out
    // without a separate path. These sections are linear and run at the effect's rate.
    FilterSeries output;
    output.add(clipperShelf_);
    output.add(dcBlocker_);
    if (lowPassOn_)
        output.addLowPass(lowPass_);
    for (FiltBiquad& f : toneFilters_)
        output.add(f);
    output.addHighPass(highPass_);
    for (FiltBiquad& f : outputVoicing_)
        output.add(f);
    if (topPeak_.on)
        output.add(topPeak_.filter);
    output.process(y, y, n);
    level_.apply(y, n, 0.01f);
}
