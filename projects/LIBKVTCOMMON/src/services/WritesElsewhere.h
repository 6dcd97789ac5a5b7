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
    // Every write was of the controller's own settings (WritesControllerSettingsOnly), run on the
    // controller itself: its arrays, logical and physical drives answer as they did.
    bool settingsOnly = false;
};

// operationName, run on a controller, changes nothing but the controller's own settings.
bool WritesControllerSettingsOnly(const std::string& operationName);

void NoteControllerWrittenElsewhere(const std::string& controllerId, bool settingsOnly = false);
// The controllers noted since the last call, in the order first noted; the notes are emptied.
Common::vector<WrittenElsewhere> TakeControllersWrittenElsewhere();

}  // namespace KVTCOMMON
