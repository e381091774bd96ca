/*
 * Converts gear list entries from JSON, and cabinets back to JSON, rejecting bad entries by
 * exception.
 */
#include "core/Gear/GearTypes.h"

namespace gear {

namespace {
// Amp and Fx have no fields, so this is the only check their entries get.
void requireObject(const nlohmann::json& j)
{
    // Throws the library's "type must be object" error for anything else.
    (void)j.get<nlohmann::json::object_t>();
}
} // namespace

void from_json(const nlohmann::json& j, Amp&)
{
    requireObject(j);
}

void from_json(const nlohmann::json& j, Fx&)
{
    requireObject(j);
}

void from_json(const nlohmann::json& j, Cab& cab)
{
    requireObject(j);
    // at() throws on a missing key, so neither field is optional.
    cab.dspModule = j.at("dspModule").get<std::string>();
    const auto& value = j.at("value");
    cab.value = value.is_boolean() ? (value.get<bool>() ? 1.0f : 0.0f) : value.get<float>();
}

void to_json(nlohmann::json& j, const Cab& cab)
{
    j = {{"dspModule", cab.dspModule}, {"value", static_cast<double>(cab.value)}};
}

} // namespace gear
