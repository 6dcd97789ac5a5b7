// What mirror- and parity-group discovery share: the paired-drive table a controller reports for a
// logical drive (5Dh) and the ways its entries group the array's data drives. Entry n belongs to
// drive index n: for RAID 1 and 10 the partner's index, for other levels the drive's group number.
// Entries 0 to 255 are pwPairedDrive's words; from 256 on they sit at wOffsetToExtendedPairedDrive.
// An entry is read only when wholly inside the reply; a data drive whose entry is not makes the
// forming false (no group at all). Group numbers are 8-bit: drives needing one above 255 get no
// group.
// A table and its groups belong to one discovery run.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/inc/CopyPtr.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/MemberGroup.h"

namespace Schema {
class LogicalDrive;
}

namespace Operations {

// Group number -> member drive indexes, in ascending order of number.
using DriveGroups = std::map<std::uint8_t, Schema::MemberList>;

class PairedDriveTable {
public:
    // Sends MIRROR DRIVE PAIR INFO for the logical drive through its BMIC transport; false (an
    // empty table) when the command fails.
    bool Read(Schema::LogicalDrive& drive);
    // Entry of drive index n; false when the reply does not hold it.
    bool Entry(std::uint64_t n, std::uint16_t& value) const;
    // A reply as the controller would give it (tests).
    void Assign(const Common::copy_ptr<MirrorDrivePairInfoTrait::Structure>& reply) {
        reply_ = reply;
    }

private:
    // Empty until a reply was read.
    Common::copy_ptr<MirrorDrivePairInfoTrait::Structure> reply_{std::uint64_t{0}};
};

// Mirrored pairs (mirror groups of RAID 1 and 10, parity groups of RAID 10): walking the data
// drives upward, each drive not yet taken forms the next group with its partner, whose bit is
// then taken too; the partner is a member whether or not it is a data drive.
bool FormPairGroups(const DriveMap& data, const PairedDriveTable& table, DriveGroups& groups);
// RAID 10TVL mirror groups: groups 0 to (data drives / 3) - 1, each of the data drives whose entry
// names it.
bool FormNamedMirrorGroups(const DriveMap& data, const PairedDriveTable& table,
                           DriveGroups& groups);
// RAID 1TVL: the data drives queued by entry (0 to 95); the three drives at the front of queue k
// go, in order, to groups 2, 1 and 0. No group at all for an entry of 96 or more, a drive count
// that is not a multiple of 3, or a queue that holds fewer than three when its turn comes.
bool FormTripleMirrorGroups(const DriveMap& data, const PairedDriveTable& table,
                            DriveGroups& groups);
// Parity groups of RAID 50, 60 and 10TVL: each data drive joins the group of its entry's low byte.
bool FormParityGroups(const DriveMap& data, const PairedDriveTable& table, DriveGroups& groups);

using FormGroups = bool (*)(const DriveMap& data, const PairedDriveTable& table,
                            DriveGroups& groups);
// How a discovery forms the groups of a RAID level (ATTR_VALUE_RAID_*); null for a level it does
// not serve.
using ChooseFormer = FormGroups (*)(const std::string& raid);
// A new group device.
using MakeGroup = Common::shared_ptr<Core::Device> (*)(std::uint8_t number,
                                                       const Schema::MemberList& members);

// The groups of a logical drive: the data drives of its owning array and its paired-drive table,
// formed by form; empty when it has no owning array, the command fails or form answers false.
DriveGroups ReadDriveGroups(Schema::LogicalDrive& drive, FormGroups form);
// The body of both discoveries: for a drive whose ATTR_NAME_RAID the discovery serves, its groups
// are made and handed to it in ascending number; nothing is sent for any other drive.
void PlaceDriveGroups(Schema::LogicalDrive& drive, ChooseFormer formerOf, MakeGroup make);

}  // namespace Operations
