// Controllers written through a device tree other than the page's: the command line reads the
// machine into a tree of its own for every line, so after its writes the page's tree (the
// browser layer's device manager) still holds what it read before them. The command line's
// performer notes each controller it wrote to; the page's manager takes the notes before it
// answers its next request and reads those controllers again.
//
// Ids are controllers' ATTR_NAME_UNIQUE_ID, the same in every tree of one machine; an id is noted
// once however often it is written until it is taken.
//
// Thread-safety: safe from any thread (the console's executor notes, the web server's request
// thread takes).
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"

namespace KVTCOMMON {

void NoteControllerWrittenElsewhere(const std::string& controllerId);
// The ids noted since the last call, in the order first noted; the notes are emptied.
Common::vector<std::string> TakeControllersWrittenElsewhere();

}  // namespace KVTCOMMON
