/*
 * Tests the services the rest of the program leans on: product folders, service URLs, the settings
 * file, the environment mode, debug switches and the translator. They run against the temporary
 * home, whose environment variables and settings file are shared by the whole process. A test that
 * changes a variable therefore does so through ScopedEnv, and the settings tests write or remove
 * the file themselves before relying on its content. Expected log output is collected with
 * LogCapture.
 */
#include "core/DebugModeManager.h"
#include "core/ModulePath.h"
#include "core/MultiLangTranslator.h"
#include "core/ProcessSetUp.h"
#include "core/ProductConstant.h"
#include "core/Settings.h"

#include "TemporaryHome.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/resource.h>

namespace {

using testfiles::readText;
using testfiles::writeText;

// Sets an environment variable for one scope.
struct ScopedEnv {
    // A null value removes the variable for the scope. The name is kept as a pointer only, so it
    // must outlive the object; string literals do.
    ScopedEnv(const char* name, const char* value)
        : name_(name)
    {
        // Copied into a string at once, since the pointer from getenv may become invalid with the
        // next setenv.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    // Empty optional means the variable was not set, which the destructor treats differently from
    // a variable set to an empty string.
    std::optional<std::string> old_;
};

} // namespace

TEST(ProductFolders, FollowTheUserFoldersAndAreComputedOnce)
{
    const auto home = temporaryHome() / "home";
    EXPECT_EQ(product_constant::docPath(), home / "Documents" / "Quorvane" / "LUMORA");
    EXPECT_EQ(product_constant::std_path::doc(), product_constant::docPath());
    EXPECT_EQ(product_constant::appDataPath(), home / ".local/share/Quorvane/LUMORA");
    EXPECT_EQ(product_constant::std_path::appData(), product_constant::appDataPath());
    EXPECT_EQ(product_constant::logFolderPath(), home / ".local/state/Quorvane/LUMORA");
    EXPECT_EQ(product_constant::docModulePresetsPath(), product_constant::docPath() / "ModulePresets");
    EXPECT_EQ(product_constant::docGlobalPresetsPath(), product_constant::docPath() / "GlobalPresets");

    // The folder name ends in a version 4 UUID: the third group starts with 4 and the fourth with
    // 8, 9, A or B. Being random, it would differ if it were made anew, so the second comparison
    // below shows that the first value is kept.
    const auto backup = product_constant::docBackupPath();
    EXPECT_EQ(backup.parent_path(), home / "Documents" / "Quorvane");
    EXPECT_TRUE(std::regex_match(backup.filename().string(),
                                 std::regex("LUMORA_BACKUP-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << backup;

    // Changed only after the folders have been asked for once; from then on the product folders
    // must ignore the environment.
    ScopedEnv moved("XDG_DOCUMENTS_DIR", "/elsewhere");
    ScopedEnv movedData("XDG_DATA_HOME", "/elsewhere/data");
    EXPECT_EQ(product_constant::docPath(), home / "Documents" / "Quorvane" / "LUMORA");
    EXPECT_EQ(product_constant::appDataPath(), home / ".local/share/Quorvane/LUMORA");
    EXPECT_EQ(product_constant::docBackupPath(), backup);
    // Worked out on every call.
    EXPECT_EQ(qv::userDocDirectory("Other"), std::filesystem::path("/elsewhere/Quorvane/Other"));
}

TEST(ProductFolders, DocumentsFolderFromTheUserDirsFile)
{
    const auto home = temporaryHome() / "home";
    // The variable set by the temporary home would answer the question itself. Without it the
    // user-dirs file decides, and without that file the Documents folder under HOME.
    ScopedEnv noDocuments("XDG_DOCUMENTS_DIR", nullptr);
    EXPECT_EQ(qv::userDocDirectory("X"), home / "Documents" / "Quorvane" / "X");

    writeText(home / ".config" / "user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
    EXPECT_EQ(qv::userDocDirectory("X"), home / "Papiere" / "Quorvane" / "X");
    // The home folder is shared with the other tests, which would otherwise find their documents
    // folder moved.
    std::filesystem::remove(home / ".config" / "user-dirs.dirs");
}

TEST(ProductFolders, ResourcesAreSearchedWithTheBinaryFirstThenTheDataFoldersThenTheInstalledOne)
{
    namespace fs = std::filesystem;
    const auto home = temporaryHome() / "home";
    const fs::path installed = product_constant::getResourcePath();
    // Three entries, each with its own role: an absolute folder that is searched, a relative one
    // that must be skipped, and the folder three levels above the installed resources. Adding the
    // product's subfolders to the last leads back to the installed folder, which must not appear
    // twice.
    ScopedEnv dataDirs("XDG_DATA_DIRS", ("/opt/data:relative/data:" + installed.parent_path().parent_path().parent_path().string()).c_str());
    const fs::path resources = fs::path("Quorvane") / "LUMORA" / "Resources";
    EXPECT_EQ(product_constant::resourceSearchPath("/plugins/Lumora.vst3/Contents/x86_64-linux"),
              (std::vector<fs::path>{"/plugins/Lumora.vst3/Contents/x86_64-linux/Resources",
                                     "/plugins/Lumora.vst3/Contents/Resources", home / ".local/share" / resources,
                                     "/opt/data" / resources, installed}))
        << "the installed folder is listed once, however it is reached";
    // Without a binary folder the data folders come first, the XDG
    // defaults among them.
    ScopedEnv defaultDirs("XDG_DATA_DIRS", nullptr);
    std::vector<fs::path> expected{home / ".local/share" / resources, "/usr/local/share" / resources,
                                   "/usr/share" / resources};
    // The installed folder may itself be one of the default folders, depending on where the
    // resources were installed, and is then already in the list.
    if (std::find(expected.begin(), expected.end(), installed) == expected.end())
        expected.push_back(installed);
    EXPECT_EQ(product_constant::resourceSearchPath({}), expected);
    // The binary of this test: a folder that exists.
    EXPECT_TRUE(fs::is_directory(qv::moduleFolder()));
}

TEST(Environment, UrlsPerModeAndNoneForOtherModes)
{
    using Mode = EnvironmentManager::Mode;
    // The pattern allows no slash after the host, not even a closing one, so callers have to bring
    // the slash with their path.
    for (const auto mode : {Mode::production, Mode::staging})
        for (const auto& url : {EnvironmentManager::getUserCenterUrl(mode), EnvironmentManager::getMemberAuthUrl(mode)}) {
            // Scheme and host only.
            EXPECT_TRUE(std::regex_match(url, std::regex("https://[^/]+"))) << url;
        }
    EXPECT_NE(EnvironmentManager::getUserCenterUrl(Mode::production), EnvironmentManager::getUserCenterUrl(Mode::staging));
    // 2 is neither of the two modes; the result is an empty string instead of a fallback to one of
    // them.
    EXPECT_EQ(EnvironmentManager::getMemberAuthUrl(static_cast<Mode>(2)), "");
    EXPECT_EQ(EnvironmentManager::getUserCenterUrl(static_cast<Mode>(2)), "");
}

TEST(Settings, SavesCompactTextAndLoadsItBack)
{
    EXPECT_EQ(getUserSettingsPath(), product_constant::docPath() / "settings.json");
    // The temporary home makes Documents but not the product's folder below it.
    std::filesystem::create_directories(product_constant::docPath());
    tarn_settings::save(nlohmann::json{{"a", 1}});
    EXPECT_EQ(readText(getUserSettingsPath()), R"({"a":1})");
    EXPECT_EQ(tarn_settings::load(), (nlohmann::json{{"a", 1}}));

    // A null value is stored as the text "null". Loading it gives the same null as a missing file,
    // so callers cannot tell the two apart.
    tarn_settings::save(nullptr);
    EXPECT_EQ(readText(getUserSettingsPath()), "null");
    EXPECT_TRUE(tarn_settings::load().is_null());
}

TEST(Settings, MissingFileIsSilentAndBrokenFileLogsOnceWithoutItsText)
{
    LogCapture capture;
    std::filesystem::remove(getUserSettingsPath());
    EXPECT_TRUE(tarn_settings::load().is_null());
    EXPECT_TRUE(capture.lines().empty());

    // Cut off inside a string value. Parse errors of nlohmann::json quote the text last read, so
    // logging such a message whole would put the token into the log.
    writeText(getUserSettingsPath(), R"({"token": "s3cr3t)");
    EXPECT_TRUE(tarn_settings::load().is_null());
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 matches only at the start of the line.
    EXPECT_EQ(lines[0].rfind("ERROR|fileIO|failed to load user setting files: json parsing error: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find("s3cr3t"), std::string::npos) << lines[0];
}

TEST(Settings, FailedSaveIsLoggedAndKeepsThePreviousFile)
{
    writeText(getUserSettingsPath(), R"({"kept":true})");
    {
        LogCapture capture;
        // The byte 0xFF is never valid UTF-8, so turning the value into text throws before there
        // is anything to write.
        tarn_settings::save(nlohmann::json("\xFF"));
        // All captured lines start with this text, and the next check makes that exactly one line.
        EXPECT_EQ(capture.startingWith("ERROR|fileIO|failed to save to file: failed to write json: "),
                  capture.lines());
        EXPECT_EQ(capture.lines().size(), 1u);
    }
    // A process killed while writing (here by the file-size limit) leaves the
    // previous settings as they were.
    const auto killedWhileSaving = [] {
        // Writing past 4096 bytes raises SIGXFSZ, which ends the process by default. The 65536
        // characters below are sure to cross that limit.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        tarn_settings::save(nlohmann::json{{"big", std::string(65536, 'x')}});
        // Reached only when the save survives; the normal exit then fails the expectation of a
        // signal.
        std::_Exit(0);
    };
    // The statement runs in a child process, so neither the limit nor the signal touches the test
    // binary itself.
    EXPECT_EXIT(killedWhileSaving(), testing::KilledBySignal(SIGXFSZ), "");
    // Opening the settings file itself for writing would have truncated it before the kill. The
    // old text survives only when the new text is first written somewhere else.
    EXPECT_EQ(readText(getUserSettingsPath()), R"({"kept":true})");
}

TEST(Settings, PaymentModeChoosesTheEnvironmentExactly)
{
    using Mode = EnvironmentManager::Mode;
    const auto modeAfter = [](const std::string& settings) {
        // Starts each case from production, so that Staging from an earlier case cannot carry
        // over.
        EnvironmentManager::instance().lock()->setMode(Mode::production);
        writeText(getUserSettingsPath(), settings);
        qv::setUpEnvironment();
        return EnvironmentManager::instance().read()->mode();
    };
    LogCapture capture;
    EXPECT_EQ(modeAfter(R"({"paymentMode":"Staging"})"), Mode::staging);
    EXPECT_EQ(modeAfter(R"({"paymentMode":"Production"})"), Mode::production);
    EXPECT_TRUE(capture.lines().empty());

    // The match is case-sensitive. An unknown string is named in a warning, while a number or a
    // document without the member counts as not found and gives only an information line.
    EXPECT_EQ(modeAfter(R"({"paymentMode":"staging"})"), Mode::production);
    EXPECT_EQ(modeAfter(R"({"paymentMode":1})"), Mode::production);
    EXPECT_EQ(modeAfter("null"), Mode::production);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"WARN|system|invalid value for \"paymentMode\": staging",
                                                          "INFO|system|could not find \"paymentMode\"",
                                                          "INFO|system|could not find \"paymentMode\""}));
}

TEST(DebugMode, TakesOnlyValuesOfTheListedTypes)
{
    qv::DebugModeManager wrongTypes;
    Json::Value settings;
    // Nothing is converted: neither the string "true" nor the number 1 switches anything on, and
    // each member of a wrong type leaves its default.
    settings["DEBUG_LOG_ENABLE"] = "true";
    settings["DEBUG_IPC_SERVER_ENABLE"] = 1;
    settings["DEBUG_DEV_SETTINGS_ENABLE"] = Json::Value(Json::objectValue);
    settings["DEBUG_FE_INIT_URL"] = 5;
    settings["DEBUG_DEV_RESOURCE_PATH"] = Json::Value();
    wrongTypes.apply(settings);
    EXPECT_FALSE(wrongTypes.debugLogEnabled());
    EXPECT_FALSE(wrongTypes.ipcServerEnabled());
    EXPECT_FALSE(wrongTypes.devSettingsEnabled());
    EXPECT_EQ(wrongTypes.frontendInitUrl(), "");
    EXPECT_FALSE(wrongTypes.devResourcePath().has_value());

    const auto folder = freshFolder("debug");
    // Both comment styles are accepted in the file.
    writeText(folder / "debug.json", R"(// developer switches
{
    "DEBUG_LOG_ENABLE": true,
    "DEBUG_IPC_SERVER_ENABLE": true,
    "DEBUG_DEV_SETTINGS_ENABLE": true,
    "DEBUG_FE_INIT_URL": "http://localhost:8080", /* local page */
    "DEBUG_DEV_RESOURCE_PATH": ""
})");
    qv::DebugModeManager fromFile;
    fromFile.readFrom(folder / "debug.json");
    EXPECT_TRUE(fromFile.debugLogEnabled());
    EXPECT_TRUE(fromFile.ipcServerEnabled());
    EXPECT_TRUE(fromFile.devSettingsEnabled());
    EXPECT_EQ(fromFile.frontendInitUrl(), "http://localhost:8080");
    // An empty path that is present differs from an absent one, which gives no value at all as
    // above.
    EXPECT_EQ(fromFile.devResourcePath(), std::optional<std::string>(""));

    // The switch comes before the point where the text breaks off, yet it must not take effect: a
    // file counts as a whole or not at all.
    writeText(folder / "broken.json", R"({"DEBUG_LOG_ENABLE": true,)");
    qv::DebugModeManager broken;
    broken.readFrom(folder / "broken.json");
    broken.readFrom(folder / "missing.json");
    EXPECT_FALSE(broken.debugLogEnabled());
}

TEST(Translator, EnglishPackHoldsTheSixServiceUrls)
{
    const util::MultiLangTranslator translator;
    // Language 0 is in use without being chosen.
    EXPECT_EQ(translator.getLanguage(), 0);
    for (const char* key : {"STAGING_APPCAST_FEED_URL", "API_SERVER_URL", "API_SERVER_STAGE_URL", "CIRREL_SERVER_URL",
                            "CIRREL_SERVER_STAGE_URL", "CIRREL_SERVER_TEST_URL"}) {
        const auto text = translator.getText(key);
        ASSERT_TRUE(text.has_value()) << key;
        EXPECT_EQ(text->rfind("https://", 0), 0u) << key;
    }
    EXPECT_EQ(translator.getText("CIRREL_SERVER_TEST_URL"), translator.getText("CIRREL_SERVER_STAGE_URL"));
    // An unknown key gives no value, not an empty text or the key itself.
    EXPECT_FALSE(translator.getText("NO_SUCH_KEY").has_value());
}
