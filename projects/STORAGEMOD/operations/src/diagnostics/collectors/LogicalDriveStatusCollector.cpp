// The logical drive's status (LOGICAL_DRIVE_STATUS) and, for mirrored and parity-group levels,
// its drive pairs (MIRROR_DRIVE_PAIR_INFO), with their meanings and, on controllers of more than
// 128 drives, the extended maps and per-drive arrays behind their fixed parts.
#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/collectors/DriveMapEntries.h"
#include "STORAGEMOD/operations/src/diagnostics/collectors/FlagRows.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveAttributes.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

namespace {

using LdsNode = ReadDeviceDiagnosticInfo::Node;

// Fixes the structure name so that the readers below pass only a field name. That name is a
// template argument, so it has to be known at compile time, and the place comes back by reference,
// without a copy.
template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& LdsField() {
    return StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_STATUS", F>();
}

// A row holds the bit number, the meta name, the text for a set bit, the text for a clear bit and,
// where given, a status. A null fourth entry means the clear state has no text, so here 0x03
// matches two texts and 0x00 none.
constexpr FlagRows::FlagRow kLdsManagedSedVolumeFlags[] = {
    {0, "ATTR_NAME_MANAGED_SED_VOLUME_FLAGS", "ATTR_VALUE_MANAGED_SED_VOLUME_FLAGS_VOLUME_SECURED",
     nullptr},
    {1, "ATTR_NAME_MANAGED_SED_VOLUME_FLAGS",
     "ATTR_VALUE_MANAGED_SED_VOLUME_FLAGS_REKEY_OR_UNLOCK_IN_PROGRESS", nullptr},
};
// Several of these bits can be set together, so each has a row of its own under the shared meta
// name. For 0x13 the rows of bits 0, 1 and 4 match: spares assigned without a status, rebuilding
// as a warning, and spares activated as informational.
constexpr FlagRows::FlagRow kLdsSpareStatus[] = {
    {0, "ATTR_NAME_SPARE_STATUS", "ATTR_VALUE_SPARE_STATUS_ONE_OR_MORE_SPARES_ASSIGNED", nullptr},
    {1, "ATTR_NAME_SPARE_STATUS", "ATTR_VALUE_SPARE_STATUS_ACTIVATED_SPARE_REBUILDING", nullptr,
     FlagRows::kWarning},
    {2, "ATTR_NAME_SPARE_STATUS", "ATTR_VALUE_SPARE_STATUS_ACTIVATED_SPARE_REBUILT", nullptr},
    {3, "ATTR_NAME_SPARE_STATUS", "ATTR_VALUE_SPARE_STATUS_ACTIVATED_SPARE_FAILED", nullptr,
     FlagRows::kCritical},
    {4, "ATTR_NAME_SPARE_STATUS", "ATTR_VALUE_SPARE_STATUS_ONE_OR_MORE_SPARES_ACTIVATED", nullptr,
     FlagRows::kInformational},
    {5, "ATTR_NAME_SPARE_STATUS", "ATTR_VALUE_SPARE_STATUS_ONE_OR_MORE_SPARES_INACTIVE", nullptr},
};
// This row has a text for both states, so a clear bit 0 has its own wording too, unlike the rows
// of the two tables above.
constexpr FlagRows::FlagRow kLdsMediaExchanged[] = {
    {0, "ATTR_NAME_MEDIA_EXCHANGE_READY", "ATTR_VALUE_MEDIA_EXCHANGE_READY_TRUE",
     "ATTR_VALUE_MEDIA_EXCHANGE_READY_FALSE", FlagRows::kInformational},
};
constexpr FlagRows::FlagRow kLdsCacheFailure[] = {
    {0, "ATTR_NAME_FAILED_FROM_CACHE_DATA_LOSS", "ATTR_VALUE_FAILED_FROM_CACHE_DATA_LOSS_TRUE",
     "ATTR_VALUE_FAILED_FROM_CACHE_DATA_LOSS_FALSE", FlagRows::kCritical},
};
// For 0x05 the rows of bits 0 and 2 match: the rebuild aborted by a read error is critical, the
// failure in a previous power cycle a warning. The two rows for skipped regions give no status.
constexpr FlagRows::FlagRow kLdsUnitFlags[] = {
    {0, "ATTR_NAME_UNIT_FLAGS", "ATTR_VALUE_UNIT_FLAGS_REBUILD_ABORTED_FROM_READ_ERROR", nullptr,
     FlagRows::kCritical},
    {1, "ATTR_NAME_UNIT_FLAGS", "ATTR_VALUE_UNIT_FLAGS_REBUILD_ABORTED_FROM_WRITE_ERROR", nullptr,
     FlagRows::kCritical},
    {2, "ATTR_NAME_UNIT_FLAGS", "ATTR_VALUE_UNIT_FLAGS_FAILED_DURING_PREVIOUS_POWER_CYCLE", nullptr,
     FlagRows::kWarning},
    {3, "ATTR_NAME_UNIT_FLAGS",
     "ATTR_VALUE_UNIT_FLAGS_NEVER_ACCESSED_REGIONS_SKIPPED_DURING_EXPANSION", nullptr},
    {4, "ATTR_NAME_UNIT_FLAGS",
     "ATTR_VALUE_UNIT_FLAGS_NEVER_ACCESSED_REGIONS_SKIPPED_DURING_REBUILD", nullptr},
};
// Requested and running are separate bits for both rekey and encode, so 0x0D reads as encryption
// enabled, rekey requested and rekey running. No row here gives a status.
constexpr FlagRows::FlagRow kLdsEncryptionFlags[] = {
    {0, "ATTR_NAME_ENCRYPTION_FLAGS", "ATTR_VALUE_ENCRYPTION_FLAGS_ENCRYPTION_ENABLED", nullptr},
    {1, "ATTR_NAME_ENCRYPTION_FLAGS", "ATTR_VALUE_ENCRYPTION_FLAGS_ENCRYPTION_KEY_WAIT", nullptr},
    {2, "ATTR_NAME_ENCRYPTION_FLAGS", "ATTR_VALUE_ENCRYPTION_FLAGS_REKEY_REQUESTED", nullptr},
    {3, "ATTR_NAME_ENCRYPTION_FLAGS", "ATTR_VALUE_ENCRYPTION_FLAGS_REKEY_RUNNING", nullptr},
    {4, "ATTR_NAME_ENCRYPTION_FLAGS", "ATTR_VALUE_ENCRYPTION_FLAGS_ENCODE_REQUESTED", nullptr},
    {5, "ATTR_NAME_ENCRYPTION_FLAGS", "ATTR_VALUE_ENCRYPTION_FLAGS_ENCODE_RUNNING", nullptr},
};
constexpr FlagRows::FlagRow kLdsRedundantCablingFlags[] = {
    {0, "ATTR_NAME_REDUNDANT_CABLING_FLAGS",
     "ATTR_VALUE_REDUNDANT_CABLING_FLAGS_FULLY_PATH_REDUNDANT", nullptr},
    {1, "ATTR_NAME_REDUNDANT_CABLING_FLAGS",
     "ATTR_VALUE_REDUNDANT_CABLING_FLAGS_DEGRADED_PATH_REDUNDANCY", nullptr, FlagRows::kWarning},
    {2, "ATTR_NAME_REDUNDANT_CABLING_FLAGS",
     "ATTR_VALUE_REDUNDANT_CABLING_FLAGS_PATH_REDUNDANCY_CHECK_DISABLED", nullptr,
     FlagRows::kWarning},
};

// The status a unit status code carries; none for 0, 2 and 16 up.
const char* UnitStatusSeverity(std::uint8_t code) {
    // The severities do not follow the order of the codes, so the cases are listed one by one
    // rather than compared as ranges: 7 is a warning, 8 and 9 are critical, 10 is informational
    // and 13 is critical again.
    switch (code) {
        case 1:
        case 8:
        case 9:
        case 13:
            return FlagRows::kCritical;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            return FlagRows::kWarning;
        case 10:
        case 11:
        case 12:
        case 14:
        case 15:
            return FlagRows::kInformational;
        default:
            // Null stands for "no status". It is also what the bExpandFailure annotation passes
            // for a zero code, so callers can hand this result on without a test.
            return nullptr;
    }
}

// An index entry {VALUE index, ASSOCIATION key of drive[, STATUS]} appended to member.
LdsNode AddDriveIndexEntry(const LdsNode& member, std::uint64_t index, std::uint64_t drive,
                           const char* status = nullptr) {
    // Both numbers are narrowed to 16 bits. The callers' indexes come from loops bounded by 32,
    // 128 or an array's capacity, and the drive is either that same index or a byte or word taken
    // from the structure.
    Core::AttributeMap map;
    map[ATTR_NAME_VALUE].Assign(static_cast<unsigned short>(index));
    map[ATTR_NAME_ASSOCIATION] = Core::AttributeValue(
        ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(static_cast<unsigned short>(drive)));
    // Without a status the attribute is left out altogether, so a reader of the tree has to treat
    // a missing STATUS as "nothing to report".
    if (status != nullptr) map[ATTR_NAME_STATUS].Assign(status);
    return ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_INDEX, map);
}

// A per-drive word array read through its template as an added "WORD []" member: SIZE the element
// count (0 when its place did not fit the reply), OFFSET the value of its offset word.
template <class Array>
LdsNode AddWordArrayMember(const LdsNode& structure, const char* name, const Array& array,
                           const typename Array::Structure& buffer) {
    // The offset word is a field of the fixed part, so it is read and reported even when the array
    // it points to could not be read. This leaves the offset visible beside a SIZE of 0.
    const auto offset = static_cast<std::uint16_t>(
        Schema::Field::Read(buffer.Bytes(), buffer.ByteSize(), Array::ExtendedOffset()));
    // Taken once, because SIZE and VALUE must agree: an unread array gets 0 elements and an empty
    // text, and its bytes are not touched.
    const bool read = array.IsRead();
    Core::AttributeMap member;
    member[ATTR_NAME_TYPE] = Core::AttributeValue(std::string("WORD []"));
    member[ATTR_NAME_SIZE] = Core::AttributeValue(std::uint64_t{read ? array.Capacity() : 0});
    member[ATTR_NAME_OFFSET] = Core::AttributeValue(offset);
    member[ATTR_NAME_NAME].Assign(name);
    member[ATTR_NAME_VALUE] =
        Core::AttributeValue(read ? ReadDeviceDiagnosticInfo::FormatNumber<unsigned short>(
                                        array.GetBytes(), array.GetSize())
                                  : std::string());
    // The new node is returned because the callers hang their per-drive index entries under it.
    return ReadDeviceDiagnosticInfo::AddNode(structure, ATTR_NAME_MEMBER, member);
}

// The seven maps and arrays of a controller of more than 128 drives, in their fixed order.
void AddExtendedStatusMembers(const LdsNode& structure, const BMICDevice& transport,
                              const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& buffer,
                              const ReadDeviceDiagnosticInfo::BitMap& driveSet) {
    using DriveMapEntries::AddExtendedMapMember;
    using DriveMapEntries::MapSize;
    AddExtendedMapMember<LogicalDriveStatusFailedDriveMap>(structure, "bExtendedDriveFailureMap",
                                                           transport, buffer, MapSize::kBytes);
    AddExtendedMapMember<LogicalDriveStatusReplacementDriveMap>(
        structure, "bExtendedReplacementDriveMap", transport, buffer, MapSize::kBytes);
    // Declared here instead of inside the call because its bits are needed again below: they
    // choose which words of the spare-to-replace array get an entry. The map member therefore has
    // to be added before that loop runs.
    LogicalDriveStatusActiveSpareMap activeSpares(transport);
    AddExtendedMapMember<LogicalDriveStatusActiveSpareMap>(
        structure, "bExtendedActiveSpareMap", transport, buffer, MapSize::kBytes, &activeSpares);
    AddExtendedMapMember<LogicalDriveStatusReplacedMarkedOKMap>(
        structure, "bExtendedReplacedMarkedOKMap", transport, buffer, MapSize::kBytes);

    const LogicalDriveStatusSpareToReplaceArray spareToReplace(transport, buffer);
    const LdsNode spares =
        AddWordArrayMember(structure, "wExtendedSpareToReplaceMap", spareToReplace, buffer);
    // The test for IsRead is part of the loop condition, so an unread array gives no pass and
    // Entry is not dereferenced. The index is the spare and the word is the drive it stands in
    // for: with bit 130 set and word 130 holding 12, the entry is VALUE 130 with the key of drive
    // 12.
    for (std::uint64_t n = 0; spareToReplace.IsRead() && n < spareToReplace.Capacity(); ++n)
        if (activeSpares.IsBitSet(n)) AddDriveIndexEntry(spares, n, *spareToReplace.Entry(n));

    const LogicalDriveStatusRemapCountArray remaps(transport, buffer);
    const LdsNode counts = AddWordArrayMember(structure, "wExtendedRemapCount", remaps, buffer);
    // Here the filter is the set of drives passed in, not a map from the reply. Each drive of that
    // set gets an entry even when its count is 0, and a count above 0 adds the warning status.
    for (std::uint64_t n = 0; remaps.IsRead() && n < remaps.Capacity(); ++n)
        if (ReadDeviceDiagnosticInfo::IsBitSet(driveSet.data(), n))
            AddDriveIndexEntry(counts, n, n, *remaps.Entry(n) != 0 ? FlagRows::kWarning : nullptr);

    AddExtendedMapMember<LogicalDriveStatusRedundantPathFailureMap>(
        structure, "bExtendedRedundantPathFailureMap", transport, buffer, MapSize::kBytes);
}

// Adds meanings to members that already exist under the structure node and looks them up by name,
// so DecodeStructure has to have filled that node first. The values are read again from the raw
// reply, not from the decoded texts.
void ExplainLogicalDriveStatus(const LdsNode& structure, const BMICDevice& transport,
                               const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& buffer,
                               const ReadDeviceDiagnosticInfo::BitMap& driveSet) {
    const std::uint8_t* bytes = buffer.Bytes();
    const std::uint64_t size = buffer.ByteSize();
    // The lambdas capture by reference and share the one byte pointer and size taken above. Each
    // read passes the size along, so a short reply is handled at the read and not by every caller.
    const auto value = [&](const StructureCatalogue::FieldPlace& place) {
        return Schema::Field::Read(bytes, size, place);
    };
    const auto member = [&](const char* name) {
        return ReadDeviceDiagnosticInfo::FindChildByName(structure, name);
    };
    // A 16-byte map of the structure (zero when it lies outside the reply).
    const auto map16 = [&](const StructureCatalogue::FieldPlace& place) {
        // The place is tested before its offset is added to the pointer. A map outside the reply
        // becomes an empty one, which makes the loops over its bits add nothing.
        return Schema::Field::Inside(size, place)
                   ? ReadDeviceDiagnosticInfo::CopyUpTo16Bytes(bytes + place.offset, place.size)
                   : ReadDeviceDiagnosticInfo::BitMap{};
    };
    // Element n of a byte or word array of the structure (0 outside the reply).
    const auto element = [&](const StructureCatalogue::FieldPlace& place, std::uint64_t n,
                             unsigned width) {
        // The width is the element size in bytes: 1 for the two spare-to-replace arrays and 2 for
        // the remap counts. A wrong width would read the wrong element for every n above 0.
        return Schema::Field::Read(bytes, size, place.Element(n, width));
    };

    // Kept in a variable because it is used twice: for the severity here, and further down to
    // decide whether the rebuilding drive fields are explained.
    const auto unitStatus = static_cast<std::uint8_t>(value(LdsField<"bUnitStatus">()));
    Core::AttributeValue code;
    code.Assign(static_cast<unsigned char>(unitStatus));
    MemberAnnotations::SetMemberMeta(member("bUnitStatus"), ATTR_NAME_STATUS, code,
                                     UnitStatusSeverity(unitStatus));
    FlagRows::AddFlagRows(structure, "bManagedSEDVolumeFlags",
                          value(LdsField<"bManagedSEDVolumeFlags">()), kLdsManagedSedVolumeFlags);
    FlagRows::AddFlagRows(structure, "bSpareStatus", value(LdsField<"bSpareStatus">()),
                          kLdsSpareStatus);
    // The 32-bit map selects which bytes of bSpareToReplaceMap count. With 0x00000104 bits 2 and 8
    // are set, so bytes 2 and 8 give the replaced drives and the other 30 bytes get no entry.
    const std::uint64_t activeSpares32 = value(LdsField<"dwActiveSpareMap">());
    for (std::uint64_t n = 0; n < 32; ++n)
        if (((activeSpares32 >> n) & 1u) != 0)
            AddDriveIndexEntry(member("bSpareToReplaceMap"), n,
                               element(LdsField<"bSpareToReplaceMap">(), n, 1));
    FlagRows::AddFlagRows(structure, "bMediaExchanged", value(LdsField<"bMediaExchanged">()),
                          kLdsMediaExchanged);
    FlagRows::AddFlagRows(structure, "bCacheFailure", value(LdsField<"bCacheFailure">()),
                          kLdsCacheFailure);
    // The reason text is attached for every code, 0 included, while the critical status is added
    // only when the code is not 0.
    const auto expandFailure = static_cast<std::uint8_t>(value(LdsField<"bExpandFailure">()));
    MemberAnnotations::SetMemberMeta(member("bExpandFailure"), "ATTR_NAME_EXPAND_FAILURE_REASON",
                                     Core::AttributeValue(ExpandFailureReasonText(expandFailure)),
                                     expandFailure != 0 ? FlagRows::kCritical : nullptr);
    FlagRows::AddFlagRows(structure, "bUnitFlags", value(LdsField<"bUnitFlags">()), kLdsUnitFlags);
    // The map returned by map16 is a temporary. It lives until the end of the full expression, so
    // the pointer from data() is valid during this call but must not be stored for later.
    DriveMapEntries::AddDriveBits(member("pbBigDriveFailureMap"),
                                  map16(LdsField<"pbBigDriveFailureMap">()).data());
    // 128 is the number of bits in a 16-byte map. Index and drive are the same number here, and a
    // drive with no remaps still gets its entry, without a status.
    for (std::uint64_t n = 0; n < 128; ++n)
        if (ReadDeviceDiagnosticInfo::IsBitSet(driveSet.data(), n))
            AddDriveIndexEntry(
                member("pwBigRemapCount"), n, n,
                element(LdsField<"pwBigRemapCount">(), n, 2) != 0 ? FlagRows::kWarning : nullptr);
    DriveMapEntries::AddDriveBits(member("pbBigReplacementDriveMap"),
                                  map16(LdsField<"pbBigReplacementDriveMap">()).data());
    // This map is held in a variable, unlike its neighbours, because it is used twice: for its own
    // drive bits and as the filter for the spare-to-replace bytes below.
    const ReadDeviceDiagnosticInfo::BitMap activeSpares = map16(LdsField<"pbBigActiveSpareMap">());
    DriveMapEntries::AddDriveBits(member("pbBigActiveSpareMap"), activeSpares.data());
    // A byte is looked at only where the spare's bit is set. With bit 40 set and byte 40 holding
    // 3, the entry is VALUE 40 with the key of drive 3.
    for (std::uint64_t n = 0; n < 128; ++n)
        if (ReadDeviceDiagnosticInfo::IsBitSet(activeSpares.data(), n))
            AddDriveIndexEntry(member("pbBigSpareToReplaceMap"), n,
                               element(LdsField<"pbBigSpareToReplaceMap">(), n, 1));
    DriveMapEntries::AddDriveBits(member("pbBigReplacedMarkedOKMap"),
                                  map16(LdsField<"pbBigReplacedMarkedOKMap">()).data());
    // Outside code 5 both fields keep their plain decoded values and get no link to a drive.
    if (unitStatus == 5) {
        // The word names the rebuilding drive (FFFFh: none); the byte only while it fits.
        const std::uint64_t word = value(LdsField<"wExtendedDriveRebuilding">());
        // The word decides whether the byte can be used, but the link is built from the byte
        // itself. A word of 0x0012 links both members, 0x0120 only the word, and 0xFFFF neither.
        if (word <= 0xFF) {
            const auto byte = static_cast<unsigned short>(value(LdsField<"bBigDriveRebuilding">()));
            DriveMapEntries::SetMemberAttribute(
                member("bBigDriveRebuilding"), ATTR_NAME_ASSOCIATION,
                Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(byte)));
        }
        if (word != 0xFFFF)
            DriveMapEntries::SetMemberAttribute(
                member("wExtendedDriveRebuilding"), ATTR_NAME_ASSOCIATION,
                Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(
                    static_cast<unsigned short>(word))));
    }
    FlagRows::AddFlagRows(structure, "bEncryptionFlags", value(LdsField<"bEncryptionFlags">()),
                          kLdsEncryptionFlags);
    FlagRows::AddFlagRows(structure, "bRedundantCablingFlags",
                          value(LdsField<"bRedundantCablingFlags">()), kLdsRedundantCablingFlags);
    DriveMapEntries::AddDriveBits(member("pbBigRedundantPathFailureMap"),
                                  map16(LdsField<"pbBigRedundantPathFailureMap">()).data());
    // The 16-byte maps above end at drive 127, so the extended members are added only beyond that;
    // a controller of exactly 128 drives is fully covered without them.
    if (transport.GetMaxPhysicalDrives() > 128)
        AddExtendedStatusMembers(structure, transport, buffer, driveSet);
}

// Mirrored levels name each drive's partner, the other levels read here its group.
bool ReadsMirrorPairs(const std::string& level) {
    // The level is a std::string, so this compares the text and not the pointers. A level missing
    // from the list returns false, and the pair command is then not sent for it.
    for (const char* candidate : {ATTR_VALUE_RAID_1, ATTR_VALUE_RAID_10, ATTR_VALUE_RAID_1TVL,
                                  ATTR_VALUE_RAID_10TVL, ATTR_VALUE_RAID_50, ATTR_VALUE_RAID_60})
        if (level == candidate) return true;
    return false;
}

// One index entry {VALUE n, META_VALUE (metaName, decimal text of word), ASSOCIATION key of n}.
void AddPairEntry(const LdsNode& member, std::uint64_t n, const char* metaName,
                  std::uint64_t word) {
    // ASSOCIATION is the drive the entry belongs to, while its partner or group is the decimal
    // text in META_VALUE. For drive 4 with word 0x0012 the entry holds VALUE 4, the text 18 and
    // the key of drive 4.
    Core::AttributeMap map;
    map[ATTR_NAME_VALUE].Assign(static_cast<unsigned short>(n));
    map[ATTR_NAME_META_VALUE] = MemberAnnotations::MetaPair(
        metaName, Core::AttributeValue(Common::UInt16ToString(static_cast<std::uint16_t>(word))));
    map[ATTR_NAME_ASSOCIATION] = Core::AttributeValue(
        ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(static_cast<unsigned short>(n)));
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_INDEX, map);
}

}  // namespace

void ReadDeviceDiagnosticInfo::CollectLogicalDriveStatus(Schema::LogicalDrive& drive,
                                                         std::uint16_t number,
                                                         const BitMap& driveSet, const Node& root) {
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number);
    // On failure only the command's status is recorded under the root, and no structure node is
    // made, so the report has no empty structure.
    if (!status.Execute(drive)) {
        AddCommandStatus(status, "LOGICAL_DRIVE_STATUS", root);
        return;
    }
    const Node node = AddStructureNode(root, "LOGICAL_DRIVE_STATUS");
    // Decoding comes first because it creates the members that the next call finds by name and
    // annotates.
    DecodeStructure("LOGICAL_DRIVE_STATUS", status.GetBytes(), status.GetBufferSize(), node,
                    drive.GetSelf());
    ExplainLogicalDriveStatus(node, drive, status.GetBuffer(), driveSet);
}

void ReadDeviceDiagnosticInfo::CollectMirrorDrivePairs(Schema::LogicalDrive& drive,
                                                       std::uint16_t number, const BitMap& driveSet,
                                                       const Node& root) {
    // The attribute is tested for presence before its text is read. A drive without a level, or
    // with one that has no pairs here, ends without a command and without a node.
    if (!drive.HasAttribute(ATTR_NAME_RAID) ||
        !ReadsMirrorPairs(drive.GetAttributeString(ATTR_NAME_RAID)))
        return;
    SenseLogicalDriveCommand<MirrorDrivePairInfoTrait> pairs(number);
    if (!pairs.Execute(drive)) {
        AddCommandStatus(pairs, "MIRROR_DRIVE_PAIR_INFO", root);
        return;
    }
    const Node node = AddStructureNode(root, "MIRROR_DRIVE_PAIR_INFO");
    const std::uint8_t* bytes = pairs.GetBytes();
    const std::uint64_t size = pairs.GetBufferSize();
    DecodeStructure("MIRROR_DRIVE_PAIR_INFO", bytes, size, node, drive.GetSelf());
    const std::string level = drive.GetAttributeString(ATTR_NAME_RAID);
    // The same words mean different things by level, so the meta name has to be chosen: RAID 1 and
    // RAID 10 name a partner drive, and the other four accepted levels a parity group.
    const char* metaName = level == ATTR_VALUE_RAID_1 || level == ATTR_VALUE_RAID_10
                               ? ATTR_NAME_ASSOCIATION
                               : "ATTR_NAME_PARITY_GROUP";
    const auto& paired =
        StructureCatalogue::CatalogueField<"MIRROR_DRIVE_PAIR_INFO", "pwPairedDrive">();
    // Covers the 256 words of the fixed part. Words are 2 bytes wide, and only those of drives in
    // the passed set get an entry.
    for (std::uint64_t n = 0; n < 256; ++n)
        if (IsBitSet(driveSet.data(), n))
            AddPairEntry(FindChildByName(node, "pwPairedDrive"), n, metaName,
                         Schema::Field::Read(bytes, size, paired.Element(n, 2)));
    const auto& perUnit =
        StructureCatalogue::CatalogueField<"MIRROR_DRIVE_PAIR_INFO",
                                           "wMaximumPhysicalDrivesPerLogicalUnit">();
    // At exactly 512 the method still ends here. A reply too short to hold the field reads as 0
    // and ends here too, without an extended member.
    if (Schema::Field::Read(bytes, size, perUnit) <= 512) return;
    // Past 512 drives per unit the words are also reported where the controller keeps them all.
    const MirrorDrivePairPairedDriveArray words(drive, pairs.GetBuffer());
    const Node extended =
        AddWordArrayMember(node, "wExtendedPairedDrive", words, pairs.GetBuffer());
    // This loop starts at 0 again, so drives below 256 appear both here and under pwPairedDrive.
    // An unread array leaves the member with SIZE 0 and no entries.
    for (std::uint64_t n = 0; words.IsRead() && n < words.Capacity(); ++n)
        if (IsBitSet(driveSet.data(), n))
            AddPairEntry(extended, n, ATTR_NAME_ASSOCIATION, *words.Entry(n));
}

}  // namespace Operations
