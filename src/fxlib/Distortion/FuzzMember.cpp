#include "Distortion/FuzzMember.h"

std::wstring FuzzMember::getParameterText(int index)
{
    if (index == kSag)
        return fuzz::sagText(sag_);
    return DriveFx::getParameterText(index);
}

std::wstring FuzzMember::getParameterText(int index, float value)
{
    if (index == kSag)
        return fuzz::sagText(fuzz::sagMode(value));
    return DriveFx::getParameterText(index, value);
}

DravikLib::IFxCommon::TypeAndValueList FuzzMember::getParameterTypeAndValueList(int index)
{
    if (index == kSag)
        return fuzz::sagValueList();
    return {0, {0.0f, 1.0f}};
}

void FuzzMember::reset()
{
    core_.clearFollower();
    volume_.value = 0.0f;
}
