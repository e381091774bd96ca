/*
 * Answers the page's request for the open dialog by turning its two text arguments into a start
 * folder and a filter, and the files the user picks into the reply.
 */
#include "core/NativeCommandHandler/FileSystemNativeCommandHandler.h"

#include "base/Log.h"
#include "core/NativeCommandHandler/NativeDesktop.h"

namespace {
const qv::log::Logger fileIOLogger{"fileIO"};
} // namespace

using namespace qv::native_command_handler;

FileSystemNativeCommandHandler::FileSystemNativeCommandHandler()
    : NativeCommandHandler({
          {"showMultipleFileChooser", showMultipleFileChooser},
      })
{
}

void FileSystemNativeCommandHandler::showMultipleFileChooser(NativeContext& ctx)
{
    // A refused call ends here with no dialog, and this method adds nothing to the reply.
    if (!runsOnMessageThread(ctx, "FileSystem"))
        return;
    const std::string filePath = textArgument(ctx.args, "filePath");
    const std::string filter = textArgument(ctx.args, "filter");
    // A path that is not absolute names no place: the dialog starts in the
    // documents folder, as for an empty one.
    const juce::File start = juce::File::isAbsolutePath(filePath)
                                 ? juce::File(filePath)
                                 : juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    const auto chosen = qv::native_desktop::chooseFiles("Choose file to open", start, filter);
    // No value means no choice came back, so the reply stays as it was.
    if (!chosen) {
        fileIOLogger.error("fail to open FileChooser: {}", filePath);
        return;
    }
    // Appending turns a null reply into an array with the first path.
    for (const std::string& path : *chosen)
        ctx.result.append(path);
    fileIOLogger.debug("files: {}", styledText(ctx.result));
}
