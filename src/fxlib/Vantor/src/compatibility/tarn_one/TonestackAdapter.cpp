/*
 * Turns a model number and three knobs into a tone-stack setting and runs the sound through it
 * after a fixed gain. Choosing a model stores its number, grid and gain, then sets the knobs
 * again, because each row of kToneModels bends their travel differently. Audio takes the gain
 * first and the grid filter second. The knob code looks the row up through modelNumber_, so that
 * number has to be set before the knobs are reapplied.
 */
#include "Vantor/src/compatibility/tarn_one/TonestackAdapter.h"

#include "Common/StringFormat.h"
#include "Vantor/src/compatibility/tarn_one/VantorModels.h"

namespace {

// Rows are filled by position, so the member order here has to match the columns of kToneModels.
struct ToneModel {
    const ToneStackTable* table;
    // Rectifier's 3.162278, for example, is +10 dB.
    float makeupGain; // linear
    // With the bass knob at 0.5, OrangeRockerverb looks up 0.5 x 0.5 + 0.4 = 0.65, and its full
    // travel covers only 0.4 to 0.9.
    float bassScale, bassOffset;
    float midScale, midOffset;
    float trebleScale, trebleOffset;
    const char* name;
};

// Model numbers 0 to 8; the knobs are remapped as scale x knob + offset
// before the grid lookup.
const ToneModel kToneModels[9] = {
    {&EVH_5150III_Table, 2.710192f, 0.85f, 0.0f, 1.0f, 0.0f, 0.75f, 0.25f, "EVH5150III"},
    {&Rectifier_Table, 3.162278f, 0.8f, 0.0f, 1.0f, 0.0f, 0.6f, 0.2f, "Rectifier"},
    {&SLO100_Table, 2.215644f, 1.0f, 0.0f, 1.0f, 0.0f, 0.8f, 0.2f, "SLO100"},
    {&Mark_IV_Table, 5.854638f, 0.65f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, "MarkIV"},
    {&Orange_rockverb_Table, 2.443431f, 0.5f, 0.4f, 1.0f, 0.0f, 0.6f, 0.2f, "OrangeRockerverb"},
    {&PRS_Archon_Table, 2.485994f, 1.0f, 0.0f, 0.5f, 0.0f, 0.6f, 0.2f, "PRSArchon"},
    {&VH4_Table, 2.77332f, 1.0f, 0.0f, 1.0f, 0.0f, 0.8f, 0.2f, "VH4"},
    {&EVH_5150III_Table, 2.710192f, 1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.3f, "Orra"},
    {&SwitchBlade_Table, 5.854638f, 0.8f, 0.2f, 1.0f, 0.0f, 0.5f, 0.3f, "SwitchBlade"},
};

// Numbers outside 0 to 8 play the EVH table with its gain and no remap.
const ToneModel kUnknownModel = {&EVH_5150III_Table, 2.710192f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, "EVH5150III"};

// The result refers to a constant table, so a caller may hold on to it.
const ToneModel& toneModel(int number)
{
    return number >= 0 && number < 9 ? kToneModels[number] : kUnknownModel;
}

// Entries follow the order of Param; a row left out would still compile, as an empty one at the
// end.
constexpr FxParam kParams[TonestackAdapter::kNumParams] = {
    {.name = "Model", .defaultValue = 0.0f, .choices = qv::vantor::kVantorModelValues},
    {.name = "Bass", .defaultValue = 0.5f},
    {.name = "Middle", .defaultValue = 0.5f},
    {.name = "Treble", .defaultValue = 0.5f},
    {.name = "Tone", .defaultValue = 0.5f},
};

} // namespace

TonestackAdapter::TonestackAdapter()
    : MonoFrame(kParams, Storage::AsGiven)
{
    // The runtime gets a grid before the sample rate and the knobs reach it.
    runtime_.table = &EVH_5150III_Table;
    onSampleRateChanged();
    applyDefaults();
}

void TonestackAdapter::applyParameter(int index, float value)
{
    switch (index) {
    case kModel: {
        modelNumber_ = qv::vantor::vantorModelNumber(value);
        const ToneModel& model = toneModel(modelNumber_);
        runtime_.table = model.table;
        makeupGain_ = model.makeupGain;
        reapply({kBass, kMiddle, kTreble});
        break;
    }
    case kBass:
    case kMiddle:
    case kTreble: applyKnobs(); break;
    // kTone ends here, so moving it leaves the sound as it is.
    default: break;
    }
}

void TonestackAdapter::applyKnobs()
{
    const ToneModel& m = toneModel(modelNumber_);
    runtime_.setKnobs(value(kBass) * m.bassScale + m.bassOffset, value(kMiddle) * m.midScale + m.midOffset,
                      value(kTreble) * m.trebleScale + m.trebleOffset);
}

std::wstring TonestackAdapter::getParameterText(int index)
{
    return knobText(value(index));
}

std::wstring TonestackAdapter::getParameterText(int index, float value)
{
    // Knobs read on a 0 to 10 scale: 0.5 shows as 5.0. A model value of 0.003 picks number 3 and
    // gives "[TS:MarkIV] 0.0".
    const float tenths = value * 10.0f;
    if (index == kModel)
        return wstringWithFormat(L"[TS:%s] %1.1f", toneModel(qv::vantor::vantorModelNumber(value)).name, tenths);
    // Knob texts carry the name of the model now playing, not of one asked about.
    const char* name = toneModel(modelNumber_).name;
    switch (index) {
    case kBass: return wstringWithFormat(L"[TS:%s] Bass %1.1f", name, tenths);
    case kMiddle: return wstringWithFormat(L"[TS:%s] Mid %1.1f", name, tenths);
    case kTreble: return wstringWithFormat(L"[TS:%s] Treble %1.1f", name, tenths);
    case kTone: return wstringWithFormat(L"[TS:%s] Tone %1.1f", name, tenths);
    default: return wstringWithFormat(L"[TS:%s] %1.1f", name, tenths);
    }
}

std::wstring TonestackAdapter::getCurrentModelName() const
{
    return qv::vantor::wideName(toneModel(qv::vantor::vantorModelNumber(value(kModel))).name);
}

void TonestackAdapter::processBlock(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    // The gain also moves the input into out, which lets the runtime work in place. Each sample is
    // read before it is written, so in and out may be the same buffer.
    for (int i = 0; i < n; ++i)
        out[i] = in[i] * makeupGain_;
    runtime_.process(out, out, n);
}

void TonestackAdapter::reset()
{
    // The filters' history goes too, so nothing of the last sound rings on.
    runtime_.reset();
    // The stack starts again from the stored knobs, remapped for the current model.
    applyKnobs();
}

void TonestackAdapter::onSampleRateChanged()
{
    // The rate goes in first, so the parameters are set again with the new one in place.
    runtime_.setSampleRate(rate());
    reapplyAll();
}
