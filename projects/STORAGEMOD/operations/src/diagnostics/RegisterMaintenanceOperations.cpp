/*
 * Declares which maintenance operations exist for which device types, driven by one constant
 * table. Each row pairs a type name with a pointer to the Declare instantiation for one device
 * class and one operation class. RegisterMaintenanceOperations walks the table under a once-only
 * guard, and the row count comes from the same table, so a new row needs no other change here.
 */
#include "STORAGEMOD/operations/src/diagnostics/RegisterMaintenanceOperations.h"

#include <mutex>
#include <string>

#include "STORAGEMOD/operations/src/diagnostics/MaintenanceWrites.h"
#include "STORAGEMOD/operations/src/diagnostics/PerformanceMonitoring.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadArrayControllerManufacturingData.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadConfigurationData.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDebugLog.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadLinkErrors.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadPhysicalDriveExtInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadSEPInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadSSDCacheStats.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ExternalArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace STORAGEMOD {

namespace {

using Core::DeviceOperationRegistration;
using namespace Operations;

// Every Declare instantiation used here has the same signature, so plain function pointers let
// rows for unrelated classes share one array.
struct MaintenanceRow {
    // The classes are fixed inside the pointed-to function; only the type name and the prototype
    // flag are supplied when the row is run.
    void (*declare)(const std::string& typeName, bool prototype);
    const char* typeName;
};

// Device and Op cannot be deduced from the arguments, so a row spells them out. The compiler does
// not check that typeName belongs to Device: a row for Schema::SEP must itself name
// ATTR_VALUE_TYPE_SEP, or the operation is declared under another type.
template <class Device, class Op>
constexpr MaintenanceRow MaintenanceRowOf(const char* typeName) {
    // Taking the address instantiates Declare for this pair. The result is a constant expression,
    // so the table is ready before dynamic initialisation begins and can be used during start-up.
    return MaintenanceRow{&DeviceOperationRegistration::Declare<Device, Op>, typeName};
}

// Every row is registered only; the diagnostics set enables the pairs the application offers.
constexpr MaintenanceRow kMaintenanceRows[] = {
    MaintenanceRowOf<Schema::Array, ReadDeviceDiagnosticInfo>(ATTR_VALUE_TYPE_ARRAY),
    MaintenanceRowOf<Schema::Array, WriteRefreshLogicalDrives>(ATTR_VALUE_TYPE_ARRAY),
    MaintenanceRowOf<Schema::ArrayController, ReadConfigurationData>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    MaintenanceRowOf<Schema::ArrayController, ReadDeviceDiagnosticInfo>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    MaintenanceRowOf<Schema::ArrayController, ReadArrayControllerManufacturingData>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    MaintenanceRowOf<Schema::ArrayController, ReadPMSData>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    MaintenanceRowOf<Schema::ArrayController, WriteRescanPhysicalDrives>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    MaintenanceRowOf<Schema::ArrayController, ReadDebugLog>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    MaintenanceRowOf<Schema::ArrayController, ReadLinkErrors>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    MaintenanceRowOf<Schema::ArrayController, WriteRecoverCacheModule>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    MaintenanceRowOf<Schema::ExternalArrayController, ReadDeviceDiagnosticInfo>(
        ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER),
    MaintenanceRowOf<Schema::ArrayController, WriteSetPMSState>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    MaintenanceRowOf<Schema::DriveCage, ReadDeviceDiagnosticInfo>(ATTR_VALUE_TYPE_DRIVE_CAGE),
    MaintenanceRowOf<Schema::Expander, ReadDeviceDiagnosticInfo>(ATTR_VALUE_TYPE_EXPANDER),
    MaintenanceRowOf<Schema::LogicalDrive, ReadDeviceDiagnosticInfo>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    MaintenanceRowOf<Schema::LogicalDrive, ReadSSDCacheStats>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    MaintenanceRowOf<Schema::PhysicalDrive, ReadDeviceDiagnosticInfo>(
        ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    MaintenanceRowOf<Schema::PhysicalDrive, WriteFailPhysicalDrive>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    MaintenanceRowOf<Schema::PhysicalDrive, ReadPhysicalDriveExtInfo>(
        ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    MaintenanceRowOf<Schema::NonQuorvexPhysicalDrive, ReadDeviceDiagnosticInfo>(
        ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE),
    MaintenanceRowOf<Schema::NonQuorvexPhysicalDrive, ReadPhysicalDriveExtInfo>(
        ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE),
    MaintenanceRowOf<Schema::SEP, ReadDeviceDiagnosticInfo>(ATTR_VALUE_TYPE_SEP),
    MaintenanceRowOf<Schema::SEP, ReadSEPInfo>(ATTR_VALUE_TYPE_SEP),
    MaintenanceRowOf<Schema::StorageEnclosure, ReadDeviceDiagnosticInfo>(
        ATTR_VALUE_TYPE_STORAGE_ENCLOSURE),
    MaintenanceRowOf<Schema::HostBusAdapter, ReadDeviceDiagnosticInfo>(ATTR_VALUE_TYPE_HBA),
    MaintenanceRowOf<Schema::TapeDrive, ReadDeviceDiagnosticInfo>(ATTR_VALUE_TYPE_TAPE_DRIVE),
};

}  // namespace

// Callers need no order among themselves: one that arrives while the first is still running waits
// until the table has been walked.
void RegisterMaintenanceOperations() {
    // The flag must be static; a local one would be fresh on each call and let the rows be
    // declared again.
    static std::once_flag once;
    // If a declaration throws, the flag stays unset and the exception reaches the caller. The next
    // call then starts again from the first row, including rows that had already gone through.
    std::call_once(once, [] {
        // Rows run in table order. The type name becomes a temporary string that lives only for
        // the duration of the call.
        for (const MaintenanceRow& row : kMaintenanceRows) row.declare(row.typeName, false);
    });
}

// Worked out from the array's size at compile time, 26 for the rows above. It counts pairs, not
// device types, and does not tell whether registration has run.
std::size_t MaintenanceRegistrationRowCount() {
    return sizeof kMaintenanceRows / sizeof kMaintenanceRows[0];
}

}  // namespace STORAGEMOD
