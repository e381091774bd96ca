/*
 * Stamps the caller's struct with the date and time this source was compiled, plus a version.
 */
#include "Lib/DspLibInfo.h"

#include <cwchar>

namespace {
constexpr const char* kBuildNumber = "4691";
}

void GetDspLibInfo(DspLibInfo& info)
{
    info.code = 2;
    swprintf(info.date, 1024, L"%s", __DATE__);
    swprintf(info.time, 1024, L"%s", __TIME__);
    swprintf(info.revision, 1024, L"2.1.1.%s", kBuildNumber);
}
