// Named BMIC commands: the classes that fix a trait's parameter, unit byte or index (and a few with
// fields of their own) over the wrappers of BmicCommandTemplates.h and the traits of BmicTraits.h,
// grouped below by opcode family. Unless a class says otherwise, its fixed parameter is set at send
// time whatever its constructor received, and a write class takes the data to send as its first
// argument. Encryption, SED and managed-SED classes are secret (never cached or dumped).
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"

// A read or write of a trait with parameter N, set at send time.
template <BmicTraitType Trait, std::uint32_t N>
using SenseWithParameter = SubCommandClass<SenseControllerCommand<Trait>, Trait, N>;
template <BmicTraitType Trait, std::uint32_t N>
using SetWithParameter = SubCommandClass<SetControllerCommand<Trait>, Trait, N>;

// ---- power and board ----

class GetPowerMode : public SenseWithParameter<GetPowerModeTrait, 1> {
public:
    using SubCommandClass::SubCommandClass;
};
class GetDefaultPowerMode : public SenseWithParameter<GetDefaultPowerModeTrait, 3> {
public:
    using SubCommandClass::SubCommandClass;
};
class SetSurvivalMode : public SetWithParameter<SetSurvivalModeTrait, 2> {
public:
    using SubCommandClass::SubCommandClass;
};
class GetTotalBoardPower : public SenseWithParameter<GetTotalBoardPowerTrait, 0> {
public:
    using SubCommandClass::SubCommandClass;
};
class GetValidationRemaining : public SenseWithParameter<SenseOneControllerParameterTrait, 3> {
public:
    using SubCommandClass::SubCommandClass;
};

// ---- identity ----

class GetSenseFeaturePages : public SenseControllerCommand<SenseFeaturePagesTrait> {
public:
    // Every page, as discovery reads them.
    static constexpr std::uint32_t kAllPages = 0xFFFF0000;
    explicit GetSenseFeaturePages(std::uint32_t pageSelector = kAllPages)
        : SenseControllerCommand<SenseFeaturePagesTrait>(pageSelector) {}
};

class GetManufacturingData : public SenseControllerCommand<ManufacturingDataTrait> {
public:
    explicit GetManufacturingData(std::uint8_t formatCode, std::uint32_t parameter = 1)
        : SenseControllerCommand<ManufacturingDataTrait>(parameter, formatCode) {}
};

// ---- out-of-band interfaces ----

class SenseI2CInfo : public SenseWithParameter<SenseI2CInfoTrait, 0x10000> {
public:
    using SubCommandClass::SubCommandClass;
};
class SenseMCTPInfo : public SenseWithParameter<SenseMCTPInfoTrait, 0x20000> {
public:
    using SubCommandClass::SubCommandClass;
};
class SenseOOBMessageInterface : public SenseWithParameter<SenseOOBMessageInterfaceTrait, 0x60000> {
public:
    using SubCommandClass::SubCommandClass;
};
class SetMCTPInfo : public SetWithParameter<SetMCTPInfoTrait, 0x30000> {
public:
    using SubCommandClass::SubCommandClass;
};
class SetOOBMessageInterface : public SetWithParameter<SetOOBMessageInterfaceTrait, 0x50000> {
public:
    using SubCommandClass::SubCommandClass;
};

// Sends the I2C_INFO it is built from: its first byte (slave address) in parameter bits 24-31,
// its second (configuration) in the unit's low byte.
class SetI2CInfo : public SetControllerCommand<SetI2CInfoTrait> {
public:
    explicit SetI2CInfo(const Buffer& data) : SetControllerCommand<SetI2CInfoTrait>(data) {}
    bool Send(BMICDevice& device) override;
};

// ---- SSD cache ----

// Reads of the SSD cache logical unit (C1h): unit low byte 1, parameter (sub-command << 16) | unit.
class SenseControllerCacheConfigStatusBase : public SenseControllerCommand<SenseSSDCacheLUNTrait> {
public:
    SenseControllerCacheConfigStatusBase(std::uint16_t logicalUnit, std::uint32_t subCommand)
        : logicalUnit_(logicalUnit), subCommand_(subCommand) {}
    bool Send(BMICDevice& device) override;

private:
    std::uint16_t logicalUnit_;
    std::uint32_t subCommand_;
};
// Cache RAM information (sub-command 3).
class SenseControllerCacheRamInfo : public SenseControllerCacheConfigStatusBase {
public:
    explicit SenseControllerCacheRamInfo(std::uint16_t logicalUnit = 0,
                                         std::uint32_t subCommand = 3)
        : SenseControllerCacheConfigStatusBase(logicalUnit, subCommand) {}
};
// LU_CACHE_STATS (sub-command 1).
class SenseControllerCacheConfigStatistics : public SenseControllerCacheConfigStatusBase {
public:
    explicit SenseControllerCacheConfigStatistics(std::uint16_t logicalUnit)
        : SenseControllerCacheConfigStatusBase(logicalUnit, 1) {}
};
// LU_CACHE_SENSE (sub-command 0).
class SenseControllerCacheConfigSettings : public SenseControllerCacheConfigStatusBase {
public:
    explicit SenseControllerCacheConfigSettings(std::uint16_t logicalUnit)
        : SenseControllerCacheConfigStatusBase(logicalUnit, 0) {}
};

// Writes to the SSD cache logical unit (C0h): unit low byte 1, parameter (sub-command << 16) |
// unit.
class SetSSDCacheConfigBase : public SetControllerCommand<SetSSDCacheLUNTrait> {
public:
    SetSSDCacheConfigBase(const Buffer& data, std::uint32_t subCommand, std::uint16_t logicalUnit)
        : SetControllerCommand<SetSSDCacheLUNTrait>(data),
          subCommand_(subCommand),
          logicalUnit_(logicalUnit) {}
    bool Send(BMICDevice& device) override;

private:
    std::uint32_t subCommand_;
    std::uint16_t logicalUnit_;
};
// Destroys a cache: mode 2 forced, 3 safe; a zero buffer.
class SetSSDCacheDestroy : public SetSSDCacheConfigBase {
public:
    SetSSDCacheDestroy(std::uint32_t mode, std::uint16_t logicalUnit)
        : SetSSDCacheConfigBase(Buffer(), mode, logicalUnit) {}
};
// Creates a cache from an LU_CACHE_CREATE (sub-command 1).
class SetSSDCacheConfigCreate : public SetSSDCacheConfigBase {
public:
    SetSSDCacheConfigCreate(const Buffer& data, std::uint16_t logicalUnit)
        : SetSSDCacheConfigBase(data, 1, logicalUnit) {}
};
// Changes a cache's parameters (sub-command 5).
class SetSSDCacheChangeParameters : public SetSSDCacheConfigBase {
public:
    SetSSDCacheChangeParameters(const Buffer& data, std::uint16_t logicalUnit)
        : SetSSDCacheConfigBase(data, 5, logicalUnit) {}
};

// ---- debug log ----

// Reads a controller log through the caller's buffer: selector in the unit's low byte, index in
// the drive-index byte, the parameter; no transfer-size agreement. A length above 65535 is refused.
class SenseDebugLogInfo : public SenseControllerCommand<DebugLogParametersTrait> {
public:
    // Index 1 (a chunk read at the parameter's offset).
    SenseDebugLogInfo(std::uint8_t selector, std::uint32_t parameter, std::uint8_t* buffer,
                      std::uint32_t length);
    // Parameter 0 (index 0 size query, index 2 clear).
    SenseDebugLogInfo(std::uint8_t selector, std::uint8_t index, std::uint8_t* buffer,
                      std::uint32_t length);
    bool Send(BMICDevice& device) override;
    // The reply goes to the caller's buffer, not into the trait's structure: the caller reads
    // the request's length for what moved.
    std::uint32_t RequiredLength() const override { return 0; }

private:
    std::uint8_t selector_;
    std::uint8_t logIndex_;
    std::uint32_t logParameter_;
    std::uint8_t* callerBuffer_;
    std::uint32_t callerLength_;
};

// ---- physical drives ----

// Extended drive data (84h): drive index, selector in parameter bits 0-7.
class GetExtendedDriveData : public SensePhysicalDriveCommand<ExtendedDriveDataTrait, 0> {
public:
    GetExtendedDriveData(const std::uint16_t& driveIndex, std::uint8_t selector);
};

// Monitoring statistics (A0h read): statistics set in bits 16-23, second selector in bits 8-15.
class SenseMNPStatistics : public SensePhysicalDriveCommand<SenseMNPStatisticsTrait, 0> {
public:
    SenseMNPStatistics(const std::uint16_t& driveIndex, std::uint8_t statisticsSet,
                       std::uint8_t selector);
};
// Reset or erase of the statistics (A0h write); the buffer goes untouched.
class ResetMNPStatistics : public SetPhysicalDriveCommand<ResetMNPStatisticsTrait, 0> {
public:
    ResetMNPStatistics(const Buffer& data, const std::uint16_t& driveIndex,
                       std::uint8_t statisticsSet, std::uint8_t selector);
    void Prepare(BMICDevice&) override {}
};
// Writes the statistics back (F3h).
class SetMNPStatistics : public SetPhysicalDriveCommand<SetMNPStatisticsTrait, 0> {
public:
    SetMNPStatistics(const Buffer& data, const std::uint16_t& driveIndex,
                     std::uint8_t statisticsSet, std::uint8_t selector);
};

// ---- performance monitoring ----

// Samples of the performance monitor (A8h). Send records the device's drive maxima; Complete
// (after every send, successful or not) works out where the reply's sections lie from its
// structure version (byte 4), taking the section offsets from the record (bytes 80 and 84) for
// versions 105 and later when parameter bit 10 is set. The offsets come from the device: readers
// bound them by GetBufferSize.
class SamplePMSData : public SenseControllerCommand<SamplePMSDataTrait> {
public:
    static constexpr std::uint32_t kUseRecordOffsets = 0x400;
    explicit SamplePMSData(std::uint32_t parameter)
        : SenseControllerCommand<SamplePMSDataTrait>(parameter) {}
    bool Send(BMICDevice& device) override;
    void Complete() override;

    std::uint32_t GetMaxLogicalDrives() const { return maxLogicalDrives_; }
    std::uint32_t GetMaxPhysicalDrives() const { return maxPhysicalDrives_; }
    std::uint32_t GetVolumeOffset() const { return volumeOffset_; }
    std::uint32_t GetPhysicalOffset() const { return physicalOffset_; }
    std::uint32_t GetVolumeStride() const { return volumeStride_; }
    std::uint32_t GetPhysicalStride() const { return physicalStride_; }
    std::uint32_t GetVolumeLength() const { return volumeLength_; }
    std::uint32_t GetPhysicalLength() const { return physicalLength_; }

private:
    std::uint32_t maxLogicalDrives_ = 0;
    std::uint32_t maxPhysicalDrives_ = 0;
    std::uint32_t volumeOffset_ = 88;
    std::uint32_t physicalOffset_ = 0;
    std::uint32_t volumeStride_ = 64;
    std::uint32_t physicalStride_ = 52;
    std::uint32_t volumeLength_ = 32;
    std::uint32_t physicalLength_ = 0;
};

// ---- attached-component flash ----

class CollectBufferComponent : public SetControllerCommand<CollectBufferTrait> {
public:
    CollectBufferComponent(const Buffer& data, std::uint32_t parameter)
        : SetControllerCommand<CollectBufferTrait>(data, parameter, 1) {}
    bool Send(BMICDevice& device) override;
};
class FreeCollectBufferComponent : public NoTransferControllerCommand<FreeCollectedBufferTrait> {
public:
    FreeCollectBufferComponent() : NoTransferControllerCommand<FreeCollectedBufferTrait>(0, 1) {}
    bool Send(BMICDevice& device) override;
};

// ---- SED, sensors, backplane, OFA ----

class SEDSecurityStatusRefresh : public SenseControllerCommand<RefreshSEDSecurityStatusTrait> {
public:
    // 0xFFFF: every drive.
    explicit SEDSecurityStatusRefresh(std::uint16_t targetIndex)
        : targetLow_(targetIndex & 0xFF), targetHigh_(targetIndex >> 8) {}
    bool Send(BMICDevice& device) override;

private:
    std::uint8_t targetLow_;
    std::uint8_t targetHigh_;
};

class SenseSensorInfoTemps : public SenseControllerCommand<SenseSensorInfoTrait> {
public:
    // 1: the temperature sensors.
    explicit SenseSensorInfoTemps(std::uint8_t sensorGroup = 1) : sensorGroup_(sensorGroup) {}
    bool Send(BMICDevice& device) override;

private:
    std::uint8_t sensorGroup_;
};

// Both-ways writes: the buffer goes to the controller and its answer comes back in it.
template <BmicTraitType Trait, std::uint32_t N>
class BothWaysCommand : public SetControllerCommand<Trait> {
public:
    using typename SetControllerCommand<Trait>::Buffer;
    explicit BothWaysCommand(const Buffer& data) : SetControllerCommand<Trait>(data) {}
    bool Send(BMICDevice& device) override {
        this->SetParameter(N);
        this->SetDirection(Interface::SysMod::Command::kDirectionBoth);
        return SetControllerCommand<Trait>::Send(device);
    }
};

class SetBPDiscoveryProtocolNextReboot : public BothWaysCommand<SetBPDiscoveryProtocolTrait, 2> {
public:
    using BothWaysCommand::BothWaysCommand;
};
class SetOFAInitiate : public BothWaysCommand<SetOFAInitiateTrait, 2> {
public:
    using BothWaysCommand::BothWaysCommand;
};
class SetOFASoftReset : public BothWaysCommand<SetOFASoftResetTrait, 5> {
public:
    using BothWaysCommand::BothWaysCommand;
};
class SetOFAAbort : public SetWithParameter<SetOFAAbortTrait, 4> {
public:
    using SubCommandClass::SubCommandClass;
};

// ---- SPDM ----

// Parameter (sub-command << 24) | (slot << 16); the slot may be set after construction.
template <class Command, std::uint32_t SubCommand>
class SPDMCommand : public Command {
public:
    using Command::Command;
    void SetSlot(std::uint8_t slot) { slot_ = slot; }
    std::uint8_t GetSlot() const { return slot_; }
    bool Send(BMICDevice& device) override {
        this->SetParameter((SubCommand << 24) | (std::uint32_t{slot_} << 16));
        return Command::Send(device);
    }

private:
    std::uint8_t slot_ = 0;
};

class SenseControllerControllerInfo
    : public SPDMCommand<SenseControllerCommand<SPDMGetControllerInfoTrait>, 0x00> {};
class SenseControllerSPDMAuthorityKeyID
    : public SPDMCommand<SenseControllerCommand<SPDMGetAuthorityIDTrait>, 0x03> {};
class SenseControllerSPDMSlotInfo
    : public SPDMCommand<SenseControllerCommand<SPDMGetSlotInfoTrait>, 0x01> {
public:
    explicit SenseControllerSPDMSlotInfo(std::uint8_t slot = 0) { SetSlot(slot); }
};
class SenseControllerSPDMSlotCertChain
    : public SPDMCommand<SenseControllerCommand<SPDMGetCertChainTrait>, 0x02> {
public:
    explicit SenseControllerSPDMSlotCertChain(std::uint8_t slot = 0) { SetSlot(slot); }
};
class SetControllerSPDMImportSecurityCert
    : public SPDMCommand<SetControllerCommand<SPDMImportSecurityCertTrait>, 0x00> {
public:
    explicit SetControllerSPDMImportSecurityCert(const Buffer& data, std::uint8_t slot = 0)
        : SPDMCommand(data) {
        SetSlot(slot);
    }
};
class SetControllerSPDMInvalidateSlot
    : public SPDMCommand<SetControllerCommand<SPDMInvalidateSlotTrait>, 0x01> {
public:
    explicit SetControllerSPDMInvalidateSlot(const Buffer& data, std::uint8_t slot = 0)
        : SPDMCommand(data) {
        SetSlot(slot);
    }
};

// ---- debug tokens ----

class ValidateDebugToken : public SetWithParameter<ValidateDebugTokenTrait, 2> {
public:
    using SubCommandClass::SubCommandClass;
};
class InvalidateDebugToken : public SetWithParameter<InvalidateDebugTokenTrait, 1> {
public:
    using SubCommandClass::SubCommandClass;
};

// ---- managed self-encrypting drives (secret) ----

#define KVT_SET_WITH_PARAMETER(ClassName, Trait, N)       \
    class ClassName : public SetWithParameter<Trait, N> { \
    public:                                               \
        using SubCommandClass::SubCommandClass;           \
    }

KVT_SET_WITH_PARAMETER(SetControllerManagedSEDEnable, ManagedSEDEnableTrait, 0x01);
KVT_SET_WITH_PARAMETER(SetControllerPassword, ManagedSEDControllerPasswordTrait, 0x02);
KVT_SET_WITH_PARAMETER(SetControllerMasterKeyAndIdentifier, ManagedSEDMasterKeyAndIdentifierTrait,
                       0x03);
KVT_SET_WITH_PARAMETER(SetControllerManagedSEDDisable, ManagedSEDDisableTrait, 0x04);
KVT_SET_WITH_PARAMETER(SetControllerManagedSEDUnlockAdapter, ManagedSEDUnlockAdapterTrait, 0x05);
KVT_SET_WITH_PARAMETER(SetControllerManagedSEDRevert, ManagedSEDRevertTrait, 0x06);
KVT_SET_WITH_PARAMETER(SetControllerManagedSEDRevertWithPSID, ManagedSEDRevertWithPSIDTrait, 0x07);
KVT_SET_WITH_PARAMETER(SetControllerManagedSEDTakeOwnerShip, ManagedSEDTakeOwnershipTrait, 0x08);
KVT_SET_WITH_PARAMETER(SetControllerManagedSEDImportForeign, ManagedSEDImportForeignDriveTrait,
                       0x0A);
KVT_SET_WITH_PARAMETER(SetControllerManagedSEDEnableRKM, ManagedSEDEnableRKMTrait, 0x10);

// Foreign key identifiers of one drive: sub-command 3 (or 7, extended), the drive index's low
// byte in the unit's low byte.
template <BmicTraitType Trait, std::uint32_t N>
class SenseManagedSEDForeignKeyCommand
    : public SenseManagedSEDClass<SenseControllerCommand<Trait>, Trait, N> {
public:
    explicit SenseManagedSEDForeignKeyCommand(std::uint16_t driveIndex) : driveIndex_(driveIndex) {}
    bool Send(BMICDevice& device) override {
        this->SetUnitByte(static_cast<std::uint8_t>(driveIndex_ & 0xFF));
        return SenseManagedSEDClass<SenseControllerCommand<Trait>, Trait, N>::Send(device);
    }

private:
    std::uint16_t driveIndex_;
};
class SenseManagedSEDForeignKeyIdentifier
    : public SenseManagedSEDForeignKeyCommand<SenseManagedSEDForeignKeyIdentifierTrait, 3> {
public:
    using SenseManagedSEDForeignKeyCommand::SenseManagedSEDForeignKeyCommand;
};
class SenseManagedSEDForeignKeyIdentifierExtended
    : public SenseManagedSEDForeignKeyCommand<SenseManagedSEDForeignKeyIdentifierExtendedTrait, 7> {
public:
    using SenseManagedSEDForeignKeyCommand::SenseManagedSEDForeignKeyCommand;
};

// ---- controller encryption (secret) ----

KVT_SET_WITH_PARAMETER(SetControllerEncryptionIKEK, SetEncryptionIKEKTrait, 0x0A);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionServerName, SetEncryptionServerNameTrait, 0x0B);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionPassword, SetEncryptionPasswordTrait, 0x0C);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionMode, SetEncryptionModeTrait, 0x0D);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionLocalKEKCache, SetEncryptionLocalKEKCacheTrait, 0x0E);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionRekey, SetEncryptionRekeyTrait, 0x10);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionLockFirmware, SetEncryptionLockFirmwareTrait, 0x11);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionReturnToFactory, SetEncryptionReturnToFactoryTrait,
                       0x12);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionLocalKEK, SetEncryptionLocalKEKTrait, 0x13);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionVerifyPassword, VerifyEncryptionPasswordTrait, 0x14);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionRecoveryParams, SetEncryptionRecoveryParamsTrait,
                       0x15);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionRecoveryCheck, SetEncryptionRecoveryTrait, 0x16);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionForeignLocalKeyImport,
                       SetEncryptionForeignLocalKeyTrait, 0x17);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionRescanKeys, SetEncryptionRescanKeysTrait, 0x18);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionSetBootPassword, SetEncryptionBootPasswordTrait,
                       0x19);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionUnlockVolumes, SetEncryptionUnlockVolumesTrait, 0x1A);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionBootPasswordRemove, SetEncryptionBootPasswordTrait,
                       0x1B);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionBootPasswordSuspend, SetEncryptionBootPasswordTrait,
                       0x1C);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionBootPasswordResume, SetEncryptionBootPasswordTrait,
                       0x1D);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionRoleServices, SetEncryptionRoleServicesTrait, 0x20);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionRoleServicesReset,
                       SetEncryptionRoleServicesResetTrait, 0x21);
KVT_SET_WITH_PARAMETER(SetControllerEncryptionDriveFeatures,
                       SetEncryptionDriveSpecificFeaturesTrait, 0x22);

#undef KVT_SET_WITH_PARAMETER
