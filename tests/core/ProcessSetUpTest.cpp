// The one-time set-up runs once per process, so every case runs it in a
// child process of its own (a death test that exits with 0 when the child's
// checks hold); the parent prepares the folders and reads the files after.

#include "core/DebugModeManager.h"
#include "base/Log.h"
#include "core/MultiLangTranslator.h"
#include "core/ProcessSetUp.h"
#include "core/ProductConstant.h"
#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A missing file reads as an empty string. Checks that a text is absent would then pass too, so
// they need a check beside them for a text that must be there.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before a child starts.
    std::ofstream(path, std::ios::binary) << text;
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    // Moving on by one character counts overlapping matches too: "aa" is found twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A fresh home for the next child: HOME and the XDG folders point into it.
struct Home {
    Home()
    {
        // mkdtemp replaces the six X characters in this string in place, so it must be a writable
        // buffer. The variables are set in the parent and inherited by the child; they stay set
        // afterwards, until the next Home overwrites them.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-setup-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
    }
    ~Home()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor. A
        // child leaves through std::_Exit and never gets here, so the folder is still there when
        // the parent reads the log.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path documents() const { return root / "Documents" / "Quorvane" / "LUMORA"; }
    std::filesystem::path logs() const { return root / "state" / "Quorvane" / "LUMORA"; }
    std::string log() const { return readText(logs() / "lumora_logv2.log"); }

    std::filesystem::path root;
};

// Built before any set-up has run, yet its records must reach the sinks installed later. The name
// is centred in 11 columns in the log: "audio" gets three spaces on each side, "system" two and
// three.
const qv::log::Logger audioLogger{"audio"};

// Child-side check: exits with `code` when the condition does not hold.
void require(bool condition, int code)
{
    // A failed EXPECT in the child would not reach the parent, so the exit code carries the
    // result. Codes start at 2 and differ within a test, which tells which check failed.
    if (!condition)
        std::_Exit(code);
}

} // namespace

TEST(ProcessSetUp, FirstProcessorSetsUpTheProcessOnce)
{
    Home home;
    writeText(home.logs() / "lumora_logv2.log", "");
    // Grows the empty log to 6 MiB (6291456 bytes), enough for the set-up to move it to the backup
    // and start a new one.
    std::filesystem::resize_file(home.logs() / "lumora_logv2.log", 6 * 1024 * 1024);
    // The mode is matched with its case: "staging" is invalid and leaves production in force,
    // while "Staging" in the next test is accepted.
    writeText(home.documents() / "settings.json", R"({"paymentMode":"staging"})");

    const auto child = [] {
        qv::setUpProcessOnce("TestHost");
        qv::setUpProcessOnce("TestHost"); // a second processor
        audioLogger.debug("hidden debug record");
        audioLogger.info("record after set-up");
        require(std::filesystem::is_directory(product_constant::docPath()), 2);
        require(EnvironmentManager::instance().read()->mode() == EnvironmentManager::Mode::production, 3);
        // No crash-report client without a DSN: the file sink and standard error.
        require(qv::processLogSinks().list.size() == 2, 4);
        require(qv::log::Sinks::defaultSinks()->list == qv::processLogSinks().list, 5);
        require(Singleton<util::MultiLangTranslator>::GetInstance().getText("API_SERVER_URL").has_value(), 6);
        require(product_constant::resourcePath() == product_constant::getResourcePath(), 7);
        // Exits without running destructors or exit handlers, so records still waiting in a stream
        // buffer would be missing when the parent reads the log.
        std::_Exit(0);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");

    EXPECT_EQ(std::filesystem::file_size(home.logs() / "lumora_logv2_backup.log"), 6u * 1024 * 1024);
    const std::string log = home.log();
    // With a start position of 0, rfind can match only at the very beginning, so this is a
    // starts-with check: the old content must not precede the banner.
    EXPECT_EQ(log.rfind("\n================\nLog started: ", 0), 0u);
    EXPECT_EQ(count(log, "Log started: "), 1u) << "one banner for two processors";
    // The search stops before the source line number and the next one resumes at the closing
    // brace, so edits that shift lines in ProcessSetUp.cpp don't break the test.
    EXPECT_NE(log.find("[WARN ]<  system   >{ProcessSetUp.cpp:"), std::string::npos) << log;
    EXPECT_NE(log.find("} invalid value for \"paymentMode\": staging\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO ]<   audio   >{ProcessSetUpTest.cpp:"), std::string::npos) << log;
    EXPECT_EQ(log.find("hidden debug record"), std::string::npos);
    // Records of the set-up before the sinks were installed reach no sink.
    EXPECT_EQ(log.find("sentry"), std::string::npos);
}

TEST(ProcessSetUp, DebugSettingsTakeEffectFromTheFirstProcessor)
{
    Home home;
    // The comment inside the JSON is deliberate input: the settings take effect only if the parser
    // accepts it.
    writeText(home.documents() / "debug.json", R"({
        // developer machine
        "DEBUG_LOG_ENABLE": true,
        "DEBUG_DEV_RESOURCE_PATH": "/tmp/res"
    })");
    writeText(home.documents() / "settings.json", R"({"paymentMode":"Staging"})");

    const auto child = [] {
        qv::setUpProcessOnce("TestHost");
        audioLogger.debug("visible debug record");
        require(Singleton<qv::DebugModeManager>::GetInstance().debugLogEnabled(), 2);
        require(product_constant::resourcePath() == "/tmp/res", 3);
        require(product_constant::std_path::resource() == "/tmp/res", 4);
        // The override changes resourcePath() and std_path::resource(), while getResourcePath()
        // keeps its own answer.
        require(product_constant::getResourcePath() != "/tmp/res", 5);
        require(EnvironmentManager::instance().read()->mode() == EnvironmentManager::Mode::staging, 6);
        std::_Exit(0);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");

    const std::string log = home.log();
    EXPECT_NE(log.find("[DEBUG]<   audio   >{ProcessSetUpTest.cpp:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Debug log enabled"), std::string::npos) << "logged before the sinks are installed";
    // A valid mode leaves no record about the key, unlike the invalid and missing values in the
    // other tests.
    EXPECT_EQ(log.find("paymentMode"), std::string::npos);
}

TEST(ProcessSetUp, SwitchesOfTheWrongTypeAreIgnored)
{
    Home home;
    // "true" in quotes is a string, not a boolean, so debug records must stay hidden. No
    // settings.json is written, which leads to the record about the missing paymentMode below.
    writeText(home.documents() / "debug.json", R"({"DEBUG_LOG_ENABLE": "true", "DEBUG_DEV_RESOURCE_PATH": ""})");

    const auto child = [] {
        qv::setUpProcessOnce("TestHost");
        audioLogger.debug("hidden debug record");
        require(product_constant::resourcePath().empty(), 2);
        std::_Exit(0);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
    const std::string log = home.log();
    EXPECT_EQ(log.find("hidden debug record"), std::string::npos);
    EXPECT_NE(log.find("} could not find \"paymentMode\"\n"), std::string::npos) << log;
}

TEST(ProcessSetUp, UncreatableDocumentsFolderStopsTheProcessorAndIsTriedAgain)
{
    Home home;
    // A regular file at this path makes it impossible to create the folders beneath it.
    writeText(home.root / "Documents", "a file where the folder should be");

    const auto child = [&] {
        bool threw = false;
        // Caught inside the child, because an exception leaving the death-test statement would
        // count as a failure.
        try {
            qv::setUpProcessOnce("TestHost");
        } catch (const std::filesystem::filesystem_error&) {
            threw = true;
        }
        require(threw, 2);
        std::filesystem::remove(home.root / "Documents");
        // The failed attempt must not use up the one-time run: with the obstacle gone, this call
        // has to do the whole set-up, including the folder.
        qv::setUpProcessOnce("TestHost");
        require(std::filesystem::is_directory(home.documents()), 3);
        std::_Exit(0);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}
