/*
 * Registers a command with an empty body, so it is found without a warning and leaves the reply
 * untouched.
 */
#include "core/NativeCommandHandler/MusicPageNativeCommandHandler.h"

MusicPageNativeCommandHandler::MusicPageNativeCommandHandler()
    : NativeCommandHandler({
          {"QueryByURL", [](NativeContext&) {}},
      })
{
}
