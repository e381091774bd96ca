#pragma once

// The undo history of the chain edits: a ring of the last ten commands,
// each with the chain's preset document after it ran, and the document from
// before the oldest. Undo and redo rebuild the whole chain from a document.
// After every change the counts of undoable and redoable steps are told.
//
// Every operation holds the edit mutex it is given (the live model's), so
// edits, undo and redo from several threads run one at a time and never
// during another chain edit.
#include "core/NativeCommandHandler/CommandManager/BaseCommand.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>

class CommandManager {
public:
    static constexpr int kCapacity = 10;

    using CountsCallback = std::function<void(int undo, int redo)>;
    using SnapshotCallback = std::function<Json::Value()>;
    using RestoreCallback = std::function<void(const Json::Value&)>;

    // snapshot and restore must be set; counts may be empty. Without an
    // edit mutex the manager uses one of its own.
    CommandManager(CountsCallback counts, SnapshotCallback snapshot, RestoreCallback restore,
                   std::recursive_mutex* editMutex = nullptr);

    // With the history on: runs the command between its hooks and keeps it,
    // dropping what could be redone, unless the command asks to be left
    // out; off: only runs it.
    void executeCmd(std::shared_ptr<BaseCommand> command);
    void undo();
    void redo();
    void setEnabled(bool enable);
    // Empties the history; the next edit takes a new base document.
    void reset();

    int undoCount() const;
    int redoCount() const;

private:
    int slotOf(int position) const { return (m_start + position) % kCapacity; }
    void reportCounts();

    Json::Value m_baseSnapshot;
    int m_current = -1;
    std::array<std::shared_ptr<BaseCommand>, kCapacity> m_commands;
    int m_start = 0;
    int m_size = 0;
    CountsCallback m_onCountsChanged;
    SnapshotCallback m_takeSnapshot;
    RestoreCallback m_restoreSnapshot;
    bool m_enabled = true;
    std::recursive_mutex m_ownMutex;
    std::recursive_mutex& m_mutex;
};
