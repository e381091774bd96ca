/*
 * Checks the logging code from the text of a single header up to whole files on disk. The first
 * tests compare plain results: headers, category equality and the banner. The dispatch tests send
 * records through a Logger and read them back from a LogCapture, which receives what goes to the
 * default sink list, or from a sink handed to the logger. The file tests read what a FileSink or
 * the rotation left in a folder from freshFolder. The default list is shared by the process, so a
 * test that inspects it relies on earlier captures having put it back.
 */
#include "base/Log.h"

#include "TemporaryHome.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace qv::log;

namespace {

using testfiles::readText;

// One header to format and its exact text. The level is a plain int so that rows can hold 7 and
// -1, which must come out as UNKNOWN.
struct HeaderRow {
    int level;
    const char* category; // null: the default category
    const char* file;
    int line;
    const char* expected;
};

} // namespace

TEST(LogHeader, FollowsTheLineFormat)
{
    // A category is centred in 11 columns with the odd space on the right: "preset" has 6 letters,
    // so 5 spaces remain, 2 before and 3 after. Twelve letters are neither padded nor cut. The
    // default category and an empty registered one both leave out the angle brackets, a null file
    // replaces name and line with "unknown", and either kind of slash ends a folder name.
    const HeaderRow rows[] = {
        {2, "preset", "/a/b/X", 12, "[WARN ]<  preset   >{X:12} "},
        {3, nullptr, "/a/b/X", 12, "[ERROR]{X:12} "},
        {1, "", "/a/b/X", 12, "[INFO ]{X:12} "},
        {1, "nativecmd", "/a/b/X", 12, "[INFO ]< nativecmd >{X:12} "},
        {0, "abcdefghijkl", "/a/b/X", 12, "[DEBUG]<abcdefghijkl>{X:12} "},
        {3, "fileIO", nullptr, 7, "[ERROR]<  fileIO   >{unknown} "},
        {2, "sigpath", "C:\\src\\core\\Y.cpp", 3, "[WARN ]<  sigpath  >{Y.cpp:3} "},
        {2, "audio", "D:/mixed\\dir/Z.h", 40, "[WARN ]<   audio   >{Z.h:40} "},
        {1, "system", "plain.cpp", 1, "[INFO ]<  system   >{plain.cpp:1} "},
        {7, "preset", "/a/b/X", 12, "[UNKNOWN]<  preset   >{X:12} "},
        {-1, nullptr, "/X", 2, "[UNKNOWN]{X:2} "},
    };
    for (const auto& row : rows) {
        const Category category = row.category ? Category::registerNew(row.category) : Category::getDefault();
        const detail::SourceLocation location{row.file, "f", row.line};
        EXPECT_EQ(detail::getLogHeader(static_cast<Level>(row.level), category, location), row.expected)
            << "level " << row.level << " category " << (row.category ? row.category : "<default>");
    }
}

TEST(LogCategory, SameTextIsTheSameCategory)
{
    // The second name is built at run time, so the two cannot be equal merely by sharing a
    // literal's address.
    EXPECT_EQ(Category::registerNew("preset"), Category::registerNew(std::string("pre") + "set"));
    EXPECT_FALSE(Category::registerNew("preset") == Category::registerNew("fileIO"));
    // The default category's empty name is its own, not a registered "".
    EXPECT_FALSE(Category::registerNew("") == Category::getDefault());
}

TEST(LogBanner, TimeOnATwelveHourClock)
{
    // Months count from 0 and tm_year from 1900, so at(5, 2, 2025, ...) is 5 March 2025.
    const auto at = [](int day, int month, int year, int hour, int minute, int second) {
        std::tm t{};
        t.tm_mday = day;
        t.tm_mon = month;
        t.tm_year = year - 1900;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        return t;
    };
    // Hour 15 becomes 3pm, while hours 0 and 12 both show as 12 and differ only in am and pm.
    // Minutes and seconds keep two digits; day and hour get no leading zero.
    EXPECT_EQ(formatBannerTime(at(5, 2, 2025, 15, 7, 9)), "5 Mar 2025 3:07:09pm");
    EXPECT_EQ(formatBannerTime(at(31, 11, 1999, 0, 0, 0)), "31 Dec 1999 12:00:00am");
    EXPECT_EQ(formatBannerTime(at(1, 0, 2030, 12, 30, 5)), "1 Jan 2030 12:30:05pm");
    EXPECT_EQ(formatBannerTime(at(9, 6, 2024, 11, 59, 59)), "9 Jul 2024 11:59:59am");
    EXPECT_EQ(makeBanner(at(5, 2, 2025, 15, 7, 9)),
              "\n================\nLog started: 5 Mar 2025 3:07:09pm\n----------------\n\n");
}

TEST(LogDispatch, SinksTakeRecordsFromTheirMinimumLevel)
{
    LogCapture capture(Level::INFO);
    const Logger logger{"audio"};
    logger.debug("hidden {}", 1);
    logger.info("shown {}", 2);
    logger.error("failed: {}", "x");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"INFO|audio|shown 2", "ERROR|audio|failed: x"}));
}

TEST(LogDispatch, DefaultListBeforeSetUpIsStandardErrorAtError)
{
    const auto sinks = Sinks::defaultSinks();
    ASSERT_EQ(sinks->list.size(), 1u);
    EXPECT_EQ(sinks->list[0]->minimumLevel(), Level::ERROR);
    EXPECT_NE(dynamic_cast<const StaticStreamSink<std::cerr>*>(sinks->list[0].get()), nullptr);
}

TEST(LogDispatch, StreamSinkWritesHeaderLinesRawRecordsAndDropsWhenFailed)
{
    auto stream = std::make_unique<std::ostringstream>();
    // The sink takes over the stream, so this pointer is valid only while the sink lives.
    auto* text = stream.get();
    auto sink = std::make_shared<StreamSink>(std::move(stream), Level::DEBUG);
    const Logger logger{"sigpath", std::make_shared<const Sinks>(Sinks{{sink}})};

    logger.warn("n = {}", 3);
    // A null meta marks raw text, which is written without a header.
    sink->process(nullptr, "raw text");
    sink->setMinimumLevel(Level::ERROR);
    logger.warn("below the level");
    const std::string written = text->str();
    // The first 22 characters are 7 of level, 13 of category, the brace and the first letter of
    // this source's name. The line number is left out so that edits above do not break the test.
    EXPECT_EQ(written.substr(0, 22), "[WARN ]<  sigpath  >{L");
    EXPECT_NE(written.find("} n = 3\nraw text"), std::string::npos);
    EXPECT_EQ(written.find("below"), std::string::npos);
    EXPECT_EQ(written.back(), 't') << "a raw record gets no newline";

    text->setstate(std::ios::failbit);
    logger.error("dropped");
    text->clear();
    EXPECT_EQ(text->str().find("dropped"), std::string::npos);
}

TEST(LogDispatch, MutedCategoryAndOwnSinkList)
{
    LogCapture defaults;
    auto own = std::make_shared<StreamSink>(std::make_unique<std::ostringstream>(), Level::DEBUG);
    // A logger with its own list uses it instead of the default one, not in addition to it; the
    // capture must stay empty.
    const Logger withOwn{"network", std::make_shared<const Sinks>(Sinks{{own}})};
    withOwn.error("to its own list only");
    EXPECT_TRUE(defaults.lines().empty());

    const Logger logger{"nativecmd"};
    // Element 0 of the default list is the capture's sink here. The cast drops const so that mute
    // and unmute can be called on it.
    auto sink = std::const_pointer_cast<Sink>(Sinks::defaultSinks()->list[0]);
    sink->mute(logger.category());
    logger.error("muted");
    sink->unmute(logger.category());
    logger.error("heard");
    EXPECT_EQ(defaults.lines(), std::vector<std::string>{"ERROR|nativecmd|heard"});
}

TEST(LogDispatch, ScopeLoggerEntersAndLeavesAtDebug)
{
    LogCapture capture;
    const Logger logger{"preset"};
    {
        ScopeLogger scope(logger, "loadPreset");
        logger.info("inside");
    }
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"DEBUG|preset|--- ENTER loadPreset -->",
                                                          "INFO|preset|inside", "DEBUG|preset|<-- LEAVE loadPreset ---"}));
}

TEST(LogFile, FileSinkAppendsLinesAndRawRecords)
{
    const auto folder = freshFolder("filesink");
    auto sink = std::make_shared<FileSink>(folder / "x.log", Level::INFO);
    sink->process(nullptr, "banner");
    const LogMeta meta{Level::INFO, Category::registerNew("system"), {"/src/A.cpp", "f", 9}};
    sink->process(&meta, "hello");
    // The raw banner got no newline, so the header follows it directly; only the record with a
    // meta ends its line.
    EXPECT_EQ(readText(folder / "x.log"), "banner[INFO ]<  system   >{A.cpp:9} hello\n");

    // A file that cannot be opened drops the record quietly.
    FileSink nowhere(folder / "missing-folder" / "x.log", Level::INFO);
    nowhere.process(&meta, "lost");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing-folder"));
}

TEST(LogFile, ConcurrentRecordsAreNeitherLostNorInterleaved)
{
    const auto folder = freshFolder("concurrent");
    auto sink = std::make_shared<FileSink>(folder / "c.log", Level::DEBUG);
    const Logger logger{"audio", std::make_shared<const Sinks>(Sinks{{sink}})};
    constexpr int threads = 8;
    constexpr int records = 300;
    std::vector<std::thread> workers;
    // Each worker copies t, because the loop goes on changing it while the workers run.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < records; ++i)
                logger.info("thread {} record {} {}", t, i, std::string(200, 'x'));
        });
    for (auto& w : workers)
        w.join();

    std::ifstream in(folder / "c.log");
    std::set<std::string> seen;
    std::string line;
    const std::string tail(200, 'x');
    while (std::getline(in, line)) {
        // The line number after the colon is not compared.
        ASSERT_EQ(line.rfind("[INFO ]<   audio   >{LogTest.cpp:", 0), 0u) << line;
        ASSERT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        // Keeps only the message, which starts after the header's closing brace and space. Thread
        // and record numbers make each one different.
        seen.insert(line.substr(line.find("} ") + 2));
    }
    // 8 threads times 300 records give 2400 different messages; a lost one would make the set
    // smaller.
    EXPECT_EQ(seen.size(), static_cast<size_t>(threads * records));
}

TEST(LogFile, RotatesOnlyAboveFiveMebibytes)
{
    const auto folder = freshFolder("rotation");
    const auto log = folder / "lumora_logv2.log";
    const auto backup = folder / "lumora_logv2_backup.log";

    // One byte creates the file and resize_file then stretches it, which saves writing five
    // mebibytes.
    std::ofstream(log).put('a');
    std::filesystem::resize_file(log, 5'242'880);
    std::ofstream(backup) << "old backup";
    // Exactly 5 * 1024 * 1024 bytes is still within the limit, so both files stay as they are.
    rotateLogFile(log, backup);
    EXPECT_EQ(std::filesystem::file_size(log), 5'242'880u);
    EXPECT_EQ(readText(backup), "old backup");

    std::filesystem::resize_file(log, 5'242'881);
    // One byte more moves the log onto the backup, replacing the old one. The log is gone until
    // something writes it again.
    rotateLogFile(log, backup);
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(std::filesystem::file_size(backup), 5'242'881u);

    // A missing log file is left alone.
    rotateLogFile(log, backup);
    EXPECT_EQ(std::filesystem::file_size(backup), 5'242'881u);
}

TEST(LogFile, NewFileSinkRotatesAndStartsWithTheBanner)
{
    const auto folder = freshFolder("logfolder") / "Quorvane" / "LUMORA";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "lumora_logv2.log").put('a');
    // Six mebibytes are over the limit, so creating the sink has to rotate first and put the
    // banner into a new file.
    std::filesystem::resize_file(folder / "lumora_logv2.log", 6 * 1024 * 1024);

    auto sink = checkLogFileAndCreateFileSink(folder, false);
    EXPECT_EQ(std::filesystem::file_size(folder / "lumora_logv2_backup.log"), 6u * 1024 * 1024);
    EXPECT_EQ(sink->minimumLevel(), Level::INFO);
    const std::string text = readText(folder / "lumora_logv2.log");
    EXPECT_EQ(text.rfind("\n================\nLog started: ", 0), 0u) << text;
    // The tail is 19 characters: a newline, 16 dashes and two newlines.
    EXPECT_EQ(text.substr(text.size() - 19), "\n----------------\n\n");

    auto debugSink = checkLogFileAndCreateFileSink(freshFolder("debuglog"), true);
    EXPECT_EQ(debugSink->minimumLevel(), Level::DEBUG);
}
