// The index predicates the browser's exchange sort (SortRange) orders device lists with, and the
// drive and enclosure orders of the drive selectors; the device orders themselves
// (ComparePortBoxBay and the others, SortDevicesByPortBoxBay and the other sorts) are shared with
// the console: LIBKVTCOMMON/src/services/DeviceOrders.h.
//
// As those, each test answers whether a may stay before b, and true when an attribute or device it
// needs is missing: use them with SortRange only, never with std::sort or an ordered map.
// - The index predicates find the devices of two indexes of their id list through the device
//   manager; LogicalDriveFirstIndexPredicate puts logical drives (by array, then data offset)
//   first, then data drives, then the rest, each by location.
// - CompareDriveSize (ATTR_NAME_TOTAL_KB, ties by location) and CompareDriveBay fall back to the
//   ids' text order; GetDriveParentId is the drive's holder (its parent, or the cage's parent);
//   GetEnclosureLabel the text enclosures are ordered by.
// - GetDrivePortId: the id of the port the drive hangs on: a port below the master device named
//   as the drive's ATTR_NAME_PORT, else the associated port reached through the drive's active
//   path, else its first associated port, else "STR_UNKNOWN". While a DrivePortIdScope is alive
//   on the thread, the master's ports are walked once for all drives (the tree must not change
//   meanwhile: one request's page). The list of a master's ports is kept across requests until a
//   device joins a tree.
//
// Thread-safety: reads attributes through the devices' locked accessors; the kept port list is
// guarded by a mutex of its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/DeviceOrders.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace KVTSAL {

using DeviceIdList = Common::vector<std::string>;

struct LocationIndexPredicate {
    explicit LocationIndexPredicate(DeviceIdList ids) : ids_(std::move(ids)) {}
    bool Compare(std::uint64_t i, std::uint64_t j) const;
    bool operator()(std::uint64_t i, std::uint64_t j) const { return Compare(i, j); }
    DeviceIdList ids_;
};

struct ArrayNumberIndexPredicate {
    explicit ArrayNumberIndexPredicate(DeviceIdList ids) : ids_(std::move(ids)) {}
    bool Compare(std::uint64_t i, std::uint64_t j) const;
    bool operator()(std::uint64_t i, std::uint64_t j) const { return Compare(i, j); }
    DeviceIdList ids_;
};

struct LogicalDriveFirstIndexPredicate {
    explicit LogicalDriveFirstIndexPredicate(DeviceIdList ids) : ids_(std::move(ids)) {}
    bool Compare(std::uint64_t i, std::uint64_t j) const;
    bool operator()(std::uint64_t i, std::uint64_t j) const { return Compare(i, j); }
    DeviceIdList ids_;
};

// Drive orders of the drive selectors, over indexes of an id list.
bool CompareDriveSize(const DeviceIdList& ids, std::uint64_t a, std::uint64_t b);
bool CompareDriveBay(const DeviceIdList& ids, std::uint64_t a, std::uint64_t b);

struct DriveSizeIndexPredicate {
    bool operator()(std::uint64_t a, std::uint64_t b) const { return CompareDriveSize(ids, a, b); }
    DeviceIdList ids;
};
struct DriveBayIndexPredicate {
    bool operator()(std::uint64_t a, std::uint64_t b) const { return CompareDriveBay(ids, a, b); }
    DeviceIdList ids;
};

// See GetDrivePortId. Scopes nest: an inner one uses the outer one's ports.
class DrivePortIdScope {
public:
    DrivePortIdScope();
    ~DrivePortIdScope();
    DrivePortIdScope(const DrivePortIdScope&) = delete;
    DrivePortIdScope& operator=(const DrivePortIdScope&) = delete;

private:
    bool owner_;
};

// The ports at or below device, as a fresh walk finds them (DevicesOfTypeBelow), from the list
// GetDrivePortId keeps across requests.
Core::DeviceList KeptPortsBelow(const Common::shared_ptr<Core::Device>& device);

std::string GetDriveParentId(Common::shared_ptr<Core::Device> drive);
std::string GetDrivePortId(Common::shared_ptr<Core::Device> drive);
std::string GetEnclosureLabel(const std::string& id);
// Label of a not greater than label of b.
bool CompareEnclosureLabels(const std::string& a, const std::string& b);

}  // namespace KVTSAL
