/*
 * Converts JSON values to the C++ types that settings need, and throws a std::runtime_error naming
 * the setting when the type does not fit. The readers are made to wrap member, which gives null
 * for an absent key: the scalar readers refuse that null, while the list readers return an empty
 * list. The list readers apply the scalar ones to each element, so both follow the same rules.
 */
#include "neural/ModelSettings.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace model_settings {

namespace {

// Being [[noreturn]], it lets toInt end in a call to it without a return value.
[[noreturn]] void fail(const char* what, const char* expected)
{
    throw std::runtime_error(std::string("model setting \"") + what + "\" is not " + expected);
}

} // namespace

const nlohmann::json& member(const nlohmann::json& object, const char* key)
{
    // Static because member returns a reference to it. Otherwise the reference points into object,
    // so callers must not keep it longer than object lives.
    static const nlohmann::json null;
    if (object.is_null())
        return null;
    if (!object.is_object())
        fail(key, "inside an object");
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

// Booleans read as 1 and 0, and fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3.
int toInt(const nlohmann::json& value, const char* what)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    // Unsigned values also count as integers to the library, but they go through double below:
    // read as std::int64_t, 18446744073709551615 would wrap to -1 and pass the range test.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto v = value.get<std::int64_t>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return static_cast<int>(v);
    } else if (value.is_number()) {
        // Truncated before the range test, so 2147483647.9 still passes as 2147483647. The test
        // must come before the cast, which is undefined for values outside int.
        const double v = std::trunc(value.get<double>());
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return static_cast<int>(v);
    } else {
        fail(what, "an integer");
    }
    fail(what, "an integer in range");
}

double toDouble(const nlohmann::json& value, const char* what)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (!value.is_number())
        fail(what, "a number");
    return value.get<double>();
}

float toFloat(const nlohmann::json& value, const char* what)
{
    return static_cast<float>(toDouble(value, what));
}

// Stricter than toInt: the numbers 0 and 1 are refused.
bool toBool(const nlohmann::json& value, const char* what)
{
    if (!value.is_boolean())
        fail(what, "true or false");
    return value.get<bool>();
}

std::string toString(const nlohmann::json& value, const char* what)
{
    if (!value.is_string())
        fail(what, "a string");
    return value.get<std::string>();
}

namespace {

// T comes first so that callers can name it and leave Convert to be deduced. Null and {} both give
// an empty list. convert gets the list's own name, so an error in an element names the list and
// not the position.
template <typename T, typename Convert>
std::vector<T> toList(const nlohmann::json& value, const char* what, Convert convert)
{
    std::vector<T> list;
    if (value.is_null() || (value.is_object() && value.empty()))
        return list;
    if (!value.is_array())
        fail(what, "a list");
    list.reserve(value.size());
    for (const nlohmann::json& element : value)
        list.push_back(convert(element, what));
    return list;
}

} // namespace

std::vector<int> toIntList(const nlohmann::json& value, const char* what)
{
    return toList<int>(value, what, toInt);
}

std::vector<float> toFloatList(const nlohmann::json& value, const char* what)
{
    return toList<float>(value, what, toFloat);
}

// Only builds the exception; the caller has to throw it, as verifyModelVersion does.
std::runtime_error unsupportedVersion(const std::string& version)
{
    return std::runtime_error("Model config is an unsupported version " + version +
                              ". Try either converting the model to a more recent version, or update your version "
                              "of the NAM plugin.");
}

} // namespace model_settings
