// The gear lists an installation encrypts (resources/GearListSources, from
// tools/gear/gen_gear_lists.py), held against what the product has: the
// factory amp presets, the cabinet engine's rows, the effect registry.
#include "core/Gear/GearListKey.h"
#include "core/Gear/GearManager.h"

#include "GearFixtures.h"

#include "Common/IFxCommon.h"
#include "Lib/FxRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace gearfixture;
using njson = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Both paths hang off the source directory that the build defines, so the tests read the resources
// kept there and not an installed copy.
const fs::path kResources = fs::path(LUMORA_SOURCE_DIR) / "resources";
const fs::path kSources = kResources / "GearListSources";

njson document(const std::string& name)
{
    // Each call reads and parses the file anew. Malformed JSON throws, which fails the calling
    // test.
    return njson::parse(readText(kSources / (name + ".json")));
}

std::set<std::string> idsOf(const njson& document)
{
    std::set<std::string> ids;
    // The parameter hides the function document() in here. at() throws when "value" is absent, so
    // a broken list cannot pass as an empty set.
    for (const auto& [id, entry] : document.at("value").items())
        ids.insert(id);
    return ids;
}

std::string narrow(const std::wstring& text)
{
    // Cuts each wide character to one char, which is right only for plain ASCII names. Other
    // characters would be mangled and would no longer match a list id.
    return std::string(text.begin(), text.end());
}

} // namespace

TEST(GearListSources, EveryListKeepsTheRulesOfAnInstalledList)
{
    // The loop variable is a std::string so that the test for "CabList" below compares text, not
    // pointers, and so that the failure trace names the list.
    for (const std::string name : {"AmpList", "CabList", "FxList"}) {
        SCOPED_TRACE(name);
        const auto list = document(name);
        // An ASSERT here, because get<std::string>() on the next line would throw if the version
        // were a number.
        ASSERT_TRUE(list.at("version").is_string());
        EXPECT_TRUE(qv::Version::parse(list.at("version").get<std::string>()).has_value());
        ASSERT_TRUE(list.at("value").is_object());
        EXPECT_FALSE(list.at("value").empty());
        for (const auto& [id, entry] : list.at("value").items()) {
            EXPECT_FALSE(id.empty());
            ASSERT_TRUE(entry.is_object()) << id;
            // A cabinet entry has to say which module to load and which value to set. For
            // amplifiers and effects the id says everything, so their entries must be empty
            // objects.
            if (name == "CabList") {
                EXPECT_TRUE(entry.at("dspModule").is_string()) << id;
                EXPECT_TRUE(entry.at("value").is_number()) << id;
            } else {
                EXPECT_TRUE(entry.empty()) << id;
            }
        }
    }
    // And the catalogue decodes each as its own type.
    EXPECT_TRUE(gearlist::decode<GearManager::GearData<gear::Amp>::List>(document("AmpList")).hasValue());
    EXPECT_TRUE(gearlist::decode<GearManager::GearData<gear::Cab>::List>(document("CabList")).hasValue());
    EXPECT_TRUE(gearlist::decode<GearManager::GearData<gear::Fx>::List>(document("FxList")).hasValue());
}

TEST(GearListSources, AmplifiersAreExactlyTheFactoryAmpPresets)
{
    const auto presets = AmpPresets::fromFolder(kResources / "FactoryLumoraAmps");
    ASSERT_TRUE(presets.hasValue()) << presets.error();
    const auto presetIds = presets.value().ids();
    // Comparing whole sets catches both a preset without a list entry and an entry without a
    // preset; the order of the ids plays no part.
    EXPECT_EQ(idsOf(document("AmpList")), std::set<std::string>(presetIds.begin(), presetIds.end()));
    EXPECT_EQ(document("AmpList").at("value").at("lumora.classic.plexi"), njson::object());
}

// The page swaps the cabinet block for "dspModule" and sets its cabinet
// parameter (0) to "value": each entry must select the row of its name.
TEST(GearListSources, EachCabinetSelectsTheEngineRowOfItsName)
{
    // This must be a copy. at() returns a reference into the temporary document, which is gone at
    // the end of the statement.
    const auto cabinets = document("CabList").at("value");
    std::unique_ptr<DravikLib::IFxCommon> cab(DravikLib::CreateFx("DorvelCab"));
    ASSERT_NE(cab, nullptr);
    for (const auto& [id, entry] : cabinets.items()) {
        // The engine is the judge: parameter 0 is set to the listed value, and the text the engine
        // then shows for it must be the entry's id.
        EXPECT_EQ(entry.at("dspModule"), "DorvelCab") << id;
        // The value as the page receives it: a 32-bit float.
        cab->setParameter(0, entry.at("value").get<float>());
        EXPECT_EQ(narrow(cab->getParameterText(0)), id);
    }

    // Every row the parameter offers that holds a cabinet is listed.
    const auto [type, values] = cab->getParameterTypeAndValueList(0);
    std::set<std::string> offered;
    for (float value : values) {
        cab->setParameter(0, value);
        // The "Cab None" row holds no cabinet, so it is left out of the rows that the list must
        // cover.
        if (const auto name = narrow(cab->getParameterText(0)); name != "Cab None")
            offered.insert(name);
    }
    EXPECT_EQ(idsOf(document("CabList")), offered);

    // The checks above would still pass if the engine's rows and the list were renumbered
    // together. These fixed values, such as 0.033 for "1x12 HD_Lonestar", make such a move fail.
    const struct {
        const char* id;
        double value;
    } rows[] = {{"4x12 VH4", 0.0}, {"4x12 HD_Plexi", 0.01}, {"1x12 HD_Lonestar", 0.033}, {"1x12 HD_AcousticAER60", 0.049}};
    for (const auto& row : rows)
        EXPECT_EQ(cabinets.at(row.id), (njson{{"dspModule", "DorvelCab"}, {"value", row.value}})) << row.id;
}

TEST(GearListSources, EveryFactoryAmpPlaysThroughAListedCabinet)
{
    const auto cabinets = document("CabList").at("value");
    // Values are matched as exact doubles. That works because equal decimals, such as 0.01 in both
    // files, parse to the same double.
    std::set<double> values;
    for (const auto& [id, entry] : cabinets.items())
        values.insert(entry.at("value").get<double>());
    for (const auto& amp : njson::parse(readText(kResources / "FactoryLumoraAmps" / "amps.json"))) {
        const auto id = amp.at("id").get<std::string>();
        const auto cabParams = njson::parse(readText(kResources / "FactoryLumoraAmps" / id / "cabParams.json"));
        // The amp names its cabinet by list id, while its cabParams.json picks it by the value of
        // parameter 0. Both must lead to something in CabList.
        EXPECT_TRUE(cabinets.contains(amp.at("cabinet").get<std::string>())) << id;
        for (const auto& param : cabParams)
            if (param.at("id") == 0)
                EXPECT_TRUE(values.contains(param.at("value").get<double>())) << id;
    }
}

// Effects: every registry key a user can place in the chain, and no key of
// the fixed chain, the dual-path routing, the cabinet engine or an amp's
// inner stages (save the spring tank, which also stands in the chain).
TEST(GearListSources, EffectsAreTheRegistryKeysOfferedInTheChain)
{
    // Matched by exact name. A new registry key that is neither here nor under "Amp." becomes
    // expected, so the test fails until the key is added to FxList or to this set.
    const std::set<std::string> notOffered = {
        "AutoGain", "GuitarModeling", "GuitarModelingSimple", "GlobalNoiseGate", "GainCompensate",
        "WhiteNoiseGenerator", "ComputeLKFS", "Mixer", "MixerStereoOut", "MixerTrueStereo",
        "MiddleFxInputRouting", "MiddleFxOutputRouting", "Splitter", "DorvelCab", "HDEngineCab"};
    std::set<std::string> expected;
    for (const auto& key : DravikLib::GetFxIds()) {
        // rfind with position 0 is a starts-with test. "Amp.Preamp" counts as an amp stage and is
        // skipped, while "Amp.SpringReverbTank" is exempt and stays expected.
        const bool ampStage = key.rfind("Amp.", 0) == 0 && key != "Amp.SpringReverbTank";
        if (!ampStage && !notOffered.contains(key))
            expected.insert(key);
    }
    const auto listed = idsOf(document("FxList"));
    EXPECT_EQ(listed, expected);
    // A listed key is of use only if the registry can also build the effect for it.
    for (const auto& key : listed) {
        std::unique_ptr<DravikLib::IFxCommon> fx(DravikLib::CreateFx(key));
        EXPECT_NE(fx, nullptr) << key;
    }
    // Named examples on both sides of the rule, so that a slip in the filter above cannot pass
    // unnoticed when the list has followed it.
    for (const char* key : {"TS9", "Doubler", "EQ4", "Amp.SpringReverbTank", "HFNoiseTamerSVF", "Cerberus"})
        EXPECT_TRUE(listed.contains(key)) << key;
    for (const char* key : {"Amp.Preamp", "Amp.SpeakerBloom", "DorvelCab", "Splitter", "AutoGain"})
        EXPECT_FALSE(listed.contains(key)) << key;
}

// What an installation does with them: encrypted with the user's key, the
// catalogue reads all three back.
TEST(GearListSources, EncryptedWithAUserKeyTheCatalogueReadsThemAll)
{
    const auto folder = freshFolder("installed-lists");
    const auto keyFile = folder / "key" / "gearlist.key";
    // The key file has to be made before readKeyFile can read it; lists and manager then share
    // that one key.
    ASSERT_TRUE(gearlist::ensureKeyFile(keyFile).value());
    const auto key = gearlist::readKeyFile(keyFile).value();
    // The encrypted files drop the ".json" ending, because the manager is given the bare names
    // below.
    for (const std::string name : {"AmpList", "CabList", "FxList"})
        writeBytes(folder / "GearLists" / name,
                   gearlist::encrypt(readText(kSources / (name + ".json")), key).value());

    // Lists and property files are both passed in the order amp, cab, fx. No property files exist
    // yet; the manager starts without them.
    const GearManager manager({kResources / "FactoryLumoraAmps"},
                              {folder / "GearLists" / "AmpList", folder / "GearLists" / "CabList",
                               folder / "GearLists" / "FxList"},
                              {folder / "AmpProperties.json", folder / "CabProperties.json",
                               folder / "FxProperties.json"},
                              key);
    // Equal sizes show that no entry was lost between the source text and the decoded list.
    EXPECT_EQ(manager.ampData.gearList.value.value.size(), document("AmpList").at("value").size());
    EXPECT_EQ(manager.cabData.gearList.value.value.size(), document("CabList").at("value").size());
    EXPECT_EQ(manager.fxData.gearList.value.value.size(), document("FxList").at("value").size());
    // The value is held as a float, so the literal must be 0.01f; the double 0.01 is a different
    // number and would not compare equal.
    EXPECT_EQ(manager.cabData.gearList.value.value.at("4x12 HD_Plexi").value, 0.01f);
    EXPECT_EQ(manager.ampPresetIds().size(), manager.amplifierIds().size());
}
