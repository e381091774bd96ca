#include "Delay/SyncedDelayFrame.h"

#include "Common/tempo/DelayBPM.h"
#include "Common/ParamBounds.h"

std::wstring SyncedDelayFrame::getParameterText(int index)
{
    if (index == timeIndex_ && !timeTextSynced())
        return DelayBPM::millisecondsText(timeInUseMs());
    return getParameterText(index, getParameter(index));
}

std::wstring SyncedDelayFrame::getParameterText(int index, float value)
{
    if (index != timeIndex_)
        return FxFrame::getParameterText(index, value);
    const float v = boundedUnit(value);
    return DelayBPM::timeText(v, timeTextSynced(), freeTimeMs(v));
}
