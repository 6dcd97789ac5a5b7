// Keys of the texts the show operation and its printers print (see CLIKeys.h). Constants only.
#pragma once

#include "LIBKVTSCL/src/text/CLIKeys.h"

namespace KVTSCL_PRIVATE {

// A device of no kind the show knows.
KVT_CLI_KEY(STR_CLI_CANNOT_SHOW_DEVICE)

// The messages under an array's drive-group heading.
KVT_CLI_KEY(STR_MSG_ARRAY_GAPS)
KVT_CLI_KEY(STR_MSG_ARRAY_MANAGED_SED_TYPE_MIXED)
KVT_CLI_KEY(STR_MSG_ARRAY_RPI_IN_PROGRESS_VANTOR)
KVT_CLI_KEY(STR_MSG_ARRAY_RPI_IN_PROGRESS_OEM)

}  // namespace KVTSCL_PRIVATE
