// Operation and attribute keys the browser layer passes that no layer beneath it defines yet
// (the operations behind them belong to the configuration and maintenance modules).
#pragma once

#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"

#define KVT_BROWSER_KEY(key) inline constexpr char key[] = #key;

KVT_BROWSER_KEY(OPERATION_WRITE_SET_ENCRYPTION_LOGOUT)
KVT_BROWSER_KEY(OPERATION_WRITE_DELETE_ARRAY)
KVT_BROWSER_KEY(OPERATION_WRITE_ERASE_DRIVE)
KVT_BROWSER_KEY(ATTR_NAME_CAPABILITY_MASK_OFFLINE)
KVT_BROWSER_KEY(ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE)
KVT_BROWSER_KEY(ATTR_NAME_BLINK_INTERVAL)
KVT_BROWSER_KEY(ATTR_NAME_CONCATENATE)
KVT_BROWSER_KEY(ATTR_VALUE_CONCATENATE_TRUE)
KVT_BROWSER_KEY(ATTR_VALUE_CONCATENATE_FALSE)

#undef KVT_BROWSER_KEY
