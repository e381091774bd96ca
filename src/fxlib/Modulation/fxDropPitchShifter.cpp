#include "Modulation/fxDropPitchShifter.h"

#include "Common/ParamBounds.h"

#include <algorithm>

namespace {


// Upper bounds (exclusive) of the drop steps, compared in double on the
// float value: the float nearest 0.0075 lies just below 0.0075 ("DROP 7"),
// the one nearest 0.0015 just above 0.0015 ("DROP 2"). A value past the last
// bound, out of range or not a number, is "DROP OCT".
constexpr double kDropBelow[] = {0.0005, 0.0015, 0.0025, 0.0035, 0.0045, 0.0055, 0.0065, 0.0075};
constexpr int kDropSteps = 9;
constexpr float kDropSemitones[kDropSteps] = {0.0f, -1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f, -7.0f, -12.0f};
constexpr const wchar_t* kDropText[kDropSteps] = {L"DROP OFF", L"DROP 1", L"DROP 2", L"DROP 3", L"DROP 4",
                                                  L"DROP 5",   L"DROP 6", L"DROP 7", L"DROP OCT"};

int dropStep(float value)
{
    const double v = value;
    for (int i = 0; i < kDropSteps - 1; ++i)
        if (v < kDropBelow[i])
            return i;
    return kDropSteps - 1;
}

std::wstring dropText(float value)
{
    return kDropText[dropStep(value)];
}

constexpr float kDropChoices[] = {0.0f, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.006f, 0.007f, 0.008f};

constexpr FxParam kParams[] = {
    {.name = "Up Level Left", .defaultValue = 0.89f},
    {.name = "Down Level Left", .defaultValue = 0.6f},
    {.name = "Up Level Right", .defaultValue = 0.89f},
    {.name = "Down Level Right", .defaultValue = 0.6f},
    {.name = "Drop", .text = dropText, .choices = kDropChoices},
    {.name = "Mix", .defaultValue = 0.7f},
    {.name = "Spread", .defaultValue = 0.5f},
};

} // namespace

fxDropPitchShifter::fxDropPitchShifter()
    : StereoFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

void fxDropPitchShifter::applyParameter(int index, float value)
{
    // Gains, mix and spread keep to the knob's travel, so a stray value
    // never turns the mix inside out or into a non-number.
    const float v = boundedUnit(value);
    switch (index) {
    case kUpLevelLeft: upLevelLeft_ = v; break;
    case kDownLevelLeft: downLevelLeft_ = v; break;
    case kUpLevelRight: upLevelRight_ = v; break;
    case kDownLevelRight: downLevelRight_ = v; break;
    case kDrop: drop_ = kDropSemitones[dropStep(value)]; break;
    case kMix: mix_ = v; break;
    case kSpread: spread_ = 0.5f + 0.5f * v; break;
    default: break;
    }
}


void fxDropPitchShifter::reset()
{
    // Six shifters' frames and queues would otherwise play on after a power
    // cycle.
    for (auto& s : up_)
        s.reset();
    for (auto& s : down_)
        s.reset();
    for (auto& s : dropShifters_)
        s.reset();
}

void fxDropPitchShifter::onSampleRateChanged()
{
    for (AutoBuffer* b : {&directLeft_, &directRight_, &upLeft_, &downLeft_, &upRight_, &downRight_, &dropLeft_,
                          &dropRight_, &wetLeft_, &wetRight_})
        b->reserve(maxBlockSize());
    auto prepare = [this](auto& shifter, float semitones) {
        shifter.setSampleRate(rate());
        shifter.setMaxBlockSize(maxBlockSize());
        shifter.reset();
        shifter.setSemitone(semitones);
    };
    prepare(up_[0], drop_ + 12.0f);
    prepare(down_[0], drop_ - 12.0f);
    prepare(up_[1], drop_ + 12.0f);
    prepare(down_[1], drop_ - 12.0f);
    prepare(dropShifters_[0], drop_);
    prepare(dropShifters_[1], drop_);
}

void fxDropPitchShifter::block(float** in, float** out, int channels, int n)
{
    const float* inLeft = in[0];
    const float* inRight = channels > 1 ? in[1] : in[0];
    float* directL = directLeft_.resizeTo(n);
    float* directR = directRight_.resizeTo(n);
    float* upL = upLeft_.resizeTo(n);
    float* downL = downLeft_.resizeTo(n);
    float* upR = upRight_.resizeTo(n);
    float* downR = downRight_.resizeTo(n);
    float* dropL = dropLeft_.resizeTo(n);
    float* dropR = dropRight_.resizeTo(n);
    float* wetL = wetLeft_.resizeTo(n);
    float* wetR = wetRight_.resizeTo(n);
    for (float* b : {directL, upL, downL, dropL})
        std::copy_n(inLeft, n, b);
    for (float* b : {directR, upR, downR, dropR})
        std::copy_n(inRight, n, b);

    for (auto& s : up_)
        s.setSemitone(drop_ + 12.0f);
    for (auto& s : down_)
        s.setSemitone(drop_ - 12.0f);
    up_[0].process(upL, upL, n);
    down_[0].process(downL, downL, n);
    up_[1].process(upR, upR, n);
    down_[1].process(downR, downR, n);
    // With the drop off its shifters sleep and keep their state.
    const bool dropOn = dropSelected();
    if (dropOn) {
        for (auto& s : dropShifters_)
            s.setSemitone(drop_);
        dropShifters_[0].process(dropL, dropL, n);
        dropShifters_[1].process(dropR, dropR, n);
    }

    const float s = spread_;
    const float m = mix_;
    for (int i = 0; i < n; ++i) {
        float left = upL[i] * upLevelLeft_ + downL[i] * downLevelLeft_;
        float right = upR[i] * upLevelRight_ + downR[i] * downLevelRight_;
        if (dropOn) {
            left += dropL[i];
            right += dropR[i];
        }
        wetL[i] = s * (2.0f * left) + (1.0f - s) * (2.0f * right);
        wetR[i] = (1.0f - s) * (2.0f * left) + s * (2.0f * right);
    }

    // Without a drop the direct signal keeps its full level.
    const float direct = dropOn ? 1.0f - m : 1.0f;
    if (channels > 1) {
        for (int i = 0; i < n; ++i) {
            out[0][i] = m * wetL[i] + direct * directL[i];
            out[1][i] = m * wetR[i] + direct * directR[i];
        }
    } else {
        for (int i = 0; i < n; ++i)
            out[0][i] = 0.5f * m * (wetL[i] + wetR[i]) + direct * directL[i];
    }
}
