/*
 * Pins the behaviour of the small core helpers with literal expected values: results that hold a
 * value or an error, a mutex wrapper, singletons, two JSON routes and the file writers. Tests that
 * touch the disk take a separate folder from freshFolder and go through writeText and readText, so
 * a handler is also compared with raw bytes and not just with its own output. Loaders hand back a
 * Result or a bool, while the savers of the nlohmann route return an error that is empty on
 * success, which is why success is asserted there with ASSERT_FALSE.
 */
#include "core/FileSynced.h"
#include "core/FileWrite.h"
#include "core/JsonFile.h"
#include "core/JsonHelpers.h"
#include "core/MutexGuarded.h"
#include "base/Result.h"
#include "core/Singleton.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using njson = nlohmann::json;

namespace {

using testfiles::readText;
using testfiles::writeText;

// Both returns convert implicitly: a plain int becomes the value, an ErrorResult the error.
// half(8) gives 4 and half(3) gives "odd". Comparing with != 0 also catches negative odd numbers,
// since -3 % 2 is -1.
qv::Result<int, std::string> half(int n)
{
    if (n % 2 != 0)
        return qv::ErrorResult("odd");
    return n / 2;
}

enum class Failure { first, second };

} // namespace

TEST(Result, HoldsExactlyOneOfValueAndError)
{
    const auto ok = half(8);
    ASSERT_TRUE(ok.hasValue());
    EXPECT_EQ(ok.value(), 4);
    // Asking for the side that isn't held throws and gives no default, so callers must test
    // hasValue or hasError first.
    EXPECT_THROW((void)ok.error(), std::bad_variant_access);

    const auto bad = half(3);
    ASSERT_TRUE(bad.hasError());
    EXPECT_EQ(bad.error(), "odd");
    EXPECT_THROW((void)bad.value(), std::bad_variant_access);

    // With no value to store, a default-constructed void result already counts as success; only
    // failure has to be spelled out.
    qv::Result<void, Failure> done;
    EXPECT_TRUE(done.hasValue());
    qv::Result<void, Failure> failed = qv::ErrorResult(Failure::second);
    EXPECT_EQ(failed.error(), Failure::second);

    njson document = {{"k", 1}};
    // The result keeps a reference and takes no copy, so the document must outlive it and the
    // element must not be erased meanwhile.
    qv::Result<const njson&, std::string> element = document.at("k");
    document["k"] = 2; // the result refers into the document
    EXPECT_EQ(element.value(), 2);
}

TEST(MutexGuarded, ValueIsReachableOnlyUnderTheLock)
{
    qv::MutexGuarded<std::map<int, int>> guarded;
    std::atomic<bool> otherGotIn{false};
    std::thread other;
    {
        auto map = guarded.lock();
        other = std::thread([&] {
            // The temporary handle holds the lock until the end of this statement, so the insert
            // is complete before the flag is set.
            guarded.lock()->emplace(2, 2);
            otherGotIn = true;
        });
        // Gives the other thread time to reach its lock call. If it starts later than 50 ms the
        // check below passes anyway, so a slow machine can't cause a false failure.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(otherGotIn.load());
        map->emplace(1, 1);
    }
    // Joining has to wait until the block above has dropped the lock. Inside the block both
    // threads would wait for each other for good.
    other.join();
    EXPECT_TRUE(otherGotIn.load());
    EXPECT_EQ(guarded.read()->size(), 2u);
}

namespace {
// The value shows which constructor ran: 0 for the default one, the passed number for the other.
struct Made {
    Made() = default;
    explicit Made(int v) : value(v) {}
    int value = 0;
};
// A second type is needed because the instance belongs to the type: Made already has one by the
// time Init is to come first.
struct MadeByInit {
    explicit MadeByInit(int v = 0) : value(v) {}
    int value;
};
} // namespace

TEST(Singleton, FirstCreationWins)
{
    Made& got = Singleton<Made>::GetInstance();
    // Init on an existing instance returns that instance and ignores its argument, so the 5 is
    // dropped and the value stays 0.
    EXPECT_EQ(&Singleton<Made>::Init(5), &got);
    EXPECT_EQ(got.value, 0);

    MadeByInit& init = Singleton<MadeByInit>::Init(7);
    EXPECT_EQ(&Singleton<MadeByInit>::GetInstance(), &init);
    EXPECT_EQ(Singleton<MadeByInit>::GetInstance().value, 7);
}

TEST(JsonHelpers, LookupsGiveTheLibrarysMessages)
{
    const njson null;
    const njson noKey = {{"other", 1}};
    const njson number = {{"k", 5}};
    const njson text = {{"k", "v"}};

    // A null document, a missing key and a value of the wrong type all come back as errors
    // carrying the library's exception text; nothing is thrown at the caller.
    const auto a = qv::json::getElementAs<std::string>(null, "k");
    ASSERT_TRUE(a.hasError());
    EXPECT_EQ(a.error(), "[json.exception.type_error.304] cannot use at() with null");
    const auto b = qv::json::getElementAs<std::string>(noKey, "k");
    ASSERT_TRUE(b.hasError());
    EXPECT_EQ(b.error(), "[json.exception.out_of_range.403] key 'k' not found");
    const auto c = qv::json::getElementAs<std::string>(number, "k");
    ASSERT_TRUE(c.hasError());
    // rfind with position 0 is a starts-with test. Only the error id is fixed here, and the full
    // text is printed if it fails.
    EXPECT_EQ(c.error().rfind("[json.exception.type_error.303]", 0), 0u) << c.error();
    EXPECT_EQ(qv::json::getElementAs<std::string>(text, "k").value(), "v");

    EXPECT_EQ(qv::json::to<int>(number.at("k")).value(), 5);
    EXPECT_TRUE(qv::json::to<std::vector<int>>(number).hasError());
}

TEST(JsonHelpers, ParsingIsStrict)
{
    const auto folder = freshFolder("parse");
    EXPECT_EQ(qv::json::parseFile(folder / "none.json").error(), "file does not exist");

    // An empty file exists, so it gets past the check above and fails in the parser; it isn't read
    // as a null document.
    writeText(folder / "empty.json", "");
    const auto empty = qv::json::parseFile(folder / "empty.json");
    ASSERT_TRUE(empty.hasError());
    EXPECT_EQ(empty.error().rfind("json parsing error: ", 0), 0u);

    // Comments are an error on this route, whereas json::readJsonFile, tested further down,
    // accepts them.
    writeText(folder / "comment.json", "// note\n{\"a\": 1}");
    EXPECT_TRUE(qv::json::parseFile(folder / "comment.json").hasError());
    writeText(folder / "good.json", "{\"a\": [1, 2]}");
    EXPECT_EQ(qv::json::parseFile(folder / "good.json").value(), njson::parse(R"({"a":[1,2]})"));

    EXPECT_EQ(qv::json::parseString("[1,").error().rfind("json parsing error: ", 0), 0u);
    EXPECT_EQ(qv::json::parseString("true").value(), njson(true));
}

TEST(TextFileHandler, SavesCompactSortedAndLoadsBack)
{
    using Handler = qv::TextFileHandler<njson>;
    const auto folder = freshFolder("text");
    // Keys are given out of order and the accent as an escape. The saved text has sorted keys and
    // the raw UTF-8 bytes C3 A9.
    const njson value = njson::parse(R"({"b": {"z": 1, "a": "\u00e9"}, "a": [true, null]})");
    ASSERT_FALSE(Handler::saveTo(value, folder / "v.json"));
    EXPECT_EQ(readText(folder / "v.json"), "{\"a\":[true,null],\"b\":{\"a\":\"\xC3\xA9\",\"z\":1}}");
    EXPECT_EQ(Handler::createFrom(folder / "v.json").value(), value);

    EXPECT_EQ(Handler::createFrom(folder / "none.json").error(), "failed to open file");
    writeText(folder / "cut.json", "{\"a\": [1,");
    EXPECT_EQ(Handler::createFrom(folder / "cut.json").error(), "failed to parse file");
    // This handler doesn't create parent folders, so the file can't be opened.
    EXPECT_EQ(*Handler::saveTo(value, folder / "no-folder" / "v.json"), "failed to open file");
    // A lone FF byte isn't valid UTF-8. The library throws on serialising it, and the handler
    // reports that as a failed write.
    EXPECT_EQ(*Handler::saveTo(njson("\xFF"), folder / "bad.json"), "failed to write to file");
}

namespace {
struct Point {
    int x = 0;
    int y = 0;
};
// The negative case gives the tests a conversion to JSON that fails on demand.
void to_json(njson& j, const Point& p)
{
    if (p.x < 0)
        throw std::invalid_argument("negative x");
    j = {{"x", p.x}, {"y", p.y}};
}
// at() throws on a missing key, which is what makes an incomplete document a conversion error and
// not a point with a zero in it.
void from_json(const njson& j, Point& p)
{
    p.x = j.at("x").get<int>();
    p.y = j.at("y").get<int>();
}
} // namespace

TEST(FileSynced, LoadsConvertsAndSavesOnlyWhenAsked)
{
    using Synced = qv::FileSynced<Point, qv::JsonFileHandler, false>;
    const auto folder = freshFolder("synced");

    Synced fresh(folder / "p.json", Point{1, 2});
    EXPECT_FALSE(std::filesystem::exists(folder / "p.json")) << "construction reads and writes nothing";
    // The callback changes the held value and the file is written before update returns; y keeps
    // the 2 given at construction.
    fresh.update([](Point& p) { p.x = 10; });
    EXPECT_EQ(readText(folder / "p.json"), R"({"x":10,"y":2})");

    const auto loaded = Synced::fromFile(folder / "p.json");
    ASSERT_TRUE(loaded.hasValue());
    EXPECT_EQ(loaded.value().value.x, 10);
    EXPECT_EQ(loaded.value().path, folder / "p.json");

    // This is valid JSON, so parsing passes and the conversion fails at y. The handler puts its
    // own prefix before the library's message.
    writeText(folder / "q.json", R"({"x": 1})");
    const auto missing = Synced::fromFile(folder / "q.json");
    ASSERT_TRUE(missing.hasError());
    EXPECT_EQ(missing.error(), "failed to convert json to value: [json.exception.out_of_range.403] key 'y' not found");
    EXPECT_EQ(Synced::fromFile(folder / "none.json").error(), "failed to open file");

    // Conversion runs before the file is opened, so a value that can't be converted leaves no
    // empty r.json behind.
    EXPECT_EQ(*qv::JsonFileHandler<Point>::saveTo(Point{-1, 0}, folder / "r.json"),
              "failed to convert value to json: negative x");
    EXPECT_FALSE(std::filesystem::exists(folder / "r.json"));
}

TEST(JsonFile, WritesThreeBlankIndentCreatingFolders)
{
    const auto folder = freshFolder("jsoncpp");
    Json::Value value;
    value["a"] = 1;
    json::writeJsonToFile(value, folder / "x" / "y" / "v.json");
    // This form uses plain line feeds and writes none after the closing brace, unlike the styled
    // form below.
    EXPECT_EQ(readText(folder / "x" / "y" / "v.json"), "{\n   \"a\" : 1\n}");

    Json::Value back;
    ASSERT_TRUE(json::readJsonFile(folder / "x" / "y" / "v.json", back));
    EXPECT_EQ(back, value);
}

TEST(JsonFile, ReadAcceptsCommentsAndRejectsSyntaxErrors)
{
    const auto folder = freshFolder("jsoncppread");
    writeText(folder / "c.json", "// settings\n{ /* on */ \"DEBUG_LOG_ENABLE\": true }\n");
    Json::Value value;
    ASSERT_TRUE(json::readJsonFile(folder / "c.json", value));
    EXPECT_TRUE(value["DEBUG_LOG_ENABLE"].asBool());

    writeText(folder / "bad.json", "{ \"a\": }");
    Json::Value bad;
    EXPECT_FALSE(json::readJsonFile(folder / "bad.json", bad));

    // Nesting past the reader's depth limit is a failed read, not an exception.
    writeText(folder / "deep.json", std::string(5000, '[') + std::string(5000, ']'));
    // The 5000 opening and 5000 closing brackets balance, so depth alone makes this read fail.
    Json::Value deep;
    EXPECT_FALSE(json::readJsonFile(folder / "deep.json", deep));

    // Starting from 42 shows that a missing file leaves the caller's value alone and doesn't reset
    // it to null.
    Json::Value untouched = 42;
    EXPECT_FALSE(json::readJsonFile(folder / "none.json", untouched));
    EXPECT_EQ(untouched, Json::Value(42));
}

TEST(JsonFile, StyledFormWritesSortedMembersShortArraysOnOneLineAndCrLf)
{
    const auto folder = freshFolder("styled");
    Json::Value value;
    value["b"] = 7;
    value["a"].append(1);
    value["a"].append(2);
    const auto path = folder / "x" / "y" / "v.json";
    ASSERT_TRUE(json::writeJsonToFile(value, json::StyledFile{path}));
    // Although b was added first, a is written first. Every line ends in CR LF, the last one
    // included.
    EXPECT_EQ(readText(path), "{\r\n   \"a\" : [ 1, 2 ],\r\n   \"b\" : 7\r\n}\r\n");

    Json::Value back;
    ASSERT_TRUE(json::readJsonFile(json::StyledFile{path}, back));
    EXPECT_EQ(back, value);

    // A folder at the path is never replaced.
    EXPECT_FALSE(json::writeJsonToFile(value, json::StyledFile{folder / "x"}));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "x"));
}

TEST(JsonFile, StyledFormReadsOnlyWhatExistsUpToTheFirstNul)
{
    const auto folder = freshFolder("styledread");
    writeText(folder / "c.json", "// quick snap\n[ 1, 2 ]\n");
    Json::Value value;
    ASSERT_TRUE(json::readJsonFile(json::StyledFile{folder / "c.json"}, value));
    EXPECT_EQ(value.size(), 2u);

    // The NUL is added as a single char because a string literal converted to std::string would
    // end at it. Reading stops there, so the text behind it doesn't count as a syntax error.
    writeText(folder / "nul.json", std::string("{\"a\": 1}") + '\0' + "garbage");
    ASSERT_TRUE(json::readJsonFile(json::StyledFile{folder / "nul.json"}, value));
    EXPECT_EQ(value["a"], Json::Value(1));

    Json::Value untouched = 42;
    EXPECT_FALSE(json::readJsonFile(json::StyledFile{folder / "none.json"}, untouched));
    // An empty path fails like a missing file and also leaves the value as it was.
    EXPECT_FALSE(json::readJsonFile(json::StyledFile{}, untouched));
    EXPECT_EQ(untouched, Json::Value(42));

    writeText(folder / "bad.json", "{ \"a\": }");
    EXPECT_FALSE(json::readJsonFile(json::StyledFile{folder / "bad.json"}, value));
    EXPECT_FALSE(json::readJsonFile(json::StyledFile{folder}, value));
}

TEST(FileWrite, ReplacesTheWholeFileAndKeepsItsPermissions)
{
    const auto folder = freshFolder("replace");
    const auto path = folder / "settings.json";
    // The old text is longer than the new "{}", so leftover bytes would show if the file were
    // overwritten without being shortened.
    writeText(path, R"({"kept":true,"long":"text"})");
    ::chmod(path.c_str(), 0600);

    ASSERT_FALSE(qv::replaceFileContent(path, "{}"));
    EXPECT_EQ(readText(path), "{}");
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask drops the file type bits. With a common umask a newly created file would get 0644,
    // so 0600 shows that the old mode was carried over.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file is left";

    // A missing parent folder is reported as an open error and isn't created.
    EXPECT_EQ(qv::replaceFileContent(folder / "missing" / "x.json", "{}"), qv::FileWriteError::open);
}
