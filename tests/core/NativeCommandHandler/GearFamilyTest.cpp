/*
 * Sends gear commands as JSON text through the family rig and compares the whole replies as text.
 * The handler and the tests share one catalogue behind a lock, so a test can change a list after
 * the handler is registered and see it in the next reply. Lists are set by hand, and properties
 * start at their defaults until a command sets them.
 */
#include "FamilyRig.h"

#include "TemporaryHome.h"

#include "core/NativeCommandHandler/GearNativeCommandHandler.h"

#include <gtest/gtest.h>

namespace {

// Writes the value on one line with object keys in sorted order, so expected texts must name their
// keys alphabetically.
std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

// A catalogue without files: two amplifiers, one cabinet, two effects, and
// property files in a fresh folder.
class GearFamily : public testing::Test {
protected:
    GearFamily()
    {
        auto manager = catalogue.lock();
        // Entered with amp-b first, though replies list amp-a first.
        manager->ampData.gearList.value.value = {{"amp-b", {}}, {"amp-a", {}}};
        manager->cabData.gearList.value.value = {{"cab-1", gear::Cab{"Room", 0.75f}}};
        manager->fxData.gearList.value.value = {{"fx-1", {}}, {"fx-2", {}}};
        // Only the effects get a property file here, so the tests that store a property do it on
        // an effect.
        manager->fxData.properties.path = folder / "FxProperties.json";
        rig.add<GearNativeCommandHandler>("Gear", catalogue);
    }

    // Without argument text the command receives a null value.
    std::string reply(const std::string& command, const std::string& argumentText = "")
    {
        return compact(rig.run("Gear." + command, parseJson(argumentText)));
    }

    std::filesystem::path folder = freshFolder("gear");
    qv::MutexGuarded<GearManager> catalogue{std::vector<std::filesystem::path>{}, GearManager::GearFilePaths{},
                                            GearManager::GearFilePaths{}, std::string()};
    // Declared after the catalogue, so the handler it owns is destroyed before the catalogue is.
    FamilyRig rig;
};

} // namespace

TEST_F(GearFamily, ListsCarryEveryPropertyAtItsDefaultUntilSet)
{
    EXPECT_EQ(reply("GetAmpList"), R"({"amp-a":{"isFavorite":false},"amp-b":{"isFavorite":false}})");
    EXPECT_EQ(reply("GetCabList", R"({"ignored": true})"), R"({"cab-1":{"dspModule":"Room","isFavorite":false,"value":0.75}})");

    EXPECT_EQ(reply("SetGearProperty", R"({"type": "Fx", "id": "fx-2", "property": "isFavorite", "value": true})"),
              R"("SUCCESS")");
    // Only the effect that was set changes; its neighbour still shows the default.
    EXPECT_EQ(reply("GetFxList"), R"({"fx-1":{"isFavorite":false},"fx-2":{"isFavorite":true}})");
    EXPECT_EQ(reply("GetGearProperty", R"({"type": "Fx", "id": "fx-2", "property": "isFavorite"})"), R"({"value":true})");
    EXPECT_TRUE(std::filesystem::exists(folder / "FxProperties.json"));

    // A list value reaches the page as its float widened to double.
    catalogue.lock()->cabData.gearList.value.value["cab-1"].value = 0.1f;
    // 0.1f widened is about 0.1000000015, so a comparison with 0.1 would fail. The 0.75 above is
    // exact in both types.
    EXPECT_EQ(rig.run("Gear.GetCabList")["cab-1"]["value"].asDouble(), static_cast<double>(0.1f));
}

TEST_F(GearFamily, ArgumentsAndCatalogueErrorsGiveTheirKeys)
{
    // Types are matched by case, so amp and FX are refused. A missing value is an invalid
    // parameter, but a null one is an invalid value, and only once the id is known: with fx-9 the
    // id error comes first. Reading puts catalogue errors under an error key, while setting
    // answers with the bare text.
    const struct {
        const char* command;
        const char* args;
        const char* reply;
    } rows[] = {
        {"SetGearProperty", R"({"type": "amp", "id": "amp-a", "property": "isFavorite", "value": true})",
         R"("INVALID_PARAMETERS")"},
        {"GetGearProperty", R"({"type": "FX", "id": "fx-1", "property": "isFavorite"})", R"("INVALID_PARAMETERS")"},
        {"GetGearProperty", R"({"id": "fx-1", "property": "isFavorite"})", R"("INVALID_PARAMETERS")"},
        {"SetGearProperty", R"({"type": "Fx", "id": "fx-1", "property": "isFavorite"})", R"("INVALID_PARAMETERS")"},
        {"SetGearProperty", R"({"type": "Fx", "id": 1, "property": "isFavorite", "value": true})",
         R"("INVALID_PARAMETERS")"},
        {"SetGearProperty", "", R"("INVALID_PARAMETERS")"},
        {"GetGearProperty", "[]", R"("INVALID_PARAMETERS")"},
        {"SetGearProperty", R"({"type": "Fx", "id": "fx-1", "property": "isFavorite", "value": null})",
         R"("INVALID_VALUE")"},
        {"SetGearProperty", R"({"type": "Fx", "id": "fx-9", "property": "isFavorite", "value": null})",
         R"("ID_NOT_FOUND")"},
        {"SetGearProperty", R"({"type": "Amp", "id": "amp-a", "property": "colour", "value": 1})",
         R"("PROPERTY_NOT_FOUND")"},
        {"GetGearProperty", R"({"type": "Amp", "id": "amp-a", "property": "isFavorite"})", R"({"value":false})"},
        {"GetGearProperty", R"({"type": "Amp", "id": "amp-a", "property": "colour"})", R"({"error":"PROPERTY_NOT_FOUND"})"},
        {"GetGearProperty", R"({"type": "Cab", "id": "amp-a", "property": "isFavorite"})", R"({"error":"ID_NOT_FOUND"})"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(reply(row.command, row.args), row.reply) << row.command << " " << row.args;
}

TEST_F(GearFamily, AListThatFailedToLoadIsEmpty)
{
    catalogue.lock()->cabData.gearList.value.value.clear();
    // An empty list is still an object, not null.
    EXPECT_EQ(reply("GetCabList"), "{}");
    EXPECT_EQ(reply("SetGearProperty", R"({"type": "Cab", "id": "cab-1", "property": "isFavorite", "value": true})"),
              R"("ID_NOT_FOUND")");
    EXPECT_EQ(reply("GetGearProperty", R"({"type": "Cab", "id": "cab-1", "property": "isFavorite"})"),
              R"({"error":"ID_NOT_FOUND"})");
}
