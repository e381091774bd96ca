/*
 * Turns the knobs into targets and filter designs, then runs the signal through one oversampled
 * clipper with filters on both sides. applyParameter only stores targets and flags; stepControls
 * redesigns the filters of a knob whose step reports a change, and processBlock glides its gains
 * towards the targets. A rate change prepares the oversampling again and marks both knobs stale,
 * because the filter coefficients depend on the rate.
 */
#include "Distortion/FxJHSCrayon.h"

#include "Common/DspMath.h"
#include "Common/Taper.h"

#include <cmath>

namespace {

constexpr std::array<FxParam, FxJHSCrayon::kNumParams> kParams = {{
    {.name = "PreVolume", .defaultValue = 0.6f},
    {.name = "Tilt", .defaultValue = 0.6f},
    {.name = "Level", .defaultValue = 0.5f},
    // The switches read as knobs here and in the value list; only the
    // stored text names their position (getParameterText).
    {.name = "VoicingSwitch", .defaultValue = 0.0f},
    {.name = "VoicingKind", .defaultValue = 0.0f},
}};

constexpr int kFactor = 2;
constexpr float kClipperInputGain = 3.9810719f;   // +12 dB
constexpr float kClipperOutputGain = 0.070794582f; // -23 dB
constexpr float kCleanBlend = 0.05f;
constexpr float kTopCutHz = 16000.0f;

} // namespace

FxJHSCrayon::FxJHSCrayon()
    : DriveFx(kParams)
{
    updatePreVolKnob();
    updateTiltKnob();
    applyDefaults();
    onSampleRateChanged();
}

void FxJHSCrayon::applyParameter(int index, float v)
{
    switch (index) {
    case kPreVolume:
        preVolume_.target = voicedKnobMap(v);
        break;
    case kTilt:
        tiltKnob_.target = voicedKnobMap(v);
        break;
    case kLevel: {
        // Only 0.7 of the law's travel is used: the default 0.5 gives x = 0.35, the branches
        // change near v = 0.714, and the full knob gives 24 * 0.2 = 4.8 dB.
        const float x = 0.7f * v;
        levelTarget_ = x < 0.5f ? Taper::law(3, 2.0f * x) : dbToGain(24.0f * (x - 0.5f));
        break;
    }
    case kVoicingSwitch:
        voicingOn_ = v >= 0.5f;
        // updateTiltKnob picks the tilt table, the voicing filters and voicingGain_ from the two
        // flags, so a flip must force a new design even when the tilt knob stands still.
        tiltKnob_.designed = kStale;
        break;
    case kVoicingKind:
        voicingHigh_ = v >= 0.5f;
        tiltKnob_.designed = kStale;
        break;
    }
}

std::wstring FxJHSCrayon::getParameterText(int index)
{
    if (index == kVoicingSwitch)
        return voicingOn_ ? L"ON" : L"OFF";
    if (index == kVoicingKind)
        return voicingHigh_ ? L"750Hz" : L"200Hz";
    return DriveFx::getParameterText(index);
}

void FxJHSCrayon::reset()
{
    // drive_ and level_ are left alone, so the gain glides go on from their present values while
    // the signal memories are cleared.
    envelope_ = 0.0f;
    dcBlocker_.clearState();
    lowCut_.clearState();
    topCut_.clearHistory();
    for (FiltBiquad& f : tilt_)
        f.clearHistory();
    for (FiltBiquad& f : voicing_)
        f.clearHistory();
    preVolumeShelf_.clearHistory();
    stage_.clear();
    clipper_.clear(kFamilyKnee);
}

void FxJHSCrayon::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    clipper_.prepare(blockCapacity() * stage_.factor());
    const float overRate = static_cast<float>(stage_.factor()) * fs;
    // The envelope steps once per oversampled sample, so its coefficients are taken at that rate
    // and not at fs.
    attack_ = onePoleCoefficient(0.05f, overRate);
    release_ = onePoleCoefficient(0.22f, overRate);
    dcBlocker_.DCBlockSetFc(20.0f, fs);
    // At 22.05 and 32 kHz the top cut's corner lies at or above Nyquist, where
    // a shelf cannot sit; there the rate itself cuts the top and the section
    // is left out.
    topCutInUse_ = kTopCutHz < 0.49f * fs;
    topCut_.setHS(-16.0f, kTopCutHz, 2.5f, fs);
    lowCut_.setHPF(6.5f, fs);
    preVolume_.designed = tiltKnob_.designed = kStale;
    reapply({kPreVolume, kTilt, kVoicingSwitch, kVoicingKind});
}

void FxJHSCrayon::updatePreVolKnob()
{
    const float p = preVolume_.value;
    const KnobVoicing<9, 4>& v = preVolumeVoicing;
    // At p = 0.19, halfway between the positions 0.13 and 0.25, the rows give 14.5 dB of drive and
    // an envelope factor of -0.19.
    driveTarget_ = dbToGain(v(kDriveDb, p));
    envelopeFactor_ = v(kEnvelopeFactor, p);
    bias_ = v(kBias, p);
    preVolumeShelf_.setHS(v(kShelfDb, p), 1500.0f, 2.0f, rate());
}

void FxJHSCrayon::updateTiltKnob()
{
    const float fs = rate();
    const float t = tiltKnob_.value;
    // The second table needs both flags. With the switch off the first table applies whatever the
    // kind, and processBlock skips the voicing filters designed here.
    if (voicingOn_ && voicingHigh_) {
        const KnobVoicing<5, 4>& v = tiltVoicingB;
        tilt_[0].setHS(v(kTilt1Db, t), v(kTilt1Hz, t), 3.2f, fs);
        tilt_[1].setPK(v(kTilt2Db, t), 280.0f, 0.5f, fs);
        voicing_[0].setHS(5.0f, 4000.0f, 1.5f, fs);
        voicing_[1].setLS(-5.0f, 1000.0f, 2.0f, fs);
        voicingGain_ = 0.50118721f;
    } else {
        const KnobVoicing<5, 4>& v = tiltVoicingA;
        tilt_[0].setHS(v(kTilt1Db, t), v(kTilt1Hz, t), 2.0f, fs);
        tilt_[1].setLS(v(kTilt2Db, t), v(kTilt2Hz, t), 2.0f, fs);
        voicing_[0].setHP(0.0f, 115.0f, 0.5f, fs);
        voicing_[1].setHS(4.0f, 4000.0f, 3.0f, fs);
        voicingGain_ = 0.7498942f;
    }
}

void FxJHSCrayon::stepControls()
{
    if (tiltKnob_.step())
        updateTiltKnob();
    if (preVolume_.step())
        updatePreVolKnob();
}

// x is read again for the clean blend after y has been written, so the two buffers must not
// overlap.
void FxJHSCrayon::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    float g = drive_;
    for (int i = 0; i < n; ++i) {
        // Each sample closes 1 % of the gap, about 63 % after 100 samples. drive_ starts at zero,
        // so the first block fades in.
        g += (driveTarget_ - g) * 0.01f;
        y[i] = x[i] * g;
    }
    drive_ = g;
    dcBlocker_.DCBlockProcess(y, y, count);
    if (topCutInUse_)
        topCut_.vDSP_process(y, y, count);
    stage_.process(y, n, [this](float* s, int m) {
        float e = envelope_;
        const float a = attack_, r = release_, factor = envelopeFactor_, bias = bias_;
        for (int i = 0; i < m; ++i) {
            const float u = s[i] * kClipperInputGain;
            const float level = std::fabs(u);
            e += (level - e) * (level > e ? a : r);
            // With u = 2, e = 1, factor -0.5 and bias -0.1 the clipper gets 2 - 0.5 - 0.1 = 1.4,
            // so a louder signal is shifted further and clips less evenly.
            s[i] = u + factor * e + bias;
        }
        envelope_ = e;
        clipper_.process(kFamilyKnee, s, m);
        for (int i = 0; i < m; ++i)
            s[i] *= kClipperOutputGain;
    });
    for (FiltBiquad& f : tilt_)
        f.vDSP_process(y, y, count);
    if (voicingOn_) {
        for (FiltBiquad& f : voicing_)
            f.vDSP_process(y, y, count);
        for (int i = 0; i < n; ++i)
            y[i] *= voicingGain_;
    }
    lowCut_.HPF_Process(y, y, count);
    preVolumeShelf_.vDSP_process(y, y, count);
    float l = level_;
    for (int i = 0; i < n; ++i) {
        l += (levelTarget_ - l) * 0.01f;
        y[i] = (y[i] + kCleanBlend * x[i]) * l;
    }
    level_ = l;
}
