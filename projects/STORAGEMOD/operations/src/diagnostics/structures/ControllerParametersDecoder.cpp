// The controller's settings (64h CONTROLLER_PARAMETERS) in the diagnostic data tree: elevator
// sort, transfer mode and width, rebuild and expand priority, path selection, drive slamming,
// drive configuration and more NVRAM flags, link rates per connector, connector mode flags,
// sanitize lock policy, the drive write cache policy per drive kind, and the expander times.
#include <cstdint>
#include <span>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "STORAGEMOD/schema/src/controller/ControllerValueTexts.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using ParametersNode = ReadDeviceDiagnosticInfo::Node;
using ParametersBytes = std::span<const std::uint8_t>;

// Reads the controller's parameter block and writes it below the caller's node, then explains
// single members with texts and severities. An identify command goes first, because its logical
// drive count and feature flags decide how some members are worded and whether the feature pages
// are requested. The catalogue decode creates the structure; after it, flag tables, rate tables
// and text functions annotate its members by name. The helpers find each value through the
// catalogue, so a member name has to match the catalogue's spelling. A failed parameter command
// leaves a status node and ends the decode.
constexpr char kParametersStructure[] = "CONTROLLER_PARAMETERS";
constexpr char kParametersInformational[] = "ATTR_VALUE_STATUS_INFORMATIONAL";
constexpr char kParametersWarning[] = "ATTR_VALUE_STATUS_WARNING";

// A flag with a meaning in each state (clear: nullptr when a clear bit adds nothing).
struct ParameterFlag {
    // Bit position in the member's value, counted from the least significant bit; it can lie
    // beyond the first byte, as bit 22 of dwMoreNVRAMFlags does.
    std::uint8_t bit;
    const char* set;
    const char* clear;
    // Severity for the set state alone; a clear bit is then shown without one. It is ignored when
    // status below is given.
    const char* statusWhenSet = nullptr;
    const char* status = nullptr;  // in both states
};

// Both bits have a text for either state, so this member gets two entries whatever its value.
constexpr ParameterFlag kConfigurationFlags[] = {
    {2, "ATTR_VALUE_CONTROLLER_CONFIGURATION_FLAG_INCONSISTENCY_REPAIR_POLICY_ENABLED",
     "ATTR_VALUE_CONTROLLER_CONFIGURATION_FLAG_INCONSISTENCY_REPAIR_POLICY_DISABLED"},
    {3, "ATTR_VALUE_CONTROLLER_CONFIGURATION_FLAG_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED",
     "ATTR_VALUE_CONTROLLER_CONFIGURATION_FLAG_DEGRADED_PERFORMANCE_OPTIMIZATION_DISABLED"},
};
// The warning belongs to the enabled state: a byte of 0x01 gives "enabled" with a warning, 0x00
// gives "disabled" with no status.
constexpr ParameterFlag kDriveSlamming[] = {
    {0, "ATTR_VALUE_AUTOMATIC_DRIVE_SLAMMING_ENABLED",
     "ATTR_VALUE_AUTOMATIC_DRIVE_SLAMMING_DISABLED", kParametersWarning},
};
// Bits 2 and 3 are set while skipping is off.
constexpr ParameterFlag kDriveConfigurationFlagBits[] = {
    {0, "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_DRIVE_WRITE_CACHE_ENABLED",
     "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_DRIVE_WRITE_CACHE_DISABLED", kParametersWarning},
    {1, "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_VESK_POST_PROMPT_DISABLED", nullptr},
    {2, "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_SKIP_NEVER_ACCESSED_REGIONS_DURING_EXPANSION_DISABLED",
     "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_SKIP_NEVER_ACCESSED_REGIONS_DURING_EXPANSION_ENABLED"},
    {3, "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_SKIP_NEVER_ACCESSED_REGIONS_DURING_REBUILD_DISABLED",
     "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_SKIP_NEVER_ACCESSED_REGIONS_DURING_REBUILD_ENABLED"},
    {4, "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_SKIPPING_READ_BUT_NEVER_WRITTEN_REGIONS", nullptr},
    {5, "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_DISABLE_FIRMWARE_ENABLEMENT_OF_DRIVE_WRITE_CACHE",
     nullptr},
};
// Kept apart from the spindown flag, although both live in dwMoreNVRAMFlags, because this one is
// shown under a further condition: bit 1 of the feature page's bFlags1.
constexpr ParameterFlag kNotifyDriverFlag[] = {
    {1, "ATTR_VALUE_MORE_NVRAM_FLAGS_NOTIFY_DRIVER_FLAG_ENABLED",
     "ATTR_VALUE_MORE_NVRAM_FLAGS_NOTIFY_DRIVER_FLAG_DISABLED"},
};
constexpr ParameterFlag kSpindownSparesFlag[] = {
    {22, "ATTR_VALUE_MORE_NVRAM_FLAGS_SPINDOWN_SPARES_ENABLED",
     "ATTR_VALUE_MORE_NVRAM_FLAGS_SPINDOWN_SPARES_DISABLED"},
};
// With no text for the clear state, a clear bit is skipped before its status is looked at, so the
// severities here appear for set bits only.
constexpr ParameterFlag kConnectorModeFlagBits[] = {
    {0, "ATTR_VALUE_PORT_MODE_FLAGS_PORT_MODE_CHANGED_WITHOUT_USER_INPUT", nullptr, nullptr,
     kParametersInformational},
    {1, "ATTR_VALUE_PORT_MODE_FLAGS_PORT_MODE_CONFLICT_USER_INPUT_REQUIRED", nullptr, nullptr,
     ATTR_VALUE_STATUS_CRITICAL},
};
// The current lock modes use bits 0 and 1 of bSanitizePolicy, and the pending ones in the next
// table use bits 4 and 5 of the same byte. They are two tables because each goes out under its own
// attribute name.
constexpr ParameterFlag kSanitizeLock[] = {
    {0, "ATTR_VALUE_SANITIZE_LOCK_FREEZE_MODE_ENABLED", nullptr},
    {1, "ATTR_VALUE_SANITIZE_LOCK_ANTIFREEZE_MODE_ENABLED", nullptr},
};
constexpr ParameterFlag kPendingSanitizeLock[] = {
    {4, "ATTR_VALUE_PENDING_SANITIZE_LOCK_FREEZE_MODE_PENDING", nullptr},
    {5, "ATTR_VALUE_PENDING_SANITIZE_LOCK_ANTIFREEZE_MODE_PENDING", nullptr},
};

// Pairs a raw rate code with its text. The codes are not contiguous, so the tables are searched by
// value instead of being indexed.
struct RateLimitText {
    std::uint8_t value;
    const char* text;
};
// A code without a row, such as 9, gives the connector no entry, whereas 0 is listed and is shown
// as unknown.
constexpr RateLimitText kPhyRateLimits[] = {
    {0, "ATTR_VALUE_PHY_RATE_LIMIT_UNKNOWN"},
    {10, "ATTR_VALUE_PHY_RATE_LIMIT_6G"},
    {11, "ATTR_VALUE_PHY_RATE_LIMIT_12G"},
    {12, "ATTR_VALUE_PHY_RATE_LIMIT_24G"},
};
// The PCIe limits have their own codes: 4 means GEN_4 here but has no row in the table above.
constexpr RateLimitText kPciePhyRateLimits[] = {
    {0, "ATTR_VALUE_PCIE_PHY_RATE_LIMIT_UNKNOWN"},
    {3, "ATTR_VALUE_PCIE_PHY_RATE_LIMIT_GEN_3"},
    {4, "ATTR_VALUE_PCIE_PHY_RATE_LIMIT_GEN_4"},
    {5, "ATTR_VALUE_PCIE_PHY_RATE_LIMIT_GEN_5"},
};

// By drive kind (SAS HDD ... NVMe SSD), drive state (configured, unconfigured, HBA mode) and the
// 2-bit action (default, enable, disable, unchanged).
// clang-format off
constexpr const char* kWriteCachePolicies[6][3][4] = {
    {  // SAS_HDD
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_CONFIGURED_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_CONFIGURED_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_CONFIGURED_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_CONFIGURED_ACTION_IS_UNCHANGED"},
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_UNCONFIGURED_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_UNCONFIGURED_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_UNCONFIGURED_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_UNCONFIGURED_ACTION_IS_UNCHANGED"},
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_HBA_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_HBA_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_HBA_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_HBA_ACTION_IS_UNCHANGED"},
    },
    {  // SAS_SSD
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_SSD_CONFIGURED_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_SSD_CONFIGURED_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_SSD_CONFIGURED_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_SSD_CONFIGURED_ACTION_IS_UNCHANGED"},
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_SSD_UNCONFIGURED_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_SSD_UNCONFIGURED_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_SSD_UNCONFIGURED_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_SSD_UNCONFIGURED_ACTION_IS_UNCHANGED"},
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_SSD_HBA_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_SSD_HBA_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_SSD_HBA_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_SSD_HBA_ACTION_IS_UNCHANGED"},
    },
    {  // SATA_HDD
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_HDD_CONFIGURED_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_HDD_CONFIGURED_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_HDD_CONFIGURED_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_HDD_CONFIGURED_ACTION_IS_UNCHANGED"},
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_HDD_UNCONFIGURED_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_HDD_UNCONFIGURED_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_HDD_UNCONFIGURED_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_HDD_UNCONFIGURED_ACTION_IS_UNCHANGED"},
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_HDD_HBA_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_HDD_HBA_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_HDD_HBA_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_HDD_HBA_ACTION_IS_UNCHANGED"},
    },
    {  // SATA_SSD
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_CONFIGURED_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_CONFIGURED_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_CONFIGURED_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_CONFIGURED_ACTION_IS_UNCHANGED"},
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_UNCONFIGURED_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_UNCONFIGURED_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_UNCONFIGURED_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_UNCONFIGURED_ACTION_IS_UNCHANGED"},
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_HBA_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_HBA_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_HBA_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_HBA_ACTION_IS_UNCHANGED"},
    },
    {  // NVME_HDD
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_HDD_CONFIGURED_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_HDD_CONFIGURED_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_HDD_CONFIGURED_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_HDD_CONFIGURED_ACTION_IS_UNCHANGED"},
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_HDD_UNCONFIGURED_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_HDD_UNCONFIGURED_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_HDD_UNCONFIGURED_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_HDD_UNCONFIGURED_ACTION_IS_UNCHANGED"},
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_HDD_HBA_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_HDD_HBA_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_HDD_HBA_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_HDD_HBA_ACTION_IS_UNCHANGED"},
    },
    {  // NVME_SSD
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_CONFIGURED_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_CONFIGURED_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_CONFIGURED_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_CONFIGURED_ACTION_IS_UNCHANGED"},
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_UNCONFIGURED_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_UNCONFIGURED_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_UNCONFIGURED_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_UNCONFIGURED_ACTION_IS_UNCHANGED"},
        {"ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_HBA_ACTION_IS_DEFAULT", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_HBA_ACTION_IS_ENABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_HBA_ACTION_IS_DISABLE", "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_HBA_ACTION_IS_UNCHANGED"},
    },
};
// clang-format on
// The bit entry's value for each action: it names the action, not the field's place.
constexpr std::uint8_t kWriteCacheActionValues[4] = {0, 0, 1, 3};

// Reads one member of the parameter block as a number. Its offset and width come from the
// catalogue entry for that name, so no positions are repeated in this code.
std::uint64_t ParameterMember(ParametersBytes bytes, const char* member) {
    return StructureCatalogue::ReadField(
        bytes, StructureCatalogue::LocateField(kParametersStructure, member));
}

// Writes one entry per table row whose current state has a text. The member is looked up and read
// once for all rows, and several tables may be applied to the same member in separate calls, as
// happens with bSanitizePolicy.
void AddParameterFlags(const ParametersNode& structure, ParametersBytes bytes, const char* member,
                       const char* metaName, std::span<const ParameterFlag> rows) {
    const ParametersNode entry = ReadDeviceDiagnosticInfo::FindChildByName(structure, member);
    const std::uint64_t value = ParameterMember(bytes, member);
    for (const ParameterFlag& row : rows) {
        const bool set = ((value >> row.bit) & 1u) != 0;
        const char* text = set ? row.set : row.clear;
        // A state without a text says nothing worth showing, so the row adds no entry.
        if (text == nullptr) continue;
        // A status meant for both states comes first; otherwise statusWhenSet counts, and then
        // just for a set bit. A clear bit with no general status ends up with nullptr.
        const char* status = row.status != nullptr ? row.status : set ? row.statusWhenSet : nullptr;
        MemberAnnotations::AddBitMeaning(entry, row.bit, metaName, text, status);
    }
}

// Attaches one meaning to the whole member, in contrast to AddParameterFlags, which adds entries
// per bit. Without a status argument the meaning carries no severity.
void SetParameterMeta(const ParametersNode& structure, const char* member, const char* metaName,
                      const std::string& text, const char* status = nullptr) {
    MemberAnnotations::SetMemberMeta(ReadDeviceDiagnosticInfo::FindChildByName(structure, member),
                                     metaName, Core::AttributeValue(text), status);
}

// One bit entry per connector (0-15) whose byte one of the table names.
void AddConnectorRates(const ParametersNode& structure, ParametersBytes bytes, const char* member,
                       const char* metaName, std::span<const RateLimitText> texts) {
    // The place of the whole array; the loop derives each connector's element from it.
    const StructureCatalogue::FieldPlace place =
        StructureCatalogue::LocateField(kParametersStructure, member);
    const ParametersNode entry = ReadDeviceDiagnosticInfo::FindChildByName(structure, member);
    for (std::uint8_t connector = 0; connector < 16; ++connector) {
        const StructureCatalogue::FieldPlace element = place.Element(connector);
        // Skips connectors that the catalogue does not place and those whose element starts past
        // the end of the reply. A short reply therefore yields fewer entries instead of made-up
        // rates.
        if (!element.Found() || element.offset >= bytes.size()) continue;
        const std::uint64_t value = StructureCatalogue::ReadField(bytes, element);
        // The connector number takes the role of the bit position. If the element of connector 3
        // holds 11, the PHY table adds an entry at position 3 with the 12G text.
        for (const RateLimitText& t : texts)
            if (t.value == value)
                MemberAnnotations::AddBitMeaning(entry, connector, metaName, t.text);
    }
}

// The configured logical drives: byte 0, or the extended count when that byte is 0xFF.
std::uint16_t ConfiguredLogicalDrives(ParametersBytes identify) {
    // A byte cannot count past 255, and 0xFF is reserved as the mark that the real count is in the
    // wider field. A value of 12 is returned as it is; at 0xFF the result is whatever
    // wExtendedLogicalUnitCount holds, narrowed to 16 bits.
    const std::uint64_t count = StructureCatalogue::ReadField(
        identify,
        StructureCatalogue::CatalogueField<"IDENTIFY_CONTROLLER", "bConfiguredLogicalDrives">());
    if (count != 0xFF) return static_cast<std::uint16_t>(count);
    return static_cast<std::uint16_t>(StructureCatalogue::ReadField(
        identify,
        StructureCatalogue::CatalogueField<"IDENTIFY_CONTROLLER", "wExtendedLogicalUnitCount">()));
}

// Tells from the identify data whether the feature pages may be requested. All three conditions
// must hold: bit 20 of one flag word, a fixed structure length above 268, and bit 31 of another
// flag word. With an all-zero identify the first condition already fails, so the extra command is
// not sent.
bool IdentityKeepsFeaturePages(ParametersBytes identify) {
    const auto field = [&](const char* member) {
        return StructureCatalogue::ReadField(
            identify, StructureCatalogue::LocateField("IDENTIFY_CONTROLLER", member));
    };
    return (field("dwYetMoreControllerFlags") & (1u << 20)) != 0 &&
           field("dwFixedStructureLength") > 268 &&
           (field("dwEvenMoreControllerFlags") & (1u << 31)) != 0;
}

// bFlags1 of feature page 0Eh sub-page 5, when the controller answers the page and the page is
// long enough to hold it; nothing otherwise.
struct ParametersPage {
    // Separate from the flags, because a page may be there with no flag set, and the caller treats
    // that differently from having no page.
    bool present = false;
    std::uint8_t flags1 = 0;
};
ParametersPage SenseParametersPage(BMICDevice& transport) {
    GetSenseFeaturePages pages;
    // A refused command is not reported in the tree; the empty result just leaves the NVRAM flag
    // entries out.
    if (!pages.Execute(transport)) return {};
    const std::uint8_t* bytes = pages.GetBytes();
    const std::uint64_t size = pages.GetBufferSize();
    // The result points into the buffer owned by pages, so it is good only while that command
    // object lives. What is needed is copied into found before returning.
    const std::uint8_t* page = FindFeaturePage(bytes, size, 0x0E, 0x05);
    if (page == nullptr) return {};
    // From here on the page counts as present. If it turns out too short for byte 4, present stays
    // true and flags1 stays 0, which still lets the spindown flag through in the caller.
    ParametersPage found{true, 0};
    // The pointer is turned back into an offset so that it can be compared with the buffer size.
    const std::uint64_t at = static_cast<std::uint64_t>(page - bytes);
    // The offset test stands first because it also protects the reads of bytes 2 and 3, which are
    // evaluated only if it passes. Those two bytes are the page's payload length, low byte first:
    // 0x0C and 0x00 make 12. A length of at least 1 means that byte 4 belongs to this page and not
    // to whatever follows it.
    if (at + 4 < size && (page[2] | (page[3] << 8)) >= 1) found.flags1 = page[4];
    return found;
}

}  // namespace

void ReadDeviceDiagnosticInfo::DecodeControllerParameters(Core::Device& controller,
                                                          BMICDevice& transport, Node parent) {
    // Its outcome does not matter: a refused identify leaves zeros, so no logical drive and no
    // feature pages.
    SenseControllerCommand<IdentifyControllerTrait> identify;
    // Runs before the parameter command, as its reply is needed for the drive count and the
    // feature page check further down.
    identify.Execute(transport);
    // A view of the identify command's own buffer, not a copy, so identify has to stay in scope as
    // long as identity is used.
    const ParametersBytes identity(identify.GetBytes(), identify.GetBufferSize());

    SenseControllerCommand<SenseControllerParametersTrait> command;
    // When the parameters cannot be read, the command's status is noted under parent and no
    // structure node appears.
    if (!command.Execute(transport)) {
        AddCommandStatus(command, kParametersStructure, parent);
        return;
    }
    // This view likewise borrows the command's buffer; the helpers below read from it until the
    // end of the method.
    const ParametersBytes bytes(command.GetBytes(), command.GetBufferSize());
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(kParametersStructure);
    // Created before the decode, which fills it, and used as the starting point of every member
    // lookup that follows.
    const Node structure = AddNode(parent, ATTR_NAME_STRUCTURE, map);
    // sVESKPassword is secret in the catalogue: the decode never writes it.
    DecodeStructure(kParametersStructure, bytes.data(), bytes.size(), structure,
                    controller.GetSelf());

    // The feature pages cost another command, so they are requested only when the identify data
    // allows it. Otherwise the default value with present false stands in.
    const ParametersPage page =
        IdentityKeepsFeaturePages(identity) ? SenseParametersPage(transport) : ParametersPage{};
    const bool rapid = controller.AttributeEquals("ATTR_NAME_RAPID_REBUILD_SUPPORTED",
                                                  "ATTR_VALUE_RAPID_REBUILD_SUPPORTED_TRUE");
    const std::uint16_t configured = ConfiguredLogicalDrives(identity);
    // Narrows a member to one byte. The results are stored in named locals below because the text
    // functions take the address of the byte.
    const auto byteOf = [&](const char* member) {
        return static_cast<std::uint8_t>(ParameterMember(bytes, member));
    };

    // The annotations start here and rely on the member nodes that DecodeStructure has put under
    // structure.
    AddParameterFlags(structure, bytes, "bControllerConfigurationFlags",
                      "ATTR_NAME_CONTROLLER_CONFIGURATION_FLAG", kConfigurationFlags);
    // Zero stands for enabled. With no configured logical drive the byte is not consulted and
    // sorting is reported as enabled, so a byte of 1 reads as disabled only when at least one
    // drive is configured.
    SetParameterMeta(structure, "bElevatorState", "ATTR_NAME_ELEVATOR_SORT",
                     configured == 0 || byteOf("bElevatorState") == 0
                         ? "ATTR_VALUE_ELEVATOR_SORT_ENABLED"
                         : "ATTR_VALUE_ELEVATOR_SORT_DISABLED");
    // The mask 0xFD ignores bit 1, so modes 0 and 2 pass without a status, while 1 or 3, for
    // example, are marked informational.
    const std::uint8_t mode = byteOf("bForcedTransferMode");
    SetParameterMeta(structure, "bForcedTransferMode", "ATTR_NAME_FORCED_TRANSFER_MODE",
                     ForcedTransferModeText(&mode),
                     (mode & 0xFD) != 0 ? kParametersInformational : nullptr);
    // Any width other than 0 is marked informational; there is no second unmarked value as there
    // is for the mode.
    const std::uint8_t width = byteOf("bForcedTransferWidth");
    SetParameterMeta(structure, "bForcedTransferWidth", "ATTR_NAME_FORCED_TRANSFER_WIDTH",
                     ForcedTransferWidthText(&width),
                     width != 0 ? kParametersInformational : nullptr);
    // The wording depends on more than the raw byte: rapid rebuild support and the number of
    // configured drives go into the text function too. That is why both are worked out before this
    // point.
    const std::uint8_t rebuild = byteOf("bRebuildPriority");
    SetParameterMeta(structure, "bRebuildPriority", "ATTR_NAME_REBUILD_PRIORITY",
                     RebuildPriorityText(rapid, configured, &rebuild));
    // Takes the drive count like the rebuild priority, but not the rapid rebuild support.
    const std::uint8_t expand = byteOf("bExpandPriority");
    SetParameterMeta(structure, "bExpandPriority", "ATTR_NAME_EXPAND_PRIORITY",
                     ExpandPriorityText(configured, &expand));
    AddParameterFlags(structure, bytes, "bAutomaticDriveSlamming",
                      "ATTR_NAME_AUTOMATIC_DRIVE_SLAMMING", kDriveSlamming);
    const std::uint8_t path = byteOf("bDevicePathSelectionMethod");
    SetParameterMeta(structure, "bDevicePathSelectionMethod",
                     "ATTR_NAME_DEVICE_PATH_SELECTION_METHOD", PathSelectionMethodText(&path));
    AddParameterFlags(structure, bytes, "bDriveConfigurationFlags",
                      "ATTR_NAME_DRIVE_CONFIGURATION_FLAG", kDriveConfigurationFlagBits);
    // Without the feature page, neither of the two NVRAM flags is annotated, and dwMoreNVRAMFlags
    // keeps its plain catalogue value.
    if (page.present) {
        // Bit 1 of bFlags1 has to be set before the notify-driver flag is interpreted. The
        // spindown flag below needs just the page itself.
        if ((page.flags1 & 0x02) != 0)
            AddParameterFlags(structure, bytes, "dwMoreNVRAMFlags", "ATTR_NAME_MORE_NVRAM_FLAGS",
                              kNotifyDriverFlag);
        AddParameterFlags(structure, bytes, "dwMoreNVRAMFlags", "ATTR_NAME_MORE_NVRAM_FLAGS",
                          kSpindownSparesFlag);
    }
    // Unlike the PCIe limits at the end, these are written without asking for a supporting
    // attribute.
    AddConnectorRates(structure, bytes, "bConnectorMaxPhyRateLimit", "ATTR_NAME_PHY_RATE_LIMIT",
                      kPhyRateLimits);
    AddParameterFlags(structure, bytes, "bConnectorModeFlags", "ATTR_NAME_PORT_MODE_FLAGS",
                      kConnectorModeFlagBits);
    // The same byte is read twice, once for the current lock state and once for the pending one. A
    // value of 0x21 gives antifreeze pending from bit 5 and freeze mode enabled from bit 0.
    AddParameterFlags(structure, bytes, "bSanitizePolicy", "ATTR_NAME_SANITIZE_LOCK",
                      kSanitizeLock);
    AddParameterFlags(structure, bytes, "bSanitizePolicy", "ATTR_NAME_PENDING_SANITIZE_LOCK",
                      kPendingSanitizeLock);

    // Both names are template arguments here, so this place is chosen by constants known at
    // compile time, unlike the lookups by name in the helpers.
    const StructureCatalogue::FieldPlace policies =
        StructureCatalogue::CatalogueField<kParametersStructure, "bDriveWriteCachePolicy">();
    const Node policyEntry = FindChildByName(structure, "bDriveWriteCachePolicy");
    // One byte per drive kind, in the order of the first dimension of kWriteCachePolicies. A
    // reordering of that table would attach the texts to the wrong kinds.
    for (std::uint64_t kind = 0; kind < 6; ++kind) {
        const std::uint64_t byte = StructureCatalogue::ReadField(bytes, policies.Element(kind));
        // Each drive state takes two bits, from the lowest upwards, and bits 6 and 7 are not used.
        // For kind 1 (SAS_SSD) and a byte of 0x36, configured is 2 (disable), unconfigured is 1
        // (enable) and HBA is 3 (unchanged).
        for (unsigned state = 0; state < 3; ++state) {
            const unsigned action = (byte >> (2 * state)) & 3u;
            // All entries go under one member, 6 kinds times 3 states making 18. Their numbers
            // repeat, since they come from the action, so the text is what tells the entries
            // apart.
            MemberAnnotations::AddBitMeaning(policyEntry, kWriteCacheActionValues[action],
                                             "ATTR_NAME_DRIVE_WRITE_CACHE_POLICY",
                                             kWriteCachePolicies[kind][state][action]);
        }
    }

    // Both expander times depend on this one support attribute; without it they keep the
    // catalogue's plain values.
    if (controller.AttributeEquals("ATTR_NAME_EXPANDER_MINIMUM_SPINUP_TIME_SUPPORTED",
                                   "ATTR_VALUE_EXPANDER_MINIMUM_SPINUP_TIME_SUPPORTED_TRUE")) {
        // The number is shown in decimal exactly as read, with no conversion; the unit is given by
        // the attribute name.
        SetParameterMeta(structure, "wExpanderSpinupMinDuration",
                         "ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS",
                         std::to_string(ParameterMember(bytes, "wExpanderSpinupMinDuration")));
        SetParameterMeta(structure, "wScanDevicesTimeOutPeriod",
                         "ATTR_NAME_EXPANDER_SCAN_TIMEOUT_SECONDS",
                         std::to_string(ParameterMember(bytes, "wScanDevicesTimeOutPeriod")));
    }
    // The PCIe limits share AddConnectorRates with the PHY limits and differ in the member, the
    // label and the table.
    if (controller.IsAttributeTrue("ATTR_NAME_CONTROLLER_PORT_PCIE_RATE_LIMIT_SUPPORTED"))
        AddConnectorRates(structure, bytes, "bConnectorMaxPCIePhyRateLimit",
                          "ATTR_NAME_PCIE_PHY_RATE_LIMIT", kPciePhyRateLimits);
}

}  // namespace Operations
