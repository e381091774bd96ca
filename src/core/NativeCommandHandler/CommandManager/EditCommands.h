#pragma once

// The seven edit commands of the live chain, one per page request.
#include "core/NativeCommandHandler/CommandManager/BaseCommand.h"

// "info" {"descriptor", "ampId"}, "index": a new effect (with the values the
// factory recorded for its name) inserted at the address.
class InsertFxCommand : public BaseCommand {
public:
    using BaseCommand::BaseCommand;
    void executeNativeCmd() override;
};

// "index": the effect taken out and deleted; an emptied group goes.
class RemoveFxCommand : public BaseCommand {
public:
    using BaseCommand::BaseCommand;
    void executeNativeCmd() override;
};

// "info", "index": a new effect in place of the one there; replies true.
class ReplaceFxCommand : public BaseCommand {
public:
    using BaseCommand::BaseCommand;
    void executeNativeCmd() override;
};

// "ampHeadIndex", "replaceCab", "ampCabIndex", "info": the product's amp
// replacement; replies true.
class ReplaceAmpCommand : public BaseCommand {
public:
    using BaseCommand::BaseCommand;
    void executeNativeCmd() override;
};

// "presetData", "promiseId": the text becomes the chain; the promise is
// resolved with {"result": whether it loaded}. A text that did not load
// leaves no step in the history.
class ReplaceAIPresetDataCommand : public BaseCommand {
public:
    using BaseCommand::BaseCommand;
    void executeNativeCmd() override;
    bool keepInHistory() const override { return m_loaded; }

private:
    bool m_loaded = false;
};

// A list of actions: moving effects, splitting groups, turning effects on
// and off; then the groups are tidied.
class RepositionItemCommand : public BaseCommand {
public:
    static const std::string& kMoveFx();
    static const std::string& kSplitGroup();
    static const std::string& kTurnOnFx();
    static const std::string& kTurnOffFx();

    using BaseCommand::BaseCommand;
    void executeNativeCmd() override;

private:
    void moveFx(const Json::Value& action);
    void splitGroup(const Json::Value& action);
    void turnFx(const Json::Value& action, bool on);
};

// "selected_path": a dual chain becomes single keeping that path (1, else
// 0); a single chain with an amp and a cabinet splits them into two paths.
class ToggleDualPathCommand : public BaseCommand {
public:
    using BaseCommand::BaseCommand;
    void executeNativeCmd() override;

private:
    void turnOn();
};
