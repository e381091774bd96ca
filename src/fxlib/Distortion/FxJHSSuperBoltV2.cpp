/*
 * Runs two clippers in a row, each in its own oversampled stage, with a high-pass and a
 * drive-dependent gain between them. Filters set by the drive position come before the first
 * clipper, and the tone and output filters follow the second. applyParameter stores targets, the
 * update methods turn positions into gains and designs, and processBlock glides the gains by 1 %
 * per sample. Both update methods also set a gain ahead of the clippers, so tone affects the
 * distortion as well as the colour.
 */
#include "Distortion/FxJHSSuperBoltV2.h"

#include "Common/DspMath.h"
#include "Common/Taper.h"
#include "Distortion/DriveSections.h"

#include <cmath>

namespace {

constexpr std::array<FxParam, FxJHSSuperBoltV2::kNumParams> kParams = {{
    {.name = "Drive", .defaultValue = 0.5f},
    {.name = "Tone", .defaultValue = 0.6f},
    {.name = "Volume", .defaultValue = 0.35f},
    // The switches read as knobs here and in the value list; only the
    // stored text names their position (getParameterText).
    {.name = "GainSwitch", .defaultValue = 0.0f},
}};

constexpr int kFactor = 2;

} // namespace

// The envelope works on the samples in place before the curve clips them, so the order matters.
// factor belongs to the clipper, while coeff is shared by both.
void FxJHSSuperBoltV2::Clipper::process(float* s, int m, float coeff)
{
    envelope.process(s, m, coeff, 1.0f, factor, 0.0f);
    curve.process(kFamilyKnee, s, m);
}

FxJHSSuperBoltV2::FxJHSSuperBoltV2()
    : VoicedDriveFx(kParams)
{
    updateDriveKnob();
    updateToneKnob();
    applyDefaults();
    onSampleRateChanged();
}

void FxJHSSuperBoltV2::applyParameter(int index, float v)
{
    switch (index) {
    case kDrive:
        drive_.target = voicedKnobMap(v);
        break;
    case kTone:
        tone_.target = voicedKnobMap(v);
        break;
    case kVolume:
        // The upper half adds 24 dB per unit of travel: 6 dB at 0.75 and 12 dB at 1.
        level_.target = v < 0.5f ? Taper::law(3, 2.0f * v) : dbToGain(12.0f * 2.0f * (v - 0.5f));
        break;
    case kGainSwitch:
        gainOffsetDb_ = v > 0.5f ? 6.5f : 0.0f;
        // updateDriveKnob adds the offset to the input gain, so the switch has to force a new
        // design.
        drive_.designed = kStale;
        break;
    }
}

std::wstring FxJHSSuperBoltV2::getParameterText(int index)
{
    if (index == kGainSwitch)
        return getParameter(index) > 0.5f ? L"High" : L"Low";
    return VoicedDriveFx::getParameterText(index);
}

void FxJHSSuperBoltV2::reset()
{
    first_.envelope.clear();
    second_.envelope.clear();
    first_.curve.clear(kFamilyKnee);
    second_.curve.clear(kFamilyKnee);
    for (FiltBiquad& f : input_)
        f.clearHistory();
    for (FiltBiquad& f : toneFilters_)
        f.clearHistory();
    for (FiltBiquad& f : output_)
        f.clearHistory();
    clipperShelf_.clearHistory();
    stageHighPass_.clearState();
    outputHighPass_.clearState();
    dcBlocker_.clearHistory();
    firstStage_.clear();
    secondStage_.clear();
}

void FxJHSSuperBoltV2::onSampleRateChanged()
{
    const float fs = rate();
    firstStage_.prepare(kFactor, blockCapacity(), fs);
    secondStage_.prepare(kFactor, blockCapacity(), fs);
    first_.curve.prepare(blockCapacity() * firstStage_.factor());
    second_.curve.prepare(blockCapacity() * secondStage_.factor());
    // One coefficient serves both clippers, which holds only while both stages are prepared with
    // the same factor.
    envelopeCoeff_ = onePoleCoefficient(0.001f * static_cast<float>(firstStage_.factor()), fs);
    outputHighPass_.setHPF(60.0f, fs);
    output_[1].setPK(3.0f, 120.0f, 2.0f, fs);
    output_[2].setPK(-4.0f, 80.0f, 4.0f, fs);
    output_[3].setHS(2.0f, 5000.0f, 4.0f, fs);
    output_[4].setHS(-2.0f, 10000.0f, 4.0f, fs);
    setDCBlocker(dcBlocker_, onePolePole(20.0f, fs));
    drive_.designed = tone_.designed = kStale;
    reapply({kDrive, kTone, kGainSwitch});
}

void FxJHSSuperBoltV2::updateDriveKnob()
{
    const float fs = rate();
    const float d = drive_.value;
    const KnobVoicing<9, 5>& v = driveVoicing;
    inputGain_.target = dbToGain(v(kInputGainDb, d) + 20.0f + gainOffsetDb_);
    input_[0].setHP(0.0f, 24.0f, 0.7f, fs);
    input_[1].setLS(-20.0f, 55.0f, 2.3f, fs);
    input_[2].setHS(v(kShelf1Db, d), v(kShelf1Hz, d), 2.3f, fs);
    input_[3].setHS(v(kShelf2Db, d), v(kShelf2Hz, d), 2.3f, fs);

    // In the lower half the two gains cancel: at d = 0 they are -9 and -7 dB, at d = 0.5 they are
    // -3 and -13 dB, -16 dB in sum both times. Turning up drives the second clipper harder without
    // raising the gain around it.
    float stageDb = 12.0f * d - 9.0f, outputDb = -12.0f * d - 7.0f, driveShelfDb = -23.5f, clipperShelfDb = 0.0f;
    // The upper half starts from the same output gain and drive shelf, -13 and -23.5 dB at e = 0.
    // At d = 0.75, e is 0.5 and they become -13.5 and -30 dB.
    if (d > 0.5f) {
        const float e = 2.0f * (d - 0.5f);
        const float t4 = Taper::law(4, e);
        stageDb = 12.0f * t4 - 3.0f;
        outputDb = -13.0f - e;
        driveShelfDb = -23.5f - 13.0f * e;
        clipperShelfDb = -5.0f * t4;
    }
    stageGain_.target = dbToGain(stageDb);
    outputGain_.target = dbToGain(outputDb);
    output_[0].setHS(driveShelfDb, 10000.0f, 2.0f, fs);
    // The clipper shelf is linear: run after the decimation, at the shelf's
    // own frequency at the effect's rate, it shapes the band as it would at
    // the oversampled rate, for a fraction of the work.
    clipperShelf_.setHS(clipperShelfDb, 10000.0f, 3.5f, fs);
}

void FxJHSSuperBoltV2::updateToneKnob()
{
    const float fs = rate();
    const float t = tone_.value;
    toneLevel_.target = dbToGain(toneVoicing(kToneLevelDb, t));
    // Up to the middle the gain is 1, then it rises to 1.5 dB at t = 0.75 and 3 dB at t = 1. It is
    // applied before the first clipper, whereas toneLevel_ comes after the second.
    toneGain_.target = t > 0.5f ? dbToGain(3.0f * 2.0f * (t - 0.5f)) : 1.0f;
    // Low positions are squeezed into 0.2 to 0.25: t = 0 reads 0.2 and t = 0.25 reads 0.25, so the
    // two pieces join without a jump.
    const float shelfPosition = t <= 0.25f ? 0.2f + 0.2f * t : t;
    toneFilters_[0].setLS(lowShelfVoicing(kLowShelfDb, shelfPosition), lowShelfVoicing(kLowShelfHz, shelfPosition),
                          2.0f, fs);
    toneFilters_[1].setHS(toneVoicing(kShelf2000Db, t), 2000.0f, 4.0f, fs);
    // This corner depends on the rate alone; it follows a rate change because tone_ is marked
    // stale there.
    stageHighPass_.setHPF(19.0f, fs);
}

void FxJHSSuperBoltV2::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    for (int i = 0; i < n; ++i)
        y[i] = -x[i];
    inputGain_.apply(y, n, 0.01f);
    toneGain_.apply(y, n, 0.01f);
    runSeries(y, n, {&input_[0], &input_[1], &input_[2], &input_[3]});
    const float coeff = envelopeCoeff_;
    firstStage_.process(y, n, [this, coeff](float* s, int m) { first_.process(s, m, coeff); });
    // The high-pass keeps a constant offset from the first clipper out of the second, where it
    // would shift the clipping point.
    stageHighPass_.HPF_Process(y, y, count);
    stageGain_.apply(y, n, 0.01f);
    secondStage_.process(y, n, [this, coeff](float* s, int m) {
        second_.process(s, m, coeff);
    });
    outputGain_.apply(y, n, 0.01f);
    FilterSeries output;
    output.add(clipperShelf_);
    for (FiltBiquad& f : toneFilters_)
        output.add(f);
    output.addHighPass(outputHighPass_);
    for (FiltBiquad& f : output_)
        output.add(f);
    output.add(dcBlocker_);
    output.process(y, y, n);
    toneLevel_.apply(y, n, 0.01f);
    level_.apply(y, n, 0.01f);
}
