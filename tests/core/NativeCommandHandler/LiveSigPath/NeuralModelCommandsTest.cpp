/*
 * Tests the two commands for neural models: one lists the files of the model folder, the other
 * loads a file into a neural amp block. SetUp installs its own maker and loader, so no real model
 * is needed and each loader call is written to loads. The length of loads then shows whether a
 * request got as far as the loader or was turned away before it.
 */
#include "SigPathRig.h"

#include "core/AudioSDKImpl/TarnSigPathPresetHelper.h"
#include "core/NativeCommandHandler/LiveSigPath/NeuralModelCommands.h"

#include <gtest/gtest.h>

#include <fstream>

using commandrig::address;
using namespace qv::livesigpath;
namespace fs = std::filesystem;

namespace {

// A neural amplifier block (its maker stands in for the neural-model layer)
// before the amp, and a loader that records its calls and loads the files
// whose text is "model".
class NeuralModels : public ::testing::Test, protected SigPathRig {
protected:
    void SetUp() override
    {
        NAMAmpDescriptor::setMaker([](const IFxDescriptor& descriptor) { return std::make_unique<CFx>(&descriptor, nullptr); });
        NAMAmpDescriptor::setLoader([this](CFx& amp, const fs::path& folder, const std::string& name) {
            // Recorded before the file is opened, so that failed loads count as well.
            loads.push_back({&amp, folder / name});
            std::ifstream in(folder / name);
            std::string text;
            // A missing file makes getline fail, which gives false just like wrong text.
            return static_cast<bool>(std::getline(in, text)) && text == "model";
        });
        load(preset("Neural", 120.0f));
        insert("native.NAMAmp", {0, 0, 0});
        fs::remove_all(neuralModelFolder());
    }
    void TearDown() override
    {
        // The loader captures this and would otherwise outlive the fixture it points to.
        NAMAmpDescriptor::setLoader(nullptr);
        NAMAmpDescriptor::setMaker(nullptr);
    }
    static void write(const std::string& name, const std::string& text)
    {
        fs::create_directories(neuralModelFolder());
        std::ofstream(neuralModelFolder() / name) << text;
    }
    Json::Value loadModel(int index, const Json::Value& name)
    {
        return run(loadNamModel, argsWith("modelName", name, argsWith("index", address(0, 0, index))));
    }

    struct Load {
        CFx* amp;
        fs::path file;
    };
    std::vector<Load> loads;
};

} // namespace

TEST_F(NeuralModels, ModelFilesAreListedInByteOrder)
{
    EXPECT_EQ(run(getNamModels), Json::Value(Json::arrayValue)) << "no folder";
    write("lead.nam", "model");
    write("Clean.nam", "model");
    write(".hidden", "x");
    write("plain", "x");
    fs::create_directories(neuralModelFolder() / "sub.nam");
    // Links are judged by their target: link.nam leads to a file and is listed, folder-link leads
    // to a folder and is not.
    fs::create_symlink(neuralModelFolder() / "lead.nam", neuralModelFolder() / "link.nam");
    fs::create_symlink(neuralModelFolder() / "sub.nam", neuralModelFolder() / "folder-link");
    Json::Value expected;
    // By byte value "." (46) comes before "C" (67), and "C" before "l" (108).
    json::parseJsonText(R"([".hidden", "Clean.nam", "lead.nam", "link.nam", "plain"])", expected);
    EXPECT_EQ(run(getNamModels), expected);
}

TEST_F(NeuralModels, LoadingGoesThroughTheLoaderIntoTheNeuralAmpOnly)
{
    write("good.nam", "model");
    write("bad.nam", "not a model");
    Json::Value failed;
    failed["result"] = false;
    failed["error message"] = "failed to load model file";

    EXPECT_TRUE(loadModel(0, "good.nam").isNull());
    ASSERT_EQ(loads.size(), 1u);
    // The chain holds a wrapper around the block; the loader must be given the effect inside it.
    EXPECT_EQ(loads[0].amp, dynamic_cast<CFxMidiDeco*>(fxAt({0, 0, 0}))->wrapped().get());
    EXPECT_EQ(loads[0].file, neuralModelFolder() / "good.nam");

    EXPECT_EQ(loadModel(0, "bad.nam"), failed);
    EXPECT_EQ(loadModel(0, "missing.nam"), failed);
    // Both failures went through the loader, 1 + 2 = 3, so a missing file is not sorted out
    // beforehand.
    EXPECT_EQ(loads.size(), 3u);

    // Names that would leave the folder fail without reaching the loader.
    for (const char* name : {"../good.nam", "..", "", "a/b"})
        EXPECT_EQ(loadModel(0, name), failed) << name;
    EXPECT_EQ(loadModel(0, Json::Value(Json::arrayValue)), failed);
    EXPECT_EQ(loads.size(), 3u);

    // Any other block, or none: nothing happens.
    EXPECT_TRUE(loadModel(1, "good.nam").isNull());
    // Index 8 is past the four blocks. Index 1 above is the amp, moved up from 0 by the insert in
    // SetUp.
    EXPECT_TRUE(loadModel(8, "good.nam").isNull());
    EXPECT_EQ(loads.size(), 3u);
}
