#pragma once

#include "Common/IFxCommon.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>
#include <string>
#include <vector>

// What the two universal Vantor effects share: how a physical parameter value
// names a whole number, an enumeration's text, and the two-decimal text; how
// many channels a block writes and how the engine runs over it.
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

// A physical value as a stream set to fixed with precision 2 shows it.
inline std::wstring twoDecimals(float v)
{
    return wstringWithFormat(L"%.2f", static_cast<double>(v));
}

// The value list of a discrete parameter: the enumeration numbers themselves.
inline std::vector<float> numbersFrom(int first, int last)
{
    std::vector<float> values;
    for (int n = first; n <= last; ++n)
        values.push_back(static_cast<float>(n));
    return values;
}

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

} // namespace qv::vantor::universal
