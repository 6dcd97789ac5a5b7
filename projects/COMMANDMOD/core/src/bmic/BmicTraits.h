// The catalogue of BMIC command traits: every controller command the system sends, with opcode,
// buffer size, the reply's length field for self-sizing reads, and whether its data is secret. Use
// a trait through a wrapper of BmicCommandTemplates.h or the named classes of BmicNamedCommands.h.
// Logical-drive traits (so named) address one logical drive; the others the controller (and by the
// drive index its drives). A write reaches everything unless its trait declares less (kChanges);
// held reads say kHeld: the command cache reads these, never an opcode. Secret: encryption (1Eh),
// SED refresh (1Fh), managed SED (E8h), controller parameters (64h, 63h) and the NVRAM reads (43h)
// of families whose NVRAM holds the access id; never cached, looked up or dumped
// (SecretCommandsTest checks the flags against the catalogue). Include only where commands are
// made.
#pragma once

#include "COMMANDMOD/core/src/bmic/BmicBuffers.h"
#include "COMMANDMOD/core/src/bmic/BmicTrait.h"

// One block of a logical drive, read (20h) or written (30h); Buffer is _READ_WRITE_BUFFER_512 or
// _READ_WRITE_BUFFER_4K.
template <class Buffer>
struct ReadLogicalDriveTrait : BmicTrait<0x20, sizeof(Buffer), Buffer> {};
template <class Buffer>
struct WriteLogicalDriveTrait : OneLogicalDriveBmicTrait<0x30, sizeof(Buffer), Buffer> {};

struct AcceptMediaExchangeTrait : BmicTrait<0xE0, 512> {};
struct BackplaneInfoTrait : BmicTrait<0x5C, 4096> {};
struct BypassVolumeStateTrait : BmicTrait<0x52, 512> {};
struct CancelEventNotifyTrait : BmicTrait<0xD1, 512> {};
struct ChangeLogicalDriveConfigurationTrait : BmicTrait<0x54, 1024, _LOGICAL_DRIVE_CONFIG> {};
struct ClearControllerConfigTrait : BmicTrait<0x6E, 512> {};
struct CollectBufferTrait : BmicTrait<0xD2, 16384> {};
struct DebugLogParametersTrait : BmicTrait<0x77, 512> {};
struct EraseDriveTrait : BmicTrait<0xE4, 1024> {};
struct ExtendedDriveDataTrait : BmicTrait<0x84, 26> {};
struct FailPhysicalDriveTrait : BmicTrait<0xF1, 512> {};
struct FlashControllerFirmwareTrait : BmicTrait<0xF7, 512> {};
struct FlashDriveVexlockTrait : BmicTrait<0x6C, 32768> {};
struct FlashFBWCTrait : BmicTrait<0x6C, 49152> {};
struct FlashTrevoBackplaneTrait : BmicTrait<0x6C, 512> {};
struct FlashTrevoBackplaneTraitNoTransfer : BmicTrait<0x6C, 512> {};
struct FlushDisableCacheTrait : BmicTrait<0xC2, 512> {};
struct FreeCollectedBufferTrait : BmicTrait<0xD3, 512> {};
struct GantrelLocalNVRAMTrait : SecretBmicTrait<0x43, 1024> {};
struct GetDefaultPowerModeTrait : BmicTrait<0xEE, 1> {};
struct GetPowerModeTrait : BmicTrait<0xEE, 17> {};
struct GetSerialSCSIPhysicalDriveErrorLogTrait : BmicTrait<0xA6, 1536> {};
struct GetTotalBoardPowerTrait : BmicTrait<0xED, 4> {};
struct HardwareSecurityUpdateTrait : BmicTrait<0xE3, 128> {};
struct IdentifyControllerTrait : CatalogueSizedBmicTrait<0x11, 1024, "IDENTIFY_CONTROLLER"> {};
struct IdentifyLogicalDriveTrait : BmicTrait<0x10, 512> {};
struct IdentifyPhysicalDriveTrait : BmicTrait<0x15, 3072> {};
struct InjectFaultTrait : BmicTrait<0xFA, 512> {};
struct InvalidateDebugTokenTrait : BmicTrait<0x6F, 65536> {};
struct JoinSplitLogicalDriveTrait : BmicTrait<0x5E, 1024> {};
struct LabelLogicalDriveTrait : OneLogicalDriveBmicTrait<0x57, 512> {};
struct ManagedSEDControllerPasswordTrait : SecretBmicTrait<0xE8, 64> {};
struct ManagedSEDDisableTrait : SecretBmicTrait<0xE8, 64> {};
struct ManagedSEDEnableRKMTrait : SecretBmicTrait<0xE8, 512> {};
struct ManagedSEDEnableTrait : SecretBmicTrait<0xE8, 128> {};
struct ManagedSEDImportForeignDriveTrait : SecretBmicTrait<0xE8, 194> {};
struct ManagedSEDMasterKeyAndIdentifierTrait : SecretBmicTrait<0xE8, 128> {};
struct ManagedSEDRevertTrait : SecretBmicTrait<0xE8, 128> {};
struct ManagedSEDRevertWithPSIDTrait : SecretBmicTrait<0xE8, 36> {};
struct ManagedSEDTakeOwnershipTrait : SecretBmicTrait<0xE8, 128> {};
struct ManagedSEDUnlockAdapterTrait : SecretBmicTrait<0xE8, 32> {};
struct ManufacturingDataTrait : BmicTrait<0x82, 256> {};
struct MirrorDrivePairInfoTrait : CatalogueSizedBmicTrait<0x5D, 1536, "MIRROR_DRIVE_PAIR_INFO"> {
    // Its dwTotalStructureLength is learned only between 1536 bytes and 64 KiB.
    static constexpr bool kPlausibleClaimsOnly = true;
};
struct MirtokLocalNVRAMTrait : SecretBmicTrait<0x43, 8192> {};
struct NotifyOnEventTrait : BmicTrait<0xD0, 512> {};
struct NVRAMPassThroughTrait : BmicTrait<0x46, 256> {};
struct PassThroughSpecialInquiryTrait : BmicTrait<0x92, 802> {};
struct PauseBackgroundActivityTrait : BmicTrait<0x98, 512> {};
struct PerformDeviceManagementTrait : BmicTrait<0x9A, 8> {};
struct PervanLocalNVRAMTrait : BmicTrait<0x43, 4096> {};
struct ReadNVMELogPagesTrait : BmicTrait<0xAA, 1024> {};
struct RecoverCacheModuleTrait : BmicTrait<0xC3, 512> {};
struct RefreshSEDSecurityStatusTrait : SecretBmicTrait<0x1F, 32> {};
struct ReorderLogicalDriveTrait : BmicTrait<0x56, 512> {};
struct ResetMNPStatisticsTrait : BmicTrait<0xA0, 512> {};
struct ResumeBackgroundActivityTrait : BmicTrait<0x99, 512> {};
struct SamplePMSDataTrait : CatalogueSizedBmicTrait<0xA8, 5464, "PMS_RECORD"> {};
struct SenseBPDiscoveryProtocolGetCurrentTrait : BmicTrait<0x83, 98> {};
struct SenseBusParametersTrait : CatalogueSizedBmicTrait<0x65, 1537, "SENSE_BUS_PARAMETERS"> {};
struct SenseControllerCacheConfigStatusTrait
    : CatalogueSizedBmicTrait<0xC1, 512, "CACHE_CONFIG_STATUS"> {};
struct SenseControllerParametersTrait : SecretBmicTrait<0x64, 512> {};
struct SenseDeferredUpdateStatusTrait : BmicTrait<0x27, 156> {};
struct SenseDriveEraseProgressTrait : CatalogueSizedBmicTrait<0xE5, 1024, "ERASE_STATE"> {};
struct SenseEncryptionBootPasswordStatusTrait : SecretBmicTrait<0x1E, 512> {};
struct SenseEncryptionBootStatusTrait : SecretBmicTrait<0x1E, 512> {};
struct SenseEncryptionFeaturesAttributesTrait : SecretBmicTrait<0x1E, 512> {};
struct SenseEncryptionIKEKStatusTrait : SecretBmicTrait<0x1E, 512> {};
struct SenseEncryptionKeyManagerStatusTrait : SecretBmicTrait<0x1E, 512> {};
struct SenseEncryptionLocalKEKCacheAttributesTrait : SecretBmicTrait<0x1E, 512> {};
struct SenseEncryptionPasswordStatusTrait : SecretBmicTrait<0x1E, 512> {};
struct SenseEncryptionRoleAttributesTrait : SecretBmicTrait<0x1E, 512> {};
struct SenseExpansionAbilityTrait : CatalogueSizedBmicTrait<0x59, 512, "SENSE_EXPANSION_ABILITY"> {
    // Its dwTotalStructureLength is learned only between 512 bytes and 64 KiB.
    static constexpr bool kPlausibleClaimsOnly = true;
};
struct SenseFeaturePagesTrait : BmicTrait<0x61, 1024> {};
struct SenseI2CInfoTrait : BmicTrait<0x80, 256> {};
struct SenseLogicalDriveConfigurationTrait
    : CatalogueSizedBmicTrait<0x50, 1024, "LOGICAL_DRIVE_CONFIG", _LOGICAL_DRIVE_CONFIG> {
    // Its dwTotalStructureLength is learned only between 1024 bytes and 64 KiB.
    static constexpr bool kPlausibleClaimsOnly = true;
    static constexpr bool kHeld = true;
};
struct SenseLogicalDriveStatusTrait : CatalogueSizedBmicTrait<0x12, 3584, "LOGICAL_DRIVE_STATUS"> {
    // Its dwTotalStructureLength is learned only between 3584 bytes and 64 KiB.
    static constexpr bool kPlausibleClaimsOnly = true;
    static constexpr bool kHeld = true;
};
struct SenseMaintenanceTrait : CatalogueSizedBmicTrait<0x17, 512, "MAINTENANCE_OPERATION"> {};
struct SenseManagedSEDControllerPasswordTrait : SecretBmicTrait<0xE8, 64> {};
struct SenseManagedSEDForeignKeyIdentifierExtendedTrait : SecretBmicTrait<0xE8, 640> {};
struct SenseManagedSEDForeignKeyIdentifierTrait : SecretBmicTrait<0xE8, 64> {};
struct SenseManagedSEDKMSActionTrait : SecretBmicTrait<0xE8, 64> {};
struct SenseManagedSEDManagedmentStatusTrait : SecretBmicTrait<0xE8, 64> {};
struct SenseManagedSEDMasterKeyIdentifierExtendedTrait : SecretBmicTrait<0xE8, 640> {};
struct SenseManagedSEDMasterKeyIdentifierTrait : SecretBmicTrait<0xE8, 64> {};
struct SenseMCTPInfoTrait : BmicTrait<0x80, 256> {};
struct SenseMNPStatisticsTrait : BmicTrait<0xA0, 512> {};
struct SenseMNPStatusTrait : BmicTrait<0x72, 16> {};
struct SenseOFAInitiateStatusTrait : BmicTrait<0xD4, 16> {};
struct SenseOFAValidateTrait : BmicTrait<0xD4, 16> {};
struct SenseOneControllerParameterTrait : BmicTrait<0x7B, 8> {};
struct SenseOOBMessageInterfaceTrait : BmicTrait<0x80, 256> {};
struct SenseOriginalLogicalDriveConfigurationTrait
    : CatalogueSizedBmicTrait<0x55, 1024, "LOGICAL_DRIVE_CONFIG", _LOGICAL_DRIVE_CONFIG> {
    static constexpr bool kHeld = true;
};
struct SenseSensorInfoTrait : BmicTrait<0x78, 1516> {};
struct SenseSSDCacheLUNTrait : SharedOpcodeBmicTrait<SenseControllerCacheConfigStatusTrait, 512> {};
struct SenseSubsystemInformationTrait
    : CatalogueSizedBmicTrait<0x66, 2048, "SUBSYSTEM_PARAMETERS"> {};
struct SenseSurfaceStatusTrait : CatalogueSizedBmicTrait<0x70, 7168, "SURFACE_STATUS"> {};
struct SetBPDiscoveryProtocolTrait : BmicTrait<0x83, 98> {};
// The cache settings (unit 0; the SSD cache pairs, unit 1, are SetSSDCacheLUNTrait's).
struct SetControllerCacheConfigStatusTrait : BmicTrait<0xC0, 512> {
    static constexpr Interface::SysMod::Command::Changes kChanges =
        Interface::SysMod::Command::Changes::ControllerSettings;
};
// CONTROLLER_PARAMETERS: the drives show the boot volumes it names, the ports their modes.
struct SetControllerParametersTrait : SecretBmicTrait<0x63, 512> {
    static constexpr Interface::SysMod::Command::Changes kChanges =
        Interface::SysMod::Command::Changes::ControllerSettings;
};
// The same block written in fields the controller alone shows (its priorities, timeouts and flags
// of its own): a write that leaves every other field as it was sensed.
struct SetControllerOwnParametersTrait : SetControllerParametersTrait {
    static constexpr Interface::SysMod::Command::Changes kChanges =
        Interface::SysMod::Command::Changes::ControllerOwnSettings;
};
struct SetDeferredUpdateStatusTrait : BmicTrait<0x37, 4> {};
struct SetEncryptionBootPasswordTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionDriveSpecificFeaturesTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionForeignLocalKeyTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionIKEKTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionLocalKEKCacheTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionLocalKEKTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionLockFirmwareTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionModeTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionPasswordTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionRecoveryParamsTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionRecoveryTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionRekeyTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionRescanKeysTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionReturnToFactoryTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionRoleServicesResetTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionRoleServicesTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionServerNameTrait : SecretBmicTrait<0x1E, 512> {};
struct SetEncryptionUnlockVolumesTrait : SecretBmicTrait<0x1E, 4096> {};
struct SetI2CInfoTrait : BmicTrait<0x80, 256> {};
// The logical drive it addresses, unless it deletes it (no drive assigned): that may end the SSD
// cache pair the drive was part of.
struct SetLogicalDriveConfigurationTrait : BmicTrait<0x51, 1024, _LOGICAL_DRIVE_CONFIG> {
    static Interface::SysMod::Command::Changes ChangesFor(const std::uint8_t* data,
                                                          std::uint32_t length) {
        return StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "wAssignedDrives">()
                           .Number(data, length) == 0
                   ? Interface::SysMod::Command::Changes::Everything
                   : Interface::SysMod::Command::Changes::OneLogicalDrive;
    }
};
struct SetMaintenanceTrait : BmicTrait<0x16, 512> {};
struct SetMCTPInfoTrait : BmicTrait<0x80, 256> {};
struct SetMNPDelayTrait : BmicTrait<0x62, 512> {};
struct SetMNPStatisticsTrait : BmicTrait<0xF3, 512> {};
struct SetOFAAbortTrait : BmicTrait<0xD4, 16> {};
struct SetOFAInitiateTrait : BmicTrait<0xD4, 16> {};
struct SetOFASoftResetTrait : BmicTrait<0xD4, 16> {};
struct SetOOBMessageInterfaceTrait : BmicTrait<0x80, 256> {};
struct SetPowerModeTrait : BmicTrait<0xEE, 4> {};
struct SetSSDCacheLUNTrait : BmicTrait<0xC0, 512> {};
// SURFACE_DELAY: the controller alone shows the delay, the scan mode it gives and the parallel
// scans (its surface scan task, which would show whether the scan runs, is discovered by none of
// the application's operation sets).
struct SetSurfaceAnalysisDelayTrait : BmicTrait<0x60, 512> {
    static constexpr Interface::SysMod::Command::Changes kChanges =
        Interface::SysMod::Command::Changes::ControllerOwnSettings;
};
struct SetSurvivalModeTrait : BmicTrait<0xEE, 1> {};
struct SoftResetControllerTrait : BmicTrait<0x40, 512> {};
struct SPDMGetAuthorityIDTrait : BmicTrait<0xEB, 20> {};
struct SPDMGetCertChainTrait : BmicTrait<0xEB, 32772> {};
struct SPDMGetControllerInfoTrait : BmicTrait<0xEB, 128> {};
struct SPDMGetSlotInfoTrait : BmicTrait<0xEB, 32> {};
struct SPDMImportSecurityCertTrait : BmicTrait<0xEB, 32768> {};
struct SPDMInvalidateSlotTrait : BmicTrait<0xEB, 1> {};
struct StartControllerPerformanceMonitoringTrait : BmicTrait<0xA7, 512> {};
struct StartRebuildTrait : BmicTrait<0x13, 512> {};
struct StopControllerPerformanceMonitoringTrait : BmicTrait<0xA9, 512> {};
struct ToggleActiveRomTrait : BmicTrait<0xFC, 512> {};
struct ValidateDebugTokenTrait : BmicTrait<0x6F, 65536> {};
struct VerifyEncryptionPasswordTrait : SecretBmicTrait<0x1E, 512> {};
struct WriteDeferredUpdateTrait : BmicTrait<0x36, 204> {};
