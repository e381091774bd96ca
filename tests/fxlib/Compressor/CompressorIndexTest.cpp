#include "Lib/FxRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// What a compressor answers for an index outside its parameters: no value,
// no effect on the others, and the texts each one has always given (the
// effects on the older base read the knob law, the studio ones mostly
// nothing).
TEST(CompressorIndexes, OutsideTheCountChangeNothingAndKeepTheirTexts)
{
    const struct {
        const char* key;
        const wchar_t* storedText;
        const wchar_t* valueText; // of 0.5, and of 7 (held to 1 where the texts hold values)
        const wchar_t* farValueText;
    } cases[] = {
        {"Compressor", L"0.0", L"5.0", L"70.0"},  {"BlueComp", L"0.0", L"5.0", L"70.0"},
        {"RedComp", L"0.0", L"5.0", L"70.0"},     {"BassComp", L"0.0", L"5.0", L"70.0"},
        {"KeeleyComp", L"0.0", L"5.0", L"70.0"},  {"ThreeBandComp", L"", L"5.0", L"70.0"},
        {"BBEOpticalComp", L"", L"5.0", L"10.0"}, {"AdvComp", L"", L"", L""},
        {"Squasher", L"", L"", L""},              {"CompRack", L"", L"", L""},
        {"LA2A", L"", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::unique_ptr<DravikLib::IFxCommon> fx(DravikLib::CreateFx(c.key));
        ASSERT_NE(fx, nullptr);
        const int count = fx->getNumParameters();
        std::wstring before;
        for (int i = 0; i < count; ++i)
            before += fx->getParameterText(i);
        for (int index : {-1, count}) {
            fx->setParameter(index, 0.9f);
            EXPECT_EQ(fx->getParameter(index), 0.0f);
            EXPECT_EQ(fx->getParameterText(index), c.storedText);
            EXPECT_EQ(fx->getParameterText(index, 0.5f), c.valueText);
            EXPECT_EQ(fx->getParameterText(index, 7.0f), c.farValueText);
        }
        std::wstring after;
        for (int i = 0; i < count; ++i)
            after += fx->getParameterText(i);
        EXPECT_EQ(after, before);
    }
}

} // namespace
