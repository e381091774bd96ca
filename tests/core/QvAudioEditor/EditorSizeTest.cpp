/*
 * Checks how a requested size becomes the editor's size. The table runs width, height, monitor
 * height and the reaper flag through editorSizeFor; the plain tests check the constants behind the
 * rule and its effect on a real component. That last test replaces the shared monitor and host
 * lookups, so it has to reset them when it ends.
 */
#include "core/QvAudioEditor/EditorSize.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase {
    float width;
    float height;
    int monitorHeight;
    bool reaper;
    qv::EditorSize expected;
};

class SizeRule : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeRule, KeepsTheProportionsWithinTheMonitorsLimits)
{
    const SizeCase& c = GetParam();
    EXPECT_EQ(qv::editorSizeFor(c.width, c.height, c.monitorHeight, c.reaper), c.expected);
}

// Only the diagonal of the request counts, so 900 x 1440 gives the same 1439 x 899 as 1440 x 900.
// Fractions are cut off, which explains the lost pixel. A monitor height of 1055 caps the height
// at 949, or at 844 with the flag set.
INSTANTIATE_TEST_SUITE_P(Table, SizeRule,
                         testing::Values(SizeCase{1440, 900, 1055, false, {1439, 899}},
                                         SizeCase{1280, 800, 1055, false, {1280, 800}},
                                         SizeCase{1200, 750, 1055, false, {1199, 749}},
                                         SizeCase{900, 1440, 1055, false, {1439, 899}},
                                         SizeCase{3000, 2000, 1055, false, {1519, 949}},
                                         SizeCase{1440, 900, 1055, true, {1350, 844}},
                                         SizeCase{100, 100, 1055, false, {719, 449}},
                                         SizeCase{0, 0, 1055, false, {719, 449}},
                                         SizeCase{1920, 1200, 2160, false, {1920, 1200}},
                                         SizeCase{1440, 900, 400, false, {647, 404}},
                                         // Negative sizes count by their squares.
                                         SizeCase{-1280, -800, 1055, false, {1280, 800}}));

TEST(SizeRule, ConstantsAreTheProportionsOfA1440By900Window)
{
    // The square root of 1440 * 1440 + 900 * 900 = 2883600.
    const double diagonal = 1698.1166037701887;
    EXPECT_DOUBLE_EQ(qv::widthOverDiagonal, 1440.0 / diagonal);
    EXPECT_DOUBLE_EQ(qv::heightOverDiagonal, 900.0 / diagonal);
}

TEST(SizeRule, SetsTheEditorsSizeFromItsMonitorAndKeepsItsPosition)
{
    qv::setEditorSizeEnvironment({[](const juce::Component&) { return juce::Rectangle<int>(0, 0, 1920, 1055); },
                                  [] { return true; }});
    struct Window : juce::AudioProcessorEditor {
        Window() : juce::AudioProcessorEditor(nullptr) {}
    };
    Window window;
    window.setBounds(30, 40, 100, 100);
    qv::setPluginEditorSize(window, 1440.0f, 900.0f);
    // Same result as the table's 1440 x 900 row with the flag set.
    EXPECT_EQ(window.getBounds(), juce::Rectangle<int>(30, 40, 1350, 844));
    qv::setEditorSizeEnvironment({});
}

} // namespace
