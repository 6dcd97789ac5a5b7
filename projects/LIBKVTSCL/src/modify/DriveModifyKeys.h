// Keys of the texts the modify command's drive settings print and ask: the identify LED, RAID
// migration, disabling a physical drive, the logical drive number and extending or re-enabling a
// logical drive; see CLIKeys.h. Constants only.
#pragma once

#include "LIBKVTSCL/src/text/CLIKeys.h"

namespace KVTSCL_PRIVATE {

// led duration=: the range, <0low> - <1high> seconds.
KVT_CLI_KEY(STR_CLI_LED_DURATION_RANGE)

// raid=/stripsize=: the spares a migration to RAID 0 releases; a logical drive not OK.
KVT_CLI_KEY(STR_CLI_MIGRATE_SPARES_QUESTION)
KVT_CLI_KEY(STR_CLI_LOGICAL_DRIVE_STATE_PREVENTS_OPERATION)

// disablepd/failpd: the question and a drive without the operation (<0device>).
KVT_CLI_KEY(STR_CLI_DISABLE_PHYSICAL_DRIVE_QUESTION)
KVT_CLI_KEY(STR_CLI_NO_POWER_DOWN_CAPABILITY)

// drives= on a logical drive without a destination.
KVT_CLI_KEY(STR_CLI_CANNOT_CREATE_ARRAY_NO_DRIVES)

// number=: the range (<0max>) and more than one target.
KVT_CLI_KEY(STR_CLI_LOGICAL_DRIVE_NUMBER_RANGE)
KVT_CLI_KEY(STR_CLI_MUST_SPECIFY_ONE_DEVICE)

// size=: the operating systems' support for extension.
KVT_CLI_KEY(STR_CLI_EXTEND_OS_QUESTION)

}  // namespace KVTSCL_PRIVATE
