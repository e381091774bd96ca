/*
 * Exercises loading amp presets from a root folder, where amps.json names the presets and each id
 * leads to a subfolder with three files. The tests write such roots, alter the list or single
 * files, and load again. They separate two kinds of failure: a bad entry is logged and skipped
 * while the rest load, but an unreadable list makes the whole load return an error.
 */
#include "core/Gear/AmpPresets.h"

#include "GearFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace gearfixture;

TEST(AmpPresets, ReadsEveryListedPresetWhole)
{
    const auto root = freshFolder("amps");
    writeAmpRoot(root, {"classic-a", "classic-b"});
    const auto presets = AmpPresets::fromFolder(root);
    ASSERT_TRUE(presets.hasValue()) << presets.error();
    ASSERT_EQ(presets.value().presets.size(), 2u);
    const AmpPreset* a = presets.value().find("classic-a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->cabParams.value, nlohmann::json::parse(R"([{"id": 3, "value": 0.5}])"));
    // For data the path is checked, while cabParams and layout are compared as parsed JSON, so
    // spacing in those files does not matter.
    EXPECT_EQ(a->data.path, root / "classic-a" / "data.json");
    EXPECT_EQ(a->layout.value, nlohmann::json::parse(R"({"knobs": []})"));
    EXPECT_EQ(presets.value().find("missing"), nullptr);

    // An object's member values serve as the entries; null gives none.
    writeText(root / "amps.json", R"({"first": {"id": "classic-b"}})");
    // The id comes from the member's value, not from its key "first". The classic-a folder is
    // still on disk, yet it is absent because the list alone decides what loads.
    EXPECT_EQ(AmpPresets::fromFolder(root).value().ids(), std::vector<std::string>{"classic-b"});
    writeText(root / "amps.json", "[]");
    EXPECT_TRUE(AmpPresets::fromFolder(root).value().presets.empty());
    writeText(root / "amps.json", "null");
    EXPECT_TRUE(AmpPresets::fromFolder(root).value().presets.empty());
}

TEST(AmpPresets, BadEntriesAreLoggedAndLeftOut)
{
    const auto root = freshFolder("amps");
    writeAmpRoot(root, {"good", "no-cab", "bad-layout"});
    std::filesystem::remove(root / "no-cab" / "cabParams.json");
    writeText(root / "bad-layout" / "layout.json", "{\"knobs\": [");
    // Three entries lack a text id, two name damaged folders, and "good" appears twice. The repeat
    // adds neither a second id nor a log line.
    writeText(root / "amps.json",
              R"([{"id": 5}, {"name": "nameless"}, "text", {"id": "good"}, {"id": "no-cab"}, {"id": "bad-layout"},
                  {"id": "good", "second": true}])");

    LogCapture capture;
    const auto presets = AmpPresets::fromFolder(root);
    ASSERT_TRUE(presets.hasValue());
    EXPECT_EQ(presets.value().ids(), std::vector<std::string>{"good"});
    // Comparing the whole vector also fixes the order of the warnings and rules out extra ones.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   R"(WARN|preset|no id in the amp - {"id":5})",
                                   R"(WARN|preset|no id in the amp - {"name":"nameless"})",
                                   R"(WARN|preset|no id in the amp - "text")",
                                   "WARN|preset|invalid format in amp preset - no-cab: error in cabParams: failed to open file",
                                   "WARN|preset|invalid format in amp preset - bad-layout: error in layout: failed to parse file",
                               }));
}

TEST(AmpPresets, IdsThatAreNotOneFolderNameAreRefused)
{
    const auto base = freshFolder("escape");
    const auto root = base / "root";
    // Complete presets outside the root and two levels down: none may load.
    writeAmpRoot(base, {"x"});
    writeAmpRoot(root, {"ok"});
    writeAmpRoot(root / "a", {"b"});
    // Replaces the list written for "ok". Joined to the root, "../x" would reach the complete
    // preset in base and "a/b" the one below root/a, so only the check on the id keeps them out.
    writeText(root / "amps.json", R"([{"id": "../x"}, {"id": "/etc"}, {"id": "a/b"}, {"id": ""}, {"id": "."},
                                      {"id": ".."}, {"id": "ok"}])");
    LogCapture capture;
    const auto presets = AmpPresets::fromFolder(root);
    EXPECT_EQ(presets.value().ids(), std::vector<std::string>{"ok"});
    const auto refused = capture.startingWith("WARN|preset|invalid format in amp preset - ");
    // Seven entries less "ok" leave six refusals in list order; index 3 is the empty id, hence
    // nothing between the dash and the colon.
    ASSERT_EQ(refused.size(), 6u);
    EXPECT_EQ(refused[0], "WARN|preset|invalid format in amp preset - ../x: id is not a folder name");
    EXPECT_EQ(refused[3], "WARN|preset|invalid format in amp preset - : id is not a folder name");
}

TEST(AmpPresets, UnreadableListFailsTheRoot)
{
    const auto root = freshFolder("amps");
    EXPECT_EQ(AmpPresets::fromFolder(root).error(), "failed to read amps.json: file does not exist");
    writeText(root / "amps.json", "[{\"id\": ");
    const auto broken = AmpPresets::fromFolder(root);
    ASSERT_TRUE(broken.hasError());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the parser's own wording open.
    EXPECT_EQ(broken.error().rfind("failed to read amps.json: json parsing error: ", 0), 0u) << broken.error();
}
