/*
 * Checks how impulse responses are loaded, queried and listed for the cabinet block's two
 * microphones, and what is answered when a file can't be used. Sound files are written into the
 * fixture's folder, commands load them by path, and the outcome is read from the JSON reply and
 * the block's parameters. A load has to come first: the query names the file played at a position,
 * and the listing shows the folder that file came from.
 */
#include "SigPathRig.h"

#include "core/TemporaryHome.h"
#include "support/LogCapture.h"
#include "support/SoundFiles.h"

#include "core/AudioSDKImpl/FxAmpCab.h"
#include "core/NativeCommandHandler/LiveSigPath/CabinetIrCommands.h"

#include <gtest/gtest.h>

#include <fstream>

using commandrig::address;
using namespace qv::livesigpath;
using soundfiles::kFloatWav;
using soundfiles::ramp;
using soundfiles::writeSound;
namespace fs = std::filesystem;

namespace {

// Amp, spring tank and the cabinet block; a folder of impulse responses.
class CabinetIr : public ::testing::Test, protected SigPathRig {
protected:
    void SetUp() override { load(preset("Cabinet", 120.0f)); }

    // These commands expect the block address under "fxIndex". Index 2 is the cabinet; tests pass
    // 0, the amp, for a place without one.
    static Json::Value mic(int position, int index = 2)
    {
        return argsWith("micPosition", position, argsWith("fxIndex", address(0, 0, index)));
    }
    Json::Value setFile(int position, const std::string& file, int index = 2)
    {
        return run(setCabIR, argsWith("filePath", file, mic(position, index)));
    }
    float parameter(int index) const { return fxAt({0, 0, 2})->getParameter(index); }
    static Json::Value reply(const char* text)
    {
        Json::Value value;
        json::parseJsonText(text, value);
        return value;
    }

    // Has to be an absolute path, since a bare "good.wav" is refused even when the file exists in
    // here.
    fs::path folder = freshFolder("ir");
};

} // namespace

TEST_F(CabinetIr, FilesLoadPerMicrophoneAndTheirFolderIsListed)
{
    const fs::path a = writeSound(folder / "a.wav", kFloatWav, 44100, 1, ramp(100));
    const fs::path b = writeSound(folder / "B.WAV", kFloatWav, 48000, 1, ramp(100));
    // Never loaded, but listed with its neighbours, while notes.txt and the directory sub.wav are
    // left out. The names also pin the order: capitals sort before small letters, so "a.wav" comes
    // last.
    writeSound(folder / "Z.wav", kFloatWav, 44100, 1, ramp(10));
    std::ofstream(folder / "notes.txt") << "x";
    fs::create_directories(folder / "sub.wav");

    EXPECT_EQ(run(getCabIrList, mic(0)), Json::Value(Json::arrayValue)) << "nothing loaded yet";
    EXPECT_EQ(setFile(0, a.string()), reply(R"({"success": true})"));
    EXPECT_EQ(setFile(1, b.string()), reply(R"({"success": true})"));
    // The responses' lengths follow their rates (2048 samples at 44.1 kHz,
    // 2229 at 48 kHz: the reader's tests); the block plays them.
    EXPECT_EQ(parameter(FxAmpCab::kMic0UserRate), 44100.0f);
    EXPECT_EQ(parameter(FxAmpCab::kMic1UserRate), 48000.0f);
    EXPECT_EQ(parameter(FxAmpCab::kMic1UserIR), 1.0f);
    EXPECT_EQ(parameter(FxAmpCab::kMic1UserBypass), 0.0f);

    Json::Value played = reply(R"({"success": true})");
    // Assigned as a value instead of being written into the JSON text, where a backslash in the
    // path would need escaping.
    played["filePath"] = a.string();
    EXPECT_EQ(run(getCabIR, mic(0)), played);

    const Json::Value list = run(getCabIrList, mic(0));
    ASSERT_EQ(list.size(), 3u);
    const char* order[] = {"B.WAV", "Z.wav", "a.wav"};
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i]["label"], order[i]);
        EXPECT_EQ(list[i]["filePath"], (folder / order[i]).string());
    }

    // Back to the built-in cabinet: nothing played, the folder still listed.
    EXPECT_EQ(setFile(0, ""), reply(R"({"success": true})"));
    EXPECT_EQ(run(getCabIR, mic(0)), reply(R"({"success": true, "filePath": null})"));
    EXPECT_EQ(run(getCabIrList, mic(0)), list);
}

TEST_F(CabinetIr, FilesThatDoNotLoadAndPlacesWithoutACabinet)
{
    const fs::path good = writeSound(folder / "good.wav", kFloatWav, 44100, 1, ramp(10));
    // AIFF data under a .wav name: the extension alone doesn't get a file loaded.
    const fs::path aiff = writeSound(folder / "aiff.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 1, ramp(10));
    const Json::Value failed = reply(R"({"success": false, "error": "FILE_FAILED_TO_LOAD"})");
    LogCapture log;
    EXPECT_EQ(setFile(0, (folder / "missing.wav").string()), failed);
    EXPECT_EQ(setFile(0, aiff.string()), failed);
    EXPECT_EQ(setFile(0, "good.wav"), failed) << "a relative path";
    EXPECT_EQ(setFile(2, good.string()), failed);
    // Asking about position 2 is no failure; the answer is the same as for a microphone with no
    // file.
    EXPECT_EQ(run(getCabIR, mic(2)), reply(R"({"success": true, "filePath": null})"));
    EXPECT_TRUE(log.startingWith("ERROR|sigpath|invalid cab index").empty()) << "position 2 names no microphone";
    EXPECT_EQ(setFile(0, good.string(), 0), failed) << "the amp";
    EXPECT_EQ(log.startingWith("ERROR|sigpath|invalid cab index").size(), 1u);
    // An empty path asks for the built-in cabinet and succeeds even on the amp, where a real file
    // failed.
    EXPECT_EQ(setFile(0, "", 0), reply(R"({"success": true})"));
    EXPECT_EQ(run(getCabIR, mic(0)), reply(R"({"success": true, "filePath": null})"));
}

TEST_F(CabinetIr, AFileDeletedWhilePlayedFallsBackToTheBuiltInCabinet)
{
    const fs::path file = writeSound(folder / "gone.wav", kFloatWav, 44100, 1, ramp(10));
    ASSERT_EQ(setFile(1, file.string()), reply(R"({"success": true})"));
    fs::remove(file);
    // The first query after the deletion reports the missing file and leaves the microphone
    // bypassed. The second finds nothing played, so the error is given once.
    EXPECT_EQ(run(getCabIR, mic(1)), reply(R"({"success": false, "error": "FILE_NOT_EXIST"})"));
    EXPECT_EQ(parameter(FxAmpCab::kMic1UserBypass), 1.0f);
    EXPECT_EQ(run(getCabIR, mic(1)), reply(R"({"success": true, "filePath": null})"));
}

TEST_F(CabinetIr, TheChosenFileSettlesThePromise)
{
    const fs::path good = writeSound(folder / "chosen.wav", kFloatWav, 48000, 1, ramp(10));
    std::ofstream(folder / "text.wav") << "no sound";
    // An empty choice counts as a cancel here, whereas setCabIR takes it as a return to the
    // built-in cabinet. The same good file fails at position 5 and loads at 1; that last row sets
    // the rate checked below.
    const struct {
        std::string chosen;
        int position;
        const char* outcome;
    } rows[] = {
        {"", 0, R"({"success": true, "result": "CANCELLED"})"},
        {(folder / "vanished.wav").string(), 0, R"({"success": false, "result": "FILE_NOT_EXIST"})"},
        {(folder / "text.wav").string(), 0, R"({"success": false, "result": "FILE_FAILED_TO_LOAD"})"},
        {good.string(), 5, R"({"success": false, "result": "FILE_FAILED_TO_LOAD"})"},
        {good.string(), 1, R"({"success": true})"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(importChosenIrFile(target, mic(row.position), row.chosen), reply(row.outcome)) << row.chosen;
    EXPECT_EQ(parameter(FxAmpCab::kMic1UserRate), 48000.0f);
}
