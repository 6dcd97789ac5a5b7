/*
 * Turns the controller's paired-drive table into group devices placed on a logical drive.
 * PlaceDriveGroups picks a forming function by RAID level, and ReadDriveGroups gives it the owning
 * array's data drives and a freshly read table. The forming functions walk the drive indexes
 * upward and look them up through PairedDriveTable::Entry. They write into the map as they go, so
 * a false result makes ReadDriveGroups throw away what was formed and no partial set reaches the
 * logical drive.
 */
#include "STORAGEMOD/operations/src/discovery/PairedDriveGroups.h"

#include <deque>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

namespace Operations {

namespace {

constexpr auto kPairedDrives = &CatalogueField<"MIRROR_DRIVE_PAIR_INFO", "pwPairedDrive">;
constexpr auto kExtendedPairedDrives =
    &CatalogueField<"MIRROR_DRIVE_PAIR_INFO", "wOffsetToExtendedPairedDrive">;

// Groups are keyed by std::uint8_t, so 256 is the most that fit; a group numbered 256 would wrap
// onto key 0.
constexpr std::uint64_t kGroupNumbers = 256;
constexpr std::uint16_t kTripleMirrorQueues = 96;

}  // namespace

bool PairedDriveTable::Read(Schema::LogicalDrive& drive) {
    SenseLogicalDriveCommand<MirrorDrivePairInfoTrait> command(Schema::GetDriveNumber(drive));
    if (!command.Execute(static_cast<BMICForwardDevice&>(drive))) {
        // Drops the reply of an earlier Read, so that Entry cannot answer from old data after a
        // failure.
        reply_ = Common::copy_ptr<MirrorDrivePairInfoTrait::Structure>(std::uint64_t{0});
        return false;
    }
    reply_ = command.GetBuffer();
    return true;
}

bool PairedDriveTable::Entry(std::uint64_t n, std::uint16_t& value) const {
    // The table's size is in bytes and each entry is a 16-bit word, hence the halving.
    const std::uint64_t inTable = kPairedDrives().size / 2;
    std::uint64_t at = 0;
    if (n < inTable) {
        at = kPairedDrives().offset + 2 * n;
    } else {
        const std::uint64_t extended = kExtendedPairedDrives().Number(reply_);
        // An offset of zero is taken to mean that the reply has no extended table.
        if (extended == 0) return false;
        at = extended + 2 * n;
    }
    // Both bytes of the entry must lie inside the reply; otherwise value is left untouched.
    if (!Schema::Field::Inside(reply_.ByteSize(), at, 2)) return false;
    value = Schema::Field::Read16(reply_.Bytes(), reply_.ByteSize(), at);
    return true;
}

bool FormPairGroups(const DriveMap& data, const PairedDriveTable& table, DriveGroups& groups) {
    // A working copy, because the bits are cleared as drives are taken while the caller's map must
    // stay as it is.
    PhysicalDriveMap untaken = PhysicalDriveMap::CopyFrom(data);
    std::uint64_t next = 0;
    for (std::uint64_t n = 0; n < data.BitCapacity() && next < kGroupNumbers; ++n) {
        if (!untaken.IsBitSet(n)) continue;
        std::uint16_t partner = 0;
        if (!table.Entry(n, partner)) return false;
        groups[static_cast<std::uint8_t>(next++)] =
            Schema::MemberList{static_cast<std::uint16_t>(n), partner};
        untaken.ClearBit(n);
        // Keeps the pair from forming twice. With data drives 0 to 3 and entries 0 -> 2 and 1 ->
        // 3, the groups are 0 {0, 2} and 1 {1, 3}; without this, drive 2 would start a group of
        // its own. The entry of a taken partner is never looked up, so its absence does not fail
        // the forming.
        untaken.ClearBit(partner);
    }
    return true;
}

bool FormNamedMirrorGroups(const DriveMap& data, const PairedDriveTable& table,
                           DriveGroups& groups) {
    // Nine data drives allow groups 0 to 2. A drive whose entry is 3 or more is left out without
    // failing the rest, unlike a drive whose entry cannot be read.
    const std::uint64_t count = data.CountSetBits() / 3;
    for (std::uint64_t n = 0; n < data.BitCapacity(); ++n) {
        if (!data.IsBitSet(n)) continue;
        std::uint16_t group = 0;
        if (!table.Entry(n, group)) return false;
        if (group < count && group < kGroupNumbers)
            groups[static_cast<std::uint8_t>(group)].PushBack(static_cast<std::uint16_t>(n));
    }
    return true;
}

bool FormTripleMirrorGroups(const DriveMap& data, const PairedDriveTable& table,
                            DriveGroups& groups) {
    std::vector<std::deque<std::uint16_t>> queues(kTripleMirrorQueues);
    std::uint64_t count = 0;
    for (std::uint64_t n = 0; n < data.BitCapacity(); ++n) {
        if (!data.IsBitSet(n)) continue;
        std::uint16_t queue = 0;
        if (!table.Entry(n, queue) || queue >= kTripleMirrorQueues) return false;
        queues[queue].push_back(static_cast<std::uint16_t>(n));
        ++count;
    }
    if (count % 3 != 0) return false;
    Schema::MemberList copies[3];
    // Takes one triple from each of the first count / 3 queues. If each of them holds three, they
    // account for all the drives, so success leaves none unplaced. With drives 0, 2, 4 in queue 0
    // and 1, 3, 5 in queue 1, group 2 gets {0, 1}, group 1 {2, 3} and group 0 {4, 5}.
    for (std::uint64_t k = 0; k < count / 3; ++k) {
        // More triples than queues: the queues past the last hold none.
        if (k >= queues.size() || queues[k].size() < 3) return false;
        for (int copy = 2; copy >= 0; --copy) {
            copies[copy].PushBack(queues[k].front());
            queues[k].pop_front();
        }
    }
    for (std::uint8_t g = 0; g < 3; ++g) groups[g] = copies[g];
    return true;
}

bool FormParityGroups(const DriveMap& data, const PairedDriveTable& table, DriveGroups& groups) {
    for (std::uint64_t n = 0; n < data.BitCapacity(); ++n) {
        if (!data.IsBitSet(n)) continue;
        std::uint16_t group = 0;
        if (!table.Entry(n, group)) return false;
        // Entries that differ only in the high byte share a group: 0x0002 and 0x0102 both go to
        // group 2.
        groups[static_cast<std::uint8_t>(group & 0xFF)].PushBack(static_cast<std::uint16_t>(n));
    }
    return true;
}

DriveGroups ReadDriveGroups(Schema::LogicalDrive& drive, FormGroups form) {
    DriveGroups groups;
    auto* array = dynamic_cast<Schema::Array*>(Schema::FindOwningArray(drive.GetSelf()).Get());
    PairedDriveTable table;
    // The array is tested first, so no command is sent for a drive without an owning array. An
    // owner of another class also ends here, since the cast then gives null.
    if (array == nullptr || !table.Read(drive)) return groups;
    if (!form(array->GetDataDriveMap(), table, groups)) groups.clear();
    return groups;
}

void PlaceDriveGroups(Schema::LogicalDrive& drive, ChooseFormer formerOf, MakeGroup make) {
    if (!drive.HasAttribute(ATTR_NAME_RAID)) return;
    const FormGroups form = formerOf(drive.GetAttributeString(ATTR_NAME_RAID));
    // A level that is not served returns before the controller is asked anything.
    if (form == nullptr) return;
    for (const auto& [number, members] : ReadDriveGroups(drive, form))
        drive.ReceiveDevice(make(number, members));
}

}  // namespace Operations
