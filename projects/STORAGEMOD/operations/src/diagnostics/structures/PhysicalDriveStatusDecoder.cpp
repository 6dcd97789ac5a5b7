// The physical drive status decoder: one Identify Physical Drive (15h) for a device behind the
// controller, its PHYSICAL_DRIVE_STATUS laid out by the catalogue, then the meaning of its flag
// bytes, speed, interface, per-PHY links, security and failure members.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/controller/ControllerValueTexts.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using namespace MemberAnnotations;
using PdsNode = ReadDeviceDiagnosticInfo::Node;

constexpr char kPdsStructure[] = "PHYSICAL_DRIVE_STATUS";
// Size of the working copy of the reply. It has to cover the offsets used by PdsAnnotator, the
// furthest being the two bytes at 2558, and the per-PHY arrays at their full 256 entries.
constexpr std::size_t kPdsSize = 3072;
// The per-PHY arrays hold this many entries, whatever wPHYCount claims.
constexpr std::uint16_t kPdsPhyEntries = 256;

// Keys too long for one line, kept whole.
// clang-format off
constexpr char kEncryptionKeyNotRetrieved[] = "ATTR_VALUE_ENCRYPTION_FLAGS_ENCRYPTION_KEY_NOT_RETRIEVED_FROM_KEY_MANAGER_WITH_CONNECTION_ISSUES";
constexpr char kMnpSinceFactory[] = "ATTR_VALUE_DEVICE_FLAG_MNP_SINCE_FACTORY_RECORDS_SMART_PREDICTIVE_FAILURES";
constexpr char kMnpSincePower[] = "ATTR_VALUE_DEVICE_FLAG_MNP_SINCE_POWER_RECORDS_SMART_PREDICTIVE_FAILURES";
// clang-format on

constexpr char kPdsWarning[] = "ATTR_VALUE_STATUS_WARNING";
// Marks states worth a note, such as predictive failure reporting being disabled; kPdsWarning is
// used for the more serious ones.
constexpr char kPdsInformational[] = "ATTR_VALUE_STATUS_INFORMATIONAL";

// A row without a third entry gives a bit node with no status; here only the down-shift to narrow
// transfers is a warning.
constexpr BitMeaning kPdsDeviceFlags[] = {
    {0, "ATTR_VALUE_DEVICE_FLAG_DISK_DRIVE_PRESENT"},
    {1, "ATTR_VALUE_DEVICE_FLAG_NON_DISK_DEVICE_PRESENT"},
    {2, "ATTR_VALUE_DEVICE_FLAG_WIDE_SCSI_TRANSFERS_ENABLED"},
    {3, "ATTR_VALUE_DEVICE_FLAG_SYNCHRONOUS_TRANSFERS_ENABLED"},
    {4, "ATTR_VALUE_DEVICE_FLAG_NARROW_TRANSFERS_ENABLED"},
    {5, "ATTR_VALUE_DEVICE_FLAG_WIDE_SCSI_DOWN_SHIFTED_TO_NARROW_SCSI", kPdsWarning},
    {6, "ATTR_VALUE_DEVICE_FLAG_ULTRA_SCSI_TRANSFERS_ENABLED"},
    {7, "ATTR_VALUE_DEVICE_FLAG_ULTRA2_SCSI_TRANSFERS_ENABLED"},
};
// Bit 0 is left out because its meaning also depends on bit 2; DeviceFlags handles it before
// walking these rows.
constexpr BitMeaning kPdsYetMoreDeviceFlags[] = {
    {1, "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_ONLY_DT_CLOCKING"},
    {2, "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_DT_AND_ST_CLOCKING"},
    {3, "ATTR_VALUE_DEVICE_FLAG_U320_TRANSFERS_ENABLED"},
    {4, "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_PACKETIZED_SCSI"},
    {5, "ATTR_VALUE_DEVICE_FLAG_DOES_NOT_SUPPORT_REDUNDANT_CONTROLLERS", kPdsWarning},
    {6, "ATTR_VALUE_DEVICE_FLAG_WRITE_CACHE_ENABLED_IN_CURRENT_MODE_PAGE", kPdsWarning},
    {7, "ATTR_VALUE_DEVICE_FLAG_DRIVE_WRITE_CACHE_SETTING_IS_CHANGEABLE"},
};
// Bit 5 has no row, so it adds no node when set. The overheat report is the only row in these
// tables with the critical status.
constexpr BitMeaning kPdsEvenMoreDeviceFlags[] = {
    {0, "ATTR_VALUE_DEVICE_FLAG_QAS_IS_SUPPORTED"},
    {1, "ATTR_VALUE_DEVICE_FLAG_QAS_IS_ENABLED"},
    {2, "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_SCSI_ARBITRATION_FAIRNESS"},
    {3, "ATTR_VALUE_DEVICE_FLAG_SMART_REPORTS_OVERHEAT", ATTR_VALUE_STATUS_CRITICAL},
    {4, "ATTR_VALUE_DEVICE_FLAG_PHY_TO_PHY_MAP_IS_SUPPORTED"},
    {6, "ATTR_VALUE_DEVICE_FLAG_NCQ_CAPABLE"},
    {7, "ATTR_VALUE_DEVICE_FLAG_NCQ_ENABLED"},
};
// Positions in a 16-bit word, which is why they go past 7; the gaps between the rows are ignored
// when set.
constexpr BitMeaning kPdsExtraDeviceFlags[] = {
    {0, "ATTR_VALUE_DEVICE_FLAG_ZONED_DEVICE"},
    {1, "ATTR_VALUE_DEVICE_FLAG_OVERHEATED_AT_LEAST_ONCE"},
    {10, "ATTR_VALUE_DEVICE_FLAG_WEAR_GAUGE_SUPPORTED"},
    {14, "ATTR_VALUE_DEVICE_FLAG_RAPID_PARITY_INITIALIZATION_CAPABLE"},
};
constexpr BitMeaning kPdsEncryptionFlags[] = {
    {0, "ATTR_VALUE_ENCRYPTION_FLAGS_ENCRYPTION_ENABLED_AND_NEEDS_VIGIL_TO_RETREIVE_KEY"},
    {1, "ATTR_VALUE_ENCRYPTION_FLAGS_ENCRYPTION_ENABLED_AND_HAS_KEY_FROM_VIGIL"},
    {2, "ATTR_VALUE_ENCRYPTION_FLAGS_ENCRYPTION_KEY_IS_WRONG_VALUE"},
    {3, "ATTR_VALUE_ENCRYPTION_FLAGS_ENCRYPTION_KEY_FOUND_IN_NVRAM"},
    {4, "ATTR_VALUE_ENCRYPTION_FLAGS_ENCRYPTION_KEY_GENERATED_AND_WAITING_FOR_VIGIL"},
    {5, "ATTR_VALUE_ENCRYPTION_FLAGS_ENCRYPTION_KEY_FROM_VIGIL_COULD_NOT_BE_DECRYPTED"},
    {6, "ATTR_VALUE_ENCRYPTION_FLAGS_ENCRYPTION_KEY_NOT_FOUND_ON_KEY_MANAGER"},
    {7, kEncryptionKeyNotRetrieved},
};
// Covers bits 0 to 21 of a 32-bit word. Bits 22 to 31 are not reported, unlike the feature flags,
// whose unnamed bits are shown as unknown.
constexpr BitMeaning kPdsMiscDriveFlags[] = {
    {0, "ATTR_VALUE_MISC_DRIVE_FLAGS_POWER_CYCLED_FOR_ERROR_RECOVERY"},
    {1, "ATTR_VALUE_MISC_DRIVE_FLAGS_ENCRYPTED"},
    {2, "ATTR_VALUE_MISC_DRIVE_FLAGS_SPARE_REBUILDS_DISABLED"},
    {3, "ATTR_VALUE_MISC_DRIVE_FLAGS_SUPPORTS_WRITE_BUFFER_MODE_D"},
    {4, "ATTR_VALUE_MISC_DRIVE_FLAGS_SUPPORTS_WRITE_BUFFER_MODE_E"},
    {5, "ATTR_VALUE_MISC_DRIVE_FLAGS_SUPPORTS_WRITE_BUFFER_MODE_7"},
    {6, "ATTR_VALUE_MISC_DRIVE_FLAGS_SUPPORTS_WRITE_BUFFER_MODE_5"},
    {7, "ATTR_VALUE_MISC_DRIVE_FLAGS_MASKED_FROM_HBA_HAS_RIS"},
    {8, "ATTR_VALUE_MISC_DRIVE_FLAGS_DRIVE_IN_HBA_MODE"},
    {9, "ATTR_VALUE_MISC_DRIVE_FLAGS_DRIVE_IS_PRIMARY_BOOTABLE_IN_HBA_MODE"},
    {10, "ATTR_VALUE_MISC_DRIVE_FLAGS_DRIVE_IS_SECONDARY_BOOTABLE_IN_HBA_MODE"},
    {11, "ATTR_VALUE_MISC_DRIVE_FLAGS_MASKED_SMR_HOST_AWARE"},
    {12, "ATTR_VALUE_MISC_DRIVE_FLAGS_MASKED_SMR_HOST_MANAGED"},
    {13, "ATTR_VALUE_MISC_DRIVE_FLAGS_MASKED_SMR_DEVICE_MANAGED"},
    {14, "ATTR_VALUE_MISC_DRIVE_FLAGS_DRIVE_EXPOSED_TO_OS"},
    {15, "ATTR_VALUE_MISC_DRIVE_FLAGS_CONNECTED_TO_BOOT_CONNECTOR"},
    {16, "ATTR_VALUE_MISC_DRIVE_FLAGS_HAS_NCQ_PRIORITY_SUPPORT"},
    {17, "ATTR_VALUE_MISC_DRIVE_FLAGS_SUPPORTS_WRITE_SAME"},
    {18, "ATTR_VALUE_MISC_DRIVE_FLAGS_SUPPORTS_SMART_HEALTH_LOG"},
    {19, "ATTR_VALUE_MISC_DRIVE_FLAGS_SUPPORTS_EXTENDED_SMART_HEALTH_LOG"},
    {20, "ATTR_VALUE_MISC_DRIVE_FLAGS_SUPPORTS_GET_UBM_INVENTORY"},
    {21, "ATTR_VALUE_MISC_DRIVE_FLAGS_WRITE_CACHE_STATUS_UNKNOWN"},
};
constexpr BitMeaning kPdsSanitizePolicy[] = {
    {0, "ATTR_VALUE_SANITIZE_LOCK_FREEZE_MODE_SUPPORTED"},
    {1, "ATTR_VALUE_SANITIZE_LOCK_ANTIFREEZE_MODE_SUPPORTED"},
    {2, "ATTR_VALUE_SANITIZE_LOCK_FREEZE_MODE_ENABLED"},
    {3, "ATTR_VALUE_SANITIZE_LOCK_ANTIFREEZE_MODE_ENABLED"},
    {4, "ATTR_VALUE_SANITIZE_LOCK_FREEZE_MODE_ATTEMPTED_BUT_ERROR_ENCOUNTERED"},
    {5, "ATTR_VALUE_SANITIZE_LOCK_ANTIFREEZE_MODE_ATTEMPTED_BUT_ERROR_ENCOUNTERED"},
    {6, "ATTR_VALUE_SANITIZE_LOCK_RESTRICTED_SANITIZE_OVERRIDE_ENABLED"},
};
// Names bits 0 to 19 without a gap. SecurityAndLinks reports bits 20 to 31 as unknown, so a new
// row for bit 20 must go with a higher start of that loop, or the bit would appear twice.
constexpr BitMeaning kPdsDriveFeatureFlags[] = {
    {0, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_DRIVE"},
    {1, "ATTR_VALUE_DEVICE_FEATURE_FLAG_T10_DIF_DRIVE"},
    {2, "ATTR_VALUE_DEVICE_FEATURE_FLAG_ATA_SECURITY_ENABLED"},
    {3, "ATTR_VALUE_DEVICE_FEATURE_FLAG_ATA_SECURITY_LOCKED"},
    {4, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_SECURITY_ENABLED"},
    {5, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_SECURITY_LOCKED"},
    {6, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_QUAL_FAILED_LOCKING_ENABLED"},
    {7, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_QUAL_FAILED_RANGE_LENGTH_SET"},
    {8, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_QUAL_IN_PROGRESS"},
    {9, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_IN_OFS_STATE"},
    {10, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_IN_OTHERWISE_OWNED_STATE"},
    {11, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_IN_KWEX_OWNED_STATE"},
    {12, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_IS_FOREIGN"},
    {13, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_IS_OPAL"},
    {14, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_IS_ENTERPRISE"},
    {15, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_IS_INCOMPATIBLE"},
    {16, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_OPERATION_IN_PROGRESS"},
    {17, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_LOCKOUT"},
    {18, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_USED_REMOTE_KEY"},
    {19, "ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_IS_DATA_LOCKED"},
};
constexpr BitMeaning kPdsDriveUnsupportedReasons[] = {
    {0, "ATTR_VALUE_DRIVE_UNSUPPORTED_REASON_UNSUPPORTED_FORMAT"},
    {1, "ATTR_VALUE_DRIVE_UNSUPPORTED_REASON_UNSUPPORTED_SECURITY_STATE"},
    {2, "ATTR_VALUE_DRIVE_UNSUPPORTED_REASON_UNSUPPORTED_BY_BACKPLANE"},
    {3, "ATTR_VALUE_DRIVE_UNSUPPORTED_REASON_UNSUPPORTED_BY_CONTROLLER"},
    {4, "ATTR_VALUE_DRIVE_UNSUPPORTED_REASON_SWRAID_NVME"},
};

// A per-PHY link-rate array: its member, meta name and text service.
struct PdsLinkRateRow {
    const char* member;
    // Byte offset of the entry for PHY 0. Entries are one byte wide, so PHY i is at offset + i.
    std::uint64_t offset;
    const char* metaName;
    // Takes the raw rate byte and whether the drive is PCIe, and gives the text to show.
    std::string (*text)(std::uint8_t, bool);
};
// At the limit of 256 entries these arrays fill bytes 2031 to 2286, 1224 to 1479 and 2287 to 2542,
// all within the 3072-byte record.
constexpr PdsLinkRateRow kPdsLinkRates[] = {
    {"bMaxLinkRate", 2031, "ATTR_NAME_MAX_LINK_RATE", &MaximumLinkRateText},
    {"bNegotiatedLogicalLinkRate", 1224, "ATTR_NAME_NEGOTIATED_LINK_RATE", &NegotiatedLinkRateText},
    {"bNegotiatedPhysicalLinkRate", 2287, "ATTR_NAME_NEGOTIATED_PHYSICAL_LINK_RATE",
     &NegotiatedPhysicalLinkRateText},
};

// Adds meanings to a PHYSICAL_DRIVE_STATUS that is already laid out in the tree. It reads raw
// values from the record by fixed offset and finds the matching member nodes by name, so the
// offset and the name in each call must describe the same field. It owns no bytes: the record must
// outlive the call to Run. The methods are const because they change the tree through node
// handles, not the annotator.
class PdsAnnotator {
public:
    PdsAnnotator(const PdsNode& structure, std::span<const std::uint8_t> record)
        : structure_(structure), record_(record) {}

    // Out-of-range reads give 0, so a field beyond a short record looks like a clear flag or a
    // zero count instead of failing.
    std::uint64_t At(std::uint64_t offset, unsigned width) const {
        return ReadLe(record_, offset, width);
    }
    // Searches by name on every call, so code that adds several nodes to one member keeps the
    // result in a local.
    PdsNode Member(const char* name) const {
        return ReadDeviceDiagnosticInfo::FindChildByName(structure_, name);
    }
    // The plain case: nodes for set bits only, with the rows' own statuses. Flags whose clear
    // state matters, or whose bits depend on each other, are handled by hand in DeviceFlags.
    void Bits(const char* member, std::uint64_t offset, unsigned width, const char* metaName,
              std::span<const BitMeaning> rows) const {
        AddSetBits(structure_, member, At(offset, width), metaName, rows);
    }
    // Entries 0 to min(wPHYCount, 256) - 1 of a per-PHY array, one index node each.
    template <class Entry>
    void PerPhy(const char* member, Entry entry) const {
        // wPHYCount is the 16-bit field at 194. A count of 8 gives entries 0 to 7, and 300 is cut
        // to 256 so that an array is not read into the field behind it.
        const std::uint16_t count =
            static_cast<std::uint16_t>(std::min<std::uint64_t>(At(194, 2), kPdsPhyEntries));
        // The member is looked up inside the loop, so a count of 0 leaves it untouched.
        for (std::uint16_t i = 0; i < count; ++i) entry(Member(member), i);
    }

    void Run() const;

private:
    void DeviceFlags() const;
    void SpeedAndInterface() const;
    void Phys() const;
    void SecurityAndLinks() const;

    PdsNode structure_;
    // A view only, so the bytes must stay in place while the annotator is used.
    std::span<const std::uint8_t> record_;
};

void PdsAnnotator::Run() const {
    // Any nonzero byte counts as stamped. Zero reads as not stamped and also gets the warning.
    const auto stamped = static_cast<std::uint8_t>(At(101, 1));
    SetMemberMeta(Member("bDriveStamped"), "ATTR_NAME_STAMPED",
                  Core::AttributeValue(std::string(stamped != 0 ? "ATTR_VALUE_STAMPED_YES"
                                                                : "ATTR_VALUE_STAMPED_NO")));
    // Comes after the meaning has been set and adds to the same map, so the member ends up with
    // both.
    if (stamped == 0) SetMemberStatus(Member("bDriveStamped"), kPdsWarning);
    // Set for every value of the byte, zero included, and without a status, so the text alone
    // tells the reader about the failure.
    SetMemberMeta(
        Member("bLastFailureReason"), "ATTR_NAME_LAST_FAILURE_REASON",
        Core::AttributeValue(DriveLastFailureReasonText(static_cast<std::uint8_t>(At(102, 1)))));
    DeviceFlags();
    SpeedAndInterface();
    Phys();
    // Annotated only when nonzero, always as a warning. The byte is kept in a local because the
    // text function takes its address.
    const auto qbx = static_cast<std::uint8_t>(At(1221, 1));
    if (qbx != 0)
        SetMemberMeta(Member("bQBXSupport"), "ATTR_NAME_QBX_SUPPORT",
                      Core::AttributeValue(ExternalArraySupportText(&qbx)), kPdsWarning);
    Bits("wExtraDeviceFlags", 1222, 2, "ATTR_NAME_DEVICE_FLAG", kPdsExtraDeviceFlags);
    SecurityAndLinks();
}

void PdsAnnotator::DeviceFlags() const {
    static constexpr char kFlag[] = "ATTR_NAME_DEVICE_FLAG";
    // Read separately from the Bits call because its two lowest bits, the presence of a disk or
    // another device, also decide whether the connector is reported below.
    const auto flags = static_cast<std::uint8_t>(At(103, 1));
    Bits("bDeviceFlags", 103, 1, kFlag, kPdsDeviceFlags);

    const auto more = static_cast<std::uint8_t>(At(104, 1));
    const PdsNode moreNode = Member("bMoreDeviceFlags");
    // Bit 0 governs bits 1 to 3: they are interpreted only when it is set. With 0x05 the drive
    // supports predictive failure and has it enabled; with 0x0A bits 1 and 3 are ignored and only
    // "not supported" is reported.
    const bool predictive = (more & 0x01) != 0;
    AddBitMeaning(moreNode, 0, kFlag,
                  predictive ? "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_SUPPORTED"
                             : "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_NOT_SUPPORTED");
    if (predictive) {
        if ((more & 0x02) != 0) AddBitMeaning(moreNode, 1, kFlag, kMnpSinceFactory, kPdsWarning);
        // Reported in both states, unlike its neighbours: here a clear bit carries information,
        // namely that the supported feature is switched off.
        if ((more & 0x04) != 0)
            AddBitMeaning(moreNode, 2, kFlag,
                          "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_ENABLED");
        else
            AddBitMeaning(moreNode, 2, kFlag,
                          "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_DISABLED",
                          kPdsInformational);
        if ((more & 0x08) != 0) AddBitMeaning(moreNode, 3, kFlag, kMnpSincePower, kPdsWarning);
    }
    // A clear bit 4 means an internal connector, so without this test an empty position would be
    // shown as internally attached. At least one of the two presence bits must be set.
    if ((flags & 0x03) != 0)
        AddBitMeaning(moreNode, 4, kFlag,
                      (more & 0x10) != 0
                          ? "ATTR_VALUE_DEVICE_FLAG_DEVICE_ATTACHED_TO_EXTERNAL_CONNECTOR"
                          : "ATTR_VALUE_DEVICE_FLAG_DEVICE_ATTACHED_TO_INTERNAL_CONNECTOR");
    // From here on a bit is reported only when set; for bits 5 to 7 a clear bit adds nothing.
    if ((more & 0x20) != 0)
        AddBitMeaning(moreNode, 5, kFlag, "ATTR_VALUE_DEVICE_FLAG_CONFIGURED_DATA_DRIVE");
    if ((more & 0x40) != 0)
        AddBitMeaning(moreNode, 6, kFlag, "ATTR_VALUE_DEVICE_FLAG_CONFIGURED_SPARE_DRIVE");
    if ((more & 0x80) != 0)
        AddBitMeaning(moreNode, 7, kFlag,
                      "ATTR_VALUE_DEVICE_FLAG_WRITE_CACHE_ENABLED_IN_SAVED_MODE_PAGE",
                      kPdsInformational);

    // Bit 0 tells the clocking mode; it reads as ST when clear only where bit 2 says both exist.
    const auto yetMore = static_cast<std::uint8_t>(At(106, 1));
    // Looked up once, as both the clocking mode and the table rows may add to it.
    const PdsNode yetMoreNode = Member("bYetMoreDeviceFlags");
    // Examples: 0x01 gives DT mode; 0x04 gives ST mode on bit 0 plus the table's own node for bit
    // 2; 0x02 gives no node for bit 0, because only one clocking is supported.
    if ((yetMore & 0x01) != 0)
        AddBitMeaning(yetMoreNode, 0, kFlag, "ATTR_VALUE_DEVICE_FLAG_DT_CLOCKING_MODE");
    else if ((yetMore & 0x04) != 0)
        AddBitMeaning(yetMoreNode, 0, kFlag, "ATTR_VALUE_DEVICE_FLAG_ST_CLOCKING_MODE");
    // The same test as in AddSetBits, written out to reuse the node already found and to keep
    // these nodes behind the one for bit 0.
    for (const BitMeaning& row : kPdsYetMoreDeviceFlags)
        if (((yetMore >> row.bit) & 1u) != 0)
            AddBitMeaning(yetMoreNode, row.bit, kFlag, row.text, row.status);

    Bits("bEvenMoreDeviceFlags", 107, 1, kFlag, kPdsEvenMoreDeviceFlags);
}

void PdsAnnotator::SpeedAndInterface() const {
    const auto rpm = static_cast<std::uint32_t>(At(116, 4));
    // Rounds to the nearest hundred through integer division: 10520 becomes 10500, 14960 becomes
    // 15000, and exact halves go up, so 5450 becomes 5500. Zero stays zero. Only the meaning is
    // rounded; the value laid out for dwRPM is not changed here.
    const std::uint32_t rounded = ((rpm + 50u) / 100u) * 100u;
    SetMemberMeta(Member("dwRPM"), "ATTR_NAME_ROTATIONAL_SPEED",
                  Core::AttributeValue(static_cast<unsigned int>(rounded)));
    // DriveInterfaceText takes a whole identify record rather than a single byte, so the bytes are
    // copied into a temporary one of the full size.
    PhysicalDriveIdentify identify(std::uint64_t{kPdsSize});
    // The minimum keeps the copy within both buffers, whichever is smaller.
    std::copy(record_.begin(), record_.begin() + std::min(record_.size(), kPdsSize),
              identify.Bytes());
    SetMemberMeta(Member("bDeviceType"), "ATTR_NAME_INTERFACE",
                  Core::AttributeValue(DriveInterfaceText(identify)));
}

void PdsAnnotator::Phys() const {
    // One byte per PHY from 196 on, so PHY 3 is read at 199 and its code is turned into an
    // interface text.
    PerPhy("bPHYConnectedDeviceType", [&](const PdsNode& member, std::uint16_t i) {
        AddIndexEntry(
            member, i, ATTR_NAME_META_VALUE,
            MetaPair("ATTR_NAME_INTERFACE", Core::AttributeValue(InterfaceCodeText(
                                                static_cast<std::uint8_t>(At(196 + i, 1))))));
    });
    // Two bytes per PHY from 708 on, so PHY 3 is at 714. The value is a device number, and the
    // entry therefore gets a link to that device instead of a meaning.
    PerPhy("wPHYToAttachedDeviceIndex", [&](const PdsNode& member, std::uint16_t i) {
        AddIndexEntry(member, i, ATTR_NAME_ASSOCIATION,
                      Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(
                          static_cast<unsigned short>(At(708 + 2u * i, 2)))));
    });
}

void PdsAnnotator::SecurityAndLinks() const {
    Bits("bEncryptionFlags", 1867, 1, "ATTR_NAME_ENCRYPTION_FLAGS", kPdsEncryptionFlags);
    Bits("dwMiscDriveFlags", 1932, 4, "ATTR_NAME_MISC_DRIVE_FLAGS", kPdsMiscDriveFlags);
    // Decided once per drive and passed to each text function, since the same rate byte may have
    // to be worded differently for PCIe.
    const bool pcie = At(120, 1) == 9;
    // One pass per array. For bMaxLinkRate, PHY 3 is the byte at 2034. The arrays share the PHY
    // count, so they get the same number of entries.
    for (const PdsLinkRateRow& row : kPdsLinkRates)
        PerPhy(row.member, [&](const PdsNode& member, std::uint16_t i) {
            AddIndexEntry(member, i, ATTR_NAME_META_VALUE,
                          MetaPair(row.metaName,
                                   Core::AttributeValue(row.text(
                                       static_cast<std::uint8_t>(At(row.offset + i, 1)), pcie))));
        });
    // Any nonzero byte makes the member critical. Only the status is set, without a meaning, so
    // the member's own value has to show the details.
    if (At(1737, 1) != 0)
        SetMemberStatus(Member("bRedundantPathFailureMap"), ATTR_VALUE_STATUS_CRITICAL);
    Bits("bSanitizePolicy", 2552, 1, "ATTR_NAME_SANITIZE_LOCK", kPdsSanitizePolicy);
    // Read by hand rather than through Bits because named and unknown bits go under the same node:
    // the named ones first, then the rest.
    const std::uint64_t features = At(2554, 4);
    const PdsNode featureNode = Member("dwDriveFeatureFlags");
    for (const BitMeaning& row : kPdsDriveFeatureFlags)
        if (((features >> row.bit) & 1u) != 0)
            AddBitMeaning(featureNode, row.bit, "ATTR_NAME_DEVICE_FEATURE_FLAG", row.text);
    // Makes bits that no row names visible instead of dropping them: 0x00100001 gives the SED
    // drive meaning for bit 0 and an unknown-bit node for bit 20.
    for (std::uint8_t bit = 20; bit < 32; ++bit)
        if (((features >> bit) & 1u) != 0) AddUnknownBit(featureNode, bit);
    Bits("wDriveUnsupportedReason", 2558, 2, "ATTR_NAME_DRIVE_UNSUPPORTED_REASON",
         kPdsDriveUnsupportedReasons);
}

}  // namespace

// Sends one identify command, copies the reply into a fixed-size record and lays that out under a
// new structure node, with PdsAnnotator adding the meanings afterwards. If the command fails,
// parent gets a command status and no structure.
void ReadDeviceDiagnosticInfo::DecodePhysicalDriveStatus(BMICDevice& transport, Node parent,
                                                         const unsigned short* deviceNumber) {
    // The exclusions depend on the device (its controller's encryption support): build anew.
    ResetFieldExclusions();
    auto* device = dynamic_cast<Core::Device*>(&transport);
    // A device outside the tree has no handle: it reads as a non-drive, LUN 0.
    const Core::DevicePtr self = device != nullptr ? device->GetSelf() : Core::DevicePtr();
    std::uint8_t lun = 0;
    // The LUN is taken only when the device both calls itself a physical drive and is a
    // PhysicalDrive object; in every other case it stays 0.
    if (self && self->GetAttributeString(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {
        if (const auto* drive = dynamic_cast<const Schema::PhysicalDrive*>(self.Get()))
            lun = drive->GetLunNumber();
    }
    // A null pointer stands for device number 0. The value is copied here, so the pointer is not
    // needed after this line.
    const unsigned short number = deviceNumber != nullptr ? *deviceNumber : 0;
    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> command(number, lun);
    if (!command.Execute(transport)) {
        AddCommandStatus(command, kPdsStructure, parent);
        return;
    }
    // On the stack: a heap block this large per drive made the allocator merge every small block
    // freed since the last one.
    std::array<std::uint8_t, kPdsSize> record{};
    // The record starts zeroed and at most 3072 bytes are copied: a reply of 512 bytes leaves the
    // other 2560 at 0, which the annotator reads as clear flags and zero counts, and a longer
    // reply is cut off.
    std::copy_n(command.GetBytes(), std::min<std::uint64_t>(command.GetBufferSize(), kPdsSize),
                record.begin());
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(static_cast<const char*>(kPdsStructure));
    const Node structure = AddNode(parent, ATTR_NAME_STRUCTURE, map);
    // The annotation is passed as a callback that keeps its own copy of the node handle and works
    // on the bytes it is handed, not on record directly. The annotator is a temporary that lives
    // just for the Run call.
    DecodeStructureAside(
        kPdsStructure, record.data(), record.size(), structure, self,
        [structure](std::span<const std::uint8_t> bytes) { PdsAnnotator(structure, bytes).Run(); });
}

}  // namespace Operations
