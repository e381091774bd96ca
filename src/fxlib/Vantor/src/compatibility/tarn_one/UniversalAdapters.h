#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FxFrame.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

// What the two universal Vantor effects share: how a physical parameter value
// names a whole number, an enumeration's text, and the two-decimal text; how
// many channels a block writes and how the engine runs over it; and the
// effect frame of an engine driven by a working preset record.
namespace qv::vantor::universal {

// The whole part of v (truncated toward zero). A value beyond the int range,
// or not a number, gives INT_MIN, which no enumeration holds: converting it
// directly would be undefined and could pick any entry of a table.
inline int wholePart(float v)
{
    if (!(std::fabs(v) < 2147483648.0f)) // 2^31
        return INT_MIN;
    return static_cast<int>(v);
}

// The name of entry wholePart(v) of names, or "Unknown".
inline std::wstring enumerationText(std::span<const char* const> names, float v)
{
    const int n = wholePart(v);
    if (n < 0 || n >= static_cast<int>(names.size()))
        return L"Unknown";
    return wstringWithFormat(L"%s", names[static_cast<size_t>(n)]);
}

// One field of a record (or of a part of one) an edit names: a number
// stored as given, a switch (on above 0.5), or a whole number (the value's
// whole part). A whole number with a range takes only values inside it; one
// outside keeps the field, or takes outside when that is not -1.
template <class Part>
struct NamedField {
    const char* name;
    float Part::*number = nullptr;
    bool Part::*flag = nullptr;
    int Part::*whole = nullptr;
    bool ranged = false;
    int lo = 0, hi = 0, outside = -1;

    // The value the field reads back as a parameter.
    constexpr float read(const Part& part) const
    {
        if (number != nullptr)
            return part.*number;
        if (flag != nullptr)
            return part.*flag ? 1.0f : 0.0f;
        return static_cast<float>(part.*whole);
    }
};

// Sets the field of part that name names; nothing for a name that none has.
template <class Part, size_t N>
void editField(Part& part, const std::array<NamedField<Part>, N>& fields, std::string_view name, float value)
{
    for (const NamedField<Part>& f : fields) {
        if (name != f.name)
            continue;
        if (f.number != nullptr) {
            part.*f.number = value;
        } else if (f.flag != nullptr) {
            part.*f.flag = value > 0.5f;
        } else {
            const int w = wholePart(value);
            if (!f.ranged || (w >= f.lo && w <= f.hi))
                part.*f.whole = w;
            else if (f.outside != -1)
                part.*f.whole = f.outside;
        }
        return;
    }
}

// The text law of an enumeration (a FxParam's text): the name of entry
// wholePart(v) of Names, or "Unknown".
template <const auto& Names>
std::wstring namesText(float v)
{
    return enumerationText(Names, v);
}

// The filter types both effects' equalisers take, by number.
inline constexpr std::array<const char*, 7> kFilterTypeNames = {"HighPass", "LowPass", "LowShelf", "HighShelf",
                                                                "Peak",     "Notch",   "Bypass"};

// A physical value as a stream set to fixed with precision 2 shows it.
inline std::wstring twoDecimals(float v)
{
    return wstringWithFormat(L"%.2f", static_cast<double>(v));
}

// The value list of a discrete parameter: the enumeration numbers themselves.
template <int First, int Last>
inline constexpr std::array<float, Last - First + 1> kNumbers = [] {
    std::array<float, Last - First + 1> values{};
    for (int n = First; n <= Last; ++n)
        values[static_cast<size_t>(n - First)] = static_cast<float>(n);
    return values;
}();

// A block handed over with a second channel gets the mono result in it too.
// The multi-channel wrapper hands each instance one channel: the entry after
// it is the next instance's channel (or lies past the caller's array), so it
// is never written.
inline int channelsToWrite(const DravikLib::IFxCommon::ProcessParam& param)
{
    const bool second = param.iChannels >= 2 && param.inputs[1] != nullptr && param.outputs[1] != nullptr;
    return second ? 2 : 1;
}

// The engine over channel 0 of a block, in pieces no longer than the scratch
// it writes into (the engine does not run in place), mirrored to a second
// channel when there is one.
template <class Engine>
void runOnChannelZero(Engine& engine, float* scratch, int scratchLength, float** in, float** out, int numSamples,
                      int channels)
{
    for (int done = 0; done < numSamples; done += scratchLength) {
        const int n = std::min(scratchLength, numSamples - done);
        engine.processBlock(in[0] + done, scratch, n);
        std::copy_n(scratch, n, out[0] + done);
    }
    if (channels > 1 && numSamples > 0)
        std::copy_n(out[0], numSamples, out[1]);
}

// The frame of a universal effect: Engine (the preamp or the power amp)
// plays a working Preset record that the parameters edit. An edit marks the
// record and the next block applies it whole. Parameters are stored as
// given (physical units); a number's text has two decimals and its value
// list is empty, since it has no range.
template <class Engine, class Preset>
class Adapter : public FxFrame {
public:
    using FxFrame::getParameterText;
    // The text of an index outside the count is a number's too.
    std::wstring getParameterText(int index, float value) override
    {
        return validIndex(index) ? FxFrame::getParameterText(index, value) : twoDecimals(value);
    }
    TypeAndValueList getParameterTypeAndValueList(int index) override
    {
        if (!validIndex(index) || param(index).choices.empty())
            return {0, {}};
        return FxFrame::getParameterTypeAndValueList(index);
    }
    void process(float** in, float** out, int numSamples) override { processBlock(in, out, numSamples, 1); }
    void process(const ProcessParam& param) override
    {
        processBlock(param.inputs, param.outputs, param.iNumSamples, channelsToWrite(param));
    }
    void reset() override
    {
        engine_.reset();
        // The scratch keeps its length: reset runs on the audio thread too.
        std::fill_n(scratch_.data, scratch_.size, 0.0f);
        onSampleRateChanged();
    }

    // Hands the working record to the engine with the knobs that act at once.
    virtual void applyWorkingPreset() = 0;

    const Preset& workingPreset() const { return preset_; }
    bool presetChanged() const { return presetChanged_; }
    const Engine& engine() const { return engine_; }

protected:
    static constexpr int kMaxBlock = 4096;

    explicit Adapter(std::span<const FxParam> params)
        : FxFrame(params, Storage::AsGiven)
    {
        scratch_.resizeTo(kMaxBlock);
        engine_.setSampleRate(rate());
    }

    Engine engine_{kMaxBlock};
    Preset preset_{};
    bool presetChanged_ = false;

private:
    // One block of channels channels: the engine on channel 0, mirrored to a second.
    void processBlock(float** in, float** out, int numSamples, int channels)
    {
        processWithFade(in, out, numSamples, channels, [&] {
            if (presetChanged_) {
                applyWorkingPreset();
                presetChanged_ = false;
            }
            runOnChannelZero(engine_, scratch_.data, kMaxBlock, in, out, numSamples, channels);
        });
    }

    AutoBuffer scratch_; // the engine's output, sized once to the longest block it takes
};

} // namespace qv::vantor::universal
