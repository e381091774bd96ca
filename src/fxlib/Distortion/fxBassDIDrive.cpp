/*
 * Filters and saturates the input, mixing the dry signal in twice: at full weight straight after
 * the saturator's DC blocker, so the later filters shape both, and again in the blend. Blend and
 * level glide per sample toward targets set in applyParameter, while presence steps its gains once
 * per control step. Since processBlock reads x again after writing y, the two buffers must not
 * overlap.
 */
#include "Distortion/fxBassDIDrive.h"

#include "Distortion/DriveTables.h"

namespace {

constexpr std::array<FxParam, fxBassDIDrive::kNumParams> kParams = {{
    {.name = "Level", .defaultValue = 0.6f},
    {.name = "Blend", .defaultValue = 0.6f},
    {.name = "Treble", .defaultValue = 0.6f},
    {.name = "Bass", .defaultValue = 0.6f},
    {.name = "Drive", .defaultValue = 0.6f},
    {.name = "Presence", .defaultValue = 0.4f},
}};

// Twice the rate, the saturator averaged over half steps.
constexpr int kFactor = 2;
constexpr int kSansamp = 9;

} // namespace

const KnobDataTable& fxBassDIDrive::presenceTable(float rate)
{
    return tableForRate(rate, presenceSansamp_22, presenceSansamp_32, presenceSansamp_44, presenceSansamp_48, presenceSansamp_88, presenceSansamp_96);
}

fxBassDIDrive::fxBassDIDrive()
    : DriveFx(kParams)
{
    drive_.setType(1);
    onSampleRateChanged();
    applyDefaults();
}

void fxBassDIDrive::applyParameter(int index, float v)
{
    switch (index) {
    case kLevel:
        // Unity at v = 0.5; the default 0.6 gives 1.2.
        levelTarget_ = 2.0f * v;
        break;
    case kBlend:
        blendTarget_ = v;
        break;
    case kTreble:
    case kBass:
        // Either knob sends both, as the stack takes its three positions in one call; the middle
        // one stays at 0.5.
        tonestack_.setKnobs(getParameter(kBass), 0.5f, getParameter(kTreble));
        break;
    case kDrive:
        drive_.setKnob(v);
        break;
    case kPresence:
        presence_.setKnob(v);
        break;
    }
}

// blend_ and level_ are left alone, so their glides carry on from where they were.
void fxBassDIDrive::reset()
{
    inputHighPass_.clearState();
    outputHighPass_.clearState();
    dcBlocker_.clearState();
    for (FiltBiquad& f : preDrive_)
        f.clearHistory();
    for (FiltBiquad& f : post_)
        f.clearHistory();
    stage_.clear();
    shaper_.clear(saturator_);
    presence_.clear();
    tonestack_.clear();
}

void fxBassDIDrive::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    // Must follow stage_.prepare: the shaper works on the oversampled block, so its capacity
    // depends on the stage's factor.
    shaper_.prepare(blockCapacity() * stage_.factor(), true);
    const unsigned maxBlock = static_cast<unsigned>(blockCapacity());
    presence_.allocateBuffer(maxBlock);
    tonestack_.allocateBuffer(maxBlock);
    dcBlocker_.DCBlockSet(0.998f);
    tonestack_.setType(kSansamp, fs);
    presence_.setKnobData(&presenceTable(fs));
    inputHighPass_.setHPF(72.0f, fs);
    outputHighPass_.setHPF(60.0f, fs);
    // Lows reach the saturator 10 dB down, so they drive it less; post_[0] lifts them 16 dB
    // afterwards.
    preDrive_[0].setLS(-10.0f, 300.0f, 4.0f, fs);
    preDrive_[1].setBP(0.0f, 716.0f, 1.0f, fs);
    post_[0].setLS(16.0f, 300.0f, 4.0f, fs);
    post_[1].setLP(0.0f, 2224.0f, 1.0f, fs);
    post_[2].setLP(0.0f, 2800.0f, 0.7f, fs);
    post_[3].setPK(-10.8f, 424.0f, 0.53f, fs);
    // Comes last so that the knobs act on the type and table just chosen for this rate.
    reapply({kDrive, kLevel, kBlend, kTreble, kBass, kDrive, kPresence});
}

void fxBassDIDrive::stepControls()
{
    presence_.stepGains();
}

void fxBassDIDrive::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    inputHighPass_.HPF_Process(x, y, count);
    for (FiltBiquad& f : preDrive_)
        f.vDSP_process(y, y, count);
    presence_.process(y, y, count);
    drive_.process(y, y, count);
    stage_.process(y, n, [this](float* s, int m) { shaper_.process(saturator_, s, m); });
    dcBlocker_.DCBlockProcess(y, y, count);
    for (int i = 0; i < n; ++i)
        y[i] += x[i];
    for (FiltBiquad& f : post_)
        f.vDSP_process(y, y, count);
    tonestack_.process(y, y, count);
    float m = blend_;
    for (int i = 0; i < n; ++i) {
        // Closes 1 % of the gap per sample, leaving about 37 % after 100 samples. The two weights
        // sum to 1: m = 0 passes only x.
        m = m + 0.01f * (blendTarget_ - m);
        y[i] = m * y[i] + (1.0f - m) * x[i];
    }
    blend_ = m;
    outputHighPass_.HPF_Process(y, y, count);
    float v = level_;
    for (int i = 0; i < n; ++i) {
        v = v + 0.01f * (levelTarget_ - v);
        y[i] *= v;
    }
    level_ = v;
}
