/*
 * Builds GearManager objects over test folders and checks how encrypted gear lists, amp presets
 * and property files are loaded, cleaned and written back. Catalogue writes three good lists with
 * a random key; a test then adds, damages or removes files and calls build(). Loading happens in
 * the constructor, so the files must be in place before it. Outcomes are read from the manager's
 * data, from the files it rewrites and from the log lines of a LogCapture, which has to exist
 * before the calls it watches. The last test goes through instance(), which keeps one manager for
 * the whole process.
 */
#include "core/Gear/GearManager.h"

#include "core/DebugModeManager.h"
#include "core/ProductConstant.h"
#include "core/Singleton.h"

#include "GearFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace gearfixture;
using njson = nlohmann::json;
using PropertyError = GearManager::PropertyError;

namespace {

// A documents folder and a resource folder with amp presets, three lists and
// their property files.
struct Catalogue {
    Catalogue()
        : base(freshFolder("catalogue"))
        , doc(base / "doc")
        , resource(base / "resource")
        , key(randomKey())
    {
        // The manager writes its property files straight into doc, so this folder must exist even
        // when a test puts nothing in it.
        std::filesystem::create_directories(doc);
        writeList(lists().amp, listOf({"amp-1", "amp-2"}), key);
        // The cabinet entry needs its module and value, unlike amplifiers and effects, which are
        // listed by id alone.
        writeList(lists().cab, listOf({"cab-1"}, {{"dspModule", "HDEngineCab"}, {"value", 0.75}}), key);
        writeList(lists().fx, listOf({"fx-1", "fx-2"}), key);
    }
    GearManager::GearFilePaths lists() const
    {
        const auto folder = resource / "GearLists";
        return {folder / "AmpList", folder / "CabList", folder / "FxList"};
    }
    GearManager::GearFilePaths properties() const
    {
        return {doc / "AmpProperties.json", doc / "CabProperties.json", doc / "FxProperties.json"};
    }
    GearManager build() const
    {
        // The order of the two preset roots is their priority: doc is tried before resource.
        return GearManager({doc / "FactoryLumoraAmps", resource / "FactoryLumoraAmps"}, lists(), properties(), key);
    }

    // Members are initialised in the order declared here, so base must stay ahead of doc and
    // resource, which are built from it.
    std::filesystem::path base, doc, resource;
    std::string key;
};

} // namespace

TEST(GearManager, FirstReadableAmpPresetRootHidesTheOthers)
{
    Catalogue c;
    writeAmpRoot(c.doc / "FactoryLumoraAmps", {"amp-doc"}, "doc");
    writeAmpRoot(c.resource / "FactoryLumoraAmps", {"amp-doc", "amp-res"}, "res");
    {
        LogCapture capture;
        const auto manager = c.build();
        // The roots are not merged. "amp-res" exists only in the second root and must not show up,
        // and the tag proves which copy of "amp-doc" was taken.
        EXPECT_EQ(manager.ampPresets.ids(), std::vector<std::string>{"amp-doc"});
        EXPECT_EQ(manager.ampPresets.find("amp-doc")->data.value["tag"], "doc");
        EXPECT_TRUE(capture.startingWith("WARN|fileIO|failed to load file").empty());
    }

    // Without amps.json the doc root no longer counts as readable, although its folder is still
    // there. The resource root takes over whole, with both of its presets, and one warning names
    // the root that was passed over.
    std::filesystem::remove(c.doc / "FactoryLumoraAmps" / "amps.json");
    {
        LogCapture capture;
        const auto manager = c.build();
        EXPECT_EQ(manager.ampPresets.presets.size(), 2u);
        EXPECT_EQ(manager.ampPresets.find("amp-doc")->data.value["tag"], "res");
        EXPECT_EQ(capture.startingWith("WARN|fileIO|failed to load file"),
                  std::vector<std::string>{"WARN|fileIO|failed to load file - " + (c.doc / "FactoryLumoraAmps").string()
                                           + ": failed to read amps.json: file does not exist"});
    }

    // With both roots unreadable the manager is still built, just without presets. Each root gets
    // its own warning, followed by one saying that no path was valid.
    std::filesystem::remove(c.resource / "FactoryLumoraAmps" / "amps.json");
    {
        LogCapture capture;
        const auto manager = c.build();
        EXPECT_TRUE(manager.ampPresets.presets.empty());
        EXPECT_EQ(capture.startingWith("WARN|fileIO|failed to load file").size(), 2u);
        EXPECT_TRUE(capture.contains("WARN|fileIO|no valid path"));
    }
}

TEST(GearManager, HandsCopiesToTheEngine)
{
    Catalogue c;
    writeAmpRoot(c.resource / "FactoryLumoraAmps", {"classic"});
    const auto manager = c.build();
    auto amps = manager.amplifierIds();
    // Sorted first, so that the test does not depend on the order in which the ids are handed out.
    std::sort(amps.begin(), amps.end());
    EXPECT_EQ(amps, (std::vector<std::string>{"amp-1", "amp-2"}));
    EXPECT_EQ(manager.ampPresetIds(), std::vector<std::string>{"classic"});

    // The optional is filled only for a preset id; "amp-1" below is in the amplifier list but has
    // no preset, so it yields nothing.
    const auto copy = manager.copyAmpPreset("classic");
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->cabParams[0]["id"].asInt(), 3);
    EXPECT_EQ(copy->cabParams[0]["value"].asDouble(), 0.5);
    EXPECT_TRUE(copy->data.isMember("sigPath"));
    EXPECT_TRUE(copy->layout["knobs"].isArray());
    EXPECT_FALSE(manager.copyAmpPreset("amp-1").has_value()) << "list ids are not preset ids";
}

TEST(GearManager, MissingListLeavesOnlyThatTypeEmpty)
{
    Catalogue c;
    writeAmpRoot(c.resource / "FactoryLumoraAmps", {"amp-x"});
    std::filesystem::remove(c.lists().cab);
    LogCapture capture;
    const auto manager = c.build();
    EXPECT_TRUE(manager.cabData.gearList.value.value.empty());
    // A list that failed to load keeps a default version and an empty path, which tells it apart
    // from one that loaded.
    EXPECT_EQ(manager.cabData.gearList.value.version, qv::Version{});
    EXPECT_TRUE(manager.cabData.gearList.path.empty());
    EXPECT_EQ(manager.ampData.gearList.value.value.size(), 2u);
    EXPECT_EQ(manager.fxData.gearList.value.value.size(), 2u);
    EXPECT_EQ(manager.ampPresets.presets.size(), 1u);
    // The whole set of error lines is compared, so a second error from the other two lists would
    // fail the test too.
    EXPECT_EQ(capture.startingWith("ERROR|"), std::vector<std::string>{"ERROR|fileIO|failed to load gear list - "
                                                                       + c.lists().cab.string() + ": failed to open file"});
}

TEST(GearManager, StartUpCleansAndRewritesPropertyFiles)
{
    Catalogue c;
    // Each entry loses something different. "amp-2" has the number 1 where a boolean is needed
    // and, left with nothing, goes entirely; "amp-1" loses the unknown "color" but keeps its
    // favourite; "gone" is not in the amplifier list. Only {"amp-1":{"isFavorite":true}} is
    // written back.
    writeText(c.properties().amp,
              R"({"amp-2": {"isFavorite": 1}, "amp-1": {"color": "red", "isFavorite": true}, "gone": {"isFavorite": true}})");
    LogCapture capture;
    const auto manager = c.build();
    EXPECT_EQ(readText(c.properties().amp), R"({"amp-1":{"isFavorite":true}})");
    // A missing file is reported and created empty.
    EXPECT_EQ(readText(c.properties().fx), "{}");
    EXPECT_TRUE(capture.contains("WARN|fileIO|failed to load gear properties - " + c.properties().fx.string()
                                 + ": failed to open file"));
    EXPECT_EQ(manager.getAmpProperty("amp-1", "isFavorite").value(), njson(true));
}

TEST(GearManager, UnreadablePropertyFilesAreKeptAsBackups)
{
    // Three ways to be unreadable: cut-off JSON, an array at the top, and an entry that is not an
    // object. In the last row "amp-1" is valid, yet one bad entry rejects the file as a whole.
    const struct {
        const char* text;
        const char* reason;
    } rows[] = {
        {R"({"amp-1": {"isFavorite": tr)", "failed to parse file"},
        {R"([{"amp-1": true}])",
         "failed to convert json to value: [json.exception.type_error.302] type must be object, but is array"},
        {R"({"amp-1": {"isFavorite": true}, "amp-2": 3})",
         "failed to convert json to value: [json.exception.type_error.302] type must be object, but is number"},
    };
    for (const auto& row : rows) {
        Catalogue c;
        writeText(c.properties().amp, row.text);
        LogCapture capture;
        const auto manager = c.build();
        EXPECT_TRUE(capture.contains("WARN|fileIO|failed to load gear properties - " + c.properties().amp.string() + ": "
                                     + row.reason))
            << row.text;
        // The live file starts again empty, while the old text is kept unaltered beside it, so the
        // user's settings are not lost.
        EXPECT_EQ(readText(c.properties().amp), "{}");
        EXPECT_EQ(readText(c.properties().amp.string() + ".bak"), row.text);
    }
}

TEST(GearManager, PropertyFileOfATypeWhoseListFailedIsLeftAlone)
{
    Catalogue c;
    const std::string favourites = R"({"amp-1":{"isFavorite":true}})";
    writeText(c.properties().amp, favourites);
    LogCapture capture;
    // This manager is not given c.key, with which the lists were written, so it ends up knowing no
    // amplifier ids. Cleaning the property file against such a list would throw out "amp-1" as
    // unknown and wipe the favourites.
    auto manager = GearManager({}, c.lists(), c.properties(), "");
    EXPECT_EQ(readText(c.properties().amp), favourites);
    EXPECT_EQ(manager.getAmpProperty("amp-1", "isFavorite").error(), PropertyError::IdNotFound);
    // The setter refuses the id before writing, otherwise this call would replace the file that
    // loading had left alone.
    EXPECT_EQ(manager.setAmpProperty("amp-1", "isFavorite", false).error(), PropertyError::IdNotFound);
    EXPECT_EQ(readText(c.properties().amp), favourites);
}

TEST(GearManager, GettingAndSettingProperties)
{
    Catalogue c;
    auto manager = c.build();
    // A listed id without a stored value answers with the default, false; only an unknown property
    // or id is an error.
    EXPECT_EQ(manager.getFxProperty("fx-1", "isFavorite").value(), njson(false));
    EXPECT_EQ(manager.getFxProperty("fx-1", "name").error(), PropertyError::PropertyNotFound);
    EXPECT_EQ(manager.getFxProperty("fx-9", "isFavorite").error(), PropertyError::IdNotFound);
    // Each gear type looks only in its own list, so a valid effect id is unknown as a cabinet.
    EXPECT_EQ(manager.getCabProperty("fx-1", "isFavorite").error(), PropertyError::IdNotFound);

    EXPECT_TRUE(manager.setFxProperty("fx-2", "isFavorite", true).hasValue());
    EXPECT_TRUE(manager.setFxProperty("fx-1", "isFavorite", true).hasValue());
    EXPECT_TRUE(manager.setFxProperty("fx-1", "isFavorite", false).hasValue());
    // "fx-2" was set first but comes second, since the keys are written sorted. Setting false
    // stores the value; it does not remove the entry.
    const std::string written = R"({"fx-1":{"isFavorite":false},"fx-2":{"isFavorite":true}})";
    EXPECT_EQ(readText(c.properties().fx), written);
    EXPECT_EQ(manager.getFxProperty("fx-1", "isFavorite").value(), njson(false));

    // A refused value still rewrites the file, unchanged.
    std::filesystem::remove(c.properties().fx);
    EXPECT_EQ(manager.setFxProperty("fx-1", "isFavorite", "yes").error(), PropertyError::InvalidValue);
    EXPECT_EQ(readText(c.properties().fx), written);
    // Property names are case-sensitive, and null is an invalid value, not a way to clear a
    // property.
    EXPECT_EQ(manager.setFxProperty("fx-1", "IsFavorite", true).error(), PropertyError::PropertyNotFound);
    EXPECT_EQ(manager.setFxProperty("fx-1", "isFavorite", nullptr).error(), PropertyError::InvalidValue);

    // The file is removed first so that any write by the next call would show up as a new file.
    std::filesystem::remove(c.properties().fx);
    EXPECT_EQ(manager.setFxProperty("fx-9", "isFavorite", true).error(), PropertyError::IdNotFound);
    EXPECT_FALSE(std::filesystem::exists(c.properties().fx)) << "an unknown id writes nothing";

    EXPECT_TRUE(manager.setCabProperty("cab-1", "isFavorite", true).hasValue());
    EXPECT_EQ(readText(c.properties().cab), R"({"cab-1":{"isFavorite":true}})");
}

TEST(GearManager, FailedPropertyWriteIsLoggedAndKeepsTheValue)
{
    Catalogue c;
    auto manager = c.build();
    // With its folder gone the property file cannot be written. The capture starts only after the
    // manager was built, so start-up lines stay out of the exact comparison below.
    std::filesystem::remove_all(c.doc);
    LogCapture capture;
    // The call reports success because the value in memory has changed; the failed write shows
    // only in the log.
    EXPECT_TRUE(manager.setAmpProperty("amp-1", "isFavorite", true).hasValue());
    EXPECT_EQ(capture.lines(), std::vector<std::string>{
                                   "ERROR|fileIO|failed to update property in file - gear ID: amp-1, property: isFavorite"});
    EXPECT_EQ(manager.getAmpProperty("amp-1", "isFavorite").value(), njson(true));
}

TEST(GearManager, CrashDuringAPropertyWriteLeavesThePreviousFileReadable)
{
    Catalogue c;
    std::vector<std::string> ids;
    // Many long ids make the file grow by a noticeable amount with each new entry, which the size
    // limit below relies on.
    for (int i = 0; i < 400; ++i)
        ids.push_back("effect-with-a-rather-long-identifier-" + std::to_string(i));
    writeList(c.lists().fx, listOf(ids), c.key);
    auto manager = c.build();
    for (int i = 0; i < 100; ++i)
        manager.setFxProperty(ids[static_cast<std::size_t>(i)], "isFavorite", true);
    const std::string before = readText(c.properties().fx);

    const auto setUntilKilled = [&] {
        // The limit leaves 512 bytes beyond the present size. An entry with a three-digit number
        // takes 63 bytes with its comma, so eight more fit (504) and the ninth (567) crosses the
        // limit, and SIGXFSZ ends the process during that save.
        const rlimit limit{before.size() + 512, before.size() + 512};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        for (std::size_t i = 100; i < ids.size(); ++i)
            manager.setFxProperty(ids[i], "isFavorite", true);
        // Reached only if the signal never came; the normal exit then fails the check for a killed
        // process.
        std::_Exit(0);
    };
    // The statement runs in a child process, so neither the limit nor the kill touches the test
    // itself. The files are shared, and what the child left behind is examined next.
    EXPECT_EXIT(setUntilKilled(), testing::KilledBySignal(SIGXFSZ), "");

    const auto after = readText(c.properties().fx);
    // accept() demands one complete JSON text, so a half-written file would fail here.
    EXPECT_TRUE(njson::accept(after)) << after;
    EXPECT_LE(after.size(), before.size() + 512);
    // The first 40 characters are the opening brace, the quote and the whole first id, ending in
    // "-0".
    EXPECT_EQ(after.substr(0, 40), before.substr(0, 40));
    // The next start reads it.
    LogCapture capture;
    const auto restarted = c.build();
    EXPECT_TRUE(capture.startingWith("WARN|fileIO|failed to load gear properties").empty());
}

TEST(GearManager, KeySettingIsReadOnlyFromAnOwnerOnlyFile)
{
    const auto folder = freshFolder("key");
    const auto keyFile = folder / "gearlist.key";
    const std::string key = randomKey();
    writeText(keyFile, key + "\n");
    ::chmod(keyFile.c_str(), 0600);
    // The text comes back just as stored, with its line break; trimming is not done here.
    EXPECT_EQ(GearManager::readGearListKey(keyFile), key + "\n");

    LogCapture capture;
    ::chmod(keyFile.c_str(), 0644);
    // Mode 0644 lets group and others read the file, so the key is refused. The caller gets the
    // same empty string as for a missing file, and each case leaves one warning.
    EXPECT_EQ(GearManager::readGearListKey(keyFile), "");
    EXPECT_EQ(GearManager::readGearListKey(folder / "none"), "");
    EXPECT_EQ(capture.startingWith("WARN|fileIO|").size(), 2u);
    // The warnings may name the file but must not quote the key.
    for (const auto& line : capture.lines())
        EXPECT_EQ(line.find(key), std::string::npos);
}

TEST(GearManager, InstanceIsBuiltOnceFromTheProductFolders)
{
    // The resource folder comes from the debug settings; set before the
    // folder is first worked out.
    const auto resource = freshFolder("installed");
    Json::Value debug;
    debug["DEBUG_DEV_RESOURCE_PATH"] = resource.string();
    Singleton<qv::DebugModeManager>::GetInstance().apply(debug);
    // An ASSERT, so that the singleton is not built on other folders if the path had been worked
    // out earlier.
    ASSERT_EQ(product_constant::std_path::resource(), resource);

    const auto& doc = product_constant::std_path::doc();
    const std::string key = randomKey();
    // The key file needs mode 0600, or readGearListKey would refuse it and the lists could not be
    // decrypted.
    writeText(GearManager::gearListKeyPath(), key);
    ::chmod(GearManager::gearListKeyPath().c_str(), 0600);
    writeList(resource / "GearLists" / "AmpList", listOf({"amp-1"}), key);
    writeList(resource / "GearLists" / "CabList", listOf({"cab-1"}, {{"dspModule", "m"}, {"value", 0.1}}), key);
    writeList(resource / "GearLists" / "FxList", listOf({"fx-1"}), key);
    writeAmpRoot(resource / "FactoryLumoraAmps", {"classic"});
    writeText(doc / "FxProperties.json", R"({"fx-1":{"isFavorite":true},"old":{"isFavorite":true}})");

    LogCapture capture;
    // The first call does the loading, so every file above had to be written before it.
    auto& first = GearManager::instance();
    {
        // The inner block gives the lock back before instance() is locked again further down.
        auto manager = first.lock();
        EXPECT_EQ(manager->ampPresets.ids(), std::vector<std::string>{"classic"});
        EXPECT_EQ(manager->cabData.gearList.value.value.at("cab-1").value, 0.1f);
        EXPECT_EQ(manager->getFxProperty("fx-1", "isFavorite").value(), njson(true));
    }
    EXPECT_EQ(readText(doc / "FxProperties.json"), R"({"fx-1":{"isFavorite":true}})");
    EXPECT_TRUE(capture.startingWith("ERROR|").empty());

    // Later calls touch no file.
    std::filesystem::remove_all(resource);
    // Start-up creates a missing property file, so this one coming back would reveal a second
    // construction.
    std::filesystem::remove(doc / "AmpProperties.json");
    auto& second = GearManager::instance();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.lock()->ampPresets.ids(), std::vector<std::string>{"classic"});
    EXPECT_FALSE(std::filesystem::exists(doc / "AmpProperties.json"));
    for (const auto& line : capture.lines())
        EXPECT_EQ(line.find(key), std::string::npos);
}
