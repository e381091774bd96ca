/*
 * Looks up tempo note names and lengths in the full 16-row table; x = 0.5 gives int(7.5) = 7,
 * "1/8t", about 0.167 s at 120 bpm.
 */
#include "Common/tempo/TarnDelayDelayBPM.h"

const std::array<TarnDelayDelayBPM::Row, TarnDelayDelayBPM::kRows> TarnDelayDelayBPM::s_TarnDelayDelayBPMDatabase =
    kNoteValues;

int TarnDelayDelayBPM::rowIndex(float x)
{
    return noteRow(x, kRows);
}

float TarnDelayDelayBPM::getBPMTime(float x, float bpm)
{
    return noteSeconds(s_TarnDelayDelayBPMDatabase[static_cast<size_t>(rowIndex(x))], bpm);
}

std::wstring TarnDelayDelayBPM::getBPMName(float x)
{
    return s_TarnDelayDelayBPMDatabase[static_cast<size_t>(rowIndex(x))].name;
}
