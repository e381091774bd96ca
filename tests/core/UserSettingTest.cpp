/*
 * Tests reading and updating the user setting file. Each test works on its own path in a fresh
 * folder, passes update a callback that edits the parsed document, and then checks the file's text
 * or the document read back.
 */
#include "core/UserSetting.h"

#include "TemporaryHome.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <json/reader.h>

#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testfiles::readText;
using testfiles::writeText;

namespace {

Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

} // namespace

TEST(UserSetting, UpdateKeepsOtherMembersAndWritesStyledCrLfText)
{
    // The "sub" folder does not exist yet, so the first update has to create it.
    const fs::path file = freshFolder("setting") / "sub" / ".qvlumora_user_setting";
    EXPECT_TRUE(qv::user_setting::read(file).isNull()); // no file yet

    ASSERT_TRUE(qv::user_setting::update([](Json::Value& doc) { doc["skipInstructionPage"] = true; }, file));
    ASSERT_TRUE(qv::user_setting::update([](Json::Value& doc) { doc["FrontEndData"]["a"]["x"] = 1; }, file));

    // JsonCpp keeps members sorted by name, so FrontEndData comes first although it was added
    // second.
    EXPECT_EQ(readText(file), "{\r\n"
                              "   \"FrontEndData\" : {\r\n"
                              "      \"a\" : {\r\n"
                              "         \"x\" : 1\r\n"
                              "      }\r\n"
                              "   },\r\n"
                              "   \"skipInstructionPage\" : true\r\n"
                              "}\r\n");
    EXPECT_EQ(qv::user_setting::read(file), parse(R"({"FrontEndData": {"a": {"x": 1}}, "skipInstructionPage": true})"));
}

TEST(UserSetting, AFileHoldingNoObjectIsKeptAsBackupBeforeItIsReplaced)
{
    // Broken text, an array, a number and an empty file: none of them can take a named member, so
    // the callback must be given a fresh document.
    const struct {
        const char* content;
    } rows[] = {{"{ not json"}, {"[1, 2]"}, {"42"}, {""}};
    for (const auto& row : rows) {
        const fs::path file = freshFolder("setting") / ".qvlumora_user_setting";
        writeText(file, row.content);
        EXPECT_TRUE(qv::user_setting::read(file).isNull()) << row.content;

        LogCapture log;
        ASSERT_TRUE(qv::user_setting::update([](Json::Value& doc) { doc["FrontEndData"] = 5; }, file));
        EXPECT_EQ(readText(fs::path(file.string() + ".bak")), row.content);
        EXPECT_EQ(qv::user_setting::read(file), parse(R"({"FrontEndData": 5})")) << row.content;
        EXPECT_EQ(log.startingWith("WARN|fileIO|user setting file held no JSON object").size(), 1u) << row.content;
    }
}

TEST(UserSetting, ConcurrentUpdatesOfDifferentMembersAreAllKept)
{
    const fs::path file = freshFolder("setting") / ".qvlumora_user_setting";
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t, &file] {
            // Each thread overwrites its own member and ends at 24. Reading, editing and writing
            // must form one step across threads; otherwise a writer holding an older document
            // would erase what another had just stored.
            for (int i = 0; i < 25; ++i)
                qv::user_setting::update([&](Json::Value& doc) { doc["writer" + std::to_string(t)] = i; }, file);
        });
    for (auto& writer : writers)
        writer.join();
    const Json::Value doc = qv::user_setting::read(file);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(doc["writer" + std::to_string(t)].asInt(), 24) << t;
}
