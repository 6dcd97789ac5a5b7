// The BMIC trait catalogue and the named commands, at the operating-system seam: for every trait
// the request the transport receives (opcode, direction, length, unit, parameter, block count)
// and whether the command is secret.
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/ByteOrder.h"
#include "CommandTestSupport.h"

namespace {

using cmdtest::Answer;
using cmdtest::Bytes;
using namespace Interface::SysMod::Command;

using Runner = std::function<bool(ConcreteBMICDevice&, bool& secret)>;

constexpr std::uint16_t kLd = 0x0203;
constexpr std::uint16_t kDrive = 0x0102;
constexpr std::uint8_t kSelector = 0x33;

// Builds Command(args...) and executes it.
template <class Command, class... Args>
Runner Read(Args... args) {
    return [=](ConcreteBMICDevice& device, bool& secret) {
        Command command(args...);
        secret = command.IsSecret();
        return command.Execute(device);
    };
}

// Builds Command(zero data of the trait's size, args...) and executes it.
template <class Command, class... Args>
Runner Write(Args... args) {
    return [=](ConcreteBMICDevice& device, bool& secret) {
        Command command(typename Command::Buffer(), args...);
        secret = command.IsSecret();
        return command.Execute(device);
    };
}

struct CatalogueRow {
    const char* name;
    Runner run;
    std::uint8_t opcode;
    std::uint32_t direction;
    std::uint32_t length;
    std::uint16_t unit;
    std::uint32_t parameter;
    bool secret;
    bool refused;
};

class BmicCatalogueTest : public cmdtest::CommandTest {
protected:
    // Runs each row on a fresh controller (no transfer sizes learnt) and checks the one request.
    void Check(const std::vector<CatalogueRow>& rows) {
        for (const CatalogueRow& row : rows) {
            SCOPED_TRACE(row.name);
            ConcreteBMICDevice controller(cmdtest::Address("ctl"), 32, 128);
            const std::size_t before = sys.Bmic().size();
            bool secret = false;
            const bool ok = row.run(controller, secret);
            EXPECT_EQ(row.secret, secret);
            const auto calls = sys.Bmic();
            if (row.refused) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(before, calls.size());
                continue;
            }
            EXPECT_TRUE(ok);
            ASSERT_EQ(before + 1, calls.size());
            const auto& call = calls.back();
            EXPECT_EQ(row.opcode, call.opcode);
            EXPECT_EQ(row.direction, call.direction);
            EXPECT_EQ(row.length, call.length);
            EXPECT_EQ(row.unit, call.unit);
            EXPECT_EQ(row.parameter, call.parameter);
            EXPECT_EQ(0u, call.blockCount);
            EXPECT_EQ(row.direction != kDirectionNone, call.hasBuffer);
        }
    }
};

// A self-sizing read of a catalogued structure finds its length field in the catalogue, four bytes
// inside the trait's buffer.
template <class Trait>
void ExpectLengthField(const char* name) {
    SCOPED_TRACE(name);
    const StructureCatalogue::FieldPlace& length = Trait::LengthField();
    EXPECT_EQ(4u, length.size);
    EXPECT_LE(length.offset + 4, Trait::kSize);
}

TEST(BmicTraits, SelfSizingReadsTakeTheirLengthFieldFromTheCatalogue) {
    ExpectLengthField<IdentifyControllerTrait>("identify controller");
    ExpectLengthField<MirrorDrivePairInfoTrait>("mirror drive pairs");
    ExpectLengthField<SamplePMSDataTrait>("PMS data");
    ExpectLengthField<SenseBusParametersTrait>("bus parameters");
    ExpectLengthField<SenseControllerCacheConfigStatusTrait>("cache config status");
    ExpectLengthField<SenseDriveEraseProgressTrait>("erase progress");
    ExpectLengthField<SenseExpansionAbilityTrait>("expansion ability");
    ExpectLengthField<SenseLogicalDriveConfigurationTrait>("logical drive config");
    ExpectLengthField<SenseLogicalDriveStatusTrait>("logical drive status");
    ExpectLengthField<SenseMaintenanceTrait>("maintenance");
    ExpectLengthField<SenseOriginalLogicalDriveConfigurationTrait>("original config");
    ExpectLengthField<SenseSubsystemInformationTrait>("subsystem");
    ExpectLengthField<SenseSurfaceStatusTrait>("surface status");
}

TEST_F(BmicCatalogueTest, EveryTraitSendsItsRequest) {
    // clang-format off
    const std::vector<CatalogueRow> rows = {
        {"AcceptMediaExchangeTrait", Read<NoTransferLogicalDriveCommand<AcceptMediaExchangeTrait>>(kLd), 0xE0, kDirectionNone, 0, 0x0203, 0, false, false},
        {"BackplaneInfoTrait", Read<SenseControllerCommand<BackplaneInfoTrait>>(), 0x5C, kDirectionIn, 4096, 0, 0, false, false},
        {"BypassVolumeStateTrait", Read<NoTransferLogicalDriveCommand<BypassVolumeStateTrait>>(kLd), 0x52, kDirectionNone, 0, 0x0203, 0, false, false},
        {"CancelEventNotifyTrait", Read<NoTransferControllerCommand<CancelEventNotifyTrait>>(), 0xD1, kDirectionNone, 0, 0, 0, false, false},
        {"ChangeLogicalDriveConfigurationTrait", Write<SetLogicalDriveCommand<ChangeLogicalDriveConfigurationTrait>>(kLd), 0x54, kDirectionOut, 1024, 0x0203, 0, false, false},
        {"ClearControllerConfigTrait", Write<SetControllerCommand<ClearControllerConfigTrait>>(), 0x6E, kDirectionOut, 512, 0, 0, false, false},
        {"CollectBufferTrait", Write<SetControllerCommand<CollectBufferTrait>>(), 0xD2, kDirectionOut, 16384, 0, 0, false, false},
        {"DebugLogParametersTrait", Read<SenseControllerCommand<DebugLogParametersTrait>>(), 0x77, kDirectionIn, 512, 0, 0, false, false},
        {"EraseDriveTrait", Write<SetControllerCommand<EraseDriveTrait>>(), 0xE4, kDirectionOut, 1024, 0, 0, false, false},
        {"ExtendedDriveDataTrait", Read<SenseControllerCommand<ExtendedDriveDataTrait>>(), 0x84, kDirectionIn, 26, 0, 0, false, false},
        {"FailPhysicalDriveTrait", Write<SetControllerCommand<FailPhysicalDriveTrait>>(), 0xF1, kDirectionOut, 512, 0, 0, false, false},
        {"FlashControllerFirmwareTrait", Read<NoTransferControllerCommand<FlashControllerFirmwareTrait>>(), 0xF7, kDirectionNone, 0, 0, 0, false, false},
        {"FlashDriveVexlockTrait", Write<SetControllerCommand<FlashDriveVexlockTrait>>(), 0x6C, kDirectionOut, 32768, 0, 0, false, false},
        {"FlashFBWCTrait", Write<SetControllerCommand<FlashFBWCTrait>>(), 0x6C, kDirectionOut, 49152, 0, 0, false, false},
        {"FlashTrevoBackplaneTrait", Write<SetControllerCommand<FlashTrevoBackplaneTrait>>(), 0x6C, kDirectionOut, 512, 0, 0, false, false},
        {"FlashTrevoBackplaneTraitNoTransfer", Read<NoTransferControllerCommand<FlashTrevoBackplaneTraitNoTransfer>>(), 0x6C, kDirectionNone, 0, 0, 0, false, false},
        {"FlushDisableCacheTrait", Write<SetControllerCommand<FlushDisableCacheTrait>>(), 0xC2, kDirectionOut, 512, 0, 0, false, false},
        {"FreeCollectedBufferTrait", Read<NoTransferControllerCommand<FreeCollectedBufferTrait>>(), 0xD3, kDirectionNone, 0, 0, 0, false, false},
        {"GantrelLocalNVRAMTrait", Read<SenseControllerCommand<GantrelLocalNVRAMTrait>>(), 0x43, kDirectionIn, 1024, 0, 0, true, false},
        {"GetDefaultPowerModeTrait", Read<SenseControllerCommand<GetDefaultPowerModeTrait>>(), 0xEE, kDirectionIn, 1, 0, 0, false, false},
        {"GetPowerModeTrait", Read<SenseControllerCommand<GetPowerModeTrait>>(), 0xEE, kDirectionIn, 17, 0, 0, false, false},
        {"GetSerialSCSIPhysicalDriveErrorLogTrait", Read<SensePhysicalDriveCommand<GetSerialSCSIPhysicalDriveErrorLogTrait, 0>>(kDrive), 0xA6, kDirectionIn, 1536, 0x0100, 0x02000000, false, false},
        {"GetTotalBoardPowerTrait", Read<SenseControllerCommand<GetTotalBoardPowerTrait>>(), 0xED, kDirectionIn, 4, 0, 0, false, false},
        {"HardwareSecurityUpdateTrait", Read<SenseControllerCommand<HardwareSecurityUpdateTrait>>(), 0xE3, kDirectionIn, 128, 0, 0, false, false},
        {"IdentifyControllerTrait", Read<SenseControllerCommand<IdentifyControllerTrait>>(), 0x11, kDirectionIn, 1024, 0, 0, false, false},
        {"IdentifyLogicalDriveTrait", Read<SenseLogicalDriveCommand<IdentifyLogicalDriveTrait>>(kLd), 0x10, kDirectionIn, 512, 0x0203, 0, false, false},
        {"IdentifyPhysicalDriveTrait", Read<SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1>>(kDrive, kSelector), 0x15, kDirectionIn, 3072, 0x0100, 0x02330000, false, false},
        {"InjectFaultTrait", Write<SetControllerCommand<InjectFaultTrait>>(), 0xFA, kDirectionOut, 512, 0, 0, false, false},
        {"InvalidateDebugTokenTrait", Write<SetControllerCommand<InvalidateDebugTokenTrait>>(), 0x6F, kDirectionOut, 65536, 0, 0, false, false},
        {"JoinSplitLogicalDriveTrait", Write<SetLogicalDriveCommand<JoinSplitLogicalDriveTrait>>(kLd), 0x5E, kDirectionOut, 1024, 0x0203, 0, false, false},
        {"LabelLogicalDriveTrait", Write<SetLogicalDriveCommand<LabelLogicalDriveTrait>>(kLd), 0x57, kDirectionOut, 512, 0x0203, 0, false, false},
        {"ManagedSEDControllerPasswordTrait", Write<SetControllerCommand<ManagedSEDControllerPasswordTrait>>(), 0xE8, kDirectionOut, 64, 0, 0, true, false},
        {"ManagedSEDDisableTrait", Write<SetControllerCommand<ManagedSEDDisableTrait>>(), 0xE8, kDirectionOut, 64, 0, 0, true, false},
        {"ManagedSEDEnableRKMTrait", Write<SetControllerCommand<ManagedSEDEnableRKMTrait>>(), 0xE8, kDirectionOut, 512, 0, 0, true, false},
        {"ManagedSEDEnableTrait", Write<SetControllerCommand<ManagedSEDEnableTrait>>(), 0xE8, kDirectionOut, 128, 0, 0, true, false},
        {"ManagedSEDImportForeignDriveTrait", Write<SetControllerCommand<ManagedSEDImportForeignDriveTrait>>(), 0xE8, kDirectionOut, 194, 0, 0, true, false},
        {"ManagedSEDMasterKeyAndIdentifierTrait", Write<SetControllerCommand<ManagedSEDMasterKeyAndIdentifierTrait>>(), 0xE8, kDirectionOut, 128, 0, 0, true, false},
        {"ManagedSEDRevertTrait", Write<SetControllerCommand<ManagedSEDRevertTrait>>(), 0xE8, kDirectionOut, 128, 0, 0, true, false},
        {"ManagedSEDRevertWithPSIDTrait", Write<SetControllerCommand<ManagedSEDRevertWithPSIDTrait>>(), 0xE8, kDirectionOut, 36, 0, 0, true, false},
        {"ManagedSEDTakeOwnershipTrait", Write<SetControllerCommand<ManagedSEDTakeOwnershipTrait>>(), 0xE8, kDirectionOut, 128, 0, 0, true, false},
        {"ManagedSEDUnlockAdapterTrait", Write<SetControllerCommand<ManagedSEDUnlockAdapterTrait>>(), 0xE8, kDirectionOut, 32, 0, 0, true, false},
        {"ManufacturingDataTrait", Read<SenseControllerCommand<ManufacturingDataTrait>>(), 0x82, kDirectionIn, 256, 0, 0, false, false},
        {"MirrorDrivePairInfoTrait", Read<SenseLogicalDriveCommand<MirrorDrivePairInfoTrait>>(kLd), 0x5D, kDirectionIn, 1536, 0x0203, 0, false, false},
        {"MirtokLocalNVRAMTrait", Read<SenseControllerCommand<MirtokLocalNVRAMTrait>>(), 0x43, kDirectionIn, 8192, 0, 0, true, false},
        {"NotifyOnEventTrait", Read<SenseControllerCommand<NotifyOnEventTrait>>(), 0xD0, kDirectionIn, 512, 0, 0, false, false},
        {"NVRAMPassThroughTrait R", Read<SenseControllerCommand<NVRAMPassThroughTrait>>(), 0x46, kDirectionIn, 256, 0, 0, false, false},
        {"NVRAMPassThroughTrait W", Write<SetControllerCommand<NVRAMPassThroughTrait>>(), 0x46, kDirectionOut, 256, 0, 0, false, false},
        {"PassThroughSpecialInquiryTrait", Read<SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0>>(kDrive), 0x92, kDirectionIn, 802, 0x0100, 0x02000000, false, false},
        {"PauseBackgroundActivityTrait", Read<NoTransferControllerCommand<PauseBackgroundActivityTrait>>(), 0x98, kDirectionNone, 0, 0, 0, false, false},
        {"PerformDeviceManagementTrait", Write<SetControllerCommand<PerformDeviceManagementTrait>>(), 0x9A, kDirectionOut, 8, 0, 0, false, false},
        {"PervanLocalNVRAMTrait", Read<SenseControllerCommand<PervanLocalNVRAMTrait>>(), 0x43, kDirectionIn, 4096, 0, 0, false, false},
        {"ReadLogicalDriveTrait<_READ_WRITE_BUFFER_4K>", Read<SenseLogicalDriveCommand<ReadLogicalDriveTrait<_READ_WRITE_BUFFER_4K>>>(kLd), 0x20, kDirectionIn, 4096, 0x0203, 0, false, false},
        {"ReadLogicalDriveTrait<_READ_WRITE_BUFFER_512>", Read<SenseLogicalDriveCommand<ReadLogicalDriveTrait<_READ_WRITE_BUFFER_512>>>(kLd), 0x20, kDirectionIn, 512, 0x0203, 0, false, false},
        {"ReadNVMELogPagesTrait", Read<SensePhysicalDriveCommand<ReadNVMELogPagesTrait, 0>>(kDrive), 0xAA, kDirectionIn, 1024, 0x0100, 0x02000000, false, false},
        {"RecoverCacheModuleTrait", Read<NoTransferControllerCommand<RecoverCacheModuleTrait>>(), 0xC3, kDirectionNone, 0, 0, 0, false, false},
        {"RefreshSEDSecurityStatusTrait", Read<SenseControllerCommand<RefreshSEDSecurityStatusTrait>>(), 0x1F, kDirectionIn, 32, 0, 0, true, false},
        {"ReorderLogicalDriveTrait", Write<SetControllerCommand<ReorderLogicalDriveTrait>>(), 0x56, kDirectionOut, 512, 0, 0, false, false},
        {"ResetMNPStatisticsTrait", Write<SetControllerCommand<ResetMNPStatisticsTrait>>(), 0xA0, kDirectionOut, 512, 0, 0, false, false},
        {"ResumeBackgroundActivityTrait", Read<NoTransferControllerCommand<ResumeBackgroundActivityTrait>>(), 0x99, kDirectionNone, 0, 0, 0, false, false},
        {"SamplePMSDataTrait", Read<SenseControllerCommand<SamplePMSDataTrait>>(), 0xA8, kDirectionIn, 5464, 0, 0, false, false},
        {"SenseBPDiscoveryProtocolGetCurrentTrait", Read<SenseControllerCommand<SenseBPDiscoveryProtocolGetCurrentTrait>>(), 0x83, kDirectionIn, 98, 0, 0, false, false},
        {"SenseBusParametersTrait", Read<SenseControllerCommand<SenseBusParametersTrait>>(), 0x65, kDirectionIn, 1537, 0, 0, false, false},
        {"SenseControllerCacheConfigStatusTrait", Read<SenseControllerCommand<SenseControllerCacheConfigStatusTrait>>(), 0xC1, kDirectionIn, 512, 0, 0, false, false},
        {"SenseControllerParametersTrait", Read<SenseControllerCommand<SenseControllerParametersTrait>>(), 0x64, kDirectionIn, 512, 0, 0, true, false},
        {"SenseDeferredUpdateStatusTrait", Read<SenseControllerCommand<SenseDeferredUpdateStatusTrait>>(), 0x27, kDirectionIn, 156, 0, 0, false, false},
        {"SenseDriveEraseProgressTrait", Read<SenseControllerCommand<SenseDriveEraseProgressTrait>>(), 0xE5, kDirectionIn, 1024, 0, 0, false, false},
        {"SenseEncryptionBootPasswordStatusTrait", Read<SenseControllerCommand<SenseEncryptionBootPasswordStatusTrait>>(), 0x1E, kDirectionIn, 512, 0, 0, true, false},
        {"SenseEncryptionBootStatusTrait", Read<SenseControllerCommand<SenseEncryptionBootStatusTrait>>(), 0x1E, kDirectionIn, 512, 0, 0, true, false},
        {"SenseEncryptionFeaturesAttributesTrait", Read<SenseControllerCommand<SenseEncryptionFeaturesAttributesTrait>>(), 0x1E, kDirectionIn, 512, 0, 0, true, false},
        {"SenseEncryptionIKEKStatusTrait", Read<SenseControllerCommand<SenseEncryptionIKEKStatusTrait>>(), 0x1E, kDirectionIn, 512, 0, 0, true, false},
        {"SenseEncryptionKeyManagerStatusTrait", Read<SenseControllerCommand<SenseEncryptionKeyManagerStatusTrait>>(), 0x1E, kDirectionIn, 512, 0, 0, true, false},
        {"SenseEncryptionLocalKEKCacheAttributesTrait", Read<SenseControllerCommand<SenseEncryptionLocalKEKCacheAttributesTrait>>(), 0x1E, kDirectionIn, 512, 0, 0, true, false},
        {"SenseEncryptionPasswordStatusTrait", Read<SenseControllerCommand<SenseEncryptionPasswordStatusTrait>>(), 0x1E, kDirectionIn, 512, 0, 0, true, false},
        {"SenseEncryptionRoleAttributesTrait", Read<SenseControllerCommand<SenseEncryptionRoleAttributesTrait>>(), 0x1E, kDirectionIn, 512, 0, 0, true, false},
        {"SenseExpansionAbilityTrait", Read<SenseControllerCommand<SenseExpansionAbilityTrait>>(), 0x59, kDirectionIn, 512, 0, 0, false, false},
        {"SenseFeaturePagesTrait", Read<SenseControllerCommand<SenseFeaturePagesTrait>>(), 0x61, kDirectionIn, 1024, 0, 0, false, false},
        {"SenseI2CInfoTrait", Read<SenseControllerCommand<SenseI2CInfoTrait>>(), 0x80, kDirectionIn, 256, 0, 0, false, false},
        {"SenseLogicalDriveConfigurationTrait", Read<SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait>>(kLd), 0x50, kDirectionIn, 1024, 0x0203, 0, false, false},
        {"SenseLogicalDriveStatusTrait", Read<SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait>>(kLd), 0x12, kDirectionIn, 3584, 0x0203, 0, false, false},
        {"SenseMaintenanceTrait", Read<SenseControllerCommand<SenseMaintenanceTrait>>(), 0x17, kDirectionIn, 512, 0, 0, false, false},
        {"SenseManagedSEDControllerPasswordTrait", Read<SenseControllerCommand<SenseManagedSEDControllerPasswordTrait>>(), 0xE8, kDirectionIn, 64, 0, 0, true, false},
        {"SenseManagedSEDForeignKeyIdentifierExtendedTrait", Read<SenseControllerCommand<SenseManagedSEDForeignKeyIdentifierExtendedTrait>>(), 0xE8, kDirectionIn, 640, 0, 0, true, false},
        {"SenseManagedSEDForeignKeyIdentifierTrait", Read<SenseControllerCommand<SenseManagedSEDForeignKeyIdentifierTrait>>(), 0xE8, kDirectionIn, 64, 0, 0, true, false},
        {"SenseManagedSEDKMSActionTrait", Read<SenseControllerCommand<SenseManagedSEDKMSActionTrait>>(), 0xE8, kDirectionIn, 64, 0, 0, true, false},
        {"SenseManagedSEDManagedmentStatusTrait", Read<SenseControllerCommand<SenseManagedSEDManagedmentStatusTrait>>(), 0xE8, kDirectionIn, 64, 0, 0, true, false},
        {"SenseManagedSEDMasterKeyIdentifierExtendedTrait", Read<SenseControllerCommand<SenseManagedSEDMasterKeyIdentifierExtendedTrait>>(), 0xE8, kDirectionIn, 640, 0, 0, true, false},
        {"SenseManagedSEDMasterKeyIdentifierTrait", Read<SenseControllerCommand<SenseManagedSEDMasterKeyIdentifierTrait>>(), 0xE8, kDirectionIn, 64, 0, 0, true, false},
        {"SenseMCTPInfoTrait", Read<SenseControllerCommand<SenseMCTPInfoTrait>>(), 0x80, kDirectionIn, 256, 0, 0, false, false},
        {"SenseMNPStatisticsTrait", Read<SenseControllerCommand<SenseMNPStatisticsTrait>>(), 0xA0, kDirectionIn, 512, 0, 0, false, false},
        {"SenseMNPStatusTrait", Read<SenseControllerCommand<SenseMNPStatusTrait>>(), 0x72, kDirectionIn, 16, 0, 0, false, false},
        {"SenseOFAInitiateStatusTrait", Read<SenseControllerCommand<SenseOFAInitiateStatusTrait>>(), 0xD4, kDirectionIn, 16, 0, 0, false, false},
        {"SenseOFAValidateTrait", Read<SenseControllerCommand<SenseOFAValidateTrait>>(), 0xD4, kDirectionIn, 16, 0, 0, false, false},
        {"SenseOneControllerParameterTrait", Read<SenseControllerCommand<SenseOneControllerParameterTrait>>(), 0x7B, kDirectionIn, 8, 0, 0, false, false},
        {"SenseOOBMessageInterfaceTrait", Read<SenseControllerCommand<SenseOOBMessageInterfaceTrait>>(), 0x80, kDirectionIn, 256, 0, 0, false, false},
        {"SenseOriginalLogicalDriveConfigurationTrait", Read<SenseLogicalDriveCommand<SenseOriginalLogicalDriveConfigurationTrait>>(kLd), 0x55, kDirectionIn, 1024, 0x0203, 0, false, false},
        {"SenseSensorInfoTrait", Read<SenseControllerCommand<SenseSensorInfoTrait>>(), 0x78, kDirectionIn, 1516, 0, 0, false, false},
        {"SenseSSDCacheLUNTrait", Read<SenseControllerCommand<SenseSSDCacheLUNTrait>>(), 0xC1, kDirectionIn, 512, 0, 0, false, false},
        {"SenseSubsystemInformationTrait", Read<SenseControllerCommand<SenseSubsystemInformationTrait>>(), 0x66, kDirectionIn, 2048, 0, 0, false, false},
        {"SenseSurfaceStatusTrait", Read<SenseControllerCommand<SenseSurfaceStatusTrait>>(), 0x70, kDirectionIn, 7168, 0, 0, false, false},
        {"SetBPDiscoveryProtocolTrait", Write<SetBPDiscoveryProtocolNextReboot>(), 0x83, kDirectionBoth, 98, 0, 2, false, false},
        {"SetControllerCacheConfigStatusTrait", Write<SetControllerCommand<SetControllerCacheConfigStatusTrait>>(), 0xC0, kDirectionOut, 512, 0, 0, false, false},
        {"SetControllerParametersTrait", Write<SetControllerCommand<SetControllerParametersTrait>>(), 0x63, kDirectionOut, 512, 0, 0, true, false},
        {"SetControllerOwnParametersTrait", Write<SetControllerCommand<SetControllerOwnParametersTrait>>(), 0x63, kDirectionOut, 512, 0, 0, true, false},
        {"SetDeferredUpdateStatusTrait", Write<SetPhysicalDriveCommand<SetDeferredUpdateStatusTrait, 0>>(kDrive), 0x37, kDirectionOut, 4, 0x0100, 0x02000000, false, false},
        {"SetEncryptionBootPasswordTrait", Write<SetControllerCommand<SetEncryptionBootPasswordTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionDriveSpecificFeaturesTrait", Write<SetControllerCommand<SetEncryptionDriveSpecificFeaturesTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionForeignLocalKeyTrait", Write<SetControllerCommand<SetEncryptionForeignLocalKeyTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionIKEKTrait", Write<SetControllerCommand<SetEncryptionIKEKTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionLocalKEKCacheTrait", Write<SetControllerCommand<SetEncryptionLocalKEKCacheTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionLocalKEKTrait", Write<SetControllerCommand<SetEncryptionLocalKEKTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionLockFirmwareTrait", Write<SetControllerCommand<SetEncryptionLockFirmwareTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionModeTrait", Write<SetControllerCommand<SetEncryptionModeTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionPasswordTrait", Write<SetControllerCommand<SetEncryptionPasswordTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionRecoveryParamsTrait R", Read<SenseControllerCommand<SetEncryptionRecoveryParamsTrait>>(), 0x1E, kDirectionIn, 512, 0, 0, true, false},
        {"SetEncryptionRecoveryParamsTrait W", Write<SetControllerCommand<SetEncryptionRecoveryParamsTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionRecoveryTrait", Write<SetControllerCommand<SetEncryptionRecoveryTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionRekeyTrait", Write<SetControllerCommand<SetEncryptionRekeyTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionRescanKeysTrait", Write<SetControllerCommand<SetEncryptionRescanKeysTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionReturnToFactoryTrait", Write<SetControllerCommand<SetEncryptionReturnToFactoryTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionRoleServicesResetTrait", Write<SetControllerCommand<SetEncryptionRoleServicesResetTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionRoleServicesTrait", Write<SetControllerCommand<SetEncryptionRoleServicesTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionServerNameTrait", Write<SetControllerCommand<SetEncryptionServerNameTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"SetEncryptionUnlockVolumesTrait", Write<SetControllerCommand<SetEncryptionUnlockVolumesTrait>>(), 0x1E, kDirectionOut, 4096, 0, 0, true, false},
        {"SetI2CInfoTrait", Write<SetControllerCommand<SetI2CInfoTrait>>(), 0x80, kDirectionOut, 256, 0, 0, false, false},
        {"SetLogicalDriveConfigurationTrait", Write<SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait>>(kLd), 0x51, kDirectionOut, 1024, 0x0203, 0, false, false},
        {"SetMaintenanceTrait", Write<SetControllerCommand<SetMaintenanceTrait>>(), 0x16, kDirectionOut, 512, 0, 0, false, false},
        {"SetMCTPInfoTrait", Write<SetControllerCommand<SetMCTPInfoTrait>>(), 0x80, kDirectionOut, 256, 0, 0, false, false},
        {"SetMNPDelayTrait", Write<SetControllerCommand<SetMNPDelayTrait>>(), 0x62, kDirectionOut, 512, 0, 0, false, false},
        {"SetMNPStatisticsTrait", Write<SetControllerCommand<SetMNPStatisticsTrait>>(), 0xF3, kDirectionOut, 512, 0, 0, false, false},
        {"SetOFAAbortTrait", Write<SetControllerCommand<SetOFAAbortTrait>>(), 0xD4, kDirectionOut, 16, 0, 0, false, false},
        {"SetOFAInitiateTrait", Write<SetOFAInitiate>(), 0xD4, kDirectionBoth, 16, 0, 2, false, false},
        {"SetOFASoftResetTrait", Write<SetOFASoftReset>(), 0xD4, kDirectionBoth, 16, 0, 5, false, false},
        {"SetOOBMessageInterfaceTrait", Write<SetControllerCommand<SetOOBMessageInterfaceTrait>>(), 0x80, kDirectionOut, 256, 0, 0, false, false},
        {"SetPowerModeTrait", Write<SetControllerCommand<SetPowerModeTrait>>(), 0xEE, kDirectionOut, 4, 0, 0, false, false},
        {"SetSSDCacheLUNTrait", Write<SetControllerCommand<SetSSDCacheLUNTrait>>(), 0xC0, kDirectionOut, 512, 0, 0, false, false},
        {"SetSurfaceAnalysisDelayTrait", Write<SetControllerCommand<SetSurfaceAnalysisDelayTrait>>(), 0x60, kDirectionOut, 512, 0, 0, false, false},
        {"SetSurvivalModeTrait", Write<SetControllerCommand<SetSurvivalModeTrait>>(), 0xEE, kDirectionOut, 1, 0, 0, false, false},
        {"SoftResetControllerTrait", Read<NoTransferControllerCommand<SoftResetControllerTrait>>(), 0x40, kDirectionNone, 0, 0, 0, false, false},
        {"SPDMGetAuthorityIDTrait", Read<SenseControllerCommand<SPDMGetAuthorityIDTrait>>(), 0xEB, kDirectionIn, 20, 0, 0, false, false},
        {"SPDMGetCertChainTrait", Read<SenseControllerCommand<SPDMGetCertChainTrait>>(), 0xEB, kDirectionIn, 32772, 0, 0, false, false},
        {"SPDMGetControllerInfoTrait", Read<SenseControllerCommand<SPDMGetControllerInfoTrait>>(), 0xEB, kDirectionIn, 128, 0, 0, false, false},
        {"SPDMGetSlotInfoTrait", Read<SenseControllerCommand<SPDMGetSlotInfoTrait>>(), 0xEB, kDirectionIn, 32, 0, 0, false, false},
        {"SPDMImportSecurityCertTrait", Write<SetControllerCommand<SPDMImportSecurityCertTrait>>(), 0xEB, kDirectionOut, 32768, 0, 0, false, false},
        {"SPDMInvalidateSlotTrait", Write<SetControllerCommand<SPDMInvalidateSlotTrait>>(), 0xEB, kDirectionOut, 1, 0, 0, false, false},
        {"StartControllerPerformanceMonitoringTrait", Read<NoTransferControllerCommand<StartControllerPerformanceMonitoringTrait>>(), 0xA7, kDirectionNone, 0, 0, 0, false, false},
        {"StopControllerPerformanceMonitoringTrait", Read<NoTransferControllerCommand<StopControllerPerformanceMonitoringTrait>>(), 0xA9, kDirectionNone, 0, 0, 0, false, false},
        {"ToggleActiveRomTrait", Read<NoTransferControllerCommand<ToggleActiveRomTrait>>(), 0xFC, kDirectionNone, 0, 0, 0, false, false},
        {"ValidateDebugTokenTrait", Write<SetControllerCommand<ValidateDebugTokenTrait>>(), 0x6F, kDirectionOut, 65536, 0, 0, false, false},
        {"VerifyEncryptionPasswordTrait", Write<SetControllerCommand<VerifyEncryptionPasswordTrait>>(), 0x1E, kDirectionOut, 512, 0, 0, true, false},
        {"WriteDeferredUpdateTrait", Write<SetControllerCommand<WriteDeferredUpdateTrait>>(), 0x36, kDirectionOut, 204, 0, 0, false, false},
        {"WriteLogicalDriveTrait<_READ_WRITE_BUFFER_4K>", Write<SetLogicalDriveCommand<WriteLogicalDriveTrait<_READ_WRITE_BUFFER_4K>>>(kLd), 0x30, kDirectionOut, 4096, 0x0203, 0, false, false},
        {"WriteLogicalDriveTrait<_READ_WRITE_BUFFER_512>", Write<SetLogicalDriveCommand<WriteLogicalDriveTrait<_READ_WRITE_BUFFER_512>>>(kLd), 0x30, kDirectionOut, 512, 0x0203, 0, false, false},
    };
    EXPECT_EQ(152u, rows.size());  // 150 traits, two of them read and written
    Check(rows);
}

TEST_F(BmicCatalogueTest, NamedCommandsFixTheirFields) {
    std::vector<CatalogueRow> rows = {
        {"GetPowerMode", Read<GetPowerMode>(), 0xEE, kDirectionIn, 17, 0, 1, false, false},
        {"GetDefaultPowerMode", Read<GetDefaultPowerMode>(), 0xEE, kDirectionIn, 1, 0, 3, false, false},
        {"SetSurvivalMode", Write<SetSurvivalMode>(), 0xEE, kDirectionOut, 1, 0, 2, false, false},
        {"GetTotalBoardPower", Read<GetTotalBoardPower>(), 0xED, kDirectionIn, 4, 0, 0, false, false},
        {"GetValidationRemaining", Read<GetValidationRemaining>(), 0x7B, kDirectionIn, 8, 0, 3, false, false},
        {"GetSenseFeaturePages", Read<GetSenseFeaturePages>(), 0x61, kDirectionIn, 1024, 0, 0xFFFF0000, false, false},
        {"GetManufacturingData", Read<GetManufacturingData>(std::uint8_t{5}), 0x82, kDirectionIn, 256, 0x0500, 1,
         false, false},
        {"SenseI2CInfo", Read<SenseI2CInfo>(), 0x80, kDirectionIn, 256, 0, 0x10000, false, false},
        {"SenseMCTPInfo", Read<SenseMCTPInfo>(), 0x80, kDirectionIn, 256, 0, 0x20000, false, false},
        {"SenseOOBMessageInterface", Read<SenseOOBMessageInterface>(), 0x80, kDirectionIn, 256, 0, 0x60000, false,
         false},
        {"SetMCTPInfo", Write<SetMCTPInfo>(), 0x80, kDirectionOut, 256, 0, 0x30000, false, false},
        {"SetOOBMessageInterface", Write<SetOOBMessageInterface>(), 0x80, kDirectionOut, 256, 0, 0x50000, false,
         false},
        {"SetI2CInfo",
         [](ConcreteBMICDevice& d, bool& s) {
             SetI2CInfo::Buffer info;
             info->bytes[0] = 0xA4;
             info->bytes[1] = 0x07;
             SetI2CInfo c(info);
             s = c.IsSecret();
             return c.Execute(d);
         },
         0x80, kDirectionOut, 256, 0x0007, 0xA4000000, false, false},
        {"SenseControllerCacheRamInfo", Read<SenseControllerCacheRamInfo>(), 0xC1, kDirectionIn, 512, 0x0001, 0x30000,
         false, false},
        {"SenseControllerCacheConfigStatistics", Read<SenseControllerCacheConfigStatistics>(std::uint16_t{4}), 0xC1,
         kDirectionIn, 512, 0x0001, 0x10004, false, false},
        {"SenseControllerCacheConfigSettings", Read<SenseControllerCacheConfigSettings>(std::uint16_t{4}), 0xC1,
         kDirectionIn, 512, 0x0001, 0x00004, false, false},
        {"SetSSDCacheDestroy", Read<SetSSDCacheDestroy>(std::uint32_t{3}, std::uint16_t{4}), 0xC0, kDirectionOut, 512,
         0x0001, 0x30004, false, false},
        {"SetSSDCacheConfigCreate", Write<SetSSDCacheConfigCreate>(std::uint16_t{4}), 0xC0, kDirectionOut, 512, 0x0001,
         0x10004, false, false},
        {"SetSSDCacheChangeParameters", Write<SetSSDCacheChangeParameters>(std::uint16_t{4}), 0xC0, kDirectionOut, 512,
         0x0001, 0x50004, false, false},
        {"GetExtendedDriveData", Read<GetExtendedDriveData>(kDrive, std::uint8_t{1}), 0x84, kDirectionIn, 26, 0x0100,
         0x02000001, false, false},
        {"SenseMNPStatistics", Read<SenseMNPStatistics>(kDrive, std::uint8_t{0}, std::uint8_t{2}), 0xA0, kDirectionIn,
         512, 0x0100, 0x02000200, false, false},
        {"ResetMNPStatistics", Write<ResetMNPStatistics>(kDrive, std::uint8_t{0}, std::uint8_t{0x84}), 0xA0,
         kDirectionOut, 512, 0x0100, 0x02008400, false, false},
        {"SetMNPStatistics", Write<SetMNPStatistics>(kDrive, std::uint8_t{1}, std::uint8_t{8}), 0xF3, kDirectionOut,
         512, 0x0100, 0x02010800, false, false},
        {"SamplePMSData", Read<SamplePMSData>(std::uint32_t{0xC00}), 0xA8, kDirectionIn, 5464, 0, 0xC00, false, false},
        {"CollectBufferComponent", Write<CollectBufferComponent>(std::uint32_t{0x20001}), 0xD2, kDirectionOut, 16384,
         0x0100, 0x20001, false, false},
        {"FreeCollectBufferComponent", Read<FreeCollectBufferComponent>(), 0xD3, kDirectionNone, 0, 0x0100, 0, false,
         false},
        {"SEDSecurityStatusRefresh", Read<SEDSecurityStatusRefresh>(kDrive), 0x1F, kDirectionIn, 32, 0x0100,
         0x02000000, true, false},
        {"SenseSensorInfoTemps", Read<SenseSensorInfoTemps>(), 0x78, kDirectionIn, 1516, 0x0100, 0, false, false},
        {"SetOFAAbort", Write<SetOFAAbort>(), 0xD4, kDirectionOut, 16, 0, 4, false, false},
        {"SenseOFAClass validate",
         Read<SenseOFAClass<SenseControllerCommand<SenseOFAValidateTrait>, SenseOFAValidateTrait, 1>>(), 0xD4,
         kDirectionIn, 16, 0, 1, false, false},
        {"SenseOFAClass initiate status",
         Read<SenseOFAClass<SenseControllerCommand<SenseOFAInitiateStatusTrait>, SenseOFAInitiateStatusTrait, 3>>(),
         0xD4, kDirectionIn, 16, 0, 3, false, false},
        {"SenseBPDiscoveryProtocolClass 3",
         Read<SenseBPDiscoveryProtocolClass<SenseControllerCommand<SenseBPDiscoveryProtocolGetCurrentTrait>,
                                            SenseBPDiscoveryProtocolGetCurrentTrait, 3>>(),
         0x83, kDirectionIn, 98, 0, 3, false, false},
        {"SenseControllerControllerInfo", Read<SenseControllerControllerInfo>(), 0xEB, kDirectionIn, 128, 0, 0, false,
         false},
        {"SenseControllerSPDMSlotInfo", Read<SenseControllerSPDMSlotInfo>(std::uint8_t{2}), 0xEB, kDirectionIn, 32, 0,
         0x01020000, false, false},
        {"SenseControllerSPDMSlotCertChain", Read<SenseControllerSPDMSlotCertChain>(std::uint8_t{2}), 0xEB,
         kDirectionIn, 32772, 0, 0x02020000, false, false},
        {"SenseControllerSPDMAuthorityKeyID", Read<SenseControllerSPDMAuthorityKeyID>(), 0xEB, kDirectionIn, 20, 0,
         0x03000000, false, false},
        {"SetControllerSPDMImportSecurityCert", Write<SetControllerSPDMImportSecurityCert>(std::uint8_t{2}), 0xEB,
         kDirectionOut, 32768, 0, 0x00020000, false, false},
        {"SetControllerSPDMInvalidateSlot", Write<SetControllerSPDMInvalidateSlot>(std::uint8_t{2}), 0xEB,
         kDirectionOut, 1, 0, 0x01020000, false, false},
        {"SenseManagedSEDForeignKeyIdentifier", Read<SenseManagedSEDForeignKeyIdentifier>(kDrive), 0xE8, kDirectionIn,
         64, 0x0002, 3, true, false},
        {"SenseManagedSEDForeignKeyIdentifierExtended", Read<SenseManagedSEDForeignKeyIdentifierExtended>(kDrive), 0xE8,
         kDirectionIn, 640, 0x0002, 7, true, false},
    };
    // clang-format on
    // Secret write families: (class, size, parameter).
    auto secretWrite = [&](const char* name, Runner run, std::uint8_t opcode, std::uint32_t size,
                           std::uint32_t n) {
        rows.push_back({name, std::move(run), opcode, kDirectionOut, size, 0, n, true, false});
    };
    secretWrite("SetControllerManagedSEDEnable", Write<SetControllerManagedSEDEnable>(), 0xE8, 128,
                0x01);
    secretWrite("SetControllerPassword", Write<SetControllerPassword>(), 0xE8, 64, 0x02);
    secretWrite("SetControllerMasterKeyAndIdentifier", Write<SetControllerMasterKeyAndIdentifier>(),
                0xE8, 128, 0x03);
    secretWrite("SetControllerManagedSEDDisable", Write<SetControllerManagedSEDDisable>(), 0xE8, 64,
                0x04);
    secretWrite("SetControllerManagedSEDUnlockAdapter",
                Write<SetControllerManagedSEDUnlockAdapter>(), 0xE8, 32, 0x05);
    secretWrite("SetControllerManagedSEDRevert", Write<SetControllerManagedSEDRevert>(), 0xE8, 128,
                0x06);
    secretWrite("SetControllerManagedSEDRevertWithPSID",
                Write<SetControllerManagedSEDRevertWithPSID>(), 0xE8, 36, 0x07);
    secretWrite("SetControllerManagedSEDTakeOwnerShip",
                Write<SetControllerManagedSEDTakeOwnerShip>(), 0xE8, 128, 0x08);
    secretWrite("SetControllerManagedSEDImportForeign",
                Write<SetControllerManagedSEDImportForeign>(), 0xE8, 194, 0x0A);
    secretWrite("SetControllerManagedSEDEnableRKM", Write<SetControllerManagedSEDEnableRKM>(), 0xE8,
                512, 0x10);
    secretWrite("SetControllerEncryptionIKEK", Write<SetControllerEncryptionIKEK>(), 0x1E, 512,
                0x0A);
    secretWrite("SetControllerEncryptionServerName", Write<SetControllerEncryptionServerName>(),
                0x1E, 512, 0x0B);
    secretWrite("SetControllerEncryptionPassword", Write<SetControllerEncryptionPassword>(), 0x1E,
                512, 0x0C);
    secretWrite("SetControllerEncryptionMode", Write<SetControllerEncryptionMode>(), 0x1E, 512,
                0x0D);
    secretWrite("SetControllerEncryptionLocalKEKCache",
                Write<SetControllerEncryptionLocalKEKCache>(), 0x1E, 512, 0x0E);
    secretWrite("SetControllerEncryptionRekey", Write<SetControllerEncryptionRekey>(), 0x1E, 512,
                0x10);
    secretWrite("SetControllerEncryptionLockFirmware", Write<SetControllerEncryptionLockFirmware>(),
                0x1E, 512, 0x11);
    secretWrite("SetControllerEncryptionReturnToFactory",
                Write<SetControllerEncryptionReturnToFactory>(), 0x1E, 512, 0x12);
    secretWrite("SetControllerEncryptionLocalKEK", Write<SetControllerEncryptionLocalKEK>(), 0x1E,
                512, 0x13);
    secretWrite("SetControllerEncryptionVerifyPassword",
                Write<SetControllerEncryptionVerifyPassword>(), 0x1E, 512, 0x14);
    secretWrite("SetControllerEncryptionRecoveryParams",
                Write<SetControllerEncryptionRecoveryParams>(), 0x1E, 512, 0x15);
    secretWrite("SetControllerEncryptionRecoveryCheck",
                Write<SetControllerEncryptionRecoveryCheck>(), 0x1E, 512, 0x16);
    secretWrite("SetControllerEncryptionForeignLocalKeyImport",
                Write<SetControllerEncryptionForeignLocalKeyImport>(), 0x1E, 512, 0x17);
    secretWrite("SetControllerEncryptionRescanKeys", Write<SetControllerEncryptionRescanKeys>(),
                0x1E, 512, 0x18);
    secretWrite("SetControllerEncryptionSetBootPassword",
                Write<SetControllerEncryptionSetBootPassword>(), 0x1E, 512, 0x19);
    secretWrite("SetControllerEncryptionUnlockVolumes",
                Write<SetControllerEncryptionUnlockVolumes>(), 0x1E, 4096, 0x1A);
    secretWrite("SetControllerEncryptionBootPasswordRemove",
                Write<SetControllerEncryptionBootPasswordRemove>(), 0x1E, 512, 0x1B);
    secretWrite("SetControllerEncryptionBootPasswordSuspend",
                Write<SetControllerEncryptionBootPasswordSuspend>(), 0x1E, 512, 0x1C);
    secretWrite("SetControllerEncryptionBootPasswordResume",
                Write<SetControllerEncryptionBootPasswordResume>(), 0x1E, 512, 0x1D);
    secretWrite("SetControllerEncryptionRoleServices", Write<SetControllerEncryptionRoleServices>(),
                0x1E, 512, 0x20);
    secretWrite("SetControllerEncryptionRoleServicesReset",
                Write<SetControllerEncryptionRoleServicesReset>(), 0x1E, 512, 0x21);
    secretWrite("SetControllerEncryptionDriveFeatures",
                Write<SetControllerEncryptionDriveFeatures>(), 0x1E, 512, 0x22);

    // The read families: the constructor's parameter is overridden by the sub-command.
    auto secretRead = [&](const char* name, Runner run, std::uint8_t opcode, std::uint32_t size,
                          std::uint32_t n) {
        rows.push_back({name, std::move(run), opcode, kDirectionIn, size, 0, n, true, false});
    };
    constexpr std::uint32_t kIgnored = 0x999;
    secretRead("SenseEncryptionClass local KEK cache",
               Read<SenseEncryptionClass<
                   SenseControllerCommand<SenseEncryptionLocalKEKCacheAttributesTrait>,
                   SenseEncryptionLocalKEKCacheAttributesTrait, 1>>(kIgnored),
               0x1E, 512, 1);
    secretRead("SenseEncryptionClass roles",
               Read<SenseEncryptionClass<SenseControllerCommand<SenseEncryptionRoleAttributesTrait>,
                                         SenseEncryptionRoleAttributesTrait, 2>>(),
               0x1E, 512, 2);
    secretRead("SenseEncryptionClass recovery parameters",
               Read<SenseEncryptionClass<SenseControllerCommand<SetEncryptionRecoveryParamsTrait>,
                                         SetEncryptionRecoveryParamsTrait, 3>>(),
               0x1E, 512, 3);
    secretRead(
        "SenseEncryptionClass boot password status",
        Read<SenseEncryptionClass<SenseControllerCommand<SenseEncryptionBootPasswordStatusTrait>,
                                  SenseEncryptionBootPasswordStatusTrait, 6>>(),
        0x1E, 512, 6);
    secretRead("SenseEncryptionClass IKEK status",
               Read<SenseEncryptionClass<SenseControllerCommand<SenseEncryptionIKEKStatusTrait>,
                                         SenseEncryptionIKEKStatusTrait, 7>>(),
               0x1E, 512, 7);
    secretRead("SenseEncryptionClass boot status",
               Read<SenseEncryptionClass<SenseControllerCommand<SenseEncryptionBootStatusTrait>,
                                         SenseEncryptionBootStatusTrait, 8>>(),
               0x1E, 512, 8);
    secretRead("SenseEncryptionClass password status",
               Read<SenseEncryptionClass<SenseControllerCommand<SenseEncryptionPasswordStatusTrait>,
                                         SenseEncryptionPasswordStatusTrait, 9>>(),
               0x1E, 512, 9);
    secretRead(
        "SenseEncryptionClass key manager status",
        Read<SenseEncryptionClass<SenseControllerCommand<SenseEncryptionKeyManagerStatusTrait>,
                                  SenseEncryptionKeyManagerStatusTrait, 10>>(),
        0x1E, 512, 10);
    secretRead(
        "SenseEncryptionClass features",
        Read<SenseEncryptionClass<SenseControllerCommand<SenseEncryptionFeaturesAttributesTrait>,
                                  SenseEncryptionFeaturesAttributesTrait, 13>>(),
        0x1E, 512, 13);
    secretRead(
        "SenseManagedSEDClass controller password",
        Read<SenseManagedSEDClass<SenseControllerCommand<SenseManagedSEDControllerPasswordTrait>,
                                  SenseManagedSEDControllerPasswordTrait, 1>>(),
        0xE8, 64, 1);
    secretRead(
        "SenseManagedSEDClass management status",
        Read<SenseManagedSEDClass<SenseControllerCommand<SenseManagedSEDManagedmentStatusTrait>,
                                  SenseManagedSEDManagedmentStatusTrait, 2>>(),
        0xE8, 64, 2);
    secretRead(
        "SenseManagedSEDClass master key identifier",
        Read<SenseManagedSEDClass<SenseControllerCommand<SenseManagedSEDMasterKeyIdentifierTrait>,
                                  SenseManagedSEDMasterKeyIdentifierTrait, 4>>(),
        0xE8, 64, 4);
    secretRead("SenseManagedSEDClass KMS action",
               Read<SenseManagedSEDClass<SenseControllerCommand<SenseManagedSEDKMSActionTrait>,
                                         SenseManagedSEDKMSActionTrait, 6>>(),
               0xE8, 64, 6);
    secretRead("SenseManagedSEDClass master key identifier extended",
               Read<SenseManagedSEDClass<
                   SenseControllerCommand<SenseManagedSEDMasterKeyIdentifierExtendedTrait>,
                   SenseManagedSEDMasterKeyIdentifierExtendedTrait, 8>>(),
               0xE8, 640, 8);
    Check(rows);
}

TEST_F(BmicCatalogueTest, DebugTokensGoOutWithTheirOwnLengthOrNotAtAll) {
    ConcreteBMICDevice controller(cmdtest::Address("ctl"), 32, 128);
    ValidateDebugToken::Buffer token(std::uint64_t{300});
    token.Bytes()[0] = 0x5A;
    ValidateDebugToken validate(token);
    EXPECT_TRUE(validate.Execute(controller));
    InvalidateDebugToken invalidate(token);
    EXPECT_TRUE(invalidate.Execute(controller));
    auto calls = sys.Bmic();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(300u, calls[0].length);
    EXPECT_EQ(2u, calls[0].parameter);
    EXPECT_EQ(0x5A, calls[0].data.at(0));
    EXPECT_EQ(1u, calls[1].parameter);

    // A whole token of 65536 bytes goes out, the buffer carrying its length.
    ValidateDebugToken::Buffer whole(std::uint64_t{65536});
    ValidateDebugToken longest(whole);
    EXPECT_TRUE(longest.Execute(controller));
    ASSERT_EQ(3u, sys.Bmic().size());
    EXPECT_EQ(65536u, sys.Bmic()[2].length);

    // A read into a buffer past 16 bits of length is refused.
    std::vector<std::uint8_t> log(70000);
    SenseDebugLogInfo chunk(std::uint8_t{1}, std::uint32_t{0}, log.data(), 70000);
    EXPECT_FALSE(chunk.Execute(controller));
    EXPECT_EQ(kCommandRefused, chunk.GetLowLevelStatus());
    EXPECT_EQ(3u, sys.Bmic().size());
}

TEST_F(BmicCatalogueTest, DebugLogReadsUseTheCallersBufferWithoutSizeAgreement) {
    ConcreteBMICDevice controller(cmdtest::Address("ctl"), 32, 128);
    std::uint8_t size[4] = {};
    sys.Push(Answer::Data({0x00, 0x40, 0x00, 0x00}));
    SenseDebugLogInfo query(std::uint8_t{4}, std::uint8_t{0}, size, 4);
    ASSERT_TRUE(query.Execute(controller));
    EXPECT_EQ(0x40, size[1]);
    std::vector<std::uint8_t> chunk(16384);
    SenseDebugLogInfo read(std::uint8_t{4}, std::uint32_t{0x4000}, chunk.data(), 16384);
    ASSERT_TRUE(read.Execute(controller));
    const auto calls = sys.Bmic();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(0x77, calls[0].opcode);
    EXPECT_EQ(0x0004, calls[0].unit);
    EXPECT_EQ(4u, calls[0].length);
    EXPECT_EQ(0x0104, calls[1].unit);
    EXPECT_EQ(0x4000u, calls[1].parameter);
    EXPECT_EQ(16384u, calls[1].length);
    const std::uint8_t opcode = 0x77;
    EXPECT_EQ(0u, controller.GetTransferSize(opcode));
}

TEST_F(BmicCatalogueTest, SharedOpcodeSizesAreLearntOncePerController) {
    ConcreteBMICDevice controller(cmdtest::Address("ctl"), 32, 128);
    GetPowerMode current;  // 17 bytes
    ASSERT_TRUE(current.Execute(controller));
    GetDefaultPowerMode defaults;  // 1 byte, grows to what the controller answers for the opcode
    ASSERT_TRUE(defaults.Execute(controller));
    const auto calls = sys.Bmic();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(17u, calls[1].length);
    EXPECT_EQ(17u, defaults.GetBufferSize());
}

TEST_F(BmicCatalogueTest, FixedCacheUnitReadLeavesTheCacheStatusItsStatedLength) {
    // C1h carries the fixed 512-byte SSD cache unit reads and the self-sizing cache status, whose
    // reply here states 528 bytes (its extended map lies past byte 512).
    ConcreteBMICDevice controller(cmdtest::Address("ctl"), 32, 128);
    const std::size_t lengthAt = SenseControllerCacheConfigStatusTrait::LengthField().offset;
    Bytes status(528, 0);
    Common::PutLe32(status, lengthAt, 528);
    status[527] = 0x5A;

    SenseControllerCacheConfigSettings settings(0);
    ASSERT_TRUE(settings.Execute(controller));
    sys.Push(Answer::Data(status), 2);
    SenseControllerCommand<SenseControllerCacheConfigStatusTrait> sense;
    ASSERT_TRUE(sense.Execute(controller));
    EXPECT_EQ(528u, sense.GetBufferSize());
    EXPECT_EQ(0x5A, sense.GetBytes()[527]);
    EXPECT_EQ(528u, controller.GetTransferSize(0xC1));

    // A later unit read grows to the stated length; it does not shrink it.
    SenseControllerCacheConfigSettings again(0);
    ASSERT_TRUE(again.Execute(controller));
    const auto calls = sys.Bmic();
    std::vector<std::uint32_t> lengths;
    for (const auto& call : calls) lengths.push_back(call.length);
    EXPECT_EQ((std::vector<std::uint32_t>{512, 512, 528, 528}), lengths);
    EXPECT_EQ(528u, controller.GetTransferSize(0xC1));
}

TEST_F(BmicCatalogueTest, SecretCommandsStayOutOfTheCache) {
    const std::string path = cmdtest::Address("ctl");
    EnableCacheFor(path);
    ConcreteBMICDevice controller(path, 32, 128);
    for (int i = 0; i < 2; ++i) {
        SenseEncryptionClass<SenseControllerCommand<SenseEncryptionPasswordStatusTrait>,
                             SenseEncryptionPasswordStatusTrait, 9>
            status;
        ASSERT_TRUE(status.Execute(controller));
        SenseControllerCommand<SenseManagedSEDMasterKeyIdentifierTrait>
            plain;  // secret by its trait
        ASSERT_TRUE(plain.Execute(controller));
    }
    EXPECT_EQ(4u, sys.Bmic().size());
    EXPECT_FALSE(CommandCache::HasEntries(path));
    // An ordinary read is kept.
    GetTotalBoardPower power;
    ASSERT_TRUE(power.Execute(controller));
    EXPECT_TRUE(CommandCache::HasEntries(path));
}

Bytes PmsReply(std::uint32_t version, std::uint32_t volumeOffset, std::uint32_t physicalOffset) {
    Bytes reply(5464, 0);
    auto put = [&](std::size_t at, std::uint32_t v) { Common::PutLe32(reply, at, v); };
    put(4, version);
    put(80, volumeOffset);
    put(84, physicalOffset);
    return reply;
}

TEST_F(BmicCatalogueTest, SamplePmsDataLaysOutTheReplyByVersion) {
    struct PmsRow {
        const char* name;
        std::uint32_t parameter;
        std::uint32_t version;
        std::uint32_t volumeOffset, physicalOffset, volumeStride, volumeLength, physicalLength;
    };
    const PmsRow rows[] = {
        {"version 100", 0xC00, 100, 88, 88 + 40 * 64, 64, 32, 0},
        {"version 104", 0xC00, 104, 88, 88 + 40 * 64, 64, 56, 20},
        {"version 105 with record offsets", 0xC00, 105, 200, 3000, 64, 56, 20},
        {"version 105 without the flag", 0x800, 105, 88, 88 + 40 * 64, 64, 56, 20},
        {"version 108", 0xC00, 108, 200, 3000, 96, 84, 24},
        {"version 110", 0xD00, 110, 200, 3000, 320, 320, 28},
    };
    for (const PmsRow& row : rows) {
        SCOPED_TRACE(row.name);
        ConcreteBMICDevice controller(cmdtest::Address("ctl"), 40, 200);
        sys.Push(Answer::Data(PmsReply(row.version, 200, 3000)));
        SamplePMSData sample(row.parameter);
        ASSERT_TRUE(sample.Execute(controller));
        EXPECT_EQ(40u, sample.GetMaxLogicalDrives());
        EXPECT_EQ(200u, sample.GetMaxPhysicalDrives());
        EXPECT_EQ(row.volumeOffset, sample.GetVolumeOffset());
        EXPECT_EQ(row.physicalOffset, sample.GetPhysicalOffset());
        EXPECT_EQ(row.volumeStride, sample.GetVolumeStride());
        EXPECT_EQ(52u, sample.GetPhysicalStride());
        EXPECT_EQ(row.volumeLength, sample.GetVolumeLength());
        EXPECT_EQ(row.physicalLength, sample.GetPhysicalLength());
    }
}

}  // namespace
