/*
 * Builds a small amp catalogue on disk, loads it with AmpPresets::fromFolder and asks
 * GearAmpPresetSource for the amp's two documents as text. toSigPathJson then parses them, so the
 * test covers the way from file to Json::Value. The non-ASCII id and label have to survive as
 * folder name, lookup key and document content.
 */
#include "core/AudioSDKImpl/GearAmpPresetSource.h"
#include "core/Gear/AmpPresets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(GearAmpPresetSource, HandsTheCataloguesDocumentsOverAsSigPathJson)
{
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("lumora-amp-source-" + std::to_string(::getpid()));
    fs::create_directories(root / "grün");
    std::ofstream(root / "amps.json") << R"([{"id": "grün"}])";
    std::ofstream(root / "grün" / "cabParams.json") << "[]";
    std::ofstream(root / "grün" / "data.json") << R"({"sigPath": {"blocks": {"items": [{"id": "Amp.Preamp"}]}}})";
    std::ofstream(root / "grün" / "layout.json") << R"([{"type": "knob", "displayName": "Verstärkung ±"}])";
    auto presets = AmpPresets::fromFolder(root);
    // Removed before the first assertion, so a failed load leaves nothing behind; the texts below
    // can then come only from what presets holds in memory.
    fs::remove_all(root);
    ASSERT_TRUE(presets.hasValue());

    const auto texts = GearAmpPresetSource::documentTexts(presets.value(), "grün");
    ASSERT_TRUE(texts.has_value());
    const Json::Value data = toSigPathJson(texts->first);
    const Json::Value layout = toSigPathJson(texts->second);
    EXPECT_EQ(data["sigPath"]["blocks"]["items"][0]["id"], "Amp.Preamp");
    EXPECT_EQ(layout[0]["displayName"], "Verstärkung ±"); // written as it is, not escaped
    EXPECT_FALSE(GearAmpPresetSource::documentTexts(presets.value(), "other").has_value());
    EXPECT_TRUE(toSigPathJson("{broken").isNull());
}
