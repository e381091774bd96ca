/*
 * Manages the impulse response files a user loads into the cabinet block, separately for its two
 * microphones. The handlers resolve "fxIndex" and "micPosition" through cabinet(), under the
 * model's edit mutex, and must check the cabinet for null before they use it. Which sound plays
 * depends on two parameters per microphone, one for the user file and one for its bypass. Setting
 * the bypass to 1 returns to the built-in cabinet without forgetting the file, so its folder can
 * still be listed.
 */
#include "core/NativeCommandHandler/LiveSigPath/CabinetIrCommands.h"

#include "core/AudioSDKImpl/FxAmpCab.h"
#include "core/AudioSDKImpl/TarnLiveSigPathImpl.h"
#include "core/NativeCommandHandler/CommandManager/BaseCommand.h"
#include "core/NativeCommandHandler/CommandManager/CommandArguments.h"
#include "core/QvModel/LiveSigPathModel.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace qv::livesigpath {

using native_command_handler::intArgument;
using native_command_handler::textArgument;

namespace {

// The cabinet's identifiers for one microphone: the position goes to the file calls, the other two
// are parameter ids.
struct Microphone {
    FxAmpCab::MicPosition position;
    int userIR;
    int bypass;
};

Microphone microphone(int position)
{
    if (position == FxAmpCab::kMic1)
        return {FxAmpCab::kMic1, FxAmpCab::kMic1UserIR, FxAmpCab::kMic1UserBypass};
    // Positions other than kMic1 land here, invalid ones included, so the result means something
    // only together with a cabinet that is not null.
    return {FxAmpCab::kMic0, FxAmpCab::kMic0UserIR, FxAmpCab::kMic0UserBypass};
}

// The cabinet block of the arguments and its microphone; the cabinet is
// null for a position other than 0 and 1 or an address without one.
std::pair<FxAmpCab*, Microphone> cabinet(const SigPathTarget& target, const Json::Value& args)
{
    const int position = intArgument(args, "micPosition");
    return {target.core.toCabIfValid(getFxIndexWithKey(args, "fxIndex"), position), microphone(position)};
}

// Matches the pattern "*.wav" as file dialogs do, ignoring letter case.
bool isWavName(const std::string& name)
{
    constexpr std::string_view extension = ".wav";
    if (name.size() < extension.size())
        return false;
    // Only the name's characters are lowered, as the extension is lower case already: "Room.WAV"
    // matches. The length check above keeps the start of the comparison inside the name.
    return std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool somethingAt(const fs::path& path)
{
    // With an error code the query does not throw, and a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    return fs::exists(path, ec);
}

Json::Value outcome(bool success, const char* key, const char* reason)
{
    Json::Value value(Json::objectValue);
    value["success"] = success;
    // Without a reason the reply holds "success" alone. The key varies because the dialog's reply
    // uses "result" where the others use "error".
    if (reason != nullptr)
        value[key] = reason;
    return value;
}

} // namespace

void getCabIrList(const SigPathTarget& target, NativeContext& ctx)
{
    ctx.result = Json::Value(Json::arrayValue);
    std::lock_guard edit(target.model.editMutex());
    const auto [cab, mic] = cabinet(target, ctx.args);
    // The folder to list comes from the last file, so without one there is nothing to search.
    if (cab == nullptr || !cab->irFile(mic.position))
        return;
    std::vector<fs::path> files;
    std::error_code ec;
    // An unreadable folder or a failed step ends the loop without throwing, and the files found so
    // far are still listed.
    for (fs::directory_iterator it(cab->irFile(mic.position)->parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
        // listing.
        std::error_code typeError;
        if (isWavName(it->path().filename().string()) && fs::is_regular_file(it->path(), typeError))
            files.push_back(it->path());
    }
    // Directory order is unspecified. Comparing bytes puts "Z.wav" before "a.wav".
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    for (const fs::path& file : files) {
        Json::Value entry;
        entry["label"] = file.filename().string();
        entry["filePath"] = file.string();
        ctx.result.append(entry);
    }
}

void setCabIR(const SigPathTarget& target, NativeContext& ctx)
{
    ctx.result = outcome(true, "error", nullptr);
    const fs::path file = textArgument(ctx.args, "filePath");
    std::lock_guard edit(target.model.editMutex());
    const auto [cab, mic] = cabinet(target, ctx.args);
    // Clearing replies success even when the address names no cabinet.
    if (file.empty()) {
        if (cab != nullptr)
            cab->setParameter(mic.bypass, 1.0f);
        return;
    }
    // The tests run left to right, so the load is tried only with a cabinet and an absolute path.
    if (cab == nullptr || !file.is_absolute() || !cab->loadIRFile(mic.position, file))
        ctx.result = outcome(false, "error", "FILE_FAILED_TO_LOAD");
}

void getCabIR(const SigPathTarget& target, NativeContext& ctx)
{
    ctx.result = outcome(true, "error", nullptr);
    std::lock_guard edit(target.model.editMutex());
    const auto [cab, mic] = cabinet(target, ctx.args);
    // A null path with success means that no user file is playing: there is no cabinet or no file,
    // the user file is off, or it is bypassed.
    if (cab == nullptr || !cab->irFile(mic.position) || cab->getParameter(mic.userIR) != 1.0f
        || cab->getParameter(mic.bypass) == 1.0f) {
        ctx.result["filePath"] = Json::Value();
        return;
    }
    const fs::path file = *cab->irFile(mic.position);
    if (somethingAt(file)) {
        ctx.result["filePath"] = file.string();
        return;
    }
    ctx.result = outcome(false, "error", "FILE_NOT_EXIST");
    // The next call then finds the bypass at 1 and replies success with a null path instead of
    // repeating the error.
    cab->setParameter(mic.bypass, 1.0f);
}

Json::Value importChosenIrFile(const SigPathTarget& target, const Json::Value& args, const std::string& chosen)
{
    // Closing the dialog is not a failure. This and the existence check need no block, so they
    // come before the lock.
    if (chosen.empty())
        return outcome(true, "result", "CANCELLED");
    if (!somethingAt(chosen))
        return outcome(false, "result", "FILE_NOT_EXIST");
    std::lock_guard edit(target.model.editMutex());
    const auto [cab, mic] = cabinet(target, args);
    if (cab == nullptr || !cab->loadIRFile(mic.position, chosen))
        return outcome(false, "result", "FILE_FAILED_TO_LOAD");
    return outcome(true, "result", nullptr);
}

} // namespace qv::livesigpath
