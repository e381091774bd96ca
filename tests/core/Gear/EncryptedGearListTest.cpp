/*
 * Follows encrypted gear lists from file to typed entries: read, decrypt, parse as JSON, then
 * decode the version and the value map. Most documents are encrypted with a random key, written to
 * a fresh folder and loaded through the file handler, while some cases hand JSON straight to the
 * decoder. Failures come back as texts in the result, and the tables pin those texts for the
 * different stages.
 */
#include "core/Gear/GearManager.h"

#include "GearFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace gearfixture;
using njson = nlohmann::json;

namespace {

using CabList = GearManager::GearData<gear::Cab>::List;
using AmpList = GearManager::GearData<gear::Amp>::List;

// List appears only in the return type and so cannot be deduced; callers name it. The default
// cipher suits the lists these tests write, and the failure table passes others.
template <typename List>
qv::Result<List, std::string> load(const std::filesystem::path& path, const std::string& key,
                                   const std::string& cipher = "AES-128/GCM")
{
    return GearManager::EncryptedFileHandler<List>(key, cipher).createFrom(path);
}

} // namespace

TEST(EncryptedGearList, DecryptsAndDecodesTheVersionedList)
{
    const auto folder = freshFolder("lists");
    const auto key = randomKey();
    // The members "other" and "extra" are unknown to the decoder and must not make it fail. The
    // boolean values check that true becomes 1 and false becomes 0.
    writeList(folder / "CabList",
              {{"version", "2.10.3"},
               {"value",
                {{"cab-a", {{"dspModule", "HDEngineCab"}, {"value", 0.1}, {"extra", 1}}},
                 {"cab-b", {{"dspModule", "UserIR"}, {"value", true}}},
                 {"cab-c", {{"dspModule", "UserIR"}, {"value", false}}}}},
               {"other", "ignored"}},
              key);
    const auto list = load<CabList>(folder / "CabList", key);
    ASSERT_TRUE(list.hasValue()) << list.error();
    EXPECT_EQ(list.value().version, (qv::Version{2, 10, 3}));
    const auto& cabs = list.value().value;
    ASSERT_EQ(cabs.size(), 3u);
    EXPECT_EQ(cabs.at("cab-a").dspModule, "HDEngineCab");
    EXPECT_EQ(cabs.at("cab-b").value, 1.0f);
    EXPECT_EQ(cabs.at("cab-c").value, 0.0f);
    // The page receives the float widened to double precision.
    EXPECT_EQ(njson(cabs.at("cab-a")).dump(), R"({"dspModule":"HDEngineCab","value":0.10000000149011612})");

    // Amp entries are objects whose members are not read; a patch changes nothing.
    writeList(folder / "AmpList", {{"version", "1.0.0"}, {"value", {{"amp-1", {{"x", 1}}}}}, {"patch", {1, 2}}}, key);
    const auto amps = load<AmpList>(folder / "AmpList", key);
    ASSERT_TRUE(amps.hasValue()) << amps.error();
    EXPECT_EQ(amps.value().value.size(), 1u);

    writeList(folder / "Empty", listOf({}), key);
    EXPECT_TRUE(load<AmpList>(folder / "Empty", key).value().value.empty());
}

TEST(EncryptedGearList, VersionTexts)
{
    // Leading zeros are accepted, so 01.002.3 equals 1.2.3. 4294967295 is the largest 32-bit
    // unsigned number; one more must be refused instead of wrapping round to 0. Spaces, a prefix,
    // empty parts and a wrong number of parts are refused too.
    const struct {
        const char* text;
        std::optional<qv::Version> expected;
    } rows[] = {
        {"1.2.3", qv::Version{1, 2, 3}},
        {"01.002.3", qv::Version{1, 2, 3}},
        {"0.0.0", qv::Version{0, 0, 0}},
        {"4294967295.0.1", qv::Version{4294967295u, 0, 1}},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.2.3 ", std::nullopt},
        {" 1.2.3", std::nullopt},
        {"v1.2.3", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.", std::nullopt},
        {"", std::nullopt},
        {"4294967296.0.0", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(qv::Version::parse(row.text), row.expected) << '"' << row.text << '"';
        // The same text then goes through the decoder inside an otherwise valid list, so the
        // version alone decides the outcome. The error repeats the text unchanged, spaces
        // included.
        auto document = listOf({"a"});
        document["version"] = row.text;
        const auto decoded = gearlist::decode<AmpList>(document);
        if (row.expected)
            EXPECT_EQ(decoded.value().version, *row.expected);
        else
            EXPECT_EQ(decoded.error(), std::string("fail to parse version string: ") + row.text);
    }
}

TEST(EncryptedGearList, EveryFailureHasItsReason)
{
    const auto folder = freshFolder("failures");
    const auto key = randomKey();
    const auto good = encrypt(listOf({"amp-1"}).dump(), key);
    // Flips the lowest bit of one byte in a copy, leaving the good bytes intact for the other
    // rows.
    const auto tampered = [&](std::size_t index) {
        auto bytes = good;
        bytes[index] ^= 0x01;
        return bytes;
    };
    // Writes the file and returns its path, so that the table's rows can create their own input
    // while the table is being initialised.
    const auto file = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        writeBytes(folder / name, bytes);
        return folder / name;
    };
    const auto document = [&](const std::string& name, const std::string& plaintext) {
        return file(name, encrypt(plaintext, key));
    };
    // On Linux a directory can be opened for reading but its reads fail, which gives a different
    // reason from that of the missing path.
    std::filesystem::create_directories(folder / "a-folder");

    // A file holds the ciphertext, then a 16-byte tag, then a 12-byte nonce. So 27 bytes are too
    // short, while 28 are an empty ciphertext that reaches authentication and fails there. The
    // tampered indexes 0, size - 20 and size - 1 fall in the ciphertext, the tag and the nonce.
    // Dropping two key digits changes the length, whereas "zz" keeps the length but is not
    // hexadecimal. The last three rows are properly encrypted, so they fail only after decryption.
    const struct {
        std::filesystem::path path;
        std::string key;
        std::string cipher;
        std::string reason; // the whole text, or its start when it ends in ": "
    } rows[] = {
        {folder / "missing", key, "AES-128/GCM", "failed to open file"},
        {folder / "a-folder", key, "AES-128/GCM", "failed to read from file"},
        {file("good", good), key, "NoSuchCipher/GCM", "cipher is not available"},
        {file("good", good), key.substr(2), "AES-128/GCM", "invalid key length"},
        {file("good", good), "zz" + key.substr(2), "AES-128/GCM", "exception while setting key: "},
        {file("short", std::vector<std::uint8_t>(27, 7)), key, "AES-128/GCM", "encrypted data too short"},
        {file("bare", std::vector<std::uint8_t>(28, 7)), key, "AES-128/GCM", "failed to authenticate"},
        {file("ciphertext", tampered(0)), key, "AES-128/GCM", "failed to authenticate"},
        {file("tag", tampered(good.size() - 20)), key, "AES-128/GCM", "failed to authenticate"},
        {file("nonce", tampered(good.size() - 1)), key, "AES-128/GCM", "failed to authenticate"},
        {file("good", good), randomKey(), "AES-128/GCM", "failed to authenticate"},
        {file("good", good), key, "AES-128/CBC/PKCS7", "exception while decryption: "},
        {document("text", "not json"), key, "AES-128/GCM", "json parsing error: "},
        {document("version", R"({"version": "1.2", "value": {}})"), key, "AES-128/GCM",
         "fail to parse version string: 1.2"},
        {document("number", R"({"version": 1, "value": {}})"), key, "AES-128/GCM",
         "failed to convert json to value: [json.exception.type_error.302] type must be string, but is number"},
    };
    for (const auto& row : rows) {
        LogCapture capture;
        const auto result = load<AmpList>(row.path, row.key, row.cipher);
        ASSERT_TRUE(result.hasError()) << row.path;
        // Reasons ending this way are followed by a library's own wording, so only the start is
        // compared.
        if (row.reason.ends_with(": "))
            EXPECT_EQ(result.error().rfind(row.reason, 0), 0u) << result.error();
        else
            EXPECT_EQ(result.error(), row.reason);
        // Leaving out the first two characters makes the search work for the "zz" row as well,
        // where the rest is still the real key.
        EXPECT_EQ(result.error().find(row.key.substr(2)), std::string::npos) << "the key is never echoed";
    }
}

TEST(EncryptedGearList, OneBadEntryFailsTheWholeList)
{
    // A number given as text is not converted. In the third row "c" is valid and "d" alone is
    // wrong, yet no partial list comes back.
    const struct {
        const char* value;
        const char* reason;
    } rows[] = {
        {R"({"c": {"dspModule": "m", "value": "0.5"}})",
         "failed to convert json to value: [json.exception.type_error.302] type must be number, but is string"},
        {R"({"c": {"value": 0.5}})", "failed to convert json to value: [json.exception.out_of_range.403] key 'dspModule' not found"},
        {R"({"c": {"dspModule": "m", "value": 1}, "d": 5})",
         "failed to convert json to value: [json.exception.type_error.302] type must be object, but is number"},
        {R"([])", "failed to convert json to value: [json.exception.type_error.302] type must be object, but is array"},
    };
    for (const auto& row : rows) {
        // The row's value is spliced in as raw JSON, so it can be an object or an array.
        const auto document = njson::parse(std::string(R"({"version": "1.0.0", "value": )") + row.value + "}");
        EXPECT_EQ(gearlist::decode<CabList>(document).error(), row.reason) << row.value;
    }
    // The value is an acceptable empty map here, so the missing version alone causes the error.
    EXPECT_EQ(gearlist::decode<CabList>(njson::parse(R"({"value": {}})")).error(),
              "failed to convert json to value: [json.exception.out_of_range.403] key 'version' not found");
}
