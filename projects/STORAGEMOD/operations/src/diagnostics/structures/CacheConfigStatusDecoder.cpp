// The cache configuration status of a controller (C1h) in the diagnostic data tree: the catalogue
// members, the accelerator state of each existing logical drive, the cache sizes and board state,
// the cache flags, the disable reason, the NVRAM load status and the backup-power members.
#include <cstdint>
#include <set>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/transport/Transports.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/StructureAnnotations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ControllerValueTexts.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using namespace StructureAnnotations;

// Sends one sense command to the controller and turns the reply into a structure node below the
// caller's node. The catalogue decode lays out the members first; the later steps then read the
// same reply at fixed offsets and attach meanings to members they look up by name, so the decode
// has to run before them. The set of existing logical drives is collected up front and filters
// both cache-disabled maps. If the command fails, a status node takes the place of the structure
// and nothing else is decoded.
constexpr char kCacheStructure[] = "CACHE_CONFIG_STATUS";
constexpr char kCacheExtendedMap[] = "bExtendedCacheDisabledMap";
constexpr char kCacheStatusInformational[] = "ATTR_VALUE_STATUS_INFORMATIONAL";
constexpr char kCacheStatusWarning[] = "ATTR_VALUE_STATUS_WARNING";

// Offsets of the members read here.
constexpr std::uint64_t kCacheOffReadSize = 4, kCacheOffWriteSize = 6, kCacheOffDisableFlag = 8,
                        kCacheOffExtendedOffset = 9, kCacheOffMaxLogical = 20,
                        kCacheOffFixedLength = 24, kCacheOffStatus = 32, kCacheOffDisableCode = 36,
                        kCacheOffTotalSize = 38, kCacheOffNvram = 216, kCacheOffShift = 217,
                        kCacheOffNonBacked = 218, kCacheOffAvailable = 222,
                        kCacheOffBackupError = 245, kCacheOffGreen = 247, kCacheOffPowerType = 256;

// Ties one bit of the 32-bit dwStatus word to the text shown when that bit is set and to the
// severity that goes with it.
struct CacheFlagRow {
    // Bit position counted from the least significant bit of dwStatus; it is also the position
    // written to the tree.
    unsigned bit;
    const char* text;
    const char* status;  // nullptr: none
};
// Rows are matched by their bit field, not by their index, so gaps are allowed: bit 18, bits 20 to
// 29 and bit 31 have no row, and a set bit there adds no entry. For example, a status of 0x10002
// matches the rows for bits 1 and 16 and yields one warning and one informational entry.
constexpr CacheFlagRow kCacheFlagRows[] = {
    {0, "ATTR_VALUE_CACHE_FLAG_CONFIGURED_AND_ENABLED_FOR_AT_LEAST_ONE_LOGICAL_DRIVE", nullptr},
    {1, "ATTR_VALUE_CACHE_FLAG_TEMPORARILY_DISABLED", kCacheStatusWarning},
    {2, "ATTR_VALUE_CACHE_FLAG_PERMANENTLY_DISABLED", kCacheStatusWarning},
    {3, "ATTR_VALUE_CACHE_FLAG_VALID_DATA_FOUND_AT_RESET", kCacheStatusInformational},
    {4, "ATTR_VALUE_CACHE_FLAG_POSSIBLE_DATA_LOSS_AT_RESET_DUE_TO_LOW_OR_FAILED_BATTERIES",
     kCacheStatusWarning},
    {5, "ATTR_VALUE_CACHE_FLAG_OBSOLETE_DATA_FOUND_AT_RESET_FROM_DRIVE_MOVEMENT",
     kCacheStatusWarning},
    {6, "ATTR_VALUE_CACHE_FLAG_OBSOLETE_DATA_FLUSHED_TO_DRIVES", kCacheStatusWarning},
    {7, "ATTR_VALUE_CACHE_FLAG_OBSOLETE_DATA_DISCARDED", kCacheStatusInformational},
    {8, "ATTR_VALUE_CACHE_FLAG_DIRTY_CACHE_LINE_UNABLE_TO_FLUSH_TO_DRIVES", kCacheStatusWarning},
    {9, "ATTR_VALUE_CACHE_FLAG_MAX_DIRTY_CACHE_LINES_NOT_FLUSHED_REACHED", kCacheStatusWarning},
    {10, "ATTR_VALUE_CACHE_FLAG_CACHE_LINE_DISABLED_DUE_TO_ECC_ERRORS", kCacheStatusWarning},
    {11, "ATTR_VALUE_CACHE_FLAG_DATA_IN_CACHE_LOST_FROM_NON_BATTERY_REASON", kCacheStatusWarning},
    {12, "ATTR_VALUE_CACHE_FLAG_CACHE_CONFIGURATION_IN_THE_RIS_AUTOMATICALLY_RECONFIGURED",
     kCacheStatusInformational},
    {13,
     "ATTR_VALUE_CACHE_FLAG_REDUNDANT_CONTROLLER_CACHE_AT_POWER_UP_TRANSFERRED_TO_THIS_CONTROLLER",
     kCacheStatusInformational},
    {14, "ATTR_VALUE_CACHE_FLAG_HARDWARE_PROBLEM_WITH_BATTERY_STATUS_BIT", kCacheStatusWarning},
    {15, "ATTR_VALUE_CACHE_FLAG_CPLD_INCOMPATIBLE_WITH_BBWC", kCacheStatusWarning},
    {16, "ATTR_VALUE_CACHE_FLAG_FLASH_BACKED_CACHE_MODULE_ATTACHED", kCacheStatusInformational},
    {17, "ATTR_VALUE_CACHE_FLAG_FLASH_MEMORY_COMPONENT_DETACHED", kCacheStatusInformational},
    {19, "ATTR_VALUE_CACHE_FLAG_INCOMPATIBLE_CACHE_MODULE", ATTR_VALUE_STATUS_CRITICAL},
    {30, "ATTR_VALUE_CACHE_FLAG_DATA_LOSS_CHECK_DISABLE_CODE", ATTR_VALUE_STATUS_CRITICAL},
};

// Indexed directly by bit number of the 16-bit wBackupHardwareError, so the order and the length
// of 16 must stay in step with the loop that reads it. Bits 8 to 14 carry nullptr, and that loop
// skips them even when they are set.
constexpr const char* kBackupErrorTexts[16] = {
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_NOT_RESPONDING",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_REGION_ERROR",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_ENABLE_PROTECTION_ERROR",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_NAND_FLASH_CLEANUP_ERROR",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_SET_PRESERVATION_ERROR",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_CHARGE_START_ERROR",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_CHECK_PRESERVATION_ERROR",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_NAND_ERASE_ERROR",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_UNKNOWN_ERROR",
};

// Indexed by the value of bRequiredBackupPowerType. The caller compares the value with 4 before
// indexing, so a new text here needs that bound raised as well.
constexpr const char* kRequiredBackupPowerTexts[] = {
    "ATTR_VALUE_REQUIRED_BACKUP_POWER_TYPE_NONE", "ATTR_VALUE_REQUIRED_BACKUP_POWER_TYPE_SUPERCAP",
    "ATTR_VALUE_REQUIRED_BACKUP_POWER_TYPE_BATTERY",
    "ATTR_VALUE_REQUIRED_BACKUP_POWER_TYPE_VANTOR_TUNDREL"};

// Disable codes whose cache loss is critical; every other code (above 33 too) warns.
bool DisableCodeIsCritical(std::uint64_t code) {
    switch (code) {
        case 0:
        case 8:
        case 9:
        case 16:
        case 17:
        case 18:
        case 20:
        case 21:
        case 24:
        case 25:
            return true;
        default:
            // The range is inclusive at both ends. Code 26 lies just below it and has no case
            // above, so it gives a warning, as codes 19 and 34 do.
            return code >= 27 && code <= 33;
    }
}

// The drive-number texts of the logical drives below the controller's adapter; empty when the
// controller is outside a tree (no adapter to search from).
std::set<std::string> ExistingLogicalDrives(const Core::DevicePtr& self) {
    return MemberAnnotations::NumberTextsBelow(
        Schema::FindOwningAdapter(self), ATTR_VALUE_TYPE_LOGICAL_DRIVE, ATTR_NAME_DRIVE_NUMBER);
}

// Adds one bit entry for a logical drive below a map member. The drive number serves twice: as the
// bit position and, through its key, as the association with that logical drive. An entry is
// written for either state, so an enabled drive is shown too and not just a disabled one.
void AddLogicalDriveBit(const ReadDeviceDiagnosticInfo::Node& member, std::uint16_t drive,
                        bool disabled) {
    Core::AttributeMap map;
    map[ATTR_NAME_VALUE].Assign(drive);
    map[ATTR_NAME_ASSOCIATION].Assign(ReadDeviceDiagnosticInfo::MakeLogicalDriveKey(drive));
    map[ATTR_NAME_META_VALUE] =
        MetaPair("ATTR_NAME_ARRAY_ACCELERATOR", disabled ? "ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED"
                                                         : "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED");
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_BIT_POSITION, map);
}

}  // namespace

void ReadDeviceDiagnosticInfo::DecodeCacheConfigStatus(BMICDevice& transport, Node parent) {
    // The transport is cast sideways to the device it may also be. If it is no Core::Device, self
    // stays empty and so does the drive set: no accelerator entries and no backup members are
    // written, while sizes, flags and the other members are still decoded.
    auto* controller = dynamic_cast<Core::Device*>(&transport);
    const Core::DevicePtr self = controller != nullptr ? controller->GetSelf() : Core::DevicePtr();
    const std::set<std::string> drives =
        self ? ExistingLogicalDrives(self) : std::set<std::string>();

    SenseControllerCommand<SenseControllerCacheConfigStatusTrait> command;
    // On failure the command's status is recorded under parent, and no structure node is created.
    if (!command.Execute(transport)) {
        AddCommandStatus(command, kCacheStructure, parent);
        return;
    }
    const std::uint8_t* bytes = command.GetBytes();
    const std::uint64_t size = command.GetBufferSize();
    // Little-endian read from the reply. The buffer size goes along with every call, so the
    // offsets used below need no length test at the call site.
    auto read = [&](std::uint64_t offset, unsigned width) {
        return ReadLe(bytes, size, offset, width);
    };

    // The structure node must exist and be decoded before anything below runs, since the later
    // steps find their members by name underneath it.
    const Node structure = AddStructureNode(parent, kCacheStructure);
    DecodeStructure(kCacheStructure, bytes, size, structure, self);

    // The set holds drive numbers as text, so the number is compared in its plain decimal form:
    // drive 7 matches "7" but would not match "07".
    const auto hasDrive = [&](std::uint32_t n) { return drives.count(std::to_string(n)) != 0; };
    // Bit n belongs to logical drive n, and a set bit means its accelerator is disabled. With a
    // map of 0x5 and drives 0, 1 and 2 present, drives 0 and 2 are reported disabled and drive 1
    // enabled. Bits of drives that do not exist are left out, because a clear bit would otherwise
    // show them as enabled.
    const std::uint64_t legacyMap = read(0, 4);
    const Node legacyMember = FindChildByName(structure, "dwCacheDisabledMap");
    for (std::uint32_t n = 0; n < 32; ++n)
        if (hasDrive(n))
            AddLogicalDriveBit(legacyMember, static_cast<std::uint16_t>(n),
                               ((legacyMap >> n) & 1u) != 0);

    // Sizes count KiB, or MiB with a shift factor of 10: m turns them into 512-byte blocks.
    const std::uint32_t multiplier = read(kCacheOffShift, 1) == 10 ? 2048 : 2;
    // The raw 16-bit count times the multiplier, as decimal text. A raw 512 becomes 1024 blocks
    // when it counts KiB and 1048576 blocks when it counts MiB. The largest product, 65535 * 2048
    // = 134215680, still fits the 32-bit arithmetic.
    const auto sizeText = [&](std::uint64_t offset) {
        return std::to_string(static_cast<std::uint32_t>(read(offset, 2)) * multiplier);
    };
    // The text is kept in a local because SetMemberMeta takes a character pointer, which must stay
    // valid until the call returns.
    const auto setSize = [&](const char* member, const char* label, std::uint64_t offset) {
        const std::string text = sizeText(offset);
        SetMemberMeta(structure, member, label, text.c_str());
    };
    setSize("wReadCacheSize", "ATTR_NAME_CACHE_SIZE_READ", kCacheOffReadSize);
    setSize("wWriteCacheSize", "ATTR_NAME_CACHE_SIZE_WRITE", kCacheOffWriteSize);
    // The flag is inverted: zero means the cache board is enabled, and any other value means
    // disabled.
    if (read(kCacheOffDisableFlag, 1) == 0)
        SetMemberMeta(structure, "bDisableFlag", "ATTR_NAME_CACHE_BOARD",
                      "ATTR_VALUE_CACHE_BOARD_ENABLED");
    else
        SetMemberMeta(structure, "bDisableFlag", "ATTR_NAME_CACHE_BOARD",
                      "ATTR_VALUE_CACHE_BOARD_DISABLED", kCacheStatusInformational);

    // Cache flags: named bits only, set ones only.
    const std::uint64_t status = read(kCacheOffStatus, 4);
    // dwStatus is looked up once here, and the entries of the set flags go below it in table
    // order, which is ascending by bit.
    const Node statusMember = FindChildByName(structure, "dwStatus");
    for (const CacheFlagRow& row : kCacheFlagRows)
        if (((status >> row.bit) & 1u) != 0)
            AddSetBit(statusMember, static_cast<unsigned char>(row.bit), "ATTR_NAME_CACHE_FLAG",
                      row.text, row.status);

    // The disable reason means something only while the cache is disabled (bit 1 or 2).
    if ((status & 0x6u) != 0) {
        // The two code bytes are handed to the text lookup as a pointer, and nullptr goes in
        // instead when the reply ends before both of them. The severity is taken separately from
        // the numeric value of the same two bytes.
        const std::uint8_t* code = bytes + kCacheOffDisableCode;
        const std::string text =
            CacheDisableCodeText(size >= kCacheOffDisableCode + 2 ? code : nullptr);
        SetMemberMeta(
            structure, "wCacheDisableCode", "ATTR_NAME_CACHE_STATE_DISABLE_CODE", text.c_str(),
            DisableCodeIsCritical(read(kCacheOffDisableCode, 2)) ? ATTR_VALUE_STATUS_CRITICAL
                                                                 : kCacheStatusWarning);
    }

    setSize("wTotalMemorySize", "ATTR_NAME_CACHE_SIZE_TOTAL", kCacheOffTotalSize);
    setSize("wNonBatteryBackedMemorySize", "ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC",
            kCacheOffNonBacked);
    setSize("wTotalAvailableMemorySize", "ATTR_NAME_CACHE_SIZE_TOTAL", kCacheOffAvailable);

    // Bit 6 is tested before the general nonzero test and wins over the other bits: 0x41 is
    // reported as a checksum error with a warning, 0x01 as an NVRAM failure with critical status.
    // Zero leaves the member without a meaning.
    const std::uint64_t nvram = read(kCacheOffNvram, 1);
    if ((nvram & 0x40u) != 0)
        SetMemberMeta(structure, "bNVRAMLoadStatus", "ATTR_NAME_NVRAM_LOAD_STATUS",
                      "ATTR_VALUE_NVRAM_LOAD_STATUS_CHECKSUM_ERROR", kCacheStatusWarning);
    else if (nvram != 0)
        SetMemberMeta(structure, "bNVRAMLoadStatus", "ATTR_NAME_NVRAM_LOAD_STATUS",
                      "ATTR_VALUE_NVRAM_LOAD_STATUS_NVRAM_FAILURE", ATTR_VALUE_STATUS_CRITICAL);

    // Extended map: on controllers with more than 32 logical drives. It is read only where it
    // lies wholly inside the bytes received, whatever offset and bit count the device announces.
    if (transport.GetMaxLogicalDrives() > 32) {
        // Held in 16 bits, the width of the field, as this value is also written to the tree as
        // the member's offset.
        const auto mapOffset = static_cast<std::uint16_t>(read(kCacheOffExtendedOffset, 2));
        // These defaults cover a structure too short to announce its own map: the map is then the
        // first four bytes of the reply, the same 32 bits as the legacy map.
        std::uint64_t from = 0, length = 4;
        // The announced offset and drive capacity are used once the fixed length passes 9. The
        // capacity is rounded up to whole bytes: 64 drives take 8 bytes, 65 take 9.
        if (read(kCacheOffFixedLength, 4) > 9) {
            from = mapOffset;
            length = (read(kCacheOffMaxLogical, 2) + 7) / 8;
        }
        // The offset is compared first so that size - from cannot wrap around in unsigned
        // arithmetic. A map ending exactly at the end of the reply is accepted: with size 300 and
        // from 260, a length of 40 passes and 41 does not. When the test fails, no extended member
        // is added at all.
        if (from <= size && length <= size - from) {
            // This member is put together by hand, with its type, size, offset, name and value,
            // since its place and length come from the reply. The size is given in bits, so an
            // 8-byte map is entered as 64.
            Core::AttributeMap map;
            map[ATTR_NAME_TYPE].Assign(std::string("BYTE []"));
            map[ATTR_NAME_SIZE].Assign(static_cast<std::uint64_t>(length * 8));
            map[ATTR_NAME_OFFSET].Assign(mapOffset);
            map[ATTR_NAME_NAME].Assign(kCacheExtendedMap);
            map[ATTR_NAME_VALUE].Assign(FormatNumber<unsigned char>(bytes + from, length));
            // The entries added below hang on this node. In the byte array, drive n sits in byte n
            // / 8 at bit n % 8, so drive 35 is bit 3 of byte 4. As in the legacy map, a set bit
            // means disabled.
            const Node member = AddNode(structure, ATTR_NAME_MEMBER, map);
            // Counted in 32 bits: a 16-bit counter never passes a capacity of 65536 bits.
            for (std::uint32_t n = 0; n < length * 8 && n <= 0xFFFF; ++n)
                if (hasDrive(n))
                    AddLogicalDriveBit(member, static_cast<std::uint16_t>(n),
                                       ((bytes[from + n / 8] >> (n % 8)) & 1u) != 0);
        }
    }

    // Backup members only where the adapter reports it can tell them.
    const Core::DevicePtr adapter = self ? Schema::FindOwningAdapter(self) : Core::DevicePtr();
    // Without an owning adapter, or without this attribute on it, the two backup members keep just
    // their catalogue values. The required power type further down does not depend on this check.
    if (adapter && adapter->AttributeEquals(
                       "ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED",
                       "ATTR_VALUE_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED_TRUE")) {
        // Reports set bits that have a name. A value of 0x8002 gives the region error (bit 1) and
        // the unknown error (bit 15).
        const std::uint64_t errors = read(kCacheOffBackupError, 2);
        const Node errorMember = FindChildByName(structure, "wBackupHardwareError");
        for (std::uint16_t bit = 0; bit < 16; ++bit)
            if (kBackupErrorTexts[bit] != nullptr && ((errors >> bit) & 1u) != 0)
                AddSetBit(errorMember, bit, "ATTR_NAME_BACKUP_HARDWARE_ERROR",
                          kBackupErrorTexts[bit]);
        const std::uint64_t green = read(kCacheOffGreen, 1);
        const Node greenMember = FindChildByName(structure, "bGreenBackupFlags");
        // First index is the bit, second its state, so both states have a text. A flag byte of
        // 0x01 reads as preservation enabled (bit 0 set) and preservation not set (bit 1 clear).
        const char* greenTexts[2][2] = {{"ATTR_VALUE_GREEN_BACKUP_FLAGS_PRESERVATION_DISABLED",
                                         "ATTR_VALUE_GREEN_BACKUP_FLAGS_PRESERVATION_ENABLED"},
                                        {"ATTR_VALUE_GREEN_BACKUP_FLAGS_PRESERVATION_NOT_SET",
                                         "ATTR_VALUE_GREEN_BACKUP_FLAGS_PRESERVATION_SET"}};
        // Unlike the error bits above, a clear bit gets an entry as well, which is why the bit's
        // value is written next to its position.
        for (unsigned char bit = 0; bit < 2; ++bit) {
            const int set = static_cast<int>((green >> bit) & 1u);
            Core::AttributeMap map;
            map[ATTR_NAME_VALUE].Assign(bit);
            map[ATTR_NAME_BIT_VALUE].Assign(set);
            map[ATTR_NAME_META_VALUE] =
                MetaPair("ATTR_NAME_GREEN_BACKUP_FLAGS", greenTexts[bit][set]);
            AddNode(greenMember, ATTR_NAME_BIT_POSITION, map);
        }
    }

    // Values 0 to 3 have a text of their own; from 4 up the type is shown as unknown rather than
    // indexing past the table.
    const std::uint64_t powerType = read(kCacheOffPowerType, 1);
    SetMemberMeta(structure, "bRequiredBackupPowerType", "ATTR_NAME_REQUIRED_BACKUP_POWER_TYPE",
                  powerType < 4 ? kRequiredBackupPowerTexts[powerType]
                                : "ATTR_VALUE_REQUIRED_BACKUP_POWER_TYPE_UNKNOWN");
}

}  // namespace Operations
