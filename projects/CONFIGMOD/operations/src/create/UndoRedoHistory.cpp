/*
 * Moves undo and redo records between two stacks kept per controller id. Undo and Redo both go
 * through Move, which takes the newest record off one stack, runs it and puts it on the other, so
 * the two directions differ only in the order of the maps and the flag.
 */
#include "CONFIGMOD/operations/src/create/UndoRedoHistory.h"

#include "COMMON/src/Synchronization.h"

namespace Operations {

UndoRedoHistory& UndoRedoHistory::Instance() {
    static UndoRedoHistory history;
    return history;
}

std::int32_t UndoRedoHistory::GetUndoCount(std::string controllerId) const {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    const auto it = undo_.find(controllerId);
    // An id that was never used counts as 0, and asking adds no entry for it.
    return it == undo_.end() ? 0 : static_cast<std::int32_t>(it->second.size());
}

std::int32_t UndoRedoHistory::GetRedoCount(std::string controllerId) const {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    const auto it = redo_.find(controllerId);
    return it == redo_.end() ? 0 : static_cast<std::int32_t>(it->second.size());
}

bool UndoRedoHistory::Undo(std::string controllerId) {
    return Move(controllerId, undo_, redo_, true);
}

bool UndoRedoHistory::Redo(std::string controllerId) {
    return Move(controllerId, redo_, undo_, false);
}

bool UndoRedoHistory::Move(const std::string& controllerId, std::map<std::string, Stack>& from,
                           std::map<std::string, Stack>& to, bool undo) {
    std::unique_ptr<VeldapiCommand> record;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
        const auto it = from.find(controllerId);
        if (it == from.end() || it->second.empty()) return false;
        record = std::move(it->second.back());
        it->second.pop_back();
    }
    // The record runs unlocked: it performs operations that may read the history.
    const bool done = undo ? record->Undo() : record->Redo();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    // Indexing creates the target stack on the id's first move.
    to[controllerId].push_back(std::move(record));
    return done;
}

}  // namespace Operations
