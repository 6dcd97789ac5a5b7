// The index predicates the browser's exchange sort (SortRange) orders lists with, and the drive and
// enclosure orders of the drive selectors (the device orders themselves: DeviceOrders.h). Each
// answers whether a may stay before b, true when an attribute or device is missing: SortRange only,
// never std::sort or an ordered map. LogicalDriveFirstIndexPredicate: logical drives (by array,
// data offset), then data drives, then the rest, by location. CompareDriveSize and CompareDriveBay
// fall back to the ids' text order. GetDrivePortId: the port the drive hangs on (its ATTR_NAME_PORT
// below the master, else through its active path, else its first associated port, else
// "STR_UNKNOWN"). With a DrivePortIdScope on the thread the master's ports are walked once (the
// tree must not change meanwhile); the port list is kept until a device joins a tree.
// Thread-safety: locked accessors; the kept port list has a mutex of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/DeviceOrders.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace KVTSAL {

using DeviceIdList = Common::vector<std::string>;

// What the drive orders read of each entry of an id list, read at its first comparison and shared
// by a predicate's copies (the tree must not change meanwhile): an exchange sort compares each
// drive with its neighbours many times, and each look was a lookup by id and by name.
class DriveOrderReads;

struct LocationIndexPredicate {
    explicit LocationIndexPredicate(DeviceIdList ids);
    bool Compare(std::uint64_t i, std::uint64_t j) const;
    bool operator()(std::uint64_t i, std::uint64_t j) const { return Compare(i, j); }
    std::shared_ptr<DriveOrderReads> reads_;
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

// CompareDriveSize and CompareDriveBay over the reads of the ids.
struct DriveSizeIndexPredicate {
    explicit DriveSizeIndexPredicate(DeviceIdList ids);
    bool operator()(std::uint64_t a, std::uint64_t b) const;
    std::shared_ptr<DriveOrderReads> reads_;
};
struct DriveBayIndexPredicate {
    explicit DriveBayIndexPredicate(DeviceIdList ids);
    bool operator()(std::uint64_t a, std::uint64_t b) const;
    std::shared_ptr<DriveOrderReads> reads_;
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
