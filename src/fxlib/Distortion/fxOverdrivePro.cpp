/*
 * Runs a block through drive, optional boost, high-pass, oversampled clipper, output filters, tone
 * and level; the drive step writes x into y and the rest works on y in place. Knob changes become
 * taper positions and filter coefficients in applyParameter, while stepControls advances the tone
 * gains apart from the audio. A rate change rebuilds buffers and filters before it reapplies the
 * knobs that depend on them.
 */
#include "Distortion/fxOverdrivePro.h"

#include "Distortion/DriveSections.h"
#include "Distortion/DriveTables.h"

namespace {

// Below 0.5 the mid boost is on.
constexpr const wchar_t* kMidBoostLabels[] = {L"ON", L"OFF"};
constexpr std::array<FxParam, fxOverdrivePro::kNumParams> kParams = {{
    {.name = "Drive", .defaultValue = 0.6f},
    {.name = "Tone", .defaultValue = 0.6f},
    {.name = "Level", .defaultValue = 0.6f},
    {.name = "MidBoost", .defaultValue = 0.6f},
    switchParam("MidBoostSwitch", 0.0f, kMidBoostLabels, LabelRule::FromHalf),
}};

// Twice the rate, the clipper averaged over half steps (whole steps left
// folded content at -22 dB at full drive).
constexpr int kFactor = 2;

} // namespace

const KnobDataTable& fxOverdrivePro::toneTable(float rate)
{
    return tableForRate(rate, toneKnobTS9_22, toneKnobTS9_32, toneKnobTS9_44, toneKnobTS9_48, toneKnobTS9_88, toneKnobTS9_96);
}

fxOverdrivePro::fxOverdrivePro()
    : DriveFx(kParams)
{
    // Runs before applyDefaults so that the tone stage has its table and buffer when the default
    // knob values arrive.
    onSampleRateChanged();
    drive_.setType(1);
    level_.setType(3);
    applyDefaults();
}

void fxOverdrivePro::applyParameter(int index, float v)
{
    switch (index) {
    case kDrive:
        drive_.setKnob(v);
        break;
    case kTone:
        tone_.setKnob(v);
        break;
    case kLevel:
        level_.setKnob(v);
        break;
    case kMidBoost:
        // Spans -3 dB at 0 to 15 dB at 1; the default 0.6 gives 7.8 dB.
        midBoost_.setPK(18.0f * v - 3.0f, 750.0f, 0.7f, rate());
        break;
    case kMidBoostSwitch:
        boostIn_ = v < 0.5f;
        break;
    }
}

void fxOverdrivePro::reset()
{
    midBoost_.clearHistory();
    dip_.clearHistory();
    highPass_.clearState();
    lowPass_.clearState();
    dcBlocker_.clearHistory();
    stage_.clear();
    shaper_.clear(clipper_);
    tone_.clear();
}

void fxOverdrivePro::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    // factor() is read after the stage is prepared. The shaper sees blocks that many times longer,
    // so 512 samples become 1024.
    shaper_.prepare(blockCapacity() * stage_.factor(), true);
    tone_.allocateBuffer(static_cast<unsigned>(blockCapacity()));
    highPass_.setHPF(500.0f, fs);
    dip_.setPK(-3.0f, 550.0f, 0.65f, fs);
    lowPass_.setLPF(1000.0f, fs);
    setDCBlocker(dcBlocker_, onePolePole(50.0f, fs));
    tone_.setKnobData(&toneTable(fs));
    // The boost's coefficients use the rate and the tone knob needs the new table; the other
    // knobs' cases use neither.
    reapply({kMidBoost, kTone});
}

void fxOverdrivePro::stepControls()
{
    tone_.stepGains();
}

void fxOverdrivePro::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    drive_.process(x, y, count);
    if (boostIn())
        midBoost_.process(y, y, count);
    highPass_.HPF_Process(y, y, count);
    stage_.process(y, n, [this](float* s, int m) { shaper_.process(clipper_, s, m); });
    FilterSeries output;
    output.add(dcBlocker_);
    output.addLowPass(lowPass_);
    output.add(dip_);
    output.process(y, y, n);
    tone_.process(y, y, count);
    level_.process(y, y, count);
}
