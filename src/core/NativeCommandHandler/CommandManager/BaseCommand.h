#pragma once

// An undoable edit of the live chain, made for one page request. After it
// ran, the history keeps it with the chain's preset document (its
// snapshot), from which undo and redo rebuild the chain.
#include "core/NativeCommandHandler/NativeContext.h"

#include <json/value.h>

class LiveSigPathModel;

namespace qv {
class LiveSigPathImpl;
struct FxIndex;
} // namespace qv

class BaseCommand {
public:
    // The model's live signal path must be attached.
    BaseCommand(LiveSigPathModel* model, NativeContext context);
    virtual ~BaseCommand();
    BaseCommand(const BaseCommand&) = delete;
    BaseCommand& operator=(const BaseCommand&) = delete;

    // Performs the edit; runs only while the request runs.
    virtual void executeNativeCmd() = 0;
    virtual void afterUndo() {}
    virtual void afterRedo() {}
    virtual void preExecute() {}
    // Keeps the chain's preset document after the edit.
    virtual void postExecute();
    // False for an edit that changed nothing: the history leaves it out, so
    // what could be redone stays.
    virtual bool keepInHistory() const { return true; }

    // Null until postExecute.
    const Json::Value& snapshot() const { return m_snapshot; }

protected:
    // The request's arguments (null when there are none) and reply.
    const Json::Value& arguments() const;
    void reply(const Json::Value& value);

    Json::Value m_snapshot;
    LiveSigPathModel* m_model;
    qv::LiveSigPathImpl* m_sigPath;
    NativeContext m_context;
};

// The address under key: {"group", "channel", "index"}; {0, 0, 0} when
// missing. A group that is no whole number within the int range reads 0; a
// channel or index as intArgument reads it.
qv::FxIndex getFxIndexWithKey(const Json::Value& args, const std::string& key);
