#pragma once

// The family "FileSystem": the system's open dialog for one or more files.
//
//   "showMultipleFileChooser"  {"filePath", "filter"}  the chosen files' full
//                              paths as an array; null when cancelled
#include "core/NativeCommandHandler/NativeCommandHandler.h"

class FileSystemNativeCommandHandler : public NativeCommandHandler {
public:
    FileSystemNativeCommandHandler();

private:
    static void showMultipleFileChooser(NativeContext& ctx);
};
