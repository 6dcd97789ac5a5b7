// RAID arithmetic of the configuration planning: how many drives a RAID level needs, how many of
// them carry data, how wide a mirror or parity group is. Levels are ATTR_VALUE_RAID_* texts
// compared whole; any other text matches no rule. Drive counts n, parity-group counts g (RAID 50
// and 60) and data-drive counts are unsigned 16-bit and wrap (RAID 6 with one drive has 65535
// data drives). The size of a new logical drive and the transformation-memory check are members of
// Schema::LogicalDrive (LogicalDrive.h), as are the forms that fill missing inputs from a drive.
//
// Thread-safety: pure functions.
#pragma once

#include <cstdint>
#include <string>

// Whether n drives (in g parity groups) form a valid layout of level; writes the data-drive count
// to dataDrives (RAID 50 / 60 only when valid; RAID 1E and unknown levels never).
bool ValidateRaidDriveCount(std::string level, std::uint16_t n, std::uint16_t g,
                            std::uint16_t& dataDrives);
// The data-drive count ValidateRaidDriveCount writes; 0 when it writes none.
std::uint16_t RaidDataDriveCount(std::uint16_t n, std::string level, std::uint16_t g);
// Data drives in each mirror or parity group (signed: RAID 5 of 0 drives gives -1).
std::int64_t RaidDataDrivesPerGroup(std::uint16_t n, std::string level, std::uint16_t g);
// Drives in each mirror or parity group: n / 2 for RAID 1 and 10, n / 3 for the triple mirrors,
// n for RAID 0, n / g otherwise (n without a group count, except RAID 50 / 60, which give 0).
std::uint64_t RaidGroupWidth(std::uint16_t n, std::string level, std::uint16_t g);
