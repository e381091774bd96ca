#include "Common/tempo/TarnDelayDelayBPM.h"

#include "Common/ParamBounds.h"

const std::array<TarnDelayDelayBPM::Row, TarnDelayDelayBPM::kRows> TarnDelayDelayBPM::s_TarnDelayDelayBPMDatabase = {{
    {L"1/32", 0.03125f},
    {L"1/32t", 1.0f / 48.0f},
    {L"1/32d", 0.046875f},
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

int TarnDelayDelayBPM::rowIndex(float x)
{
    // Unchecked, a position below 0 would read before the table.
    return boundedIndex(static_cast<double>(x * 15.0f), 0, kRows - 1);
}

float TarnDelayDelayBPM::getBPMTime(float x, float bpm)
{
    return 60.0f / bpm * 4.0f * s_TarnDelayDelayBPMDatabase[static_cast<size_t>(rowIndex(x))].factor;
}

std::wstring TarnDelayDelayBPM::getBPMName(float x)
{
    return s_TarnDelayDelayBPMDatabase[static_cast<size_t>(rowIndex(x))].name;
}
