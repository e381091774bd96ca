/*
 * Pins down how the text helpers treat malformed or out-of-range input as well as ordinary text.
 * The two conversion tests walk tables of input and expected output, while the others check the id
 * format and which JSON texts the reader accepts. The tests share no state, so their order does
 * not matter.
 */
#include "QvAudioSDK/util/TextHelpers.h"

#include <gtest/gtest.h>

#include <cctype>

TEST(TextHelpers, DecodesUtf8WithReplacementCharacters)
{
    struct Row {
        std::string bytes;
        std::wstring text;
    };
    // A cut-off lead byte becomes U+FFFD at the end of the text or before a plain letter, but C3
    // followed by the complete sequence E2 82 AC yields the euro sign alone.
    const Row rows[] = {
        {"\x41\xC3", L"A\uFFFD"},
        {"\xC3\x41", L"\uFFFD" L"A"},
        {"\xC3\xE2\x82\xAC", L"\u20AC"},
        {"\xF8", L"\uFFFD"},
        {"\x80", L"\uFFFD"},
        {"\xF0\x9F\x8E\xB8", std::wstring(1, static_cast<wchar_t>(0x1F3B8))},
        {"caf\xC3\xA9", L"caf\u00E9"},
    };
    for (const Row& row : rows) {
        // Starting from leftover text makes a conversion that appends to its output fail.
        std::wstring out = L"stale";
        qv::utf8toWStr(out, row.bytes);
        EXPECT_EQ(out, row.text) << row.bytes;
    }
}

TEST(TextHelpers, EncodesWideTextAndMarksValuesPastUnicode)
{
    struct Row {
        std::wstring text;
        std::string bytes;
    };
    // 0x110000 is one past the last Unicode code point and becomes a question mark, whereas -1
    // comes out as the single byte FF.
    const Row rows[] = {
        {L"\u20AC", "\xE2\x82\xAC"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "?"},
        {L"A\u00E9", "A\xC3\xA9"},
        {std::wstring(1, static_cast<wchar_t>(0x1F3B8)), "\xF0\x9F\x8E\xB8"},
        {std::wstring(1, static_cast<wchar_t>(-1)), "\xFF"},
    };
    for (const Row& row : rows) {
        std::string out = "stale";
        qv::wstrToUtf8(out, row.text);
        EXPECT_EQ(out, row.bytes);
    }
}

TEST(TextHelpers, MakesUpperCaseDashedVersion4Ids)
{
    const std::string id = qv::getUUID();
    ASSERT_EQ(id.size(), 36u);
    for (size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(id[i], '-');
        else
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'A' && id[i] <= 'F')) << id;
    }
    EXPECT_EQ(id[14], '4') << "version 4";
    EXPECT_NE(qv::getUUID(), id);
}

TEST(TextHelpers, ReadsJsonWithCommentsAndRefusesBrokenText)
{
    Json::Value value;
    EXPECT_TRUE(json::readJsonString("{ // a comment\n \"a\": 1 }", value));
    EXPECT_EQ(value["a"].asInt(), 1);
    EXPECT_FALSE(json::readJsonString("{", value));
    EXPECT_FALSE(json::readJsonString(std::string(5000, '['), value)) << "nesting past the reader's limit is a failure, not a throw";
}
