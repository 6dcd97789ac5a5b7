#include "CONFIGMOD/operations/src/RegisterOperations.h"

#include <mutex>
#include <string>

#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "CONFIGMOD/operations/src/maintenance/ControllerReset.h"
#include "CONFIGMOD/operations/src/maintenance/EraseOperations.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceOperations.h"
#include "CONFIGMOD/operations/src/maintenance/ZrntOperations.h"
#include "CONFIGMOD/operations/src/ports/PortOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/Tasks.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace CONFIGMOD {

namespace {

using namespace Operations;

// One declaration: binds the type name to the device class's prototype list and declares the
// operation's creator for it, without a prototype.
struct ConfigRow {
    void (*declare)(const std::string& typeName, bool prototype);
    const char* typeName;
};

template <class Device, class Op>
constexpr ConfigRow RowOf(const char* typeName) {
    return ConfigRow{&Core::DeviceOperationRegistration::Declare<Device, Op>, typeName};
}

// In registration order: the first row of each class fixes its place in the creator list.
constexpr ConfigRow kConfigRows[] = {
    RowOf<Schema::ArrayController, WriteAutoConfigureStorage>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteClearConfiguration>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteClearControllerConfigBMIC>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteConfigureUnassignedPhysicalDrive>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteCreateArray>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteCreateArrayAndR0>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteCreateArrayClone>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteCreateCachingArray>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteCreateBootConnectorArray>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteManageAdvancedControllerParameters>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteManageArrayAccelerator>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteManageControllerParameters>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteManageDriveWriteCachePolicy>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetSanitizeLock>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetBootVolume>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetBootController>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetHBAMode>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetSplitReadCache>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionManageUser>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionResetRoles>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionFirmwareLock>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionPasswords>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionMode>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionModeKeyName>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionModeMixedVols>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionModeKeyManager>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionModeEnable>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionOneButtonSetup>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionReturnToFactory>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionLogin>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionLogout>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionKEK>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionRekey>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionRecoveryParams>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionRecoverPassword>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionSetServerName>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionRescanKeys>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionBootPassword>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionEnableBootPassword>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionRemoveBootPassword>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionUnlockVolumes>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionLocalKEKCache>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionForeignLocalKeyImport>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetEncryptionControllerPasswordSkip>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetPowerMode>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetPortMode>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetInjectFault>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteClearRIS>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, ReadBMICData>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteUndo>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteRedo>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteResetController>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetPortPhyRateLimit>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetI2C>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetMCTP>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetOOBMessageInterface>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WritePCIeRelaxedOrdering>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetBackplaneDiscoveryProtocol>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteManageExpanderScanDuration>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, ReadRefreshSEDSecurityStatus>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteEnableManagedSED>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteDisableManagedSED>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteManagedSEDAdapterPassword>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteManagedSEDTakeOwnership>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteChangeManagedSEDMasterKey>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteChangeManagedSEDMasterKeyID>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteManagedSEDRevertKWEXOwned>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteManagedSEDImportForeignDrive>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteValidateDebugToken>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteInvalidateDebugToken>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, ReadSPDMControllerInfo>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, ReadSPDMSlotInfo>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, ReadSPDMSlotCertificateChain>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, ReadSPDMAuthorityKeyID>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSPDMImportSecurityCertificate>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSPDMInvalidateSlot>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),

    RowOf<Schema::Tasks, WriteManageTasks>(ATTR_VALUE_TYPE_TASK),

    RowOf<Schema::Port, WriteSetPortMode>(ATTR_VALUE_TYPE_PORT),
    RowOf<Schema::Port, WriteSetPortPhyRateLimit>(ATTR_VALUE_TYPE_PORT),
    RowOf<Schema::Port, WriteSetPCIePortPhyRateLimit>(ATTR_VALUE_TYPE_PORT),
    RowOf<Schema::Port, WriteSetBackplaneDiscoveryProtocol>(ATTR_VALUE_TYPE_PORT),

    RowOf<Schema::ModRoot, WriteSetBootVolume>(ATTR_VALUE_TYPE_MOD_ROOT),
    RowOf<Schema::ModRoot, WriteSetBootDevice>(ATTR_VALUE_TYPE_MOD_ROOT),
    RowOf<Schema::ModRoot, WriteSetEncryptionModeServer>(ATTR_VALUE_TYPE_MOD_ROOT),
    RowOf<Schema::ModRoot, WriteClearEncryptionModeServer>(ATTR_VALUE_TYPE_MOD_ROOT),

    RowOf<Schema::TapeDrive, WriteDisableZRNTMode>(ATTR_VALUE_TYPE_TAPE_DRIVE),
    RowOf<Schema::TapeDrive, WriteEnableZRNTMode>(ATTR_VALUE_TYPE_TAPE_DRIVE),

    RowOf<Schema::Array, WriteConfigureUnusedSpace>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteCreateLogicalDrive>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteCreateCachingLogicalDrive>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteRemoveArrayGaps>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteAlignLogicalDrives>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteDeleteArray>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteEraseDrive>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteExpandArray>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteJoinArray>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteManageSpareDrive>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteMirrorArray>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteReplaceArray>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteMoveArray>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteMoveArrayAcrossBootConnector>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteHealArray>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteDeleteArrayDrive>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteShrinkArray>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteSplitArray>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteSetVolumeVisibility>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteCreateSplitMirrorBackup>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteManageSplitMirrorBackup>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteManageLogicalDriveAcceleration>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteSetEncryptionRekey>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteManageDataDrives>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteSetEncryptionEncode>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteSetEncryptionDisableOnUnit>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteSetEncryptionDriveOptions>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, ReadRefreshSEDSecurityStatus>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteManagedSEDSecureVolume>(ATTR_VALUE_TYPE_ARRAY),
    RowOf<Schema::Array, WriteManagedSEDImportForeignDrive>(ATTR_VALUE_TYPE_ARRAY),

    RowOf<Schema::ArrayController, WriteSetSpareMode>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteEraseDrive>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteFlushDisableCache>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteSetRebuildMode>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    RowOf<Schema::ArrayController, WriteStartRebuild>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),

    RowOf<Schema::LogicalDrive, WriteCreateCachingLogicalDrive>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteDeleteLogicalDrive>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteEnableErasedDrive>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteEraseDrive>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteExtendLogicalDrive>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteMigrateLogicalDrive>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteMoveLogicalDrive>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteReenableLogicalDrive>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteRenumberLogicalDrive>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteSetLogicalDriveName>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteStopDriveErase>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteSetVolumeVisibility>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteSetVolumeMixFlag>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteRepairBootRecord>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteManageSSDCaching>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteDeleteSSDCaching>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteSetEncryptionRekey>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteSetEncryptionEncode>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteSetEncryptionDisableOnUnit>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteSetEncryptionCryptoErase>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteSetEncryptionDriveOptions>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteSetEncryptionVolatileKey>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
    RowOf<Schema::LogicalDrive, WriteSetBootVolume>(ATTR_VALUE_TYPE_LOGICAL_DRIVE),

    RowOf<Schema::PhysicalDrive, WriteSetEncryptionVolatileKey>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteSetEncryptionDriveOptions>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteClearRIS>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteClearControllerConfigBMIC>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteEnableErasedDrive>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteEraseDrive>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteStopDriveErase>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteModifyRIS>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteSetEncryptionRekey>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteSetEncryptionEncode>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteSetEncryptionDisableOnUnit>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteSetBootVolume>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, ReadRefreshSEDSecurityStatus>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteManagedSEDTakeOwnership>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteManagedSEDRevertWithPSID>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteManagedSEDRevertKWEXOwned>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    RowOf<Schema::PhysicalDrive, WriteManagedSEDImportForeignDrive>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),

    RowOf<Schema::SEP, ReadSEPConfigurationMode>(ATTR_VALUE_TYPE_SEP),
    RowOf<Schema::SEP, WriteSetSEPConfigurationMode>(ATTR_VALUE_TYPE_SEP),
    RowOf<Schema::SEP, ReadSEPZoning>(ATTR_VALUE_TYPE_SEP),
    RowOf<Schema::SEP, WriteSetSEPZoning>(ATTR_VALUE_TYPE_SEP),
};

}  // namespace

void RegisterOperations() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const ConfigRow& row : kConfigRows) row.declare(row.typeName, false);
    });
}

std::size_t RegistrationRowCount() {
    return sizeof kConfigRows / sizeof kConfigRows[0];
}

}  // namespace CONFIGMOD
