#include "Common/tempo/DelayBPM.h"

#include "Common/StringFormat.h"

#include <array>

namespace {

struct Note {
    const wchar_t* name;
    float factor; // fraction of a whole note
};

constexpr std::array<Note, DelayBPM::noteCount> kNotes = {{
    {L"1/32", 0.03125f},
    {L"1/16", 0.0625f},
    {L"1/16t", 1.0f / 24.0f},
    {L"1/16d", 0.09375f},
    {L"1/8", 0.125f},
    {L"1/8t", 1.0f / 12.0f},
    {L"1/8d", 0.1875f},
    {L"1/4", 0.25f},
    {L"1/4t", 1.0f / 6.0f},
    {L"1/4d", 0.375f},
    {L"1/2", 0.5f},
    {L"1/2t", 1.0f / 3.0f},
    {L"1/2d", 0.75f},
    {L"1/1", 1.0f},
}};

} // namespace

int DelayBPM::noteIndex(float knob)
{
    const float row = knob * static_cast<float>(noteCount - 1);
    if (!(row > 0.0f))
        return 0;
    if (row >= static_cast<float>(noteCount - 1))
        return noteCount - 1;
    return static_cast<int>(row);
}

float DelayBPM::getBPMTime(float knob, float bpm)
{
    return 60.0f / bpm * 4.0f * kNotes[static_cast<size_t>(noteIndex(knob))].factor;
}

std::wstring DelayBPM::getBPMName(float knob)
{
    return kNotes[static_cast<size_t>(noteIndex(knob))].name;
}

std::wstring DelayBPM::millisecondsText(float ms)
{
    return wstringWithFormat(L"%1.0fms", ms);
}
