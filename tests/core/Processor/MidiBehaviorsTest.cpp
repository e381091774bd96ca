/*
 * Runs single MIDI behaviours against a real processor and checks both the messages sent to the
 * page and the resulting state of the signal path. The fixture builds the processor with a
 * one-preset library, loads a chain with two amps and two spring tanks, and attaches a recording
 * editor. A test names a behaviour through runEntry, then reads messages() and the path. The
 * expected toggle messages are built by walking the same chain, so their addresses need not be
 * written out by hand.
 */
#include "ProcessorFakes.h"

#include "core/QvModel/LiveSigPathModel.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Held in upper case and compared exactly below, while the test sends the id in lower case. The
// lookup therefore succeeds only if the id is converted before it reaches the library.
const std::string kKnown = "0C000000-0000-0000-0000-0000000000C1";

// A library holding one preset.
class OnePresetLibrary : public FakePresetMenuManager {
public:
    std::optional<qv::PresetRef> getPreset(const std::string& uuid) const override
    {
        return uuid == kKnown ? std::optional<qv::PresetRef>(qv::PresetRef{kKnown, "known"}) : std::nullopt;
    }
};

// An active amp, then a splitter whose first path holds a spring tank and
// whose second a bypassed amp and another spring tank, then the mixer.
const char* kChain = R"({"name": "Behaviours", "sigPath": [
    {"dspId": "TarnOneAmp", "ampId": "lumora.classic.plexi", "id": "a1", "active": true},
    {"dspId": "Splitter", "sigPath": [{"type": "dualPath", "sigPaths": [
        {"index": 0, "Fx": [{"dspId": "Amp.SpringReverbTank", "id": "s1", "active": true}]},
        {"index": 1, "Fx": [{"dspId": "TarnOneAmp", "ampId": "lumora.classic.plexi", "id": "a2", "active": false},
                            {"dspId": "Amp.SpringReverbTank", "id": "s2", "active": false}]}]}]},
    {"dspId": "Mixer", "channels": []}]})";

// Turns an address from the listed JSON back into the form that getFxFromSigPath takes.
qv::FxIndex indexOf(const Json::Value& listedEntry)
{
    const Json::Value& at = listedEntry["index"];
    return {at["group"].asInt(), at["channel"].asInt(), at["index"].asInt()};
}

class Behaviours : public testing::Test {
protected:
    Behaviours()
    {
        // The factory is shared by the whole process. It is swapped only while this processor is
        // constructed, then put back so that later processors get the plain fake again.
        qv::setPresetMenuManagerFactory([] { return std::make_unique<OnePresetLibrary>(); });
        processor = std::make_unique<QvAudioProcessor>();
        qv::setPresetMenuManagerFactory([] { return std::make_unique<FakePresetMenuManager>(); });
        // A constructor cannot use the ASSERT macros, since they return from the function, so a
        // failed load is only recorded here.
        EXPECT_TRUE(processor->liveSigPathModel().loadPresetFromString(kChain));
        editor = attachFakeEditor(*processor);
    }

    // Runs the behaviour an entry names once, as a control change would.
    void runEntry(const Json::Value& entry)
    {
        // The instance comes back as a raw pointer that the caller owns; the smart pointer deletes
        // it after the single run.
        std::unique_ptr<IBehavior> behavior(processor->midiProcessor().get_behavior_instance(entry));
        // A failed assertion leaves only this helper, and the calling test goes on with its own
        // checks.
        ASSERT_NE(behavior, nullptr) << entry.toStyledString();
        int value = 127;
        behavior->Do(&value);
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> found;
        // Searching backwards from position 0 can match only at the start, so this keeps entries
        // that begin with "message " and drops the other kinds the editor records.
        for (const std::string& entry : editor->entries())
            if (entry.rfind("message ", 0) == 0)
                found.push_back(entry);
        return found;
    }
    qv::LiveSigPathImpl& path() { return *processor->liveSigPathModel().m_liveSigPath; }
    // {"index": address, "active": state} of every effect that matches, in
    // the chain's address order.
    template <class Match>
    Json::Value listed(Match match, bool active)
    {
        Json::Value list(Json::arrayValue);
        path().forEachConstProcessor([&](const qv::FxIndex& index, const qv::audioprocessor::AudioProcessor* p, bool&) {
            // Processors of another type give null here and are left out of the list.
            const auto* fx = dynamic_cast<const CFxMidiDeco*>(p);
            if (fx == nullptr || !match(*fx))
                return;
            Json::Value entry;
            entry["index"]["group"] = index.group;
            entry["index"]["channel"] = index.channel;
            entry["index"]["index"] = index.index;
            // The state is the caller's value, not the effect's own. A test fills in one state for
            // the whole list and then changes single entries to what it expects.
            entry["active"] = active;
            list.append(entry);
        });
        return list;
    }

    std::unique_ptr<QvAudioProcessor> processor;
    FakeEditor* editor = nullptr;
};

} // namespace

TEST_F(Behaviours, AmpSwitchTogglesEveryAmplifierInAddressOrder)
{
    Json::Value expected = listed([](const CFxMidiDeco& fx) { return fx.isAmp(); }, false);
    ASSERT_EQ(expected.size(), 2u);
    // Each amp is flipped on its own rather than all set to one state: the first was active and
    // becomes false, the second was bypassed and becomes true.
    expected[1]["active"] = true;
    runEntry("switch.amp2");
    EXPECT_EQ(messages(), std::vector<std::string>{"message toggle_fx " + FakeEditor::compact(expected)});

    // Listed again only for the addresses; the false in each entry is not looked at. The checks
    // below read the effects themselves, so a message without a real change would fail.
    const auto states = listed([](const CFxMidiDeco& fx) { return fx.isAmp(); }, false);
    const auto* first = path().getFxFromSigPath(indexOf(states[0]));
    const auto* second = path().getFxFromSigPath(indexOf(states[1]));
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_FALSE(first->IsActive());
    EXPECT_TRUE(second->IsActive());
}

TEST_F(Behaviours, AnEffectNameFoundTwiceTogglesBoth)
{
    const auto spring = [](const CFxMidiDeco& fx) { return fx.uniqueId() == "s1" || fx.uniqueId() == "s2"; };
    // Both tanks share one dspId, so the single entry must reach both: s1 goes from active to
    // false, s2 from bypassed to true.
    Json::Value expected = listed(spring, false);
    ASSERT_EQ(expected.size(), 2u);
    expected[1]["active"] = true;
    runEntry("switch.Amp.SpringReverbTank");
    // The effect name is case-sensitive. The lower-case form matches nothing, yet a message with
    // an empty list is still sent.
    runEntry("switch.Amp.springreverbtank");
    EXPECT_EQ(messages(), (std::vector<std::string>{"message toggle_fx " + FakeEditor::compact(expected),
                                                     "message toggle_fx []"}));
}

TEST_F(Behaviours, PresetGotoTellsThePageOnlyOfAPresetTheLibraryHolds)
{
    Json::Value entry;
    entry["behavior"] = "preset.goto";
    // The bank id is not checked: it is passed on unchanged, and only the preset id decides
    // whether the page is told.
    entry["bank_id"] = "not a bank";
    entry["preset_id"] = "0c000000-0000-0000-0000-0000000000ff";
    runEntry(entry);
    EXPECT_TRUE(messages().empty());

    entry["preset_id"] = "0c000000-0000-0000-0000-0000000000c1";
    runEntry(entry);
    EXPECT_EQ(messages(), std::vector<std::string>{
                              R"(message preset.goto {"bank_id":"not a bank","preset_id":"0c000000-0000-0000-0000-0000000000c1"})"});
}

TEST_F(Behaviours, ASceneSwitchExpandsTheScenesOnlyOnce)
{
    ASSERT_FALSE(path().sceneSlotsExpanded());
    runEntry("switch.scene3");
    EXPECT_TRUE(path().sceneSlotsExpanded());
    // Scene names count from 1 and slots from 0, so scene3 edits slot 2.
    EXPECT_EQ(path().latestEditedSceneSlot(), 2);
    ASSERT_EQ(path().sceneSlots()[0]["slotName"], "Untitled");

    // A second expansion would name the unedited slot again.
    path().sceneSlots()[0]["slotName"] = "kept";
    runEntry("switch.scene3");
    EXPECT_EQ(path().sceneSlots()[0]["slotName"], "kept");
    // The page is told on both runs, even though the second one expands nothing.
    EXPECT_EQ(messages(), (std::vector<std::string>{"message switch.scene3 null", "message switch.scene3 null"}));
}
