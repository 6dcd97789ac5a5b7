// The keys the details views read: those of the layers beneath, and those no layer beneath defines
// yet (the reads and discoveries that publish them have not landed). Keep this list sorted.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "browser/src/BrowserKeys.h"

#define KVT_VIEW_KEY(key) inline constexpr char key[] = #key;

KVT_VIEW_KEY(ATTR_NAME_BOX_NAME)
KVT_VIEW_KEY(ATTR_NAME_BUS)
KVT_VIEW_KEY(ATTR_NAME_READ_CACHE_HITS)
KVT_VIEW_KEY(ATTR_NAME_READ_CACHE_HIT_RATE)
KVT_VIEW_KEY(ATTR_NAME_READ_CACHE_MISSES_TOTAL)
KVT_VIEW_KEY(ATTR_NAME_SCSI_BUS)
KVT_VIEW_KEY(ATTR_NAME_SCSI_ID)
KVT_VIEW_KEY(ATTR_NAME_WRITE_CACHE_HITS)
KVT_VIEW_KEY(ATTR_NAME_WRITE_CACHE_HIT_RATE)
KVT_VIEW_KEY(ATTR_NAME_WRITE_CACHE_MISSES_TOTAL)
KVT_VIEW_KEY(ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_FALSE)
KVT_VIEW_KEY(ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_DISABLED)
KVT_VIEW_KEY(ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH)
KVT_VIEW_KEY(ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE)
KVT_VIEW_KEY(ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_CACHE_LOGICAL_DRIVE_IN_CACHE_ARRAY)
KVT_VIEW_KEY(GUI_NAME_MOCKUP_DATA)
KVT_VIEW_KEY(GUI_NAME_STATUS_TYPE)
KVT_VIEW_KEY(GUI_VALUE_TRUE)
KVT_VIEW_KEY(OPERATION_READ_SSD_CACHE_STATS)
KVT_VIEW_KEY(OPERATION_WRITE_DELETE_LOGICAL_DRIVE)

#undef KVT_VIEW_KEY
