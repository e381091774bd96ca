#pragma once

// The user impulse responses of the cabinet block ("DorvelCab"), one per
// microphone: list the WAV files beside a microphone's file, load a file or
// go back to the built-in cabinet, report the file played, and load the
// file the user chose in the open dialog (the dialog is the family's).
//
// Arguments: "fxIndex" the cabinet block's address, "micPosition" 0 or 1
// (another position names no cabinet).
#include "core/NativeCommandHandler/LiveSigPath/SigPathTarget.h"

#include <string>

namespace qv::livesigpath {

// [{"label": file name, "filePath": full path}] of the "*.wav" files (any
// letter case) directly in the folder of the microphone's last file, by
// name in byte order; [] before a file was loaded.
void getCabIrList(const SigPathTarget& target, NativeContext& ctx);
// "filePath": loads that file ({"success": true}, or {"success": false,
// "error": "FILE_FAILED_TO_LOAD"}); "" switches the microphone to the
// built-in cabinet, keeping its file for the list.
void setCabIR(const SigPathTarget& target, NativeContext& ctx);
// {"success": true, "filePath": the file played, or null}; a played file
// that is gone: {"success": false, "error": "FILE_NOT_EXIST"}, and the
// microphone falls back to the built-in cabinet.
void getCabIR(const SigPathTarget& target, NativeContext& ctx);

// The promise value for the file chosen in the dialog (empty: cancelled)
// for the "fxIndex" and "micPosition" of args: {"success": true},
// {"success": true, "result": "CANCELLED"}, or {"success": false,
// "result": "FILE_NOT_EXIST" | "FILE_FAILED_TO_LOAD"}.
Json::Value importChosenIrFile(const SigPathTarget& target, const Json::Value& args, const std::string& chosen);

} // namespace qv::livesigpath
