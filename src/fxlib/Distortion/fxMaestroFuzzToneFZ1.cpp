/*
 * Shapes the input with shelves, clips it around a small offset and scales the result, with the
 * gain and sag knobs both feeding the clipper. applyParameter does the knob-dependent work in
 * advance, leaving filters, gains and a bias that processBlock only reads. Since the shelves are
 * designed nowhere else, onSampleRateChanged reapplies the parameters to rebuild them for the new
 * rate.
 */
#include "Distortion/fxMaestroFuzzToneFZ1.h"

#include "Distortion/DriveCurves.h"

namespace {

constexpr fuzz::KneeClipper kKnee{0.12f, 30.0f, -0.38f, 4.0f};
constexpr float kClipScale = 6.6834388f; // +16.5 dB

// Shelf dB, shelf corner Hz, drive dB.
constexpr KnobVoicing<5, 3> kAttackLaw{{0.0f, 0.25f, 0.5f, 0.75f, 1.0f},
                                       {{{11.0f, 11.0f, 7.0f, 3.0f, 0.0f},
                                         {34.0f, 34.0f, 32.0f, 30.0f, 30.0f},
                                         {-11.5f, -5.3f, 0.9f, 7.3f, 13.5f}}}};

struct Sag {
    float bias, clipGain, outputGain, shelfDb;
};
// The clip gains are 0, -3 and -6 dB and the output gains 0, -1.5 and -4.5 dB. The first changes
// how hard the clipper is driven, the second only the level after it.
constexpr Sag kSagModes[3] = {{0.0f, 1.0f, 1.0f, 0.0f},
                         {0.002f, 0.70794576f, 0.84139514f, -3.0f},
                         {0.006f, 0.50118721f, 0.59566218f, -9.0f}};

std::wstring sagText(float value)
{
    const int mode = fuzz::sagMode(value);
    return mode == 0 ? fuzz::sagText(0) : L"(FZ1) " + fuzz::sagText(mode);
}

constexpr auto kParams = FuzzMember::params(0.7f, 0.65f, sagText);

} // namespace

fxMaestroFuzzToneFZ1::fxMaestroFuzzToneFZ1()
    : FuzzMember(kParams)
{
    applyDefaults();
    onSampleRateChanged();
}

std::wstring fxMaestroFuzzToneFZ1::getParameterText(int index)
{
    // The stored sag reads without the model's prefix.
    return index == kSag ? fuzz::sagText(sag_) : FuzzMember::getParameterText(index);
}

void fxMaestroFuzzToneFZ1::applyParameter(int index, float v)
{
    const float fs = rate();
    if (index == kVolume) {
        volume_.target = fuzz::volumeTarget(v);
    } else if (index == kGain) {
        shelfDb_ = kAttackLaw(0, v);
        shelfHz_ = kAttackLaw(1, v);
        drive_ = fuzz::fromDb(kAttackLaw(2, v));
        attackShelf_.setLS(shelfDb_, shelfHz_, 4.0f, fs);
        // This shelf and the two below ignore v; they are designed here so that reapplying the
        // gain also refreshes them after a rate change.
        shelf62_.setLS(-16.0f, 62.0f, 2.2f, fs);
        shelf6700_.setHS(-16.0f, 6700.0f, 2.5f, fs);
        // Keeps the corner below half the sample rate: at 44100 Hz the limit is 21609 and the
        // shelf runs, at 32000 Hz it is 15680 and processBlock leaves it out.
        shelf17000On_ = 17000.0f < 0.49f * fs;
        if (shelf17000On_)
            shelf17000_.setHS(-16.0f, 17000.0f, 2.7f, fs);
    } else {
        sag_ = fuzz::sagMode(v);
        const Sag& s = kSagModes[sag_];
        bias_ = s.bias;
        clipGain_ = s.clipGain;
        outputGain_ = s.outputGain;
        sagShelf_.setHS(s.shelfDb, 1000.0f, 2.2f, fs);
    }
}

void fxMaestroFuzzToneFZ1::onSampleRateChanged()
{
    const float fs = rate();
    core_.prepare(blockCapacity(), fs);
    dcBlocker_.DCBlockSetFc(10.0f, fs);
    reapply({kVolume, kGain, kSag});
}

void fxMaestroFuzzToneFZ1::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    FilterSeries input;
    input.add(attackShelf_);
    input.add(shelf62_);
    input.add(shelf6700_);
    if (shelf17000On_)
        input.add(shelf17000_);
    input.add(sagShelf_);
    input.process(x, y, n);
    // The decibels add up: a drive of 0.9 dB plus 16.5 dB gives g of about 7.4 without sag, and
    // about 3.7 in the deepest mode.
    const float g = drive_ * kClipScale * clipGain_, bias = bias_;
    // The bias is subtracted before the gain, so the shift at the clipper grows with g: 0.006 at
    // 3.7 is about 0.022. The DC blocker has to follow, as clipping around an offset leaves a
    // constant part.
    core_.processClipOnly(y, n, [&](float s) { return kKnee((s - bias) * g); });
    dcBlocker_.DCBlockProcess(y, y, count);
    volume_.apply(y, n, 0.01f);
    for (int i = 0; i < n; ++i)
        y[i] *= outputGain_;
}
