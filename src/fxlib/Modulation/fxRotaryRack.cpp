/*
 * Simulates a two-way rotating speaker. Each block first fills the rotor waves, then sums the
 * input to mono and drives it through shelves, tube curve and crossover in cabinet(). The high
 * band goes through a four-tap moving delay for each output side, the pulsing drum band is mixed
 * back in, and two tone peaks and the dry and wet mix follow. Parameters set targets, rotor
 * settings or filter designs. onSampleRateChanged() sizes the rings and buffers, so it has to run
 * before audio does.
 */
#include "Modulation/fxRotaryRack.h"

#include "Common/FastMath.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>

namespace {

// Parameters are applied in this order, so that the rotor targets see the
// speeds and the acceleration already in place.
constexpr int kSetupOrder[] = {
    fxRotaryRack::kDrive,   fxRotaryRack::kCrossover,   fxRotaryRack::kHornTremolo,  fxRotaryRack::kMicAngle,
    fxRotaryRack::kBalance, fxRotaryRack::kDoppler,     fxRotaryRack::kTone,         fxRotaryRack::kSpeedSwitch,
    fxRotaryRack::kAcceleration, fxRotaryRack::kSpeeds, fxRotaryRack::kMix,
};

std::wstring speedText(float value)
{
    return value >= 0.5f ? L"Fast" : L"Slow";
}

constexpr FxParam kParams[] = {
    {.name = "Speed", .defaultValue = 1.0f, .text = speedText, .choices = kSwitchValues},
    {.name = "Speeds", .defaultValue = 0.5f},
    {.name = "Acceleration", .defaultValue = 0.4f},
    {.name = "Balance", .defaultValue = 0.5f},
    {.name = "Crossover", .defaultValue = 0.5f},
    {.name = "Horn Tremolo", .defaultValue = 0.4f},
    {.name = "Mic Angle", .defaultValue = 0.0f},
    {.name = "Doppler", .defaultValue = 0.5f},
    {.name = "Drive", .defaultValue = 0.3f},
    {.name = "Mix", .defaultValue = 0.5f},
    {.name = "Tone", .defaultValue = 0.5f},
};

constexpr int kRotorTypes[fxRotaryRack::kNumRotors] = {LFO::sine, LFO::cosine, LFO::sine, LFO::cosine, LFO::sine};
// Tap centres. The swing is at most 0.49 ms, which keeps the first tap at least 0.01 ms behind the
// write position and the longest at 3.49 ms, inside the 5 ms ring.
constexpr float kTapBaseSeconds[4] = {0.0005f, 0.0015f, 0.003f, 0.003f};
constexpr float kShelfHz = 800.0f;

} // namespace

fxRotaryRack::fxRotaryRack()
    : FxFrame(kParams, Storage::AsGiven)
{
    tube_.setPreGain(1.0f);
    tube_.setPostGain(1.0f);
    tube_.setBias(0.1f);
    tube_.poly4SetCurve(0); // 12AX7
    applyInSetupOrder();
    drumTremoloDb_ = 3.0f;
    onSampleRateChanged();
}

void fxRotaryRack::capability(DravikLib::FxCapability& cap)
{
    cap.channelMode = 2;
}

void fxRotaryRack::applyInSetupOrder()
{
    for (int i : kSetupOrder)
        applyParameter(i, value(i));
}

void fxRotaryRack::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    const float fs = rate();
    switch (index) {
    case kSpeedSwitch:
        fast_ = x >= 0.5f;
        updateTargetRate();
        break;
    case kSpeeds:
        // Two slopes that meet in the middle: the lower half ends at 0.85 Hz slow and caps fast at
        // 6.7 Hz, where the upper half starts. At 0.75, e is 0.5, giving 1.425 Hz and 8.35 Hz.
        if (x <= 0.5f) {
            const float f = 2.0f * x;
            slowHz_ = 0.5f + 0.35f * f;
            fastHz_ = 2.01f + 4.69f * std::min(1.0f, Taper::law(5, f));
        } else {
            const float e = 2.0f * x - 1.0f;
            slowHz_ = 0.85f + 1.15f * e;
            fastHz_ = 6.7f + 3.3f * e;
        }
        updateTargetRate();
        break;
    // The time runs from 2000 ms at zero down to 500 ms at one; the default 0.4 gives 1400 ms.
    case kAcceleration:
        // Taken at once, so that a restore may set it before or after the
        // speeds and the switch.
        accelerationMs_ = 500.0f + 1500.0f * (1.0f - x);
        applyAcceleration();
        break;
    case kBalance:
        drumShareTarget_ = 1.0f - x;
        hornShareTarget_ = x;
        break;
    case kCrossover:
        crossoverHz_ = 800.0f + 400.0f * (2.0f * x - 1.0f);
        crossover_.setLP(0.0f, crossoverHz_, 0.7f, fs);
        break;
    case kHornTremolo:
        // Stays between 0.2 and 0.8, so for a rotor wave within plus or minus one the gain 1 - a s
        // in hornDoppler() remains above zero and cannot flip the signal.
        hornTremolo_ = 0.2f + 0.6f * x;
        break;
    case kMicAngle:
        // Both right-hand rotors take the same angle, up to a quarter turn, so they keep their
        // spacing while moving away from the left pair.
        rotors_[kRightHornSine].setPhase(LibCommon::pi * 0.5f * x);
        rotors_[kRightHornCosine].setPhase(LibCommon::pi * 0.5f * x);
        break;
    case kDoppler:
        // Held to the knob's range: a deeper swing would move the first tap
        // ahead of the sample just written.
        dopplerDepth_ = (0.0002f + 0.00029f * x) * fs;
        break;
    case kDrive:
        // From -3 dB to +16 dB; the default 0.3 gives 2.7 dB, a gain of about 1.36. Both shelves
        // turn at the same frequency and cut deeper as the drive rises, here by 2.4 dB each.
        driveDb_ = 19.0f * x - 3.0f;
        driveTarget_ = std::pow(10.0f, driveDb_ / 20.0f);
        lowShelf_.setLS(-8.0f * x, kShelfHz, 2.0f, fs);
        highShelf_.setHS(-8.0f * x, kShelfHz, 2.0f, fs);
        break;
    case kMix:
        // Each gain is full on its own half of the knob: at 0.25 dry is 1 and wet 0.5, at 0.75 dry
        // is 0.5 and wet 1, and in the middle both are 1.
        dryTarget_ = x <= 0.5f ? 1.0f : 1.0f - (2.0f * x - 1.0f);
        wetTarget_ = x <= 0.5f ? 2.0f * x : 1.0f;
        break;
    case kTone:
        applyTone(x);
        break;
    default:
        break;
    }
}

void fxRotaryRack::applyTone(float x)
{
    // At knob one both peaks are flat; the default 0.5 gives +9 dB at 200 Hz and -4.5 dB at 2 kHz.
    const float c = 1.0f - x;
    for (Side& s : sides_) {
        s.bassPeak.setPK(18.0f * c, 200.0f, 0.7f, rate());
        s.presencePeak.setPK(-9.0f * c, 2000.0f, 1.0f, rate());
    }
}

void fxRotaryRack::updateTargetRate()
{
    targetHz_ = fast_ ? fastHz_ : slowHz_;
    // The drum turns slower than the horn: 6.7 Hz there is 5.36 Hz here.
    drumTargetHz_ = 0.8f * targetHz_;
    for (int r = 0; r < kNumRotors; ++r)
        rotors_[static_cast<size_t>(r)].setRate(r == kDrum ? drumTargetHz_ : targetHz_);
    // The time constant depends on fast_, so a flip of the switch has to refresh it too. With 1400
    // ms set, the slow position uses 2100 ms.
    applyAcceleration();
}

void fxRotaryRack::applyAcceleration()
{
    // Slowing down takes longer than speeding up.
    const float timeConstantMs = fast_ ? accelerationMs_ : 1.5f * accelerationMs_;
    for (LFO& rotor : rotors_)
        rotor.setRotaryAcceleration(timeConstantMs);
}

std::wstring fxRotaryRack::getParameterText(int index)
{
    const float x = getParameter(index);
    switch (index) {
    case kSpeeds:
        return wstringWithFormat(L"%1.2f : %1.2f (Hz)", slowHz_, fastHz_);
    case kBalance:
        return wstringWithFormat(L"Drum %1.0f%%  Horn %1.0f%%", (1.0f - x) * 100.0f, x * 100.0f);
    case kCrossover:
        return wstringWithFormat(L"%1.0f Hz", crossoverHz_);
    case kMicAngle:
        return wstringWithFormat(L"%1.0f", x * 90.0f);
    case kMix:
        return wstringWithFormat(L"Dry %1.0f%%  Wet %1.0f%%", (1.0f - x) * 100.0f, x * 100.0f);
    case kTone:
        return wstringWithFormat(L"%1.1f", 20.0f * x - 10.0f);
    default:
        return getParameterText(index, x);
    }
}

void fxRotaryRack::reset()
{
    // Runs on the audio thread after a power change: the rings were sized
    // for the rate when it was set, so nothing here allocates.
    // The old signal must not ring on into the fade-in.
    for (FiltBiquad* f : {&lowShelf_, &highShelf_, &crossover_, &hornPeak_})
        f->clearHistory();
    for (Side& s : sides_) {
        std::fill(s.ring.begin(), s.ring.end(), 0.0f);
        s.writeIndex = 0;
        s.bassPeak.clearHistory();
        s.presencePeak.clearHistory();
    }
    for (int r = 0; r < kNumRotors; ++r) {
        LFO& lfo = rotors_[static_cast<size_t>(r)];
        lfo.reset(); // the rotors stop and spin up again
        lfo.setType(kRotorTypes[r]);
        lfo.setSampleRate(rate());
    }
    tapGains_ = {0.7f, 0.3f, 0.1f, 0.1f};
}

void fxRotaryRack::onSampleRateChanged()
{
    const float fs = rate();
    // Five milliseconds, 240 samples at 48 kHz. At least one cell is kept, so that index 0 is
    // valid at any rate.
    ringSize_ = std::max(static_cast<int>(fs * 0.005f), 1);
    const auto block = static_cast<size_t>(maxBlockSize());
    for (Side& s : sides_) {
        s.ring.assign(static_cast<size_t>(ringSize_), 0.0f);
        for (auto* b : {&s.horn, &s.hornSine, &s.hornCosine})
            b->assign(block, 0.0f);
        for (size_t k = 0; k < 4; ++k)
            s.tapBase[k] = kTapBaseSeconds[k] * fs;
    }
    for (auto* b : {&cabinet_, &drum_, &drumLfo_})
        b->assign(block, 0.0f);
    hornPeak_.setPK(14.0f, 2000.0f, 1.0f, fs);
    // The order matters: reset() gives the rotors their type and sample rate, then the parameters
    // set speed, acceleration and phase on top and design the filters for the new rate.
    reset();
    applyInSetupOrder();
}

void fxRotaryRack::process(const ProcessParam& param)
{
    if (param.iChannels < 1)
        return;
    const int channels = std::min(param.iChannels, 2);
    processWithFade(param, [this, &param, channels] {
        // processBlock() needs n to fit the work buffers, which hold maxBlockSize() samples, so
        // the call is handed over in pieces.
        forEachPiece(param.inputs, param.outputs, channels, param.iNumSamples,
                     [&](float** in, float** out, int n) { processBlock(in, out, channels, n); });
    });
}

void fxRotaryRack::cabinet(int n)
{
    float* x = cabinet_.data();
    float* drum = drum_.data();
    const auto count = static_cast<unsigned>(n);
    lowShelf_.vDSP_process(x, x, count);
    highShelf_.vDSP_process(x, x, count);
    tube_.poly4BiasProcess(x, x, count);
    // The drum takes the crossover's low band, the horn what is left.
    crossover_.vDSP_process(x, drum, count);
    for (int t = 0; t < n; ++t) {
        // The horn band is the tube output minus the drum band, so the two add back to the full
        // signal. The subtraction must come before the tremolo below, or the drum's level swing
        // would leak into the horn.
        x[t] -= drum[t];
        // The drum's tremolo: 0 dB down to -6 dB with its rotor.
        drum[t] *= fastmath::dbToGain(drumTremoloDb_ * drumLfo_[static_cast<size_t>(t)] - drumTremoloDb_);
    }
    hornPeak_.vDSP_process(x, x, count);
}

void fxRotaryRack::hornDoppler(Side& side, int n)
{
    const float* in = cabinet_.data();
    float* horn = side.horn.data();
    const float* sine = side.hornSine.data();
    const float* cosine = side.hornCosine.data();
    float* ring = side.ring.data();
    const int size = ringSize_;
    const float ringLength = static_cast<float>(size);
    const float depth = dopplerDepth_;
    const float a = hornTremolo_;
    int w = side.writeIndex;
    const auto tap = [&](float delay) {
        // With w at 10, a delay of 24.25 and a 240-cell ring, p is -14.25 and wraps to 225.75, so
        // cells 225 and 226 are mixed at 0.25 and 0.75.
        float p = static_cast<float>(w) - delay;
        if (p < 0.0f) {
            p += ringLength;
            // Rounding can lift a tiny negative p to exactly the ring length, past the last cell.
            if (p >= ringLength)
                p = 0.0f;
        }
        // Not negative now: the integer part is the floor.
        const int i0 = static_cast<int>(p);
        const float fraction = p - static_cast<float>(i0);
        const int i1 = i0 + 1 == size ? 0 : i0 + 1;
        return (1.0f - fraction) * ring[i0] + fraction * ring[i1];
    };
    for (int t = 0; t < n; ++t) {
        // The write comes first because the nearest tap can be less than a sample behind w, and
        // its upper neighbour is then this very cell.
        ring[w] = in[t];
        const float s = sine[t], c = cosine[t];
        // The taps move in opposed pairs: while one delay lengthens and lowers the pitch, its
        // partner shortens and raises it. The sine and cosine pairs do so a quarter turn apart.
        const float sum = tapGains_[0] * tap(side.tapBase[0] + depth * s) + tapGains_[1] * tap(side.tapBase[1] - depth * s) +
                          tapGains_[2] * tap(side.tapBase[2] + depth * c) + tapGains_[3] * tap(side.tapBase[3] - depth * c);
        // The horn is quietest when s is 1, where the first tap's delay is longest. At the default
        // tremolo a is 0.44, so the gain swings between 0.56 and 1.44.
        horn[t] = (1.0f - a * s) * sum;
        w = w + 1 == size ? 0 : w + 1;
    }
    side.writeIndex = w;
}

void fxRotaryRack::processBlock(float* const* in, float* const* out, int channels, int n)
{
    const bool stereo = channels > 1;
    Side& left = sides_[0];
    Side& right = sides_[1];
    // All five rotors advance in mono too, so the right pair does not fall behind the left if the
    // channel count changes.
    rotors_[kLeftHornSine].getVectorRotary(left.hornSine.data(), n);
    rotors_[kLeftHornCosine].getVectorRotary(left.hornCosine.data(), n);
    rotors_[kRightHornSine].getVectorRotary(right.hornSine.data(), n);
    rotors_[kRightHornCosine].getVectorRotary(right.hornCosine.data(), n);
    rotors_[kDrum].getVectorRotary(drumLfo_.data(), n);

    float* cab = cabinet_.data();
    float drive = driveGain_;
    const float driveTarget = driveTarget_;
    for (int t = 0; t < n; ++t) {
        // Closes a thousandth of the gap per sample, about 21 ms at 48 kHz; the share and mix
        // glides below are ten times faster.
        drive += (driveTarget - drive) * 0.001f;
        cab[t] = (stereo ? 0.5f * (in[0][t] + in[1][t]) : in[0][t]) * drive;
    }
    driveGain_ = drive;
    cabinet(n);

    const int sideCount = stereo ? 2 : 1;
    // The sides read the same cabinet_ signal, but each has its own ring and rotor waves, and that
    // sets left and right apart.
    for (int k = 0; k < sideCount; ++k)
        hornDoppler(sides_[static_cast<size_t>(k)], n);

    // Each side's microphone signal replaces its horn band.
    const float* drum = drum_.data();
    float drumShare = drumShare_, hornShare = hornShare_;
    for (int t = 0; t < n; ++t) {
        drumShare += (drumShareTarget_ - drumShare) * 0.01f;
        hornShare += (hornShareTarget_ - hornShare) * 0.01f;
        for (int k = 0; k < sideCount; ++k) {
            float& v = sides_[static_cast<size_t>(k)].horn[static_cast<size_t>(t)];
            v = (hornShare * v + drumShare * drum[t]) * outputGain_;
        }
    }
    drumShare_ = drumShare;
    hornShare_ = hornShare;
    for (int k = 0; k < sideCount; ++k) {
        Side& side = sides_[static_cast<size_t>(k)];
        side.bassPeak.vDSP_process(side.horn.data(), side.horn.data(), static_cast<unsigned>(n));
        side.presencePeak.vDSP_process(side.horn.data(), side.horn.data(), static_cast<unsigned>(n));
    }

    const float* micL = left.horn.data();
    const float* micR = right.horn.data();
    float dry = dry_, wet = wet_;
    for (int t = 0; t < n; ++t) {
        dry += (dryTarget_ - dry) * 0.01f;
        wet += (wetTarget_ - wet) * 0.01f;
        // The input is read again here, so nothing above may write to out: a caller working in
        // place would lose its dry signal.
        out[0][t] = dry * in[0][t] + wet * micL[t];
        if (stereo)
            out[1][t] = dry * in[1][t] + wet * micR[t];
    }
    dry_ = dry;
    wet_ = wet;
}
