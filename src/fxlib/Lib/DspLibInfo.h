#pragma once

// Build date, time and version of the effect library, for the native command
// that reports them ("date", "time", "revision").
struct DspLibInfo {
    int code = 0;
    wchar_t date[1024] = {};
    wchar_t time[1024] = {};
    wchar_t revision[1024] = {};
};

void GetDspLibInfo(DspLibInfo& info);
