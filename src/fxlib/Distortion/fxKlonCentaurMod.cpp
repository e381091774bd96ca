#include "Distortion/fxKlonCentaurMod.h"

#include "Common/DspMath.h"
#include "Common/FastMath.h"
#include "Distortion/DriveSections.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<FxParam, fxKlonCentaurMod::kNumParams> kParams = {{
    {.name = "Gain", .defaultValue = 0.5f},
    {.name = "Treble", .defaultValue = 0.88f},
    {.name = "Level", .defaultValue = 1.0f},
}};

// Twice the rate, the clipper averaged over half steps (what folds back at
// full gain stays 65 dB down; three times the rate with whole steps gave 62).
constexpr int kFactor = 2;
constexpr float kPreOffsetDb = 32.16f;
constexpr float kPostOffsetDb = -5.76f;
constexpr float kBassHz = 171.0f;
constexpr float kBassQ = 0.4f;

constexpr SoftRationalCurve kClipper{0.37f, 0.5f, 0.52f};

} // namespace

float fxKlonCentaurMod::clip(float s)
{
    return kClipper.value(s);
}

void fxKlonCentaurMod::DynamicMix::setSampleRate(float rate)
{
    attack = onePoleCoefficient(0.0005f, rate);
    release = onePoleCoefficient(0.001f, rate);
    // The bass peak's centre and width are fixed; only its gain follows the
    // blend, so the cookbook design per sample needs just the gain's power.
    const float w0 = (LibCommon::pi + LibCommon::pi) * kBassHz / rate;
    sincosf(w0, &bassSin, &bassCos);
    FiltBiquad flat;
    flat.setPK(0.0f, kBassHz, kBassQ, rate);
    bass = flat.sampler();
    bassGainDb = 0.0f;
}

void fxKlonCentaurMod::DynamicMix::clear()
{
    envelope = 0.0f;
    bass.z1 = bass.z2 = bass.z3 = bass.z4 = 0.0f;
}

void fxKlonCentaurMod::DynamicMix::process(const float* clean, const float* in, float* out, int n)
{
    for (int done = 0; done < n; done += kPiece)
        processPiece(clean + done, in + done, out + done, std::min(kPiece, n - done));
}

void fxKlonCentaurMod::DynamicMix::processPiece(const float* clean, const float* in, float* out, int n)
{
    // The envelope is compared with the threshold as a gain (the level in dB
    // is above it exactly when the envelope is above its gain).
    const float threshold = dbToGain(thresholdDb);
    const float alpha = bassSin / (2.0f * kBassQ);
    // The envelope and the blend first, sample by sample: they never wait on
    // the peak's output.
    float blend[kPiece], gainsDb[kPiece];
    float e = envelope, m = mix;
    for (int i = 0; i < n; ++i) {
        const float p = in[i];
        const float a = std::fabs(p);
        e += (0.0f - e) * release;
        // Rises by (a - e) attack when a is above it; adding 0 otherwise
        // leaves it as it is (it never falls below 0).
        e += std::max(a - e, 0.0f) * attack;
        const float target = fastmath::select(e >= 0.0001f && e > threshold, aboveValue, 0.0f);
        m += (target - m) * 0.01f;
        blend[i] = p + m * clean[i];
        gainsDb[i] = 3.0f * m;
    }
    envelope = e;
    mix = m;
    // Then the peak's design for every sample's gain, setPK(3 m dB, 171 Hz,
    // Q 0.4) with the centre's sine and cosine kept, in a loop without
    // branches that runs in vector lanes.
    float b0[kPiece], b1[kPiece], b2[kPiece], a2[kPiece];
    for (int i = 0; i < n; ++i) {
        const float A = fastmath::dbToGain(0.5f * gainsDb[i]);
        const float a0 = 1.0f + alpha / A;
        b0[i] = (1.0f + alpha * A) / a0;
        b1[i] = (-2.0f * bassCos) / a0;
        b2[i] = (1.0f - alpha * A) / a0;
        a2[i] = (1.0f - alpha / A) / a0;
    }
    // The peak takes a sample's design where its gain moved (held in locals,
    // which no store to out can reach).
    FiltBiquad::Sampler peak = bass;
    float designedDb = bassGainDb;
    for (int i = 0; i < n; ++i) {
        if (gainsDb[i] != designedDb) {
            designedDb = gainsDb[i];
            peak.b0 = b0[i];
            peak.b1 = b1[i];
            peak.b2 = b2[i];
            peak.a1 = b1[i];
            peak.a2 = a2[i];
        }
        out[i] = peak.stepVector(blend[i]);
    }
    bass = peak;
    bassGainDb = designedDb;
}

fxKlonCentaurMod::fxKlonCentaurMod()
    : DriveFx(kParams)
{
    mid_.setPK(0.0f, 1340.0f, 0.1f, rate());
    treble_.setHS(-0.047598839f, 914.0f, 2.2f, rate());
    level_.setType(3);
    applyDefaults();
    onSampleRateChanged();
}

void fxKlonCentaurMod::applyParameter(int index, float v)
{
    switch (index) {
    case kGain:
        gainTarget_ = Taper::law(3, v);
        break;
    case kTreble:
        trebleTarget_ = v;
        break;
    case kLevel:
        level_.setKnob(static_cast<float>(0.55 * static_cast<double>(v)));
        break;
    }
}

void fxKlonCentaurMod::reset()
{
    mix_.clear();
    for (FiltBiquad* f : {&mid_, &treble_})
        f->clearHistory();
    for (FiltBiquad& f : input_)
        f.clearHistory();
    for (FiltBiquad& f : output_)
        f.clearHistory();
    dcBlocker_.clearHistory();
    stage_.clear();
    clipper_.clear(kClipper);
}

void fxKlonCentaurMod::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    clipper_.prepare(blockCapacity() * stage_.factor(), true);
    setDCBlocker(dcBlocker_, 0.997f);
    input_[0].setPK(7.6f, 612.0f, 0.7f, fs);
    input_[1].setLS(-18.3f, 262.0f, 2.1f, fs);
    input_[2].setHS(-3.0f, 1440.0f, 0.7f, fs);
    output_[0].setHS(-18.0f, 3150.0f, 4.0f, fs);
    output_[1].setLS(7.0f, 205.0f, 4.5f, fs);
    output_[2].setPK(6.0f, 4580.0f, 1.4f, fs);
    mix_.setSampleRate(fs);
    reapply({kGain, kTreble, kLevel});
}

float fxKlonCentaurMod::trebleShelfDb(float t)
{
    const float t3 = std::pow(t, 3.0f);
    if (t <= 0.5f)
        return 38.4f * t3 - 36.1714f * t * t + 29.0333f * t - 10.3214f;
    return 76.8f * t3 - 140.5714f * t * t + 104.0952f * t - 26.3524f;
}

float fxKlonCentaurMod::trebleShelfHz(float t)
{
    return t <= 0.5f ? 914.0f : 1010.0f;
}

void fxKlonCentaurMod::updateTrebleKnob()
{
    treble_.setHS(trebleShelfDb(trebleKnob_), trebleShelfHz(trebleKnob_), 2.2f, rate());
}

void fxKlonCentaurMod::updateGainKnob()
{
    float preDb = kPreOffsetDb, midDb = 0.0f, postDb = kPostOffsetDb;
    if (gain_ > 0.5f) {
        const float t1 = Taper::law(1, (gain_ - 0.5f) * 2.0f);
        preDb = 11.3f * t1 + kPreOffsetDb;
        midDb = 12.4f * t1;
        postDb = -4.0f * t1 + kPostOffsetDb;
    } else if (gain_ < 0.5f) {
        const float t4 = Taper::law(4, static_cast<float>((0.5 - static_cast<double>(gain_)) * 2.0));
        preDb = -1.7f * t4 + kPreOffsetDb;
        midDb = -3.3f * t4;
    }
    preGain_ = dbToGain(preDb);
    postGain_ = dbToGain(postDb);
    mid_.setPK(midDb, 1340.0f, 0.1f, rate());
}

void fxKlonCentaurMod::stepControls()
{
    trebleKnob_ += (trebleTarget_ - trebleKnob_) * 0.1f;
    updateTrebleKnob();
    gain_ += (gainTarget_ - gain_) * 0.1f;
    updateGainKnob();
}

void fxKlonCentaurMod::processBlock(const float* x, float* y, int n)
{
    // y serves as the work buffer: the frame keeps x, the clean signal, apart.
    const unsigned count = static_cast<unsigned>(n);
    for (int i = 0; i < n; ++i)
        y[i] = preGain_ * x[i];
    runSeries(y, n, {&input_[0], &input_[1], &input_[2], &mid_});
    const float post = postGain_;
    stage_.process(y, n, [this, post](float* s, int m) {
        clipper_.process(kClipper, s, m);
        for (int i = 0; i < m; ++i)
            s[i] *= post;
    });
    dcBlocker_.vDSP_process(y, y, count);
    mix_.process(x, y, y, n);
    runSeries(y, n, {&output_[0], &output_[1], &output_[2], &treble_});
    level_.process(y, y, count);
}
