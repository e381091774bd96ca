#pragma once

// The three kinds of gear in the catalogue and what is fixed per kind.
// Amplifiers and effects are known by their id alone; a cabinet also carries
// the name of its DSP module and a number, both handed to the page.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <unordered_map>

namespace gear {

struct Amp {};
struct Fx {};
struct Cab {
    std::string dspModule;
    float value = 0.0f;
};

// A list entry must be a JSON object; nothing of an amp or effect entry is
// read. A cabinet reads "dspModule" (string) and "value" (number, or a
// boolean as 1 or 0). Mismatches throw the JSON library's own errors.
void from_json(const nlohmann::json& j, Amp&);
void from_json(const nlohmann::json& j, Fx&);
void from_json(const nlohmann::json& j, Cab& cab);

// {"dspModule": ..., "value": the float widened to double precision}.
void to_json(nlohmann::json& j, const Cab& cab);

// What is fixed per gear type: the properties it knows and their defaults.
template <typename T>
struct Gear {
    // "isFavorite" defaults to false; any other name is not a property.
    static std::optional<nlohmann::json> getPropertyDefault(const std::string& name)
    {
        if (name == "isFavorite")
            return nlohmann::json(false);
        return std::nullopt;
    }
    // Whether `value` has the JSON type of the property `name`.
    static bool isValidValue(const std::string& name, const nlohmann::json& value)
    {
        return name == "isFavorite" && value.is_boolean();
    }
};

} // namespace gear

// Gear id to record, per gear type.
template <typename T>
using GearList = std::unordered_map<std::string, T>;

// Gear id to property name to value, per gear type.
template <typename T>
using GearProperties = std::unordered_map<std::string, std::unordered_map<std::string, nlohmann::json>>;
