/*
 * Builds effect chains from JSON presets, writes them back and checks the structure, the
 * parameters, the selection and the log lines. A document comes from a fixture file or from
 * elements that preset wraps, goes through build into the delegate's builder, and returns as a
 * container with an optional selected effect. Top-level elements keep their order in that
 * container up to the mixer; effects after the mixer go into a chain held by the mixer. The
 * delegate then writes the same shape back as one flat array.
 */
#include "EngineTestSupport.h"
#include "TestSigPathDelegate.h"

#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace enginetest;
using qv::engine::LogLevel;

namespace {

// The file is opened in binary so that its bytes reach the parser unchanged; a failed parse is
// reported with the path.
Json::Value readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Json::Value value;
    EXPECT_TRUE(json::readJsonString(text.str(), value)) << path;
    return value;
}

Json::Value fixture(const std::string& name)
{
    return readFile(std::filesystem::path(LUMORA_SOURCE_DIR) / "tests/QvAudioSDK/fixtures" / name);
}

Json::Value parse(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(json::readJsonString(text, value)) << text;
    return value;
}

// A preset without an amp is refused, so test documents start with this one. It takes index 0 of
// the built container, and the elements under test follow from index 1.
const std::string kAmp = R"({"dspId": "TarnOneAmp", "ampId": "amp.classic", "active": true})";

// A preset named "Bad" around the given elements.
Json::Value preset(const std::string& elements)
{
    return parse(R"({"name": "Bad", "sigPath": [)" + elements + "]}");
}

// Walks objects and arrays to any depth. Only a JSON true counts, not the string "true", and the
// object check comes first because members cannot be looked up by name in other kinds of value.
int countSelected(const Json::Value& value)
{
    int count = value.isObject() && value["selected"] == true ? 1 : 0;
    if (value.isObject() || value.isArray())
        for (const Json::Value& member : value)
            count += countSelected(member);
    return count;
}

// The delegate remembers the selection of the latest build only, so a chain has to be written
// before the next one is built if its selection is to appear in the output.
class SigPathJson : public ::testing::Test {
protected:
    TestSigPathDelegate delegate;

    qv::SigpathPresetBuilder::BuildResult build(const Json::Value& document)
    {
        auto result = delegate.builder.create(document);
        // The serializer finds the selected effect by comparing addresses with this pointer;
        // without the assignment no element would be written as selected.
        delegate.selected = result.selected;
        return result;
    }
};

} // namespace

TEST_F(SigPathJson, FixturesReadBackAsTheyWereWritten)
{
    for (const char* name : {"sigpath-plain.json", "sigpath-worked-example.json", "sigpath-middle.json",
                             "sigpath-middle-runs.json"}) {
        const Json::Value document = fixture(name);
        LogCapture log;
        auto result = build(document);
        ASSERT_TRUE(result.container) << name;
        EXPECT_EQ(log.count(LogLevel::Error), 0) << name;
        const Json::Value written = delegate.write(*result.container);
        // JSON equality ignores the order of object members but not the order of array elements,
        // so the chain order is checked too.
        EXPECT_TRUE(written == document["sigPath"]) << name << "\n" << written.toStyledString();
        EXPECT_LE(countSelected(written), 1);
    }
}

TEST_F(SigPathJson, TheWorkedExampleBuildsAPairedDualPath)
{
    auto result = build(fixture("sigpath-worked-example.json"));
    ASSERT_TRUE(result.container);
    ASSERT_EQ(result.container->size(), 4);
    // Index 1 is the amp, 2 the splitter and 3 the mixer. The two must point at each other, which
    // the checks below test from both sides.
    auto* splitter = dynamic_cast<qv::Splitter*>(result.container->at(2));
    auto* mixer = dynamic_cast<qv::Mixer*>(result.container->at(3));
    ASSERT_TRUE(splitter && mixer);
    EXPECT_EQ(mixer->splitter(), splitter);
    EXPECT_EQ(splitter->mixer(), mixer);
    EXPECT_EQ(mixer->size(), 1) << "the reverb went into the chain after the mixer";
    EXPECT_EQ(dynamic_cast<CFxMidiDeco*>(result.selected)->uniqueId(), "reverb-1");
    EXPECT_EQ(dynamic_cast<CFxMidiDeco*>(result.container->at(1))->isAmp(), true);
}

TEST_F(SigPathJson, BrokenDocumentsBuildNothingAndNameThePresetOnce)
{
    // The reason is a fragment that must appear in a log line of the given level, besides the
    // closing ERROR line that names the preset.
    struct Row {
        const char* what;
        std::string elements;
        LogLevel level;
        const char* reason;
    };
    // The cases cover failures in single elements, in the splitter's groups and in the chain as a
    // whole. The last row has "sigPaths" directly under the splitter; in that layout an amp in
    // path 1 alone is not enough, while the next test accepts it inside a "dualPath" group.
    const Row rows[] = {
        {"unknown dspId", kAmp + R"(, {"dspId": "NoSuchEffect"})", LogLevel::Warn, "delegate create fx failed"},
        {"second splitter",
         kAmp + R"(, {"dspId": "Splitter", "sigPath": [{"sigPaths": []}]}, {"dspId": "Splitter", "sigPath": [{"sigPaths": []}]})",
         LogLevel::Error, "SigpathBuildingParam already has splitter"},
        {"no amp", R"({"dspId": "Test.Gain"})", LogLevel::Error, "no amp found in preset"},
        {"empty chain", "", LogLevel::Error, "no amp found in preset"},
        {"bad path index", kAmp + R"(, {"dspId": "Splitter", "sigPath": [{"sigPaths": [{"index": -1, "Fx": []}]}]})",
         LogLevel::Error, "wrong channel number"},
        {"string value", kAmp + R"(, {"dspId": "Test.Gain", "param": [{"id": 0, "value": "loud"}]})", LogLevel::Error,
         "ApplyParameter to Cfx failed"},
        {"string active", kAmp + R"(, {"dspId": "Test.Gain", "active": "yes"})", LogLevel::Error, "ApplyParameter to Cfx failed"},
        {"no groups", kAmp + R"(, {"dspId": "Splitter", "sigPath": []})", LogLevel::Error, "invalid sigpath group parameter"},
        {"element not an object", kAmp + R"(, 7)", LogLevel::Error, "sigPath of preset"},
        {"older layout, amp only in path 1",
         R"({"dspId": "Splitter", "sigPaths": [{"index": 0, "Fx": [{"dspId": "Test.Gain"}]}, {"index": 1, "Fx": [)" + kAmp + "]}]}",
         LogLevel::Warn, "no amp in splitter sigpath"},
    };
    for (const Row& row : rows) {
        // A new capture for each row keeps the counts below from including lines of earlier rows.
        LogCapture log;
        auto result = build(preset(row.elements));
        EXPECT_FALSE(result.container) << row.what;
        EXPECT_EQ(result.selected, nullptr);
        // The specific reason may be logged more than once on the way out, but the line naming the
        // preset must appear exactly once.
        EXPECT_GE(log.count(row.level, row.reason), 1) << row.what;
        EXPECT_EQ(log.count(LogLevel::Error, "sigPath of preset \"Bad\" not built"), 1) << row.what;
        for (const auto& line : log.lines) {
            if (line.level == LogLevel::Error) {
                // A brace would mean that part of the document was copied into the message. Lower
                // levels are not held to this.
                EXPECT_EQ(line.message.find('{'), std::string::npos) << row.what << ": no JSON body at ERROR: " << line.message;
            }
        }
    }
}

TEST_F(SigPathJson, TheCurrentLayoutTakesAnAmpAnywhereInTheSection)
{
    const std::string section = R"({"dspId": "Splitter", "sigPath": [{"type": "dualPath", "sigPaths": [{"index": 0, "Fx": [{"dspId": "Test.Gain"}]}, {"index": 1, "Fx": [)" + kAmp + "]}]}]}";
    EXPECT_TRUE(build(preset(section)).container);
}

TEST_F(SigPathJson, ValuesReadBackAsTheFloatsTheyWereWrittenFrom)
{
    // 0.1 is read as a double and stored as 0.1f, which is written as 0.10000000149011612. Reading
    // that back gives 0.1f again, so repeated saving does not drift. 0.5 is exact in binary and
    // keeps its digits.
    auto first = build(preset(kAmp + R"(, {"dspId": "Test.Gain", "active": true, "param": [{"id": 0, "value": 0.1}, {"id": 1, "value": 0.5}]})"));
    ASSERT_TRUE(first.container);
    auto* fx = dynamic_cast<CFx*>(first.container->at(1));
    EXPECT_EQ(fx->getParameter(0), 0.1f);
    const Json::Value written = delegate.write(*first.container);
    EXPECT_EQ(written[1]["param"][0]["value"].asDouble(), 0.10000000149011612);
    EXPECT_EQ(written[1]["param"][1]["value"].asDouble(), 0.5);
    Json::Value again(Json::objectValue);
    again["sigPath"] = written;
    auto second = build(again);
    ASSERT_TRUE(second.container);
    EXPECT_EQ(dynamic_cast<CFx*>(second.container->at(1))->getParameter(0), 0.1f);
}

TEST_F(SigPathJson, ReadsElementMembersAsTheFormatSays)
{
    // The container holds the amp at 0, then "no-active", "types", the splitter and the first
    // mixer at 1 to 4. "plain-mixer" is not at 5, because it goes into the chain held by the first
    // mixer. "param" appears both as an array and as an object with arbitrary keys, and both forms
    // are read.
    auto result = build(preset(kAmp + R"(,
        {"dspId": "Test.Gain", "id": "no-active", "selected": "true", "param": [{"value": 0.625}, {"id": 1, "type": 3}]},
        {"dspId": "Test.Gain", "id": "types", "active": 1, "selected": true, "param": {"a": {"id": 0, "value": 0.25, "type": -1}, "b": {"id": 1, "value": 0.5, "type": -2}}},
        {"dspId": "Splitter", "param": [{"id": 0, "value": 0.002}],
         "sigPath": [{"type": "dualPath", "sigPaths": [{"index": 5, "Fx": []}, {"index": 0, "enabled": false, "Fx": []}]},
                     {"type": "dualPath", "sigPaths": [{"Fx": []}, {"Fx": []}, {"Fx": [{"dspId": "Test.Pass"}]}]},
                     {"type": "somethingElse"}, {"type": "middleFx", "Fx": []}]},
        {"dspId": "Mixer", "linked": true, "automation_gain1": 3, "param": {"automation_gain2": 4},
         "channels": [{"index": 1, "pan": 2.0, "gain": 0.3}, {"index": -2}, {"index": "a"}]},
        {"dspId": "Mixer", "id": "plain-mixer", "active": true})"));
    ASSERT_TRUE(result.container);
    auto* noActive = dynamic_cast<CFxMidiDeco*>(result.container->at(1));
    auto* types = dynamic_cast<CFxMidiDeco*>(result.container->at(2));
    auto* splitter = dynamic_cast<qv::Splitter*>(result.container->at(3));
    auto* mixer = dynamic_cast<qv::Mixer*>(result.container->at(4));
    ASSERT_TRUE(noActive && types && splitter && mixer);

    EXPECT_FALSE(noActive->IsActive()) << "no \"active\": loaded inactive";
    EXPECT_EQ(noActive->getParameter(0), 0.625f) << "no \"id\": parameter 0";
    EXPECT_EQ(noActive->getParameter(1), 0.0f) << "no \"value\": 0";
    EXPECT_EQ(noActive->paramTypes().at(1), 3);
    EXPECT_EQ(result.selected, types) << "only a JSON true selects";
    EXPECT_TRUE(types->IsActive());
    // The type -1 is stored as 0, while -2 leaves no entry at all for its parameter.
    EXPECT_EQ(types->paramTypes().at(0), 0);
    EXPECT_EQ(types->paramTypes().count(1), 0u);

    EXPECT_EQ(splitter->getParameter(0), 0.002f) << "the splitter's parameters reach its routing";
    ASSERT_EQ(splitter->size(), 2);
    EXPECT_FALSE(splitter->pathEnabled(0)) << "index 5 went last, index 0 in front";
    // Four groups were given. The first fills the two paths and the second makes both entries
    // counted here; the unknown type and the "middleFx" group without effects add nothing.
    EXPECT_EQ(splitter->middleFxGroup().list().size(), 2u) << "a middle split (third path dropped) and a middle mixer";

    EXPECT_TRUE(mixer->linked());
    EXPECT_EQ(mixer->mixFx()->getParameter(1), 0.3f);
    // Only channel 1 has a gain in the document, and it belongs to parameter 3. Parameter 1, the
    // first channel's gain, has the same value because the mixer is linked.
    EXPECT_EQ(mixer->mixFx()->getParameter(3), 0.3f);
    EXPECT_EQ(mixer->mixFx()->getParameter(4), 0.5f) << "a pan outside 0 to 1 is ignored";
    EXPECT_EQ(mixer->getParamIndexByAutomation(3), 1);
    // "automation_gain2" stands inside "param" in the document, so its slot 4 stays unassigned.
    EXPECT_EQ(mixer->getParamIndexByAutomation(4), -1) << "automation is read from the top level only";
    ASSERT_EQ(mixer->size(), 1);
    auto* after = dynamic_cast<qv::audioprocessor::AudioProcessorGroup*>(mixer->at(0));
    ASSERT_EQ(after->size(), 1);
    EXPECT_EQ(dynamic_cast<CFxMidiDeco*>(after->at(0))->name(), "Mixer") << "a later Mixer is the plain mixer effect";

    const Json::Value written = delegate.write(*result.container);
    EXPECT_EQ(countSelected(written), 1);
    // The mixer is at index 4, and only the mapping that was accepted on reading is written back.
    EXPECT_EQ(written[4]["param"], parse(R"({"automation_gain1": 3})"));
}

TEST_F(SigPathJson, LogsWrongMixerChannelNumbers)
{
    LogCapture log;
    // There is no splitter before this mixer, so it stays unpaired. The wrong channel entries are
    // logged but do not stop the build.
    auto result = build(preset(kAmp + R"(, {"dspId": "Mixer", "channels": [{"index": -2}, {"index": "a"}]})"));
    ASSERT_TRUE(result.container);
    EXPECT_EQ(log.count(LogLevel::Error, "SetupMixer, wrong channel number: -2"), 1);
    // The index "a" is not a number and is reported as -1, whereas -2 is reported as it was given.
    EXPECT_EQ(log.count(LogLevel::Error, "SetupMixer, wrong channel number: -1"), 1);
    auto* mixer = dynamic_cast<qv::Mixer*>(result.container->at(1));
    // Nothing follows the mixer in the document, yet its chain for later effects exists and is
    // active.
    ASSERT_EQ(mixer->size(), 1);
    EXPECT_TRUE(dynamic_cast<qv::audioprocessor::AudioProcessorGroup*>(mixer->at(0))->IsActive());
    EXPECT_EQ(delegate.write(*result.container)[1]["channels"], Json::Value(Json::arrayValue)) << "an unpaired mixer writes no channels";
}

TEST_F(SigPathJson, WritesMixerMappingsAndThirdPaths)
{
    // The splitter is declared before the mixer that refers to it, so it is destroyed after it.
    qv::Splitter splitter;
    for (int i = 0; i < 3; ++i)
        splitter.PushBack(new qv::audioprocessor::SerialAudioProcessorGroup);
    qv::Mixer mixer(&splitter);
    // The slot comes first and the parameter second: slot 7 on parameter 4 is written as
    // "automation_pan2": 7, and controller 21 on parameter 1 as "midi_cc_gain1": 21.
    mixer.setAutomationForParam(7, 4);
    mixer.setMidiForParam(21, 1);
    const Json::Value element = delegate.serializer.serialize(mixer, 0);
    EXPECT_EQ(element["param"], parse(R"({"automation_pan2": 7, "midi_cc_gain1": 21})"));
    ASSERT_EQ(element["channels"].size(), 3u);
    // The third path gets a channel entry too, with pan and gain at 0, and is written as not
    // enabled below.
    EXPECT_EQ(element["channels"][2], parse(R"({"index": 2, "pan": 0.0, "gain": 0.0})"));
    const Json::Value split = delegate.serializer.serialize(splitter, 0);
    EXPECT_EQ(split["sigPath"][0]["sigPaths"][2]["enabled"], false);
    EXPECT_EQ(split["sigPath"].size(), 1u);
}

TEST_F(SigPathJson, FuzzRegressionsBuildWithoutHarm)
{
    const auto folder = std::filesystem::path(LUMORA_SOURCE_DIR) / "fuzz/regressions/sigpath_reader";
    if (!std::filesystem::exists(folder))
        GTEST_SKIP() << "no regressions recorded";
    LogCapture quiet;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Json::Value document;
        // Inputs that do not parse are passed over. For the others no result is expected; the test
        // only requires that building them returns.
        if (json::readJsonString(text.str(), document))
            build(document);
    }
}
