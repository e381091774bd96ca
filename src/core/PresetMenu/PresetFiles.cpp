/*
 * Turns preset files into text, JSON and times, and back. Reads pass from dataWithContentsOfFile
 * through readAsJson to member, textOf, flagOf and toTime, which give a default for anything
 * missing or mistyped, so callers need no type checks of their own. Times are whole milliseconds
 * since the epoch: timeText writes them as local time with its offset, and parseTime takes that
 * offset off again.
 */
#include "core/PresetMenu/PresetFiles.h"

#include "core/JsonFile.h"
#include "base/Log.h"

#include <fmt/format.h>
#include <json/reader.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace qv::preset_utils {

namespace {

const qv::log::Logger fileIOLogger{"fileIO"};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar; the
// month (0 to 11) may run past either end of the year.
std::int64_t daysFromEpoch(std::int64_t year, std::int64_t month, std::int64_t day)
{
    // Whole years in the month go into the year first: month -1 becomes December of the year
    // before, month 12 January of the next. The negative branch rounds down, where plain division
    // would round towards zero.
    year += month >= 0 ? month / 12 : (month - 11) / 12;
    month = ((month % 12) + 12) % 12 + 1;
    // Years run from 1 March here, so the leap day comes last and January and February belong to
    // the year before.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Days since 1 March: 0 for that day itself, and (153 * 10 + 2) / 5 = 306 for 1 January.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. For 1970-01-01 the sum is 4 * 146097 + 135080 - 719468
    // = 0.
    return era * 146097 + dayOfEra - 719468;
}

// Reads exactly `digits` decimal digits, then skips `skip` when it follows;
// -1 when a digit is missing.
int fixedNumber(std::string_view text, std::size_t& at, int digits, char skip)
{
    int n = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = at < text.size() ? text[at] : '\0';
        if (c < '0' || c > '9')
            return -1;
        ++at;
        n = n * 10 + (c - '0');
    }
    // The separator is optional, so "20240305" reads like "2024-03-05".
    if (skip != '\0' && at < text.size() && text[at] == skip)
        ++at;
    return n;
}

} // namespace

Time now()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

std::string timeText(Time time)
{
    const std::int64_t ms = time.time_since_epoch().count();
    // Rounds down before the epoch too, which keeps millis within 0 to 999: -1 ms gives second -1
    // and 999 ms.
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const int millis = static_cast<int>(ms - seconds * 1000);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return "1970-01-01T00:00:00.000Z";
    std::string text = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}", local.tm_year + 1900,
                                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    const long offsetMinutes = local.tm_gmtoff / 60;
    if (offsetMinutes == 0)
        return text + "Z";
    // The sign is printed apart from the digits, so -210 minutes becomes "-03:30".
    const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return text + fmt::format("{}{:02d}:{:02d}", offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

Time parseTime(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    // Moves on from field to field. The fields are not checked against the calendar: month 13
    // carries into January of the next year.
    std::size_t at = 0;
    const int year = fixedNumber(text, at, 4, '-');
    if (year < 0)
        return {};
    const int month = fixedNumber(text, at, 2, '-');
    if (month < 0)
        return {};
    const int day = fixedNumber(text, at, 2, '\0');
    if (day < 0)
        return {};

    int hours = 0, minutes = 0;
    std::int64_t milliseconds = 0;
    if (at < text.size() && text[at] == 'T') {
        ++at;
        hours = fixedNumber(text, at, 2, ':');
        if (hours < 0)
            return {};
        minutes = fixedNumber(text, at, 2, ':');
        if (minutes < 0)
            return {};
        const int seconds = fixedNumber(text, at, 2, '\0');
        if (seconds < 0)
            return {};
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            ++at;
            // Takes exactly three digits, so both ".25Z" and ".2501Z" make the whole text
            // unparsable.
            const int fraction = fixedNumber(text, at, 3, '\0');
            if (fraction < 0)
                return {};
            milliseconds = fraction;
        }
        milliseconds += 1000 * seconds;
    }

    const char next = at < text.size() ? text[at++] : '\0';
    if (next == '+' || next == '-') {
        const int offsetHours = fixedNumber(text, at, 2, ':');
        if (offsetHours < 0)
            return {};
        const int offsetMinutes = fixedNumber(text, at, 2, '\0');
        if (offsetMinutes < 0)
            return {};
        // The offset says how far local time is ahead of UTC: take it off.
        const std::int64_t offset = (offsetHours * 60 + offsetMinutes) * 60 * 1000;
        // For "T14:07:09.250+01:00" this is 9250 - 3600000; with 14:07 added below, the result is
        // 13:07:09.250 UTC.
        milliseconds += next == '-' ? offset : -offset;
    } else if (next != '\0' && next != 'Z') {
        return {};
    }

    const std::int64_t seconds = daysFromEpoch(year, month - 1, day) * 86400 + hours * 3600 + minutes * 60;
    return Time(std::chrono::milliseconds(seconds * 1000 + milliseconds));
}

Time toTime(const Json::Value& value)
{
    return parseTime(textOf(value));
}

// A file that cannot be examined gets 0, which PresetMenu::isFresh does not take as newer than
// what it has.
std::int64_t fileTime(const fs::path& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

std::string dataWithContentsOfFile(const fs::path& path)
{
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec))
        std::cerr << "file not exist. path = " << path.string();
    std::string text;
    // A folder passes the existence test above but is not read, so it gives an empty text without
    // the message.
    if (fs::is_regular_file(path, ec)) {
        std::ifstream stream(path, std::ios::binary);
        std::stringstream whole;
        whole << stream.rdbuf();
        text = whole.str();
    }
    // Without a NUL, find gives npos, the largest value, and the minimum keeps the whole text.
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

Json::Value readAsJson(const fs::path& path)
{
    const std::string text = dataWithContentsOfFile(path);
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    } catch (const Json::Exception& e) {
        // Nesting past the reader's depth limit throws rather than fails.
        value = Json::Value();
        errors = e.what();
    }
    if (!parsed)
        fileIOLogger.error("{} {}", path.string(), errors);
    return value;
}

bool saveAsJson(const Json::Value& value, const fs::path& path)
{
    return json::writeJsonToFile(value, json::StyledFile{path});
}

// The result refers into value or to a static null, so value must outlive it.
const Json::Value& member(const Json::Value& value, const char* key)
{
    if (!value.isObject())
        return Json::Value::nullSingleton();
    const Json::Value* found = value.find(key, key + std::char_traits<char>::length(key));
    return found != nullptr ? *found : Json::Value::nullSingleton();
}

std::string textOf(const Json::Value& value)
{
    return value.isString() ? value.asString() : std::string();
}

bool flagOf(const Json::Value& value, bool fallback)
{
    return value.isBool() ? value.asBool() : fallback;
}

} // namespace qv::preset_utils

namespace qv {

// An empty file gives true and an empty out, which dataWithContentsOfFile cannot tell from a
// failure.
bool readFileAsData(const fs::path& path, std::string& out)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    std::stringstream whole;
    whole << stream.rdbuf();
    out = whole.str();
    return true;
}

} // namespace qv
