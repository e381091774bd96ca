/*
 * The edits a page can request on the live chain: inserting, removing and replacing effects or
 * amps, loading a whole preset, repositioning effects and switching the dual path. Each command
 * reads its addresses and options from the request's arguments, with defaults for missing ones,
 * and changes the chain through the live signal path and its grapher. None of them keeps data for
 * undoing, because the history restores whole chain documents.
 */
#include "core/NativeCommandHandler/CommandManager/EditCommands.h"

#include "core/NativeCommandHandler/CommandManager/CommandArguments.h"

#include "core/QvModel/LiveSigPathModel.h"

#include "base/Log.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxFactory.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include <memory>
#include <vector>

using qv::FxIndex;
using qv::native_command_handler::boolArgument;
using qv::native_command_handler::intArgument;
using qv::native_command_handler::textArgument;
using qv::audioprocessor::AudioProcessor;
using qv::audioprocessor::SerialAudioProcessorGroup;

namespace {

const qv::log::Logger presetLogger{"preset"};
const qv::log::Logger sigpathLogger{"sigpath"};
const qv::log::Logger nativecmdLogger{"nativecmd"};

// The power switch of every effect, as an automation target.
constexpr int kPowerParameter = 997;

// A whole number within the int range, else none.
std::optional<int> intIn(const Json::Value& value)
{
    // Takes 2 and 2.0 but not 2.5 or "2", so callers can tell a usable number from one that was
    // not given.
    if (value.isInt())
        return value.asInt();
    return std::nullopt;
}

// "info" {"descriptor", "ampId"}: the effect to make and, for an amp, its
// amp preset.
std::pair<std::string, std::string> effectInfo(const Json::Value& args)
{
    // With no "info" object both texts come back empty.
    const Json::Value& info = args.isObject() ? args["info"] : Json::Value::nullSingleton();
    return {textArgument(info, "descriptor"), textArgument(info, "ampId")};
}

// A path of a new dual-path section, or the mixer's inner chain.
SerialAudioProcessorGroup* newSectionGroup()
{
    // The group is set up and activated before it is handed to a splitter or mixer, so a path is
    // ready before any effect is put into it.
    auto* group = new SerialAudioProcessorGroup();
    qv::audioprocessor::SystemParam settings;
    settings.sampleRate = 44100;
    settings.inChannels = 2;
    settings.outChannels = 2;
    settings.changeMask = 32;
    settings.bpm = 120.0;
    group->onSystemParamChanged(settings);
    group->Activate();
    return group;
}

} // namespace

// ------------------------------------------------------------- effects

void InsertFxCommand::executeNativeCmd()
{
    const Json::Value& args = arguments();
    const auto [descriptor, ampId] = effectInfo(args);
    const FxIndex address = getFxIndexWithKey(args, "index");
    // The flag is false here and true in ReplaceFxCommand; that and the default values below are
    // what set the two commands apart. The new effect gets an id of its own.
    m_sigPath->newFx(address, descriptor, ampId, false, qv::getUUID());

    const std::optional<std::vector<double>> defaults = CFxFactory::sharedInstance().defaultValues(descriptor);
    // An effect without known defaults stays as newFx made it.
    if (!defaults)
        return;
    presetLogger.info("load default value.");
    // A value's place in the list is its parameter number, so the order of the defaults matters.
    for (size_t j = 0; j < defaults->size(); ++j)
        m_sigPath->setFxParameter(address, static_cast<int>(j), static_cast<float>((*defaults)[j]));
}

void RemoveFxCommand::executeNativeCmd()
{
    const FxIndex address = getFxIndexWithKey(arguments(), "index");
    m_sigPath->grapher()->Remove(address, false, true);
    // Comes after the removal, since only then can the group have become empty.
    m_sigPath->grapher()->RemoveGroupWhenEmpty(address.group);
}

void ReplaceFxCommand::executeNativeCmd()
{
    const Json::Value& args = arguments();
    nativecmdLogger.debug("context = {}", args.toStyledString());
    const auto [descriptor, ampId] = effectInfo(args);
    const std::string uniqueId = qv::getUUID();
    m_sigPath->newFx(getFxIndexWithKey(args, "index"), descriptor, ampId, true, uniqueId);
    reply(true);
}

void ReplaceAmpCommand::executeNativeCmd()
{
    const Json::Value& args = arguments();
    nativecmdLogger.debug("param = {}", args.toStyledString());
    const FxIndex ampHead = getFxIndexWithKey(args, "ampHeadIndex");
    const bool replaceCab = boolArgument(args, "replaceCab");
    const FxIndex ampCab = getFxIndexWithKey(args, "ampCabIndex");
    Json::Value info;
    // Only the amp id is passed on; a descriptor in "info" has no effect here.
    info["ampId"] = effectInfo(args).second;
    // A missing cab address reads as {0, 0, 0}, which is a real address, so replaceCab and not the
    // address has to tell whether the cab is meant.
    m_sigPath->replaceProductAmp(ampHead, info, replaceCab, ampCab);
    reply(true);
}

void ReplaceAIPresetDataCommand::executeNativeCmd()
{
    const Json::Value& args = arguments();
    nativecmdLogger.debug("param = {}", args.toStyledString());
    const std::string presetData = textArgument(args, "presetData");
    const std::string promiseId = textArgument(args, "promiseId");
    // The outcome is kept in m_loaded as well as sent to the page, since without an editor there
    // is no promise to resolve.
    m_loaded = m_model->loadPresetFromString(presetData);
    Json::Value result;
    result["result"] = m_loaded;
    if (m_context.editor != nullptr)
        m_context.editor->resolvePromise(promiseId, result);
}

// ---------------------------------------------------------- reposition

const std::string& RepositionItemCommand::kMoveFx()
{
    static const std::string text = "SIG_PATH_ACTIONS/MOVE_FX";
    return text;
}

const std::string& RepositionItemCommand::kSplitGroup()
{
    static const std::string text = "SIG_PATH_ACTIONS/SPLIT_GROUP";
    return text;
}

const std::string& RepositionItemCommand::kTurnOnFx()
{
    static const std::string text = "SIG_PATH_ACTIONS/TURN_ON_FX";
    return text;
}

const std::string& RepositionItemCommand::kTurnOffFx()
{
    static const std::string text = "SIG_PATH_ACTIONS/TURN_OFF_FX";
    return text;
}

void RepositionItemCommand::executeNativeCmd()
{
    // The actions come as an array or as the members of an object. Member names are sorted as
    // text, so in an object "10" runs before "2"; an array keeps its order.
    const Json::Value& args = arguments();
    std::vector<Json::Value> actions;
    if (args.isArray())
        for (const Json::Value& action : args)
            actions.push_back(action);
    else if (args.isObject())
        for (const std::string& key : args.getMemberNames())
            actions.push_back(args[key]);

    // Each action sees the chain as the earlier ones left it, so its addresses must allow for
    // them. An action of an unknown kind is skipped.
    for (const Json::Value& action : actions) {
        const std::string kind = action.isObject() && action["action"].isString() ? action["action"].asString() : std::string();
        if (kind == kMoveFx())
            moveFx(action);
        else if (kind == kSplitGroup())
            splitGroup(action);
        else if (kind == kTurnOnFx())
            turnFx(action, true);
        else if (kind == kTurnOffFx())
            turnFx(action, false);
    }
    // Runs once after the last action and not in between, where merging groups could shift the
    // addresses that later actions use.
    m_sigPath->grapher()->ClearAndMergeGroup();
}

void RepositionItemCommand::moveFx(const Json::Value& action)
{
    const FxIndex from = getFxIndexWithKey(action, "fromIndex");
    const FxIndex to = getFxIndexWithKey(action, "toIndex");
    if (from == to) {
        sigpathLogger.debug("The to fx index is indentical to from");
        return;
    }
    qv::SigpathGroupGrapher* grapher = m_sigPath->grapher();
    // The effect must be looked up before Remove, because afterwards the address no longer leads
    // to it.
    CFx* fx = m_sigPath->getFxFromSigPath(from);
    grapher->Remove(from, true, true);
    // The target address applies to the chain without the effect: moving B in A B C D from index 1
    // to 3 first leaves A C D, and index 3 is then the end.
    if (fx != nullptr)
        grapher->Insert(fx, to);
    // Left until after the insertion, because dropping an emptied group earlier could renumber the
    // group that the target address names.
    grapher->RemoveGroupWhenEmpty(from.group);
    m_sigPath->onSystemParamChangedForMiddleFx(m_sigPath->rootChain()->systemParam());
}

void RepositionItemCommand::splitGroup(const Json::Value& action)
{
    FxIndex address;
    address.group = intIn(action["group"]).value_or(0);
    address.channel = intArgument(action, "channel");
    address.index = intArgument(action, "index");
    // splitIndex wins when both members are given; targetChannel counts only if splitIndex is
    // missing or no whole number. With neither, nothing happens.
    if (const std::optional<int> splitIndex = intIn(action["splitIndex"])) {
        m_sigPath->grapher()->SplitMiddleFxOrMoveGroup(address, *splitIndex);
        m_sigPath->onSystemParamChangedForMiddleFx(m_sigPath->rootChain()->systemParam());
    } else if (const std::optional<int> targetChannel = intIn(action["targetChannel"])) {
        m_sigPath->grapher()->SplitDualPathOrMoveFxGroup(address, *targetChannel);
    }
}

void RepositionItemCommand::turnFx(const Json::Value& action, bool on)
{
    const FxIndex address = getFxIndexWithKey(action, "index");
    if (CFx* fx = m_sigPath->getFxFromSigPathNoDecay(address)) {
        if (on)
            fx->Activate(false);
        else
            fx->Deactivate();
    } else {
        sigpathLogger.warn("Effect pointer (fx) is null.");
    }
    // The power switch may be bound to an automation slot; a negative slot means it is not.
    // Listeners are then told 1 or 0, so that the automated value follows the switch.
    const int slot = m_sigPath->getAutomationIfFound(address, kPowerParameter);
    if (slot >= 0 && m_context.editor != nullptr)
        m_context.editor->sendParamChangeMessageToListeners(slot, on ? 1.0f : 0.0f);
}

// ------------------------------------------------------------ dual path

void ToggleDualPathCommand::executeNativeCmd()
{
    const Json::Value& args = arguments();
    const int selected = intArgument(args, "selected_path", -1);
    qv::SigpathGroupGrapher* grapher = m_sigPath->grapher();
    // A dual group in the chain means the request is to switch the dual path off. The loop returns
    // right after the removal and so never goes on over a list that may have changed.
    for (const auto& group : grapher->GetGroupList()) {
        if (group->Type() != qv::SigpathGroup::kDual)
            continue;
        // Any selection other than 1, a missing one included, counts as the first path.
        if (!grapher->RemoveSplitterMixer(selected == 1 ? qv::SigpathGroup::kPath1 : qv::SigpathGroup::kPath0))
            sigpathLogger.error("removeSplitter failed");
        return;
    }
    turnOn();
}

// Turns a single path into a dual one. The span from amp to cab, with whatever lies between them,
// moves to path 0; path 1 gets copies of the amp and cab alone; the effects behind the span go
// behind the mixer. Without both an amp and a cab the chain stays as it is.
void ToggleDualPathCommand::turnOn()
{
    const auto [amp, cab] = m_sigPath->getAmpCabPairOnSinglePath();
    if (amp == nullptr || cab == nullptr)
        return;
    qv::SigpathGroupGrapher* grapher = m_sigPath->grapher();
    SerialAudioProcessorGroup* root = m_sigPath->rootChain();
    const int ampPos = m_sigPath->pathOfProcessor(amp);
    const int cabPos = m_sigPath->pathOfProcessor(cab);
    // The cab may stand before the amp, so the span is taken by position and not by kind.
    const int lo = std::min(ampPos, cabPos);
    const int hi = std::max(ampPos, cabPos);
    // Read before anything is removed, as the number of effects behind the span is worked out from
    // it.
    const int n = root->size();

    // Make everything that can fail before the chain changes.
    const qv::SigPathPresetHelper* helper = m_sigPath->presetHelper();
    // Held by unique_ptr, so when only one copy can be made the return below frees it.
    std::unique_ptr<CFxMidiDeco> ampCopy = helper->createFXById(amp->name());
    std::unique_ptr<CFxMidiDeco> cabCopy = helper->createFXById(cab->name());
    if (!ampCopy || !cabCopy)
        return;
    // Each copy has an id of its own: scene slots and the MIDI map tell the
    // effects of the chain apart by it.
    ampCopy->setUniqueId(qv::getUUID());
    cabCopy->setUniqueId(qv::getUUID());
    m_sigPath->copyParamsToClonedAmpAndCab(amp, ampCopy.get(), cab, cabCopy.get());

    // Path 0 starts empty and receives the original effects at the end, while path 1 is filled
    // with the copies straight away.
    auto* splitter = new qv::Splitter();
    splitter->setPathEnabled(0, true);
    splitter->PushBack(newSectionGroup());
    splitter->setPathEnabled(1, true);
    SerialAudioProcessorGroup* pathB = newSectionGroup();
    // The copies keep the order of the originals: with the amp at 4 and the cab at 2, the cab's
    // copy goes first.
    std::unique_ptr<CFxMidiDeco>& first = ampPos > cabPos ? cabCopy : ampCopy;
    std::unique_ptr<CFxMidiDeco>& second = ampPos > cabPos ? ampCopy : cabCopy;
    for (std::unique_ptr<CFxMidiDeco>* copy : {&first, &second}) {
        (*copy)->Activate(false);
        // The group takes over the copy here, so the unique_ptr has to let go of it.
        pathB->PushBack(copy->release());
    }
    pathB->Activate();
    splitter->PushBack(pathB);

    std::vector<AudioProcessor*> tail;
    for (int i = 0; i < n - hi - 1; ++i) {
        // The address stays the same because each removal moves the next effect down. With six
        // effects and the span at 2 to 3, two passes both take index 4.
        const FxIndex at{0, 0, hi + 1};
        if (CFx* fx = m_sigPath->getFxFromSigPath(at)) {
            grapher->Remove(at, true, false);
            tail.push_back(fx);
        }
    }

    splitter->Activate();
    // The mixer is built on the splitter and then registered with it, so both must exist before
    // they are inserted together.
    auto* mixer = new qv::Mixer(splitter);
    mixer->mixFx()->setParameter(2, 0.5f);  // path 1 pan
    mixer->mixFx()->setParameter(1, 0.76f); // path 1 gain
    mixer->mixFx()->setParameter(4, 0.5f);  // path 2 pan
    mixer->mixFx()->setParameter(3, 0.76f); // path 2 gain
    mixer->PushBack(newSectionGroup());
    splitter->setMixer(mixer);
    if (splitter->IsActive())
        mixer->Activate();
    // With the tail taken off, hi + 1 is the end of the chain, directly behind the span. From here
    // on the code addresses the dual section as group 1 and what follows it as group 2.
    grapher->InsertSplitterMixer(hi + 1, splitter, mixer);

    // Again one fixed address is emptied: for a span of 2 to 4, index 2 is taken three times and
    // the effects land at 0, 1 and 2 of path 0, in their old order.
    for (int i = 0; i <= hi - lo; ++i) {
        if (auto* effect = dynamic_cast<CFxMidiDeco*>(root->at(lo))) {
            grapher->Remove({0, 0, lo}, true, false);
            grapher->Insert(effect, {1, 0, i});
        }
    }
    // The tail goes back in its old order, starting at index 1 of group 2: the first effect to {2,
    // 0, 1}, the next to {2, 0, 2}.
    for (size_t k = 0; k < tail.size(); ++k)
        grapher->Insert(tail[k], {2, 0, static_cast<int>(k) + 1});
}
