/*
 * Exercises saving, listing, loading, renaming and removing module presets, which keep the
 * settings of one block in a JSON file. The file lies in a folder named after the effect id and is
 * itself named after the preset, so both become parts of a path and both have to be checked. The
 * commands that change something answer null on success, the list and data commands answer their
 * content, and a failure is an object with errorCode and errorMsg.
 */
#include "SigPathRig.h"
#include "core/TemporaryHome.h"

#include "core/NativeCommandHandler/LiveSigPath/ModulePresetCommands.h"
#include "core/NativeCommandHandler/LiveSigPath/ModulePresetFiles.h"
#include "core/ProductConstant.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using commandrig::address;
using namespace qv::livesigpath;
namespace fs = std::filesystem;

namespace {

const std::string kSpring = "Amp.SpringReverbTank";

// Amp, spring tank (the block the presets are made from), cabinet; an
// empty module-preset folder.
class ModulePresets : public ::testing::Test, protected SigPathRig {
protected:
    void SetUp() override
    {
        load(preset("Modules", 120.0f));
        // Files left by an earlier test would otherwise show up in the lists.
        fs::remove_all(folder());
    }
    static fs::path folder() { return product_constant::docModulePresetsPath(); }
    // In the chain that SetUp loads, 0 is the amp, 1 the spring tank and 2 the cabinet. The
    // members of more are kept beside the index.
    static Json::Value at(int index, const Json::Value& more = Json::Value())
    {
        return argsWith("index", address(0, 0, index), more);
    }
    // Enough for the data and remove commands; loading also needs a block, so the tests wrap this
    // in at().
    static Json::Value named(const std::string& name, const std::string& dspId = kSpring)
    {
        return argsWith("ModulePresetName", name, argsWith("dspId", dspId));
    }
    Json::Value list(const std::string& dspId = kSpring)
    {
        return run(getModulePresetList, argsWith("dspId", dspId));
    }
    static Json::Value names(std::initializer_list<const char*> list)
    {
        Json::Value array(Json::arrayValue);
        for (const char* name : list)
            array.append(name);
        return array;
    }
    // The code is -1 in each failure tested here, so only the message tells a missing file from an
    // existing one.
    static Json::Value failure(const char* message)
    {
        Json::Value reply;
        reply["errorCode"] = -1;
        reply["errorMsg"] = message;
        return reply;
    }
    // Every file under the temporary home.
    static std::set<std::string> homeFiles()
    {
        // The walk starts at the home and not at the preset folder, so that a file written outside
        // that folder is seen too. Folders are entered in the set along with files.
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(temporaryHome()))
            files.insert(entry.path().string());
        return files;
    }
    CFx* spring() const { return fxAt({0, 0, 1}); }
};

} // namespace

TEST_F(ModulePresets, SaveListLoadRenameAndRemove)
{
    spring()->setParameter(1, 0.25f);
    EXPECT_TRUE(run(saveAsModulePreset, at(1, argsWith("NewName", "Warm"))).isNull());
    EXPECT_EQ(spring()->modulePresetName(), "") << "saving under a new name does not rename the block";
    const Json::Value file = qv::modulepreset::readPreset(folder() / kSpring / "Warm.json");
    EXPECT_EQ(file["ModulePresetName"], "Warm");
    EXPECT_EQ(file["dspId"], kSpring);
    EXPECT_EQ(file["active"], true);
    for (const char* gone : {"descriptor", "uniqueid", "Parameters"})
        EXPECT_FALSE(file.isMember(gone)) << gone;
    ASSERT_EQ(static_cast<int>(file["param"].size()), spring()->getNumParameters());
    // The ids run from 0 without a gap, which is why param[1] below is parameter 1.
    for (Json::ArrayIndex i = 0; i < file["param"].size(); ++i)
        EXPECT_EQ(file["param"][i]["id"], static_cast<int>(i));
    // 0.25, like the other values used here, has an exact binary form, so the float and the double
    // from the file compare equal.
    EXPECT_EQ(file["param"][1]["value"], 0.25);
    EXPECT_EQ(list(), names({"Warm"}));
    EXPECT_EQ(run(getModulePresetData, named("Warm")), file);

    // Applied by index; the on/off state stays and the block takes the name.
    spring()->setParameter(1, 0.75f);
    // The file was saved with "active" true. Switching the block off first shows that loading does
    // not apply that member.
    spring()->Deactivate();
    EXPECT_TRUE(run(loadModulePreset, at(1, named("Warm"))).isNull());
    EXPECT_EQ(spring()->getParameter(1), 0.25f);
    EXPECT_FALSE(spring()->IsActive());
    EXPECT_EQ(spring()->modulePresetName(), "Warm");

    // Saving under the block's name overwrites its file.
    spring()->setParameter(1, 0.5f);
    // No name is passed: the command takes it from the block, which became "Warm" through the load
    // above.
    EXPECT_TRUE(run(saveModulePreset, at(1)).isNull());
    EXPECT_EQ(qv::modulepreset::readPreset(folder() / kSpring / "Warm.json")["param"][1]["value"], 0.5);

    // A rename onto an existing name replaces that file.
    run(saveAsModulePreset, at(1, argsWith("NewName", "Hot")));
    Json::Value rename = argsWith("oldModulePresetName", "Warm", argsWith("newModulePresetName", "Hot", argsWith("dspId", kSpring)));
    EXPECT_TRUE(run(renameModulePreset, rename).isNull());
    EXPECT_EQ(list(), names({"Hot"}));
    EXPECT_EQ(run(getModulePresetData, named("Hot"))["ModulePresetName"], "Warm") << "the moved file keeps its content";
    // The first run moved Warm.json away, so the same request now has no source.
    EXPECT_EQ(run(renameModulePreset, rename), failure("file not exist"));

    EXPECT_TRUE(run(removeModulePreset, named("Hot")).isNull());
    EXPECT_EQ(list(), Json::Value(Json::arrayValue));
    // The name belongs to the block once loaded; neither the rename nor the removal of the file
    // changes it.
    EXPECT_EQ(spring()->modulePresetName(), "Warm");
    for (SigPathCommand command : {removeModulePreset, loadModulePreset, getModulePresetData})
        EXPECT_EQ(run(command, at(1, named("Hot"))), failure("file not exist"));
}

TEST_F(ModulePresets, AnExistingNameIsNotOverwritten)
{
    run(saveAsModulePreset, at(1, argsWith("NewName", "Warm")));
    const fs::path file = folder() / kSpring / "Warm.json";
    // Text that no save would write, so an overwrite cannot go unnoticed.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "kept as it was";
    EXPECT_EQ(run(saveAsModulePreset, at(1, argsWith("NewName", "Warm"))), failure("file already exist"));
    EXPECT_EQ(modelrig::readFile(file), "kept as it was");

    // A block without a module-preset name has no file to save into.
    EXPECT_EQ(run(saveModulePreset, at(0)), failure("file not exist"));
}

TEST_F(ModulePresets, NamesThatAreNoSinglePathComponentReachNoFile)
{
    run(saveAsModulePreset, at(1, argsWith("NewName", "Warm")));
    // Taken after the one valid save, so the comparison at the end covers the refused calls in
    // between.
    const std::set<std::string> before = homeFiles();
    // The last entry needs its length of 3. Without it the string would stop at the zero byte and
    // be the valid name "a".
    for (const std::string& name : std::vector<std::string>{"a/b", "..", ".", "", "../x", "a\\b", std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(saveAsModulePreset, at(1, argsWith("NewName", name))), failure("file not exist"));
        EXPECT_EQ(run(getModulePresetData, named(name)), failure("file not exist"));
        // From here the preset name is good and the effect id is the bad part.
        EXPECT_EQ(run(getModulePresetData, named("Warm", name)), failure("file not exist"));
        EXPECT_EQ(run(loadModulePreset, at(1, named("Warm", name))), failure("file not exist"));
        EXPECT_EQ(run(removeModulePreset, named("Warm", name)), failure("file not exist"));
        EXPECT_EQ(run(renameModulePreset, argsWith("oldModulePresetName", "Warm",
                                                   argsWith("newModulePresetName", name, argsWith("dspId", kSpring)))),
                  failure("file not exist"));
        // The list command has no failure reply for a bad id; it answers an empty array, as for an
        // unknown effect.
        EXPECT_EQ(list(name), Json::Value(Json::arrayValue));
    }

    // Blocks whose effect id or module-preset name would leave the folder,
    // and an address without a block.
    insert("../x", {0, 0, 0});
    // The folder is taken from the block's own effect id, here "../x", so a proper NewName does
    // not help.
    EXPECT_EQ(run(saveAsModulePreset, at(0, argsWith("NewName", "Fine"))), failure("file not exist"));
    spring()->setModulePresetName("../x");
    EXPECT_EQ(run(saveModulePreset, at(2)), failure("file not exist"));
    EXPECT_EQ(run(saveAsModulePreset, at(9, argsWith("NewName", "Fine"))), failure("file not exist"));

    // Compares paths, not contents: nothing was added, moved or removed.
    EXPECT_EQ(homeFiles(), before);
    EXPECT_EQ(list(), names({"Warm"}));
}

TEST_F(ModulePresets, ListsEveryFileAndAppliesWhatAFileHolds)
{
    // Being a file decides what is listed, not the ending: this folder is left out despite its
    // .json, while notes.txt is listed. The names come back without their extension.
    fs::create_directories(folder() / kSpring / "folder.json");
    std::ofstream(folder() / kSpring / "notes.txt") << "x";
    // More parameters than the block has, and a file cut short inside the
    // third entry: the entries read whole before the cut apply.
    std::ofstream(folder() / kSpring / "Cut.json")
        << R"({"param": [{"id": 1, "value": 0.375}, {"id": 999, "value": 0.5}, {"id": 2, "val)";
    // A set, because this test asks nothing about the order.
    std::set<std::string> names;
    for (const Json::Value& name : list())
        names.insert(name.asString());
    EXPECT_EQ(names, (std::set<std::string>{"notes", "Cut"}));
    EXPECT_EQ(list("No.Such.Effect"), Json::Value(Json::arrayValue));

    // Parameter 2 is the entry cut off before its value was complete, so it must keep what it had.
    // Id 999 matches no parameter and does not make the load fail.
    const float other = spring()->getParameter(2);
    EXPECT_TRUE(run(loadModulePreset, at(1, named("Cut"))).isNull());
    EXPECT_EQ(spring()->getParameter(1), 0.375f);
    EXPECT_EQ(spring()->getParameter(2), other);
    EXPECT_EQ(spring()->modulePresetName(), "Cut");
}
