/*
 * Drives the processor's save and restore the way a host does and pins the JSON document that
 * passes between them. Small helpers turn the binary block into a string and back, so a test can
 * compare whole documents byte for byte or feed in a fragment. The tests move from the text of a
 * fresh instance, through single members, bad input and an attached editor, to round trips judged
 * by saved bytes and by rendered audio. A log capture has to exist before the call whose messages
 * it checks.
 */
#include "ProcessorFakes.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <random>

namespace {

// The length comes from the block and not from a search for the end, so the NUL that closes the
// document is part of the string and counts in its size.
std::string savedText(QvAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

void restore(QvAudioProcessor& processor, const std::string& text)
{
    processor.setStateInformation(text.data(), static_cast<int>(text.size()));
}

Json::Value parsed(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

} // namespace

TEST(QvAudioProcessorState, FreshInstanceSavesTheDocumentWithItsNul)
{
    QvAudioProcessor processor;
    LogCapture log;
    const std::string text = savedText(processor);
    EXPECT_TRUE(log.contains("WARN|system|m_qveditor == nullptr."));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\0');
    EXPECT_EQ(text.find('\0'), text.size() - 1);
    // jsoncpp's styled text: members sorted by name, one a line, tab indents.
    EXPECT_EQ(text.rfind("{\n\t\"MonoStereo\" : false,\n\t\"appModel\" : \n\t{", 0), 0u);
    const std::string tail = "\t\"appMuteState\" : false,\n"
                             "\t\"bpm\" : \n\t{\n\t\t\"mode\" : \"preset\"\n\t},\n"
                             "\t\"frontendInstanceData\" : null,\n"
                             "\t\"inputMixingMode\" : true,\n"
                             "\t\"m_preset_view_type\" : 0,\n"
                             "\t\"windowHeight\" : 900,\n"
                             "\t\"windowWidth\" : 1440\n}\n";
    // Keeps the unsigned subtraction below from wrapping. The last byte is the NUL, so for 500
    // bytes and a tail of 180 the comparison starts at 500 - 1 - 180 = 319.
    ASSERT_GT(text.size(), tail.size() + 1);
    EXPECT_EQ(text.substr(text.size() - 1 - tail.size(), tail.size()), tail);
    const Json::Value state = parsed(text.c_str());
    EXPECT_EQ(state["appModel"].getMemberNames(), (std::vector<std::string>{"bottomBar", "project"}));
}

TEST(QvAudioProcessorState, SavingIntoALargerBlockKeepsItsSizeAndTail)
{
    QvAudioProcessor processor;
    // The block is much larger than the document and is not zeroed, so the mark in its last byte
    // shows whether saving shrinks the block or writes past its own text.
    juce::MemoryBlock block(100000, false);
    static_cast<char*>(block.getData())[99999] = 'x';
    processor.getStateInformation(block);
    EXPECT_EQ(block.getSize(), 100000u);
    EXPECT_EQ(static_cast<const char*>(block.getData())[99999], 'x');
}

TEST(QvAudioProcessorState, RestoreAppliesEachMemberWithItsDefaults)
{
    struct Row {
        const char* document;
        std::function<void(QvAudioProcessor&)> check;
    };
    // MonoStereo true means status 1 unless MonoChannel says otherwise: 2 gives 2, and 3 gives 0.
    const Row rows[] = {
        {R"({"MonoStereo": true})", [](QvAudioProcessor& p) { EXPECT_EQ(p.engine()->getEnableMonoStereoStatus(), 1); }},
        {R"({"MonoStereo": true, "MonoChannel": 2})",
         [](QvAudioProcessor& p) { EXPECT_EQ(p.engine()->getEnableMonoStereoStatus(), 2); }},
        {R"({"MonoStereo": true, "MonoChannel": 3})",
         [](QvAudioProcessor& p) { EXPECT_EQ(p.engine()->getEnableMonoStereoStatus(), 0); }},
        {R"({"windowWidth": 1200})",
         [](QvAudioProcessor& p) {
             EXPECT_EQ(p.windowWidth, 1200);
             // A width without a height sets the height to 0. The next row shows the reverse: a
             // height of 700 without a width is ignored and 900 stays.
             EXPECT_EQ(p.windowHeight, 0);
         }},
        {R"({"windowHeight": 700})", [](QvAudioProcessor& p) { EXPECT_EQ(p.windowHeight, 900); }},
        {R"({"appMuteState": true, "m_preset_view_type": 3})",
         [](QvAudioProcessor& p) {
             EXPECT_TRUE(p.engine()->getMuteState());
             EXPECT_EQ(p.m_presetViewType, 3);
         }},
        {R"({"inputMixingMode": false})",
         [](QvAudioProcessor& p) {
             // The document's flag is the inverse of the field: mixing false is stored as mode 1,
             // mixing true is mode 0.
             EXPECT_EQ(p.m_inputMode.load(), 1);
             // The routing state is not recomputed by a restore.
             EXPECT_TRUE(p.appModel().bottomBar()->doubler().enabled());
         }},
        {R"({"bpm": {"mode": "host"}})",
         [](QvAudioProcessor& p) { const auto mode = p.bpmManager().lock()->mode; EXPECT_EQ(mode, BpmManager::Mode::host); }},
        {R"({"frontendInstanceData": {"tab": 2}})",
         [](QvAudioProcessor& p) { EXPECT_EQ((*p.frontendInstanceData().lock())["tab"].asInt(), 2); }},
        // Members of unexpected types are skipped, never fatal.
        {R"({"m_preset_view_type": "x", "windowWidth": "wide", "appModel": 5, "MonoStereo": "yes",
             "bpm": [1], "inputMixingMode": 0, "appMuteState": "on"})",
         [](QvAudioProcessor& p) {
             EXPECT_EQ(p.m_presetViewType, 0);
             // The 0 in the document is a number and not a bool, so it is skipped; read as false,
             // it would have set mode 1.
             EXPECT_EQ(p.m_inputMode.load(), 0);
             EXPECT_FALSE(p.engine()->getMuteState());
         }},
        {"[1, 2]", [](QvAudioProcessor& p) { EXPECT_TRUE(p.frontendInstanceData().lock()->isNull()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.document);
        QvAudioProcessor processor;
        EXPECT_FALSE(processor.appModel().project()->guitarModeling()->parametersReady());
        restore(processor, row.document);
        row.check(processor);
        // Restoring marks the parameters ready in every row, even for an array in place of an
        // object.
        EXPECT_TRUE(processor.appModel().project()->guitarModeling()->parametersReady());
    }
}

TEST(QvAudioProcessorState, RestoreWithoutInstanceDataClearsItAndBadTextChangesNothing)
{
    QvAudioProcessor processor;
    (*processor.frontendInstanceData().lock())["kept"] = true;
    {
        LogCapture log;
        restore(processor, "{ not json");
        EXPECT_TRUE(log.contains("ERROR|system|setStateInformation parsing fail"));
        // A failed parse stops before the instance data is touched, whereas the valid document
        // below has no frontendInstanceData and so resets it to null.
        EXPECT_TRUE((*processor.frontendInstanceData().lock())["kept"].asBool());
    }
    {
        LogCapture log;
        restore(processor, R"({"bpm": {}})");
        EXPECT_TRUE(log.contains("ERROR|preset|Failed to deserialize BPM mode"));
        EXPECT_TRUE(processor.frontendInstanceData().lock()->isNull());
    }
    processor.setStateInformation(nullptr, 0);
}

TEST(QvAudioProcessorState, EditorPreviewEndsBeforeSavingAndThePageReloadsAfterRestore)
{
    QvAudioProcessor processor;
    FakeEditor* editor = attachFakeEditor(processor);
    savedText(processor);
    EXPECT_TRUE(editor->has("stopPresetPreview"));
    restore(processor, "{}");
    EXPECT_FALSE(editor->has("reloadPage"));
    // The reload is tied to a loaded page: the first restore above asks for none, the same restore
    // now does.
    editor->loaded = true;
    restore(processor, "{}");
    EXPECT_TRUE(editor->has("reloadPage"));
}

TEST(QvAudioProcessorState, RestoredInstanceSavesTheSameDocumentAndSoundsTheSame)
{
    QvAudioProcessor original;
    restore(original, R"({"MonoStereo": true, "MonoChannel": 2, "windowWidth": 1000, "windowHeight": 600,
                          "inputMixingMode": false, "m_preset_view_type": 1, "frontendInstanceData": [1, "a"]})");
    // Set through the model rather than the JSON, so the saved text must also pick up an edit made
    // after a restore.
    original.appModel().bottomBar()->outputLevel()->set("level", __QvValue__(0.6f));
    const std::string saved = savedText(original);

    auto render = [](QvAudioProcessor& p) {
        p.setPlayConfigDetails(2, 2, 48000.0, 128);
        p.prepareToPlay(48000.0, 128);
        // The fixed seed gives each call the same input, so two renders can differ only through
        // the processors' state.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (int b = 0; b < 40; ++b) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample(c, i, uniform(random));
            p.processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 128);
            out.insert(out.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + 128);
        }
        return out;
    };
    QvAudioProcessor first;
    restore(first, saved);
    QvAudioProcessor second;
    restore(second, saved);
    // Everything comes back, the live preset's id included.
    EXPECT_EQ(savedText(first), saved);
    EXPECT_EQ(render(first), render(second));
    QvAudioProcessor fresh;
    // Shows that the comparison above can fail: if the state had no effect on the audio, equal
    // renders would prove nothing.
    EXPECT_NE(render(fresh), render(first)) << "the restored output level is heard";
}

TEST(QvAudioProcessorState, SavingAgainWithNoEditGivesTheSameBytes)
{
    // A host compares the bytes to tell whether its project changed.
    QvAudioProcessor fresh;
    const std::string saved = savedText(fresh);
    EXPECT_EQ(savedText(fresh), saved) << "saved twice";
    QvAudioProcessor restored;
    restore(restored, saved);
    EXPECT_EQ(savedText(restored), saved) << "loaded and saved again";
}
