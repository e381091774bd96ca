/*
 * Checks printf-style formatting into wide and narrow strings: narrow arguments in wide formats,
 * the length cap, and independence from the C locale.
 */
#include "Common/StringFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

TEST(StringFormat, FormatsWideTextWithNarrowStrings)
{
    EXPECT_EQ(wstringWithFormat(L"%1.1f", 5.0f), L"5.0");
    EXPECT_EQ(wstringWithFormat(L"Pregain %1.2ff dB", 3.5f), L"Pregain 3.50f dB");
    EXPECT_EQ(wstringWithFormat(L"2.1.1.%s", "4691"), L"2.1.1.4691");
    EXPECT_EQ(stringWithFormat("%d-%s", 7, "x"), "7-x");
}

TEST(StringFormat, LongTextsAreCutAt2046Characters)
{
    const std::string narrow(5000, 'a');
    const std::wstring wide = wstringWithFormat(L"%s", narrow.c_str());
    EXPECT_EQ(wide.size(), 2046u);
    EXPECT_EQ(wide, std::wstring(2046, L'a'));
    EXPECT_EQ(stringWithFormat("%s", narrow.c_str()).size(), 2046u);
    // Exactly at the cap, so nothing is cut.
    EXPECT_EQ(wstringWithFormat(L"%s", std::string(2046, 'b').c_str()).size(), 2046u);
}

TEST(StringFormat, NumbersUseAPointUnderADecimalCommaLocale)
{
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const std::wstring wide = wstringWithFormat(L"%1.2f", 0.25f);
    const std::string narrow = stringWithFormat("%1.2f", 0.25f);
    // Restored before the expectations, so a failure cannot leave the comma locale to later tests.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(wide, L"0.25");
    EXPECT_EQ(narrow, "0.25");
}
