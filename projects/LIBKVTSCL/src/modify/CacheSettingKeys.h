// Keys of the texts the modify command's cache settings print and ask (cacheratio,
// drivewritecache, arrayaccelerator/caching, nobatterywritecache, writepolicy and the
// logical-unit command limits); see CLIKeys.h. Constants only.
#pragma once

#include "LIBKVTSCL/src/text/CLIKeys.h"

namespace KVTSCL_PRIVATE {

// cacheratio refusals of a cache that cannot take a ratio.
KVT_CLI_KEY(STR_CLI_CACHE_RATIO_CACHING_DISABLED)
KVT_CLI_KEY(STR_CLI_OPERATION_NOT_APPLICABLE_FOR_CONTROLLER)
KVT_CLI_KEY(STR_CLI_OPERATION_NOT_SUPPORTED_FOR_CONTROLLER)

// drivewritecache: the safety question and the refusals of the policy road.
KVT_CLI_KEY(STR_CLI_DRIVE_WRITE_CACHE_SAFETY_QUESTION)
KVT_CLI_KEY(STR_CLI_DRIVE_WRITE_CACHE_REQUIRED)
KVT_CLI_KEY(STR_CLI_DRIVE_WRITE_CACHE_INVALID_VALUE)
KVT_CLI_KEY(STR_CLI_DRIVE_WRITE_CACHE_NO_OPTIONS_FOR_USAGE)
KVT_CLI_KEY(STR_CLI_DRIVE_WRITE_CACHE_USAGE_REQUIRED)
KVT_CLI_KEY(STR_CLI_DRIVE_WRITE_CACHE_INVALID_USAGE)
KVT_CLI_KEY(STR_CLI_DRIVE_WRITE_CACHE_UNCHANGED_NOT_SUPPORTED)
KVT_CLI_KEY(STR_CLI_DRIVE_WRITE_CACHE_UNCHANGED_NEEDS_CONFIGURED)

// arrayaccelerator/caching: turning the cache off on every logical drive that has it.
KVT_CLI_KEY(STR_CLI_CACHING_LAST_DISABLE_QUESTION)
// nobatterywritecache=enable: the question with and without a backup power source.
KVT_CLI_KEY(STR_NOTE_NO_BATTERY_WRITE_CACHE_WARNING)
KVT_CLI_KEY(STR_NOTE_NO_BATTERY_WRITE_CACHE_WARNING_BACKUP_POWER_TYPE_NONE)

// writepolicy, maxlureadcmds, maxluwritecmds on a logical drive without SSD caching.
KVT_CLI_KEY(STR_CLI_NO_CACHE_LUN)

}  // namespace KVTSCL_PRIVATE
