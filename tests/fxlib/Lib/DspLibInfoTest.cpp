/*
 * Checks that GetDspLibInfo fills the caller's struct with the expected code, revision and build
 * stamp.
 */
#include "Lib/DspLibInfo.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <cwctype>

TEST(DspLibInfo, ReportsVersionAndBuildStamp)
{
    DspLibInfo info;
    GetDspLibInfo(info);
    EXPECT_EQ(info.code, 2);
    EXPECT_STREQ(info.revision, L"2.1.1.4691");
    // "Mmm dd yyyy" and "hh:mm:ss".
    EXPECT_EQ(std::wcslen(info.date), 11u);
    EXPECT_EQ(std::wcslen(info.time), 8u);
    EXPECT_EQ(info.time[2], L':');
    // Index 7 is the first digit of the year.
    EXPECT_TRUE(std::iswdigit(info.date[7]));
}
