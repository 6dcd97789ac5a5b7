#include "STORAGEMOD/operations/src/RegisterOperations.h"

#include <mutex>
#include <string>

#include "COMMANDMOD/core/src/status/CommandStatus.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/busrescan/WriteBusRescanType.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadConfigurationData.h"
#include "STORAGEMOD/operations/src/discovery/AssociationArrayControllerPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/AssociationArrayPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/AssociationMirrorGroupPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/AssociationMultiActuatorPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/AssociationParityGroupPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/AssociationPhysicalDrivePhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/AssociationPortDevice.h"
#include "STORAGEMOD/operations/src/discovery/AssociationRemoteVolumeExternalController.h"
#include "STORAGEMOD/operations/src/discovery/AssociationStorageEnclosurePort.h"
#include "STORAGEMOD/operations/src/discovery/AssociationStorageVolumeDevice.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverArray.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverArrayController.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverDiskExtent.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverDriveCage.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverExpander.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverExternalArrayController.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverHostBusAdapter.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverLogicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverMirrorGroup.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverNVMeSlot.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverNonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverParityGroup.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverPhy.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverPorts.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverRemoteVolumes.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverSEP.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverSensors.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverServer.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverSlot.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageEnclosure.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageVolume.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverTapeDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverTasks.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverUBMBackplane.h"
#include "STORAGEMOD/operations/src/discovery/WriteAllowedControllerDiscovery.h"
#include "STORAGEMOD/operations/src/maintenance/BootRecord.h"
#include "STORAGEMOD/operations/src/maintenance/ReadBMICCommand.h"
#include "STORAGEMOD/operations/src/maintenance/ReadSCSICommand.h"
#include "STORAGEMOD/operations/src/maintenance/SendATACommand.h"
#include "STORAGEMOD/operations/src/maintenance/SendSMPCommand.h"
#include "STORAGEMOD/operations/src/maintenance/WriteBMICCommand.h"
#include "STORAGEMOD/operations/src/maintenance/WriteCacheSettings.h"
#include "STORAGEMOD/operations/src/maintenance/WriteDeviceBlink.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSCSICommand.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"
#include "STORAGEMOD/operations/src/reads/ReadArrayControllerBootableStatus.h"
#include "STORAGEMOD/operations/src/reads/ReadArrayControllerInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadArrayInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadDeviceLEDInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadExpandRebuildInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadExtendedInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadLogicalDriveInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadOFAStatus.h"
#include "STORAGEMOD/operations/src/reads/ReadPhysicalDriveInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadPortInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadStorageEnclosureInfo.h"
#include "STORAGEMOD/operations/src/reads/RequeryPhysicalDevice.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/MirrorGroup.h"
#include "STORAGEMOD/schema/src/array/ParityGroup.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "STORAGEMOD/schema/src/server/Server.h"
#include "STORAGEMOD/schema/src/volume/RemoteVolume.h"
#include "STORAGEMOD/schema/src/volume/StorageVolume.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace STORAGEMOD {

namespace {

using Core::DeviceOperationRegistration;
using namespace Operations;

// One declaration: binds the type name to the device class's prototype list and declares the
// operation's creator for it, with a prototype when `prototype` is set.
struct Row {
    void (*declare)(const std::string& typeName, bool prototype);
    const char* typeName;
    bool prototype;
};

template <class Device, class Op>
constexpr Row RowOf(const char* typeName, bool prototype) {
    return Row{&DeviceOperationRegistration::Declare<Device, Op>, typeName, prototype};
}

constexpr bool P = true;   // prototype row: every device of the type runs the operation
constexpr bool R = false;  // registered only: waits until an application set enables the pair

// A type's prototype rows, in this order, are the order in which its devices run their reads and
// discoveries (controller and logical-drive information before the discoveries below them).
constexpr Row kRows[] = {
    RowOf<Schema::ModRoot, DiscoverArrayController>(ATTR_VALUE_TYPE_MOD_ROOT, P),
    RowOf<Schema::ModRoot, DiscoverHostBusAdapter>(ATTR_VALUE_TYPE_MOD_ROOT, P),
    RowOf<Schema::ModRoot, WriteAllowedControllerDiscovery>(ATTR_VALUE_TYPE_MOD_ROOT, R),
    RowOf<Schema::ModRoot, WriteBusRescanType>(ATTR_VALUE_TYPE_MOD_ROOT, R),
    RowOf<Schema::ModRoot, WriteSetCapabilityMask>(ATTR_VALUE_TYPE_MOD_ROOT, R),
    RowOf<Schema::ModRoot, WriteCacheSettings>(ATTR_VALUE_TYPE_MOD_ROOT, R),
    RowOf<Schema::ModRoot, DiscoverServer>(ATTR_VALUE_TYPE_MOD_ROOT, R),

    RowOf<Schema::Array, ReadArrayInfo>(ATTR_VALUE_TYPE_ARRAY, P),
    RowOf<Schema::Array, DiscoverLogicalDrive>(ATTR_VALUE_TYPE_ARRAY, P),
    RowOf<Schema::Array, AssociationArrayPhysicalDrive>(ATTR_VALUE_TYPE_ARRAY, P),
    RowOf<Schema::Array, WriteDeviceBlink>(ATTR_VALUE_TYPE_ARRAY, R),

    RowOf<Schema::ArrayController, ReadArrayControllerInfo>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, P),
    RowOf<Schema::ArrayController, ReadArrayControllerBootableStatus>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER, P),
    RowOf<Schema::ArrayController, DiscoverPorts>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, P),
    RowOf<Schema::ArrayController, DiscoverSensors>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, P),
    RowOf<Schema::ArrayController, DiscoverTasks>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, DiscoverArray>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, P),
    RowOf<Schema::ArrayController, DiscoverStorageEnclosure>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, P),
    RowOf<Schema::ArrayController, DiscoverExpander>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, DiscoverSEP>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, DiscoverPhysicalDrive>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, P),
    RowOf<Schema::ArrayController, DiscoverTapeDrive>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, P),
    RowOf<Schema::ArrayController, DiscoverExternalArrayController>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER, P),
    RowOf<Schema::ArrayController, DiscoverRemoteVolumes>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, P),
    RowOf<Schema::ArrayController, DiscoverStorageVolume>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, P),
    RowOf<Schema::ArrayController, AssociationArrayControllerPhysicalDrive>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER, P),
    RowOf<Schema::ArrayController, ReadDeviceLEDInfo>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, ReadBMICCommand>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, WriteCacheSettings>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, ReadSCSICommand>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, WriteSCSICommand>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, WriteDeviceBlink>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, WriteBMICCommand>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, WriteStorageReenumerate>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, RequeryPhysicalDevice>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, ReadOFAStatus>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),
    RowOf<Schema::ArrayController, ReadConfigurationData>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, R),

    RowOf<Schema::DriveCage, DiscoverPhysicalDrive>(ATTR_VALUE_TYPE_DRIVE_CAGE, P),
    RowOf<Schema::DriveCage, DiscoverTapeDrive>(ATTR_VALUE_TYPE_DRIVE_CAGE, P),
    RowOf<Schema::DriveCage, WriteDeviceBlink>(ATTR_VALUE_TYPE_DRIVE_CAGE, R),

    RowOf<Schema::Expander, DiscoverPhy>(ATTR_VALUE_TYPE_EXPANDER, R),
    RowOf<Schema::Expander, ReadSCSICommand>(ATTR_VALUE_TYPE_EXPANDER, R),
    RowOf<Schema::Expander, WriteSCSICommand>(ATTR_VALUE_TYPE_EXPANDER, R),
    RowOf<Schema::Expander, RequeryPhysicalDevice>(ATTR_VALUE_TYPE_EXPANDER, R),

    RowOf<Schema::LogicalDrive, ReadLogicalDriveInfo>(ATTR_VALUE_TYPE_LOGICAL_DRIVE, P),
    RowOf<Schema::LogicalDrive, ReadExpandRebuildInfo>(ATTR_VALUE_TYPE_LOGICAL_DRIVE, P),
    RowOf<Schema::LogicalDrive, DiscoverMirrorGroup>(ATTR_VALUE_TYPE_LOGICAL_DRIVE, P),
    RowOf<Schema::LogicalDrive, DiscoverParityGroup>(ATTR_VALUE_TYPE_LOGICAL_DRIVE, P),
    RowOf<Schema::LogicalDrive, ReadSCSICommand>(ATTR_VALUE_TYPE_LOGICAL_DRIVE, R),
    RowOf<Schema::LogicalDrive, WriteSCSICommand>(ATTR_VALUE_TYPE_LOGICAL_DRIVE, R),
    RowOf<Schema::LogicalDrive, WriteDeviceBlink>(ATTR_VALUE_TYPE_LOGICAL_DRIVE, R),
    RowOf<Schema::LogicalDrive, ReadBootRecord>(ATTR_VALUE_TYPE_LOGICAL_DRIVE, R),

    RowOf<Schema::MirrorGroup, AssociationMirrorGroupPhysicalDrive>(ATTR_VALUE_TYPE_MIRROR_GROUP,
                                                                    P),

    RowOf<Schema::ParityGroup, AssociationParityGroupPhysicalDrive>(ATTR_VALUE_TYPE_PARITY_GROUP,
                                                                    P),

    RowOf<Schema::PhysicalDrive, ReadPhysicalDriveInfo>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, P),
    RowOf<Schema::PhysicalDrive, AssociationPhysicalDrivePhysicalDrive>(
        ATTR_VALUE_TYPE_PHYSICAL_DRIVE, P),
    RowOf<Schema::PhysicalDrive, AssociationMultiActuatorPhysicalDrive>(
        ATTR_VALUE_TYPE_PHYSICAL_DRIVE, P),
    RowOf<Schema::PhysicalDrive, DiscoverPhy>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, R),
    RowOf<Schema::PhysicalDrive, ReadExtendedInfo>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, R),
    RowOf<Schema::PhysicalDrive, WriteDeviceBlink>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, R),
    RowOf<Schema::PhysicalDrive, ReadSCSICommand>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, R),
    RowOf<Schema::PhysicalDrive, WriteSCSICommand>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, R),
    RowOf<Schema::PhysicalDrive, SendATACommand>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, R),
    RowOf<Schema::PhysicalDrive, RequeryPhysicalDevice>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, R),

    RowOf<Schema::TapeDrive, ReadSCSICommand>(ATTR_VALUE_TYPE_TAPE_DRIVE, R),
    RowOf<Schema::TapeDrive, WriteSCSICommand>(ATTR_VALUE_TYPE_TAPE_DRIVE, R),
    RowOf<Schema::TapeDrive, RequeryPhysicalDevice>(ATTR_VALUE_TYPE_TAPE_DRIVE, R),
    RowOf<Schema::TapeDrive, DiscoverPhy>(ATTR_VALUE_TYPE_TAPE_DRIVE, R),

    RowOf<Schema::NonQuorvexPhysicalDrive, ReadExtendedInfo>(
        ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, P),
    RowOf<Schema::NonQuorvexPhysicalDrive, SendATACommand>(
        ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, R),
    RowOf<Schema::NonQuorvexPhysicalDrive, ReadSCSICommand>(
        ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, R),
    RowOf<Schema::NonQuorvexPhysicalDrive, WriteSCSICommand>(
        ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, R),

    RowOf<Schema::Port, AssociationPortDevice>(ATTR_VALUE_TYPE_PORT, P),
    RowOf<Schema::Port, ReadPortInfo>(ATTR_VALUE_TYPE_PORT, P),

    RowOf<Schema::SEP, DiscoverPhy>(ATTR_VALUE_TYPE_SEP, R),
    RowOf<Schema::SEP, ReadSCSICommand>(ATTR_VALUE_TYPE_SEP, R),
    RowOf<Schema::SEP, WriteSCSICommand>(ATTR_VALUE_TYPE_SEP, R),
    RowOf<Schema::SEP, RequeryPhysicalDevice>(ATTR_VALUE_TYPE_SEP, R),
    RowOf<Schema::SEP, DiscoverUBMBackplane>(ATTR_VALUE_TYPE_SEP, R),

    RowOf<Schema::Expander, SendSMPCommand>(ATTR_VALUE_TYPE_EXPANDER, R),

    RowOf<Schema::StorageEnclosure, DiscoverDriveCage>(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, P),
    RowOf<Schema::StorageEnclosure, DiscoverNonQuorvexPhysicalDrive>(
        ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, P),
    RowOf<Schema::StorageEnclosure, DiscoverExpander>(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, R),
    RowOf<Schema::StorageEnclosure, DiscoverSEP>(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, R),
    RowOf<Schema::StorageEnclosure, ReadStorageEnclosureInfo>(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, R),
    RowOf<Schema::StorageEnclosure, WriteDeviceBlink>(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, R),
    RowOf<Schema::StorageEnclosure, AssociationStorageEnclosurePort>(
        ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, P),

    RowOf<Schema::HostBusAdapter, DiscoverStorageEnclosure>(ATTR_VALUE_TYPE_HBA, P),
    RowOf<Schema::HostBusAdapter, DiscoverNonQuorvexPhysicalDrive>(ATTR_VALUE_TYPE_HBA, P),
    RowOf<Schema::HostBusAdapter, DiscoverStorageVolume>(ATTR_VALUE_TYPE_HBA, P),

    RowOf<Schema::StorageVolume, AssociationStorageVolumeDevice>(ATTR_VALUE_TYPE_STORAGE_VOLUME, P),
    RowOf<Schema::StorageVolume, DiscoverDiskExtent>(ATTR_VALUE_TYPE_STORAGE_VOLUME, P),

    RowOf<Schema::RemoteVolume, AssociationRemoteVolumeExternalController>(
        ATTR_VALUE_TYPE_REMOTE_VOLUME, P),

    RowOf<Schema::Server, DiscoverSlot>(ATTR_VALUE_TYPE_SERVER, R),
    RowOf<Schema::Server, DiscoverNVMeSlot>(ATTR_VALUE_TYPE_SERVER, R),
};

}  // namespace

void RegisterOperations() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Row& row : kRows) row.declare(row.typeName, row.prototype);
        // CHECK CONDITION / ILLEGAL REQUEST with an invalid field, whatever the command status and
        // ASCQ.
        SCSIStatus::AddStatusMapping(SCSIStatus::kAnyCommandStatus, 0x02, 0x05, 0x24,
                                     SCSIStatus::kAnyByte, ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB);
        SCSIStatus::AddStatusMapping(SCSIStatus::kAnyCommandStatus, 0x02, 0x05, 0x26,
                                     SCSIStatus::kAnyByte,
                                     ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST);
    });
}

std::size_t RegistrationRowCount() {
    return sizeof kRows / sizeof kRows[0];
}

}  // namespace STORAGEMOD
