/*
 * Checks the small text and file helpers below the preset library: local times, uuids, base64 and
 * lenient JSON reading. Most tests walk a table of inputs and expected results, with malformed
 * input beside the good. Times are checked in both directions under a time zone that a scoped
 * object sets and puts back, as the written text depends on the process's zone. The JSON test also
 * captures the log, because a file that can't be read is reported there.
 */
#include "LibraryFiles.h"

#include "support/LogCapture.h"

#include "core/PresetMenu/Base64.h"
#include "core/PresetMenu/PresetFiles.h"

#include "QvAudioSDK/util/UuidText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace qv::preset_utils;
using libraryfiles::writeText;

namespace {

// Sets the process's time zone while it lives.
class TimeZone {
public:
    // The old value is copied because setenv may invalidate the pointer that getenv returned.
    // tzset makes the C library take up the new zone. The environment belongs to the whole
    // process, so no other thread may use local time meanwhile.
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            previous = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone()
    {
        if (previous.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", previous.c_str(), 1);
        ::tzset();
    }

private:
    std::string previous;
};

Time millis(std::int64_t ms)
{
    return Time(std::chrono::milliseconds(ms));
}

} // namespace

TEST(PresetTimeText, IsLocalTimeWithMillisecondsAndTheOffset)
{
    // The rows cover winter and summer offsets, UTC written as Z, an offset with half an hour, and
    // a time before the epoch. For -1 ms the seconds must round down: 23:59:59 with .999, not
    // 00:00:00 with a negative fraction.
    const struct {
        const char* zone;
        std::int64_t ms;
        const char* text;
    } table[] = {
        {"Europe/Berlin", 0, "1970-01-01T01:00:00.000+01:00"},
        {"Europe/Berlin", 1719835209250, "2024-07-01T14:00:09.250+02:00"},
        {"UTC", 1709647629005, "2024-03-05T14:07:09.005Z"},
        {"America/St_Johns", 0, "1969-12-31T20:30:00.000-03:30"},
        {"UTC", -1, "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& row : table) {
        const TimeZone zone(row.zone);
        EXPECT_EQ(timeText(millis(row.ms)), row.text) << row.zone << " " << row.ms;
        // The text carries its own offset, so reading it gives the same instant back in any zone.
        EXPECT_EQ(parseTime(row.text), millis(row.ms)) << row.text;
    }
}

TEST(PresetTimeText, ReadsIso8601AndGivesTheEpochForAnythingElse)
{
    // Midnight of that day is 1455580800000, and 15:02:17 adds 54137 seconds. A text without an
    // offset is read as UTC. An offset of -02:30 lies behind UTC, so 9000000 ms are added. A
    // fraction needs three digits, which is why ".9Z" gives the epoch.
    const std::int64_t at = 1455634937000; // 2016-02-16T15:02:17Z
    const struct {
        const char* text;
        std::int64_t ms;
    } table[] = {
        {"2016-02-16", 1455580800000},
        {"20160216Z", 1455580800000},
        {"2016-02-16T15:02:17+00:00", at},
        {"20160216T150217+0000", at},
        {"2016-02-16T15:02:17.999Z", at + 999},
        {"2016-02-16T15:02:17,999Z", at + 999},
        {"2016-02-16T15:02:17.999-02:30", at + 999 + 9000000},
        {"2016-02-16T15:02:17", at},
        {"", 0},
        {"yesterday", 0},
        {"2016-2-16", 0},
        {"2016-02-16T15:02", 0},
        {"2016-02-16X", 0},
        {"2016-02-16T15:02:17.9Z", 0},
    };
    for (const auto& row : table)
        EXPECT_EQ(parseTime(row.text), millis(row.ms)) << row.text;
    // A JSON number or null is not a time text, so it gives the epoch as well and is not taken as
    // milliseconds.
    EXPECT_EQ(toTime(Json::Value(42)), millis(0));
    EXPECT_EQ(toTime(Json::Value()), millis(0));
}

TEST(PresetUuidText, ReadsDigitsInOrderWhateverTheirSpelling)
{
    // Braces and dashes are skipped and case is ignored. Reading stops after 32 digits, so the
    // trailing "ffff" of the last spelling has no effect.
    const std::string canonical = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";
    for (const char* text : {"0A1B2C3D-4E5F-6789-ABCD-EF0123456789", "0a1b2c3d-4e5f-6789-abcd-ef0123456789",
                             "{0a1b2c3d-4e5f-6789-abcd-ef0123456789}", "0a1b2c3d4e5f6789abcdef0123456789",
                             "0a1b2c3d4e5f6789abcdef0123456789ffff"})
        EXPECT_EQ(qv::uuidFromText(text), canonical) << text;

    // Digits are used in pairs and a lone last one is dropped: "123" gives the byte 12. In
    // "../../etc" the dots and slashes are skipped, e is 14 and t counts as 29, so 14 * 16 + 29 =
    // 253, or FD, and c is left over. For "g0", 16 * 16 = 256 wraps to 0.
    const struct {
        const char* text;
        const char* uuid;
    } table[] = {
        {"", "00000000-0000-0000-0000-000000000000"},
        {"1", "00000000-0000-0000-0000-000000000000"},
        {"123", "12000000-0000-0000-0000-000000000000"},
        {"../../etc", "FD000000-0000-0000-0000-000000000000"},
        // A letter past f counts as a digit above 15, spilling into the one before.
        {"g0", "00000000-0000-0000-0000-000000000000"},
    };
    for (const auto& row : table)
        EXPECT_EQ(qv::uuidFromText(row.text), row.uuid) << row.text;
}

TEST(PresetBase64, RoundTripsAndRefusesWhatIsNotBase64)
{
    for (const char* bytes : {"f", "fo", "foo", "foob", "fooba", "foobar"})
        EXPECT_EQ(qv::base64::decode(qv::base64::encode(bytes)), std::optional<std::string>(bytes)) << bytes;
    EXPECT_EQ(qv::base64::encode("foobar"), "Zm9vYmFy");
    // The length is passed explicitly, as the string would otherwise end at its zero byte.
    EXPECT_EQ(qv::base64::encode(std::string("\xff\x00", 2)), "/wA=");
    // Decoding is strict: empty text, a length that is no multiple of four, a line break, padding
    // in the wrong place, a foreign character and a data URL prefix are all refused, not skipped.
    for (const char* text : {"", "Zm9", "Zm9v\n", "Zm=v", "Z===", "Zm9v!A==", "data:image/png;base64,Zm9v"})
        EXPECT_FALSE(qv::base64::decode(text).has_value()) << text;
}

TEST(PresetFiles, ReadsLenientlyAndLogsWhatDoesNotParse)
{
    const auto folder = freshFolder("presetfiles");
    writeText(folder / "comments.json", "// banks\n{ /* none */ \"LiveBanks\": [] }");
    writeText(folder / "bad.json", "{ \"LiveBanks\": ");
    const LogCapture log;
    EXPECT_TRUE(readAsJson(folder / "comments.json")["LiveBanks"].isArray());
    EXPECT_TRUE(log.lines().empty());

    EXPECT_TRUE(readAsJson(folder / "missing.json").isNull());
    readAsJson(folder / "bad.json");
    const auto errors = log.startingWith("ERROR|fileIO|");
    ASSERT_EQ(errors.size(), 2u);
    // Finding the prefix at position 0 pins level, category and path but leaves the wording of the
    // error after them open.
    EXPECT_EQ(errors[0].rfind("ERROR|fileIO|" + (folder / "missing.json").string() + " ", 0), 0u);
    EXPECT_EQ(errors[1].rfind("ERROR|fileIO|" + (folder / "bad.json").string() + " ", 0), 0u);
}
