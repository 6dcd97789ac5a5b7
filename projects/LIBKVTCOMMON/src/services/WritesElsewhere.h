// Controllers written through a tree other than the page's: the command line reads the machine into
// its own tree for every line, so its performer notes each controller it wrote to, and the page's
// device manager takes the notes before its next answer and rereads them. Ids are controllers'
// ATTR_NAME_UNIQUE_ID (the same in every tree of one machine), noted once until taken.
// Thread-safety: any thread (the console's executor notes, the request thread takes).
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"

namespace KVTCOMMON {

// What was written to one controller since the notes were last taken.
struct WrittenElsewhere {
    std::string controllerId;
    // Every write was followed by the controller's read alone (Reread::ControllerAlone): it
    // changed the controller's own settings, which nothing below it shows.
    bool settingsOnly = false;
};

void NoteControllerWrittenElsewhere(const std::string& controllerId, bool settingsOnly = false);
// The controllers noted since the last call, in the order first noted; the notes are emptied.
Common::vector<WrittenElsewhere> TakeControllersWrittenElsewhere();

}  // namespace KVTCOMMON
