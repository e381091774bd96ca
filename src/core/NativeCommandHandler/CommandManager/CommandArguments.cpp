/*
 * Reads command arguments without letting the JSON library throw: each reader checks the member's
 * type before converting it. The readers with a fallback and the strict ones that return an
 * optional differ only in how a missing or unfit member is told.
 */
#include "core/NativeCommandHandler/CommandManager/CommandArguments.h"

#include <cctype>
#include <climits>

namespace qv::native_command_handler {

namespace {

const Json::Value& member(const Json::Value& args, const char* key)
{
    // JsonCpp throws when a text, number or array is asked for a named member, hence the object
    // test; a missing member of an object comes back as null.
    return args.isObject() ? args[key] : Json::Value::nullSingleton();
}

// The leading decimal integer of text, as the C library's atoi reads it.
int leadingInteger(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long value = 0;
    bool digits = false;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        digits = true;
        value = value * 10 + (text[at] - '0');
        // Stops before value can overflow on long digit runs, yet lets 2147483648 through, since
        // with a minus sign it is the valid INT_MIN. Without the sign the range check at the end
        // turns it into 0.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return 0;
    }
    if (!digits)
        return 0;
    value = negative ? -value : value;
    return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
}

} // namespace

int intArgument(const Json::Value& args, const char* key, int fallback)
{
    const Json::Value& value = member(args, key);
    // The convertibility test keeps out numbers beyond the int range, such as 3000000000, for
    // which asInt would throw.
    if (value.isNumeric() && value.isConvertibleTo(Json::intValue))
        return value.asInt();
    return fallback;
}

std::string textArgument(const Json::Value& args, const char* key, const std::string& fallback)
{
    const Json::Value& value = member(args, key);
    // Null is left out on purpose of the test: asString would turn it into an empty text and hide
    // the fallback.
    if (value.isString() || value.isNumeric() || value.isBool())
        return value.asString();
    return fallback;
}

int idArgument(const Json::Value& args, const char* key)
{
    const Json::Value& value = member(args, key);
    if (value.isString())
        return leadingInteger(value.asString());
    return intArgument(args, key, 0);
}

double numberArgument(const Json::Value& args, const char* key, double fallback)
{
    const Json::Value& value = member(args, key);
    return value.isNumeric() ? value.asDouble() : fallback;
}

bool boolArgument(const Json::Value& args, const char* key, bool fallback)
{
    const Json::Value& value = member(args, key);
    return value.isBool() || value.isNumeric() ? value.asBool() : fallback;
}

std::optional<bool> boolMember(const Json::Value& args, const char* key)
{
    if (!args.isObject() || !args[key].isBool())
        return std::nullopt;
    return args[key].asBool();
}

std::optional<double> numberMember(const Json::Value& args, const char* key)
{
    if (!args.isObject() || !args[key].isNumeric())
        return std::nullopt;
    return args[key].asDouble();
}

} // namespace qv::native_command_handler
