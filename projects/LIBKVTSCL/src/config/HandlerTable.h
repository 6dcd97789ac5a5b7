// The command words of the configuration commands and the handlers that carry them out, as rows
// of the dispatcher's verb table (VerbTable.h): the dispatcher asks FindHandlerRow for a verb its
// own rows do not hold. Each handler is a StorageCLI member without arguments that takes its
// parameters and targets from the command's context and prints everything it has to say; every
// row here but the report commands' is modifying (the controller locks are held while it runs)
// and needs resolved targets.
//
// RunsWithoutTargets(verb): the verb may also stand alone ("autoconfig" picks the boot
// controller itself, the report commands report every controller); the dispatcher then calls its
// handler with an empty target list.
//
// Thread-safety: constant rows, read on the executor's thread.
#pragma once

#include <string>

#include "LIBKVTSCL/src/core/VerbTable.h"

namespace KVTSCL_PRIVATE {

const VerbRow* FindHandlerRow(const std::string& verb);
bool RunsWithoutTargets(const std::string& verb);

}  // namespace KVTSCL_PRIVATE
