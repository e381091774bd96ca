/*
 * Builds amps from small JSON layouts and checks how controls carry values between the amp's
 * parameters and its stages. A test passes a layout to make(), moves a control with setParameter
 * or a stage with setStage, and looks at the opposite side. Switches translate through tables, so
 * a value outside the table has its own rule for writing and for reading. Layout faults show up as
 * log lines, which is why the capture is created before the amp.
 */
#include "AmpFixtures.h"

#include "support/LogCapture.h"

#include "QvAudioSDK/util/TextHelpers.h"

#include <cmath>

using namespace ampfixture;
using qv::tarn_amp::param::valuesMatch;

namespace {

constexpr const char* kStage = "Amp.Transformer";

struct ControlLayout : ::testing::Test {
    // Registers the layout under one fixed id, replacing what an earlier call stored, and builds
    // an amp from it with the two fixture stages.
    AmpUnderTest make(const std::string& layout)
    {
        presets.add("fixture", kTwoStages, layout);
        return AmpUnderTest(presets, "fixture");
    }
    FixturePresets presets;
};

// Displayed 0, 0.5 and 1 stand for stage values 0.1, 0.5 and 0.9. The outer steps differ between
// the two sides, so a missing translation shows there.
const char* kSingleSwitch = R"({"type": "singleSwitch", "displayName": "Bright",
    "blockInfo": {"id": "Amp.Transformer", "instanceOrder": 0, "index": 2},
    "stepValues": [{"displayValue": 0, "dspValue": 0.1}, {"displayValue": 0.5, "dspValue": 0.5},
                   {"displayValue": 1, "dspValue": 0.9}]})";

// There is an entry for Boost alone, Fat alone and both together, but none for both off.
const char* kCompositeSwitch = R"({"type": "compositeSwitch", "numSwitches": 2,
    "blockInfo": {"id": "Amp.Transformer", "instanceOrder": 0, "index": 3},
    "displayNames": ["Boost", "Fat"], "toggleOn": ["Boost on", "Fat on"], "toggleOff": ["Boost off", "Fat off"],
    "combinations": [{"configuration": [1, 0], "val": 0.25}, {"configuration": [0, 1], "val": 0.75},
                     {"configuration": [1, 1], "val": 1.0}]})";

} // namespace

TEST(ControlValues, MatchWithinThreeEpsilonsOrTheSmallestNormal)
{
    struct Row {
        float a, b;
        bool match;
    };
    // The neighbour of 0.5 is about 6e-8 away and matches, 0.5001 does not. Next to zero, 1e-39
    // matches because it lies below the smallest normal float, about 1.2e-38, while 1e-30 lies
    // above it. At 1, a gap of exactly three epsilons still counts as a match.
    for (const Row& row : {Row{0.5f, std::nextafter(0.5f, 1.0f), true}, Row{0.5f, 0.5001f, false},
                           Row{0.0f, 0.0f, true}, Row{0.0f, 1.0e-39f, true}, Row{0.0f, 1.0e-30f, false},
                           Row{1.0f, 1.0f + 3.0f * 1.1920929e-7f, true}, Row{-0.5f, 0.5f, false}}) {
        SCOPED_TRACE(::testing::Message() << row.a << " " << row.b);
        EXPECT_EQ(valuesMatch(row.a, row.b), row.match);
    }
}

TEST_F(ControlLayout, SingleSwitchTranslatesStepsBothWays)
{
    AmpUnderTest t = make(std::string("[") + kSingleSwitch + "]");
    ASSERT_EQ(t.amp.getNumParameters(), 1);
    t.amp.setParameter(0, 0.5f);
    EXPECT_FLOAT_EQ(t.stageValue(kStage, 2), 0.5f);
    t.amp.setParameter(0, 0.4f); // no step: nothing written
    EXPECT_FLOAT_EQ(t.stageValue(kStage, 2), 0.5f);
    struct Row {
        float stage, shown;
    };
    // 0.3 matches no step and so reads as display value 0, the same as a real match on 0.1.
    for (const Row& row : {Row{0.9f, 1.0f}, Row{0.1f, 0.0f}, Row{0.3f, 0.0f}, Row{0.5f, 0.5f}}) {
        t.setStage(kStage, 2, row.stage);
        EXPECT_FLOAT_EQ(t.amp.getParameter(0), row.shown) << row.stage;
    }
    // The stage's own text, not a step name.
    EXPECT_EQ(t.amp.getParameterText(0), qv::utf8toWStr(t.stage(kStage)->core()->paramValueString(2)));
}

TEST_F(ControlLayout, CompositeSwitchWritesTheMatchingPattern)
{
    AmpUnderTest t = make(std::string("[") + kCompositeSwitch + "]");
    ASSERT_EQ(t.amp.getNumParameters(), 2);
    t.setStage(kStage, 3, 0.5f);
    // Right after creation every switch is off, whatever the stage holds.
    EXPECT_EQ(t.amp.getParameter(0), 0.0f);
    EXPECT_EQ(t.amp.getParameterText(1), L"Fat off");

    struct Row {
        int sw;
        float value;
        float stage;
    };
    // Switch 0 on gives pattern [1, 0] and 0.25; adding switch 1 gives [1, 1] and 1.0; switch 0
    // off leaves [0, 1] and 0.75. The last row reaches [0, 0], which has no entry, so the stage
    // keeps 0.75.
    for (const Row& row : {Row{0, 1.0f, 0.25f}, Row{1, 1.0f, 1.0f}, Row{0, 0.0f, 0.75f}, Row{1, 0.0f, 0.75f}}) {
        t.amp.setParameter(row.sw, row.value);
        EXPECT_FLOAT_EQ(t.stageValue(kStage, 3), row.stage) << row.sw << " " << row.value;
    }
    t.amp.setParameter(1, NAN); // not a number counts as on
    EXPECT_EQ(t.amp.getParameter(1), 1.0f);
    EXPECT_EQ(t.amp.getParameterText(1), L"Fat on");
    EXPECT_EQ(t.amp.getParameter(0), 0.0f);
}

TEST_F(ControlLayout, OneToManySwitchSetsEveryTarget)
{
    LogCapture log;
    // Amp.Nope is not in the preset, so it is logged and dropped, and the values line up with the
    // targets that remain: at display value 1, 0.8 goes to Amp.Transformer and 0.9 to
    // Amp.PostProcessing.
    AmpUnderTest t = make(R"([{"type": "oneToManySwitch", "displayName": "Voice",
        "blockInfo": {"id": "Amp.Transformer", "instanceOrder": 0, "index": 4},
        "remainingBlockInfos": [{"id": "Amp.Nope", "instanceOrder": 0, "index": 1},
                                {"id": "Amp.PostProcessing", "instanceOrder": 0, "index": 6}],
        "stepValues": [{"displayValue": 0, "dspValues": [0.1, 0.2], "stepName": "Low"},
                       {"displayValue": 1, "dspValues": [0.8, 0.9], "stepName": "High"}]}])");
    EXPECT_EQ(log.startingWith("ERROR|sigpath|invalid block info").size(), 1u);
    t.amp.setParameter(0, 1.0f);
    EXPECT_FLOAT_EQ(t.stageValue(kStage, 4), 0.8f);
    EXPECT_FLOAT_EQ(t.stageValue("Amp.PostProcessing", 6), 0.9f);
    EXPECT_EQ(t.amp.getParameter(0), 1.0f);
    EXPECT_EQ(t.amp.getParameterText(0), L"High");
    // Amp.Transformer still holds 0.8 from High while 0.2 belongs to Low, so neither step matches
    // in full and the control reads 0.
    t.setStage("Amp.PostProcessing", 6, 0.2f); // only one target matches a step
    EXPECT_EQ(t.amp.getParameter(0), 0.0f);
    EXPECT_EQ(t.amp.getParameterText(0), L"Low"); // the step of display value 0
}

TEST_F(ControlLayout, MissingStagesAndBlockInfosWriteNothingAndReadZero)
{
    LogCapture log;
    // The first knob asks for a second Amp.Transformer, and the preset has just one. The loose
    // knob and the composite switch have no block info, which accounts for the two null errors.
    // The last switch has a valid target but no steps.
    AmpUnderTest t = make("[" + knob(kStage, 1, 0) + R"(, {"type": "knob", "displayName": "Loose"},
        {"type": "compositeSwitch", "numSwitches": 1, "combinations": [{"configuration": [1], "val": 0.5}]},
        {"type": "oneToManySwitch", "blockInfo": {"id": "Amp.Transformer", "instanceOrder": 0, "index": 5}}])");
    EXPECT_EQ(log.startingWith("ERROR|sigpath|invalid block info null").size(), 2u);
    ASSERT_EQ(t.amp.getNumParameters(), 4);
    const std::vector<float> before = {t.stageValue(kStage, 0), t.stageValue(kStage, 5)};
    for (int i = 0; i < 4; ++i)
        t.amp.setParameter(i, 0.7f);
    EXPECT_EQ(t.stageValue(kStage, 0), before[0]);
    EXPECT_EQ(t.stageValue(kStage, 5), before[1]);
    EXPECT_EQ(t.amp.getParameter(0), 0.0f);
    EXPECT_EQ(t.amp.getParameterText(0), L"");
    EXPECT_EQ(t.amp.getParameter(2), 1.0f); // the composite switch keeps its state
    EXPECT_EQ(t.amp.getParameter(3), 0.0f);
}

TEST_F(ControlLayout, PanelEntriesPerControlKind)
{
    AmpUnderTest t = make("[" + knob(kStage, 0, 0, "Gain") + ", " + kSingleSwitch + R"(,
        {"type": "compositeSwitch", "numSwitches": 3, "displayNames": ["A", 2],
         "blockInfo": {"id": "Amp.Transformer", "instanceOrder": 0, "index": 3}}])");
    // The composite switch is one display with three panel entries, so three displays give 1 + 1 +
    // 3 = 5 parameters. Its names are handed on as the layout has them: the number 2 stays a
    // number and the missing third name becomes null.
    const auto& displays = t.amp.model().layout()->displays();
    ASSERT_EQ(displays.size(), 3u);
    EXPECT_EQ(displays[0]->getUILayout(), parse(R"({"controlName": "Gain", "type": "knob"})"));
    EXPECT_EQ(displays[1]->getUILayout(),
              parse(R"({"controlName": "Bright", "type": "switch", "stopAt": [0.0, 0.5, 1.0]})"));
    EXPECT_EQ(displays[2]->getUILayout(),
              parse(R"([{"controlName": "A", "type": "switch", "stopAt": [0, 1]},
                        {"controlName": 2, "type": "switch", "stopAt": [0, 1]},
                        {"controlName": null, "type": "switch", "stopAt": [0, 1]}])"));
    EXPECT_EQ(t.amp.getNumParameters(), 5);
}

TEST_F(ControlLayout, FaultyControlsStopTheLayoutWithTheirMessage)
{
    struct Row {
        std::string control;
        std::string message; // after "layout controls init: "
    };
    // In the last row the bare 7 is not a target, which leaves two targets for three values.
    // Messages ending in "layout: " are compared only up to that point.
    const std::vector<Row> rows = {
        {R"({"type": "slider"})", "createControl invalid control type: slider"},
        {R"({"displayName": "x"})", "createControl without control type, layout: "},
        {R"({"type": "singleSwitch", "stepValues": {"a": 1}})", "SingleSwitch invalid layout: "},
        {R"({"type": "compositeSwitch", "numSwitches": 2, "combinations": [{"configuration": [1], "val": 1}]})",
         "CompositeSwitch inconsistent switch number, layout: "},
        {R"({"type": "compositeSwitch", "numSwitches": -1})", "CompositeSwitch inconsistent switch number, layout: "},
        {R"({"type": "compositeSwitch", "numSwitches": 2000000000})", "CompositeSwitch inconsistent switch number, layout: "},
        {R"({"type": "oneToManySwitch", "blockInfo": {"id": "Amp.Transformer", "instanceOrder": 0, "index": 1},
             "remainingBlockInfos": [7, {"id": "Amp.Transformer", "instanceOrder": 0, "index": 2}],
             "stepValues": [{"displayValue": 0, "dspValues": [1, 2, 3]}]})",
         "OneToManySwitch inconsistent mapped block, layout: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        LogCapture log;
        // The faulty control sits third, between good knobs, so a count of 2 proves both that the
        // earlier ones are kept and that the one after it is not created.
        AmpUnderTest t = make("[" + knob(kStage, 0, 0) + ", " + knob(kStage, 0, 1) + ", " + row.control + ", "
                              + knob(kStage, 0, 2) + "]");
        EXPECT_EQ(t.amp.getNumParameters(), 2); // the controls before the faulty one
        const auto lines = log.startingWith("ERROR|preset|amp layout init fail: layout controls init: " + row.message);
        EXPECT_EQ(lines.size(), 1u);
    }
}
