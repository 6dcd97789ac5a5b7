// The logical drive's diagnostic data: its identity and configuration with their meanings, then
// its status and mirror pairs (LogicalDriveStatusCollector.cpp) and the VPD pages of its disk.
#include <charconv>
#include <cstdint>
#include <span>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommand.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/collectors/DriveMapEntries.h"
#include "STORAGEMOD/operations/src/diagnostics/collectors/FlagRows.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveAttributes.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveConfig.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ControllerValueTexts.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

namespace {

using LdcNode = ReadDeviceDiagnosticInfo::Node;

// Gives the catalogue's place, offset and size, of one LOGICAL_DRIVE_CONFIG field. The name is a
// template argument and so must be a compile-time constant. ExplainLogicalDriveConfig keeps some
// of the returned references in a table, so they must stay valid after the call.
template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& LdcField() {
    return StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", F>();
}

// Bits 0-4 set switch a function off; bits 5 and 7 set switch a protection on.
constexpr FlagRows::FlagRow kLdcSurfaceAnalysisControl[] = {
    {0, "ATTR_NAME_SURFACE_ANALYSIS_CONSISTENCY",
     "ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_DISABLED",
     "ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_ENABLED", nullptr},
    {1, "ATTR_NAME_SURFACE_ANALYSIS_CONSISTENCY_REPAIR",
     "ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_REPAIR_DISABLED",
     "ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_REPAIR_ENABLED", nullptr},
    {2, "ATTR_NAME_SURFACE_ANALYSIS", "ATTR_VALUE_SURFACE_ANALYSIS_DISABLED",
     "ATTR_VALUE_SURFACE_ANALYSIS_ENABLED", nullptr},
    {3, "ATTR_NAME_QUICK_REBUILD", "ATTR_VALUE_QUICK_REBUILD_DISABLED",
     "ATTR_VALUE_QUICK_REBUILD_ENABLED", nullptr},
    {4, "ATTR_NAME_SURFACE_ANALYSIS_SKIP_NEVER_ACCESSED_REGIONS",
     "ATTR_VALUE_SURFACE_ANALYSIS_SKIP_NEVER_ACCESSED_REGIONS_DISABLED",
     "ATTR_VALUE_SURFACE_ANALYSIS_SKIP_NEVER_ACCESSED_REGIONS_ENABLED", nullptr},
    {5, "ATTR_NAME_READ_PROTECT", "ATTR_VALUE_READ_PROTECT_ENABLED",
     "ATTR_VALUE_READ_PROTECT_DISABLED", FlagRows::kWarning},
    {7, "ATTR_NAME_WRITE_PROTECT", "ATTR_VALUE_WRITE_PROTECT_ENABLED",
     "ATTR_VALUE_WRITE_PROTECT_DISABLED", FlagRows::kWarning},
};
// Both states are reported: a clear bit 0 is shown as dedicated spares, not left out.
constexpr FlagRows::FlagRow kLdcMoreUnitFlags[] = {
    {0, ATTR_NAME_SPARE_REBUILD_MODE, "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING",
     "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED", nullptr},
};
// Reported only when the bit is set, and then as critical.
constexpr FlagRows::FlagRow kLdcConfigurationFlags[] = {
    {0, ATTR_NAME_STATE, "ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP", nullptr,
     FlagRows::kCritical},
};
// The configuration's copy of the flag carries no status, unlike the identity's.
constexpr FlagRows::FlagRow kLdcBiosDisable[] = {
    {0, "ATTR_NAME_BOOT_SUPPORT", "ATTR_VALUE_BOOT_SUPPORT_DISABLED",
     "ATTR_VALUE_BOOT_SUPPORT_ENABLED", nullptr},
};
// Same bit and texts as the table above; only the status of a set bit differs, so a change to the
// texts belongs in both.
constexpr FlagRows::FlagRow kLdiBiosDisable[] = {
    {0, "ATTR_NAME_BOOT_SUPPORT", "ATTR_VALUE_BOOT_SUPPORT_DISABLED",
     "ATTR_VALUE_BOOT_SUPPORT_ENABLED", FlagRows::kInformational},
};
// The rows share one meta name, so several entries can appear side by side: 0x05 gives CACHE_LU
// and DIRTY_DATA, and 0 gives none.
constexpr FlagRows::FlagRow kLdcLuCacheBits[] = {
    {0, "ATTR_NAME_LU_CACHE_FLAGS", "ATTR_VALUE_LU_CACHE_FLAGS_CACHE_LU", nullptr, nullptr},
    {1, "ATTR_NAME_LU_CACHE_FLAGS", "ATTR_VALUE_LU_CACHE_FLAGS_PRIMARY_LU", nullptr, nullptr},
    {2, "ATTR_NAME_LU_CACHE_FLAGS", "ATTR_VALUE_LU_CACHE_FLAGS_DIRTY_DATA", nullptr, nullptr},
};
// Treated as separate bits, not as one number: 0x21 reports both GOOD and FLUSHING.
constexpr FlagRows::FlagRow kLdcLuCacheState[] = {
    {0, "ATTR_NAME_LU_CACHE_STATE", "ATTR_VALUE_LU_CACHE_STATE_GOOD", nullptr, nullptr},
    {1, "ATTR_NAME_LU_CACHE_STATE", "ATTR_VALUE_LU_CACHE_STATE_LIMITED", nullptr, nullptr},
    {2, "ATTR_NAME_LU_CACHE_STATE", "ATTR_VALUE_LU_CACHE_STATE_CACHE_LUN_OFFLINE", nullptr,
     nullptr},
    {3, "ATTR_NAME_LU_CACHE_STATE", "ATTR_VALUE_LU_CACHE_STATE_PRIMARY_LUN_OFFLINE", nullptr,
     nullptr},
    {4, "ATTR_NAME_LU_CACHE_STATE", "ATTR_VALUE_LU_CACHE_STATE_DESTROYED", nullptr, nullptr},
    {5, "ATTR_NAME_LU_CACHE_STATE", "ATTR_VALUE_LU_CACHE_STATE_FLUSHING", nullptr, nullptr},
    {6, "ATTR_NAME_LU_CACHE_STATE", "ATTR_VALUE_LU_CACHE_STATE_CONFIGURING", nullptr, nullptr},
    {7, "ATTR_NAME_LU_CACHE_STATE", "ATTR_VALUE_LU_CACHE_STATE_CONFIG_FAILED", nullptr, nullptr},
};

// bLUCacheCachingAlgorithm 1-4 and bLUCacheWritePolicy 1-5; other values have no meaning.
constexpr const char* kLdcCachingAlgorithms[] = {
    "ATTR_VALUE_LU_CACHING_ALGORITHM_HASHING_LRU", "ATTR_VALUE_LU_CACHING_ALGORITHM_ONE_LINE",
    "ATTR_VALUE_LU_CACHING_ALGORITHM_REGIONAL", "ATTR_VALUE_LU_CACHING_ALGORITHM_SIMPLE_LRU"};
// Indexed by the policy value minus one, so the order of the entries is part of their meaning.
constexpr const char* kLdcWritePolicies[] = {
    "ATTR_VALUE_LU_CACHE_WRITE_POLICY_READ_ONLY", "ATTR_VALUE_LU_CACHE_WRITE_POLICY_WRITE_THROUGH",
    "ATTR_VALUE_LU_CACHE_WRITE_WRITE_BACK_SAFE", "ATTR_VALUE_LU_CACHE_WRITE_WRITE_BACK_UNSAFE",
    "ATTR_VALUE_LU_CACHE_WRITE_POLICY_WRITE_THROUGH_NO_LOADS"};

// Attaches a meaning to a member found by name, so the structure must already have been decoded
// into its members.
void SetLdcMeta(const LdcNode& structure, const char* member, const char* metaName,
                const std::string& text) {
    MemberAnnotations::SetMemberMeta(ReadDeviceDiagnosticInfo::FindChildByName(structure, member),
                                     metaName, Core::AttributeValue(text));
}

// The RAID level of the configuration, with the triple-mirror levels under their report names.
std::string ConfigRaidLevel(const std::uint8_t* bytes, std::uint64_t size) {
    // The level follows from three fields together: the fault tolerance mode, the data
    // distribution mode and the number of drives consumed for fault tolerance. The two modes are
    // passed as single bytes, the count as 16 bits.
    std::string level =
        RaidLevelText(static_cast<std::uint8_t>(
                          Schema::Field::Read(bytes, size, LdcField<"wFaultToleranceMode">())),
                      static_cast<std::uint8_t>(
                          Schema::Field::Read(bytes, size, LdcField<"bDataDistributionMode">())),
                      static_cast<std::uint16_t>(Schema::Field::Read(
                          bytes, size, LdcField<"wDrivesConsumedForFaultTolerance">())));
    // These two names are replaced for this report only; any other text, an empty one included, is
    // returned unchanged.
    if (level == ATTR_VALUE_RAID_1TVL) return "ATTR_VALUE_RAID_1TRIPLE";
    if (level == ATTR_VALUE_RAID_10TVL) return "ATTR_VALUE_RAID_10TRIPLE";
    return level;
}

// The meanings of LOGICAL_DRIVE_CONFIG's members; ORs its 16-byte data and spare maps into
// driveSet.
void ExplainLogicalDriveConfig(const LdcNode& structure, const BMICDevice& transport,
                               const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& buffer,
                               ReadDeviceDiagnosticInfo::BitMap& driveSet) {
    // Values are taken from the raw reply, while their meanings are attached to the decoded nodes
    // of the same structure, so both must come from the same command.
    const std::uint8_t* bytes = buffer.Bytes();
    const std::uint64_t size = buffer.ByteSize();
    // Reads the single byte at a field's offset, whatever size the catalogue gives the field.
    const auto byteAt = [&](const StructureCatalogue::FieldPlace& place) {
        return static_cast<std::uint8_t>(Schema::Field::Read8(bytes, size, place.offset));
    };
    SetLdcMeta(structure, "bDataDistributionMode", "ATTR_NAME_DATA_DISTRIBUTION_MODE",
               DataDistributionModeText(byteAt(LdcField<"bDataDistributionMode">())));
    // Each row yields an entry whether its bit is set or clear. With 0x24, bits 2 and 5 are set:
    // surface analysis is shown as disabled and read protection as enabled with a warning, and the
    // other rows show their clear text. Bit 6 has no row and is not reported.
    FlagRows::AddFlagRows(structure, "bSurfaceAnalysisControl",
                          byteAt(LdcField<"bSurfaceAnalysisControl">()),
                          kLdcSurfaceAnalysisControl);
    // The meta value is written also when the level has no name: (ATTR_NAME_RAID, "").
    SetLdcMeta(structure, "wFaultToleranceMode", ATTR_NAME_RAID, ConfigRaidLevel(bytes, size));
    FlagRows::AddFlagRows(structure, "bMoreUnitFlags", byteAt(LdcField<"bMoreUnitFlags">()),
                          kLdcMoreUnitFlags);
    // A clear bit 0 adds nothing here, since its row has no text for that state.
    FlagRows::AddFlagRows(structure, "bConfigurationFlags",
                          byteAt(LdcField<"bConfigurationFlags">()), kLdcConfigurationFlags);
    FlagRows::AddFlagRows(structure, "bBIOSDisableFlag", byteAt(LdcField<"bBIOSDisableFlag">()),
                          kLdcBiosDisable);
    const struct {
        const char* member;
        // Held by reference to the catalogue's entry, not copied.
        const StructureCatalogue::FieldPlace& place;
    } smallMaps[] = {{"pbBigDriveAssignmentMap", LdcField<"pbBigDriveAssignmentMap">()},
                     {"pbBigSpareAssignmentMap", LdcField<"pbBigSpareAssignmentMap">()}};
    for (const auto& small : smallMaps) {
        // A map that does not lie wholly inside the reply is replaced by an all-zero one, which
        // adds no drives to driveSet and no entries to the report, and nothing past the end is
        // read.
        const ReadDeviceDiagnosticInfo::BitMap map =
            Schema::Field::Inside(size, small.place)
                ? ReadDeviceDiagnosticInfo::CopyUpTo16Bytes(bytes + small.place.offset,
                                                            small.place.size)
                : ReadDeviceDiagnosticInfo::BitMap{};
        // Merged with OR so that the second pass keeps what the first found: data drives 0 and 1
        // and spare drive 5 leave all three in the set.
        for (std::size_t i = 0; i < map.size(); ++i) driveSet[i] |= map[i];
        DriveMapEntries::AddDriveBits(
            ReadDeviceDiagnosticInfo::FindChildByName(structure, small.member), map.data());
    }
    const std::uint8_t mix = byteAt(LdcField<"bDriveTypeMixFlag">());
    SetLdcMeta(structure, "bDriveTypeMixFlag", "ATTR_NAME_DRIVE_TYPE_MIXING",
               DriveTypeMixingText(&mix));
    // The 16-byte maps cover drives 0 to 127, so the extended ones are added only when the
    // controller can have more than 128; at exactly 128 they are not. Their drives are shown in
    // the report but are not merged into driveSet.
    if (transport.GetMaxPhysicalDrives() > 128) {
        using DriveMapEntries::MapSize;
        DriveMapEntries::AddExtendedMapMember<LogicalDriveConfigDataDriveMap>(
            structure, "bExtendedDriveAssignmentMap", transport, buffer, MapSize::kBits);
        DriveMapEntries::AddExtendedMapMember<LogicalDriveConfigSpareDriveMap>(
            structure, "bExtendedSpareAssignmentMap", transport, buffer, MapSize::kBits);
    }
    FlagRows::AddFlagRows(structure, "bLUCacheBits", byteAt(LdcField<"bLUCacheBits">()),
                          kLdcLuCacheBits);
    FlagRows::AddFlagRows(structure, "bLUCacheState", byteAt(LdcField<"bLUCacheState">()),
                          kLdcLuCacheState);
    const std::uint8_t algorithm = byteAt(LdcField<"bLUCacheCachingAlgorithm">());
    // Valid values start at 1, so 3 picks index 2, the regional algorithm. Both bounds are needed:
    // 0 would index before the table and 5 past its end, and such values get no meaning.
    if (algorithm >= 1 && algorithm <= std::size(kLdcCachingAlgorithms))
        SetLdcMeta(structure, "bLUCacheCachingAlgorithm", "ATTR_NAME_LU_CACHING_ALGORITHM",
                   kLdcCachingAlgorithms[algorithm - 1]);
    const std::uint8_t policy = byteAt(LdcField<"bLUCacheWritePolicy">());
    // Same rule with five entries: 5 picks index 4, the last one, while 0 and 6 are left without a
    // meaning.
    if (policy >= 1 && policy <= std::size(kLdcWritePolicies))
        SetLdcMeta(structure, "bLUCacheWritePolicy", "ATTR_NAME_LU_CACHE_WRITE_POLICY",
                   kLdcWritePolicies[policy - 1]);
}

// The logical-drive number, when ATTR_NAME_DRIVE_NUMBER is one: decimal digits only, up to 65535.
bool ReadLogicalDriveNumber(const Schema::LogicalDrive& drive, std::uint16_t& number) {
    // On failure number is left untouched, so the caller must check the answer before using it.
    const std::string text = drive.GetAttributeString(ATTR_NAME_DRIVE_NUMBER);
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must succeed and use up the whole text. "12" gives 12; "12a" stops early, " 12"
    // and "-1" do not parse, and "70000" parses but is above 65535, so all four of these fail.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFF)
        return false;
    number = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

// Reads the identity, then the configuration, then status, mirror pairs and VPD pages. A refused
// identity or configuration leaves a failure record and the visit goes on, so the result is a
// success in every case.
Core::OperationReturn ReadDeviceDiagnosticInfo::VisitLogicalDrive(Schema::LogicalDrive& drive) {
    // Must remain a named object: it then lives until the visit returns and spans all the commands
    // below, whereas an unnamed one would be destroyed at the end of this statement.
    const BmicRetryBudget retries(kVisitRetryBudgetMilliseconds);
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // Published before the number is checked, so a drive without a usable number still appears in
    // the report, with nothing read below it by this visit.
    const Node root = PublishRoot(drive, ATTR_VALUE_TYPE_LOGICAL_DRIVE, result);
    // Without its own number every command would read another drive's structures.
    std::uint16_t number = 0;
    if (!ReadLogicalDriveNumber(drive, number)) return result;
    const Core::DevicePtr self = drive.GetSelf();

    SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> identify(number);
    if (identify.Execute(drive)) {
        const Node node = AddStructureNode(root, "IDENTIFY_LOGICAL_DRIVE");
        DecodeStructure("IDENTIFY_LOGICAL_DRIVE", identify.GetBytes(), identify.GetBufferSize(),
                        node, self);
        const auto& place =
            StructureCatalogue::CatalogueField<"IDENTIFY_LOGICAL_DRIVE", "bBIOSDisableFlag">();
        // Done after decoding, because the entry is attached to the bBIOSDisableFlag member that
        // decoding is expected to have created.
        FlagRows::AddFlagRows(
            node, "bBIOSDisableFlag",
            Schema::Field::Read(identify.GetBytes(), identify.GetBufferSize(), place),
            kLdiBiosDisable);
    } else {
        AddCommandStatus(identify, "IDENTIFY_LOGICAL_DRIVE", root);
    }

    // Starts with no drives and is filled only from a configuration that was read. After a refusal
    // it is still all zero when it is passed to the two collectors below.
    BitMap driveSet{};
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(number);
    if (config.Execute(drive)) {
        const Node node = AddStructureNode(root, "LOGICAL_DRIVE_CONFIG");
        DecodeStructure("LOGICAL_DRIVE_CONFIG", config.GetBytes(), config.GetBufferSize(), node,
                        self);
        // Takes the typed buffer, not the plain bytes used for decoding, because the extended
        // drive maps are built from it.
        ExplainLogicalDriveConfig(node, drive, config.GetBuffer(), driveSet);
    } else {
        AddCommandStatus(config, "LOGICAL_DRIVE_CONFIG", root);
    }

    // Both collectors take the set of data and spare drives gathered above, so they must come
    // after the configuration has been explained.
    CollectLogicalDriveStatus(drive, number, driveSet, root);
    CollectMirrorDrivePairs(drive, number, driveSet, root);
    // The pages are read through the logical drive itself and use neither its number nor the drive
    // set.
    DecodeVPDPage80(drive, root);
    DecodeVPDPage83(drive, root);
    return result;
}

}  // namespace Operations
