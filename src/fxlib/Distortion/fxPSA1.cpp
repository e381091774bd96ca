/*
 * Shapes a block with a gain stage and four filters, drives it through two curves inside the
 * oversampled stage, filters it again and mixes it with the untouched input. applyParameter writes
 * filter coefficients or targets; the curve gains move toward their targets in stepControls, blend
 * and level sample by sample in processBlock. reset clears the audio state but leaves those
 * control glides where they stand.
 */
#include "Distortion/fxPSA1.h"

#include "Common/DspMath.h"

#include <algorithm>

namespace {

constexpr std::array<FxParam, fxPSA1::kNumParams> kParams = {{
    {.name = "Drive", .defaultValue = 0.6f},
    {.name = "LowCut", .defaultValue = 0.25f},
    {.name = "Low", .defaultValue = 0.4f},
    {.name = "Mid", .defaultValue = 0.7f},
    {.name = "High", .defaultValue = 0.3f},
    {.name = "Saturation", .defaultValue = 0.6f},
    {.name = "Bass", .defaultValue = 0.5f},
    {.name = "Treble", .defaultValue = 0.5f},
    {.name = "HighCut", .defaultValue = 0.3f},
    {.name = "Blend", .defaultValue = 1.0f},
    {.name = "Level", .defaultValue = 0.5f},
}};

// Twice the rate, both curves averaged over half steps.
constexpr int kFactor = 2;
constexpr float kBias = 0.1f;
// Per saturation gain (curve 1 pre, curve 2 pre, curve 1 post, curve 2 post):
// a fixed base and trim in dB; the control adds its share to the pre gains.
constexpr std::array<float, 4> kBaseDb = {-3.0f, -3.0f, 0.0f, 16.0f};
constexpr std::array<float, 4> kTrimDb = {0.0f, 3.0f, 0.0f, -3.0f};

} // namespace

fxPSA1::fxPSA1()
    : DriveFx(kParams)
{
    // These pre gains of 22 and 14 dB hold until the first stepControls replaces them with the
    // smoothed saturation gains.
    const float pre[2] = {12.589254f, 5.0118723f};
    for (size_t k = 0; k < curves_.size(); ++k) {
        curves_[k].setPoly4Bias(pre[k], 1.0f, kBias, -0.61768f, 0.83328f, 0.47988397f, -1.7458496f, -1.4632617f,
                                0.82414556f, 1.0662631f);
        curves_[k].poly4SetCurve(0);
    }
    biasSmoother_.setSmoothCoeff(0.1f);
    biasSmoother_.setSmoothState(kBias);
    for (FiltOnePole& s : gainSmoothers_) {
        s.setSmoothCoeff(0.5f);
        // Starting at zero makes the curve gains rise to their targets instead of jumping there.
        s.setSmoothState(0.0f);
    }
    gainStage_.setKnobData(&gainJCM800_44);
    applyDefaults();
    onSampleRateChanged();
}

void fxPSA1::applyParameter(int index, float v)
{
    const float fs = rate();
    switch (index) {
    case kDrive:
        gainStage_.setKnob(v);
        break;
    case kLowCut:
        // 22 to 202 Hz; the default 0.25 gives 67 Hz.
        preEq_[0].setHP(0.0f, 22.0f + 180.0f * v, 0.7f, fs);
        break;
    case kLow:
        preEq_[1].setLS(18.0f * v - 6.0f, 200.0f, 2.0f, fs);
        break;
    case kMid:
        preEq_[2].setPK(18.0f * v - 6.0f, 800.0f, 1.0f, fs);
        break;
    case kHigh:
        preEq_[3].setPK(18.0f * v - 6.0f, 1500.0f, 2.0f, fs);
        break;
    case kSaturation:
        updateGain();
        break;
    case kBass:
        postEq_[0].setLS(24.0f * v - 12.0f, 150.0f, 3.0f, fs);
        break;
    case kTreble:
        postEq_[1].setHS(24.0f * v - 12.0f, 3000.0f, 3.0f, fs);
        break;
    case kHighCut:
        postEq_[2].setLP(0.0f, 2000.0f + 8000.0f * v, 1.0f, fs);
        break;
    case kBlend:
        blendTarget_ = v;
        break;
    case kLevel:
        levelTarget_ = dbToGain(24.0f * v - 12.0f);
        break;
    }
}

// Adds base, trim and the control's share in dB. Both pre gains are -9 dB at s = 0; at s = 1 curve
// 1 reaches 3 dB and curve 2 reaches 15 dB, so the second curve is pushed harder as the control
// rises. The default 0.6 gives -1.8 and 5.4 dB. The post gains stay at 0 and 13 dB. It reads the
// stored parameter, which must be up to date before this runs.
void fxPSA1::updateGain()
{
    const float s = getParameter(kSaturation);
    const std::array<float, 4> shareDb = {12.0f * s - 6.0f, 24.0f * s - 9.0f, 0.0f, 0.0f};
    for (size_t k = 0; k < 4; ++k)
        saturationTargets_[k] = dbToGain(kBaseDb[k] + kTrimDb[k] + shareDb[k]);
}

const FiltBiquad& fxPSA1::section(int index) const
{
    switch (index) {
    case kLowCut:
    case kLow:
    case kMid:
    case kHigh:
        // Relies on the enum order: kMid - kLowCut = 2 selects the mid peak. The post filters
        // below work alike, with kHighCut - kBass = 2 selecting the high cut.
        return preEq_[static_cast<size_t>(index - kLowCut)];
    case kBass:
    case kTreble:
    case kHighCut:
        return postEq_[static_cast<size_t>(index - kBass)];
    default:
        return preEq_[0];
    }
}

void fxPSA1::reset()
{
    for (FiltBiquad& f : preEq_)
        f.clearHistory();
    for (FiltBiquad& f : postEq_)
        f.clearHistory();
    dcBlockerIn_.clearState();
    dcBlockerMid_.clearState();
    dcBlockerOut_.clearState();
    stage_.clear();
    for (size_t k = 0; k < shapers_.size(); ++k)
        shapers_[k].clear(tubeQuartic(curves_[k]));
    gainStage_.clear();
}

void fxPSA1::onSampleRateChanged()
{
    const float fs = rate();
    // Comes first because the shaper lengths and the middle blocker's corner read factor().
    stage_.prepare(kFactor, blockCapacity(), fs);
    for (auto& s : shapers_)
        s.prepare(blockCapacity() * stage_.factor(), true);
    gainStage_.allocateBuffer(static_cast<unsigned>(blockCapacity()));
    dcBlockerIn_.DCBlockSetFc(30.0f, fs);
    // 30 Hz at the oversampled rate.
    dcBlockerMid_.DCBlockSetFc(30.0f / static_cast<float>(stage_.factor()), fs);
    dcBlockerOut_.DCBlockSetFc(30.0f, fs);
    gainStage_.setKnobData(&gainJCM800_44);
    reapply({kDrive, kLowCut, kLow, kMid, kHigh, kSaturation, kBass, kTreble, kHighCut, kBlend, kLevel});
}

void fxPSA1::stepControls()
{
    gainStage_.stepGains();
    const float bias = biasSmoother_.processSmooth(kBias);
    std::array<float, 4> g{};
    for (size_t k = 0; k < 4; ++k)
        g[k] = gainSmoothers_[k].processSmooth(saturationTargets_[k]);
    for (size_t k = 0; k < curves_.size(); ++k) {
        curves_[k].setBias(bias);
        curves_[k].setPreGain(g[k]);
        curves_[k].setPostGain(g[k + 2]);
    }
}

void fxPSA1::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    // Writes y from x. x must be a separate buffer, because the blend at the end reads the dry
    // signal from it.
    gainStage_.process(x, y, count);
    for (FiltBiquad& f : preEq_)
        f.vDSP_process(y, y, count);
    dcBlockerIn_.DCBlockProcess(y, y, count);
    const TubeQuarticCurve first = tubeQuartic(curves_[0]), second = tubeQuartic(curves_[1]);
    stage_.process(y, n, [&](float* s, int m) {
        shapers_[0].process(first, s, m);
        // Removes the offset left by the biased first curve before it can shift the second curve's
        // working point.
        dcBlockerMid_.DCBlockProcess(s, s, static_cast<unsigned>(m));
        shapers_[1].process(second, s, m);
    });
    dcBlockerOut_.DCBlockProcess(y, y, count);
    for (FiltBiquad& f : postEq_)
        f.vDSP_process(y, y, count);
    // Each sample closes 1% of the remaining gap, so about 37% of it is left after 100 samples.
    // The locals go back into the members afterwards so that the glide carries on in the next
    // block.
    float m = blend_, v = level_;
    for (int i = 0; i < n; ++i) {
        m = m + 0.01f * (blendTarget_ - m);
        v = v + 0.01f * (levelTarget_ - v);
        y[i] = (m * y[i] + (1.0f - m) * x[i]) * v;
    }
    blend_ = m;
    level_ = v;
}
