// The undo record base and the process-wide undo/redo history. VeldapiCommand is a base of each
// undoable operation: Undo performs the inverse, Redo performs it again, GetDescription names it.
// UndoRedoHistory keeps, per controller unique id, an undo stack and a redo stack; undoing moves
// the newest record to redo (whatever its Undo answered), redoing moves it back. Nothing places a
// record from outside, so the history stays empty and OPERATION_WRITE_UNDO / _REDO report
// themselves unavailable.
// Thread-safety: shared by request and console threads; its mutex guards the stacks, and a record's
// Undo/Redo runs outside it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "COMMON/src/Synchronization.h"

namespace Operations {

class VeldapiCommand {
public:
    VeldapiCommand() = default;
    VeldapiCommand(const VeldapiCommand&) = delete;
    VeldapiCommand& operator=(const VeldapiCommand&) = delete;
    virtual ~VeldapiCommand() = default;

    virtual bool Undo() = 0;
    virtual bool Redo() = 0;
    virtual std::string GetDescription() = 0;

private:
    // Kept for the record layout callers know; nothing reads them.
    std::uint32_t reserved_ = 0;
    std::string note_;
};

class UndoRedoHistory {
public:
    // The one history of the process.
    static UndoRedoHistory& Instance();

    std::int32_t GetUndoCount(std::string controllerId) const;
    std::int32_t GetRedoCount(std::string controllerId) const;
    // False and no change when the id's stack is empty; else the newest record's Undo / Redo.
    bool Undo(std::string controllerId);
    bool Redo(std::string controllerId);

private:
    using Stack = std::vector<std::unique_ptr<VeldapiCommand>>;
    bool Move(const std::string& controllerId, std::map<std::string, Stack>& from,
              std::map<std::string, Stack>& to, bool undo);

    mutable Common::Synchronization::LeafMutex mutex_;
    std::map<std::string, Stack> undo_;
    std::map<std::string, Stack> redo_;
};

}  // namespace Operations
