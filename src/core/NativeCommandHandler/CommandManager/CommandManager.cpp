/*
 * Keeps the undo history as a ring in which m_start is the slot of the oldest command, m_size the
 * number of kept commands and m_current the position, counted from the oldest, of the last one not
 * undone (-1 for none). Each command stores the chain as it was after it ran, so the state before
 * a command is its predecessor's snapshot, or the base for the oldest.
 */
#include "core/NativeCommandHandler/CommandManager/CommandManager.h"

CommandManager::CommandManager(CountsCallback counts, SnapshotCallback snapshot, RestoreCallback restore,
                               std::recursive_mutex* editMutex)
    : m_onCountsChanged(std::move(counts))
    , m_takeSnapshot(std::move(snapshot))
    , m_restoreSnapshot(std::move(restore))
    , m_mutex(editMutex != nullptr ? *editMutex : m_ownMutex)
{
}

void CommandManager::executeCmd(std::shared_ptr<BaseCommand> command)
{
    std::lock_guard lock(m_mutex);
    if (!m_enabled) {
        command->executeNativeCmd();
        return;
    }
    // Has to be taken before the command runs, as undoing the first command returns to this
    // document.
    if (m_size == 0)
        m_baseSnapshot = m_takeSnapshot();
    command->preExecute();
    command->executeNativeCmd();
    if (!command->keepInHistory())
        return;
    command->postExecute();

    const int c = m_current;
    // Cuts off whatever could be redone: with five commands kept and two undone, c is 2, so the
    // size becomes 4 and the new command takes position 3.
    m_size = c + 2;
    m_current = c + 1;
    if (c >= kCapacity - 1) {
        // Full: the oldest command folds into the base.
        m_baseSnapshot = m_commands[static_cast<size_t>(m_start)]->snapshot();
        // With m_start 0 the start moves to 1, and position 9 then maps to slot 0, so the new
        // command replaces the oldest, whose snapshot was just saved as the base.
        m_start = (m_start + 1) % kCapacity;
        m_size = kCapacity;
        m_current = kCapacity - 1;
    }
    m_commands[static_cast<size_t>(slotOf(m_current))] = std::move(command);
    reportCounts();
}

void CommandManager::undo()
{
    std::lock_guard lock(m_mutex);
    if (m_current < 0)
        return;
    const int slot = slotOf(m_current);
    // The predecessor's slot wraps around: slot 0 looks at slot 9, unless slot 0 is the oldest.
    const Json::Value document =
        slot == m_start ? m_baseSnapshot : m_commands[static_cast<size_t>((slot + kCapacity - 1) % kCapacity)]->snapshot();
    --m_current;
    m_restoreSnapshot(document);
    m_commands[static_cast<size_t>(slot)]->afterUndo();
    reportCounts();
}

void CommandManager::redo()
{
    std::lock_guard lock(m_mutex);
    if (m_size - m_current - 1 <= 0)
        return;
    ++m_current;
    const std::shared_ptr<BaseCommand>& command = m_commands[static_cast<size_t>(slotOf(m_current))];
    // The stored document is restored; the command itself is not run again.
    m_restoreSnapshot(Json::Value(command->snapshot()));
    command->afterRedo();
    reportCounts();
}

void CommandManager::setEnabled(bool enable)
{
    std::lock_guard lock(m_mutex);
    m_enabled = enable;
}

void CommandManager::reset()
{
    std::lock_guard lock(m_mutex);
    m_current = -1;
    m_start = 0;
    m_size = 0;
    reportCounts();
}

int CommandManager::undoCount() const
{
    std::lock_guard lock(m_mutex);
    return m_current + 1;
}

int CommandManager::redoCount() const
{
    std::lock_guard lock(m_mutex);
    return m_size - m_current - 1;
}

void CommandManager::reportCounts()
{
    if (m_onCountsChanged)
        m_onCountsChanged(m_current + 1, m_size - m_current - 1);
}
