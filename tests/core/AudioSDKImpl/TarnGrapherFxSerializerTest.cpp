/*
 * Checks the JSON written for effects that the preset helper makes, in a full form and a smaller
 * scene form. Each test creates an effect under a chosen unique id, sets some state, and compares
 * key lists and single values. Amps and cabinets gain a suffix on their id and keys of their own,
 * while a plain effect keeps its id unchanged.
 */
#include "ProductFixtures.h"

#include "core/AudioSDKImpl/TarnGrapherFxSerializer.h"
#include "core/AudioSDKImpl/TarnSigPathPresetHelper.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <json/json.h>

using namespace productfixture;

namespace {

// Json::Value holds its members sorted by name, so expected lists must be sorted too, with
// capitals first: "Parameters" comes before "active".
std::vector<std::string> keysOf(const Json::Value& object)
{
    return object.getMemberNames();
}

class GrapherEntries : public ::testing::Test, Prepared {
protected:
    // createFXById throws for an unknown id instead of returning null, so the result is used
    // unchecked.
    std::unique_ptr<CFxMidiDeco> make(const std::string& id, const std::string& uid)
    {
        auto fx = helper.createFXById(id);
        fx->setUniqueId(uid);
        return fx;
    }
    qv::TarnSigPathPresetHelper helper;
    qv::TarnGrapherFxSerializer serializer;
};

} // namespace

TEST_F(GrapherEntries, AnAmpCarriesItsPresetIdAndItsNumberedPanel)
{
    auto amp = make(kPanelAmp, "u1");
    // Argument order differs between these setters: controller 7 and automation 3 come before
    // parameter index 1, while setParamType takes the index first.
    amp->setMidiForParam(7, 1);
    amp->setAutomationForParam(3, 1);
    amp->setParamType(2, -1);
    amp->setParamType(0, 4);
    const Json::Value entry = serializer.serialize(amp.get(), nullptr);
    EXPECT_EQ(keysOf(entry), (std::vector<std::string>{"Parameters", "active", "ampId", "descriptor", "panel", "selected", "uniqueid"}));
    EXPECT_EQ(entry["descriptor"], "TarnOneAmp");
    EXPECT_EQ(entry["ampId"], kPanelAmp);
    EXPECT_EQ(entry["uniqueid"], "u1@@AmpHead");
    const Json::Value& items = entry["panel"]["elements"]["items"];
    ASSERT_EQ(items.size(), 5u) << "a knob, three switches, a knob";
    const char* names[] = {"Gain", "A", "B", "C", "Level"};
    for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]["paramID"], static_cast<int>(i));
        EXPECT_EQ(items[i]["controlName"], names[i]);
    }
    const Json::Value& parameters = entry["Parameters"];
    ASSERT_EQ(parameters.size(), 5u);
    // Comparing the whole object also rules out extra keys. std::to_string prints six decimals, so
    // the match needs a value that survives this, such as 0.5.
    EXPECT_EQ(parameters[1], parseJson(R"({"index": 1, "value": )" + std::to_string(amp->getParameter(1))
                                       + R"(, "midi_cc": 7, "automation": 3, "type": 0})"));
    EXPECT_EQ(parameters[0]["type"], 4);
    EXPECT_EQ(parameters[2]["type"], 0) << "a recorded -1 reads 0";
    EXPECT_FALSE(parameters[2].isMember("midi_cc"));
    EXPECT_FALSE(parameters[2].isMember("automation"));

    const Json::Value scene = serializer.serializeScene(amp.get(), nullptr);
    EXPECT_EQ(keysOf(scene), (std::vector<std::string>{"Parameters", "active", "uniqueid"}));
    EXPECT_EQ(scene["uniqueid"], "u1@@AmpHead");
    // Parameter 1 has a controller and an automation recorded, yet a scene keeps neither.
    EXPECT_EQ(keysOf(scene["Parameters"][1]), (std::vector<std::string>{"index", "value"}));

    // A missing member reads as null, so this also holds if "panel" itself is absent.
    EXPECT_TRUE(serializer.serialize(make(kOverridden, "u2").get(), nullptr)["panel"]["elements"]["items"].isNull())
        << "a layout without controls";
}

TEST_F(GrapherEntries, TheCabinetAndOtherEffects)
{
    auto cab = make("DorvelCab", "u1");
    cab->Activate();
    const Json::Value entry = serializer.serialize(cab.get(), nullptr);
    EXPECT_EQ(keysOf(entry), (std::vector<std::string>{"Parameters", "active", "cabType", "descriptor", "selected", "uniqueid"}));
    EXPECT_EQ(entry["descriptor"], "TarnAmpCab");
    EXPECT_EQ(entry["cabType"], "DorvelCab");
    EXPECT_EQ(entry["uniqueid"], "u1@@AmpCab");
    EXPECT_EQ(entry["active"], true);
    EXPECT_EQ(serializer.serializeScene(cab.get(), nullptr)["uniqueid"], "u1@@AmpCab");

    auto eq = make("EQ4", "u3");
    eq->setModulePresetName("Warm");
    const Json::Value plain = serializer.serialize(eq.get(), nullptr);
    EXPECT_EQ(keysOf(plain), (std::vector<std::string>{"ModulePresetName", "Parameters", "active", "descriptor", "selected", "uniqueid"}));
    EXPECT_EQ(plain["descriptor"], "EQ4");
    EXPECT_EQ(plain["ModulePresetName"], "Warm");
    EXPECT_EQ(plain["uniqueid"], "u3");
    EXPECT_EQ(plain["Parameters"].size(), static_cast<Json::ArrayIndex>(eq->getNumParameters()));

    // The capture must exist before the call, since a null effect is reported by a log line and a
    // null value.
    LogCapture log;
    EXPECT_TRUE(serializer.serialize(nullptr, nullptr).isNull());
    EXPECT_TRUE(log.contains("ERROR|sigpath|Inner effect pointer (innerFx) is null in TarnGrapherFxSerializer."));
}
