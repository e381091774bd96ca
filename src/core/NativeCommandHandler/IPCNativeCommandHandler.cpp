#include "core/NativeCommandHandler/IPCNativeCommandHandler.h"

#include "base/Log.h"

namespace {
const qv::log::Logger nativecmdLogger{"nativecmd"};
} // namespace

IPCNativeCommandHandler::IPCNativeCommandHandler()
    : NativeCommandHandler({
          {"SavePreset",
           [](NativeContext& ctx) {
               nativecmdLogger.debug("uuid = {}", qv::native_command_handler::styledText(ctx.args));
               ctx.result = Json::Value(Json::objectValue);
           }},
      })
{
}
