// Which reread of its controller follows a write, decided once for the page and the console from
// what the run sent (the commands' traits, Interface::SysMod::Command::Changes, recorded while it
// ran: CommandCache::WriteReachRecorder). A run that sent nothing rereads nothing, unless it gave
// up an array of its tree alone (InFull: only a reread drops it) or planned one there (TreeAlone:
// the tree holds it; a road whose lists of devices come from its reads reads it in full); the
// controller alone after one whose every command declared the controller's own settings that
// nothing below it shows (ControllerOwnSettings), unless the tree shows a task below it
// (TaskRunsBelow); in full otherwise. A read of the controller alone is no full read: the page
// renews no stamp with it. Thread-safety: any thread; the walks and notes have mutexes of their
// own.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTCOMMON {

enum class Reread { Nothing, TreeAlone, ControllerAlone, InFull };

// What one run sent that may change the device, and what it changed of its tree alone.
struct WriteReach {
    bool sent = false;
    // Every such command declared the controller's own settings that only the controller shows.
    bool controllerOwnSettings = false;
    // Nothing sent: a device joined the tree (an array planned in it), an array made in it alone
    // waits for a reread to go.
    bool treeGrew = false;
    bool arraysLeftToGo = false;
};

Reread RereadAfterWrite(const Common::shared_ptr<Core::Device>& controller,
                        const WriteReach& reach);

// The tree below controller shows a task running or queued (an expansion or other change of a
// logical drive, a rebuild, an erase, a parity initialisation): the controller moves it on by
// itself, so a read of the controller alone would leave its figures as the last full read found.
// The answer of the last walk below each controller is kept with the content stamp of every device
// it met, and stands while each is the same (no attribute looked at again).
bool TaskRunsBelow(const Common::shared_ptr<Core::Device>& controller);

// Records what a run of the operation sent. OperationWritesControllerOwnSettings: some run of it
// in this process sent something, and every one that did sent the controller's own settings alone
// (its page shows and writes those settings alone).
void NoteOperationReach(const std::string& operationName, const WriteReach& reach);
bool OperationWritesControllerOwnSettings(const std::string& operationName);

}  // namespace KVTCOMMON
