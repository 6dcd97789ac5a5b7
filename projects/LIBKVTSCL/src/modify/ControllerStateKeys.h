// Keys of the texts the modify command's controller-state parameters print and ask (clearing the
// stored configuration, rebuild mode, the advanced switches, driver notification, lockup and the
// out-of-band interface); see CLIKeys.h. Constants only.
#pragma once

#include "LIBKVTSCL/src/text/CLIKeys.h"

namespace KVTSCL_PRIVATE {

// clearconfigdata, clearnvram, killconfig.
KVT_CLI_KEY(STR_CLI_TARGET_MUST_BE_CONTROLLER_OR_PHYSICAL_DRIVE)
KVT_CLI_KEY(STR_CLI_MUST_SPECIFY_ONE_DEVICE)

// rebuildmode, startrebuild.
KVT_CLI_KEY(STR_CLI_REBUILD_FLAG_NOT_CHANGEABLE)
KVT_CLI_KEY(STR_CLI_NOT_IN_MANUAL_REBUILD_MODE)

// drivernotify.
KVT_CLI_KEY(STR_CLI_CONTROLLER_DOES_NOT_SUPPORT_COMMAND)
KVT_CLI_KEY(STR_CLI_INVALID_COMMAND_OPTION)

// lockup.
KVT_CLI_KEY(STR_CLI_CANNOT_PERFORM_LOCKUP)

// outofband, i2caddress and the interface settings.
KVT_CLI_KEY(STR_CLI_I2C_ADDRESS_FORM)
KVT_CLI_KEY(STR_CLI_I2C_ADDRESS_DIGIT)
KVT_CLI_KEY(STR_CLI_ALL_PARAMETERS_REQUIRED)
KVT_CLI_KEY(STR_CLI_OOB_SWITCH_REBOOT_REQUIRED)
KVT_CLI_KEY(STR_CLI_REBOOT_TO_APPLY_CHANGES)

}  // namespace KVTSCL_PRIVATE
