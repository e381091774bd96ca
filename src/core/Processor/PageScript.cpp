/*
 * Builds the script call that hands a native event to the page, replacing invalid UTF-8 instead of
 * throwing.
 */
#include "core/Processor/PageScript.h"

std::string getNotifyScript(const std::string& event, const nlohmann::json& value)
{
    if (value.is_null())
        return "Native.onNativeNotify('" + event + "')";
    return "Native.onNativeNotify('" + event + "', " +
           value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}
