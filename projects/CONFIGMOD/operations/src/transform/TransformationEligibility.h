// Which transformations of an array's data drives are possible now, with which drives and counts:
// the eligibility filters, drive searches and count plans, and the manage-data-drives capability's
// choices; reads the tree and builds answers, sends nothing, keeps nothing.
// ATTR_NAME_TRANSFORMATION_TYPE: EXPAND_ARRAY (no parity groups), _NDPG (drives added to every
// parity group), _NPG (whole groups added), the three SHRINK_ARRAY forms likewise, MOVE_ARRAY (as
// many other drives on the array's side of the boot connector) and its across form, REPLACE_ARRAY
// (and across), MIRROR_ARRAY (as many new drives as data drives, every logical drive RAID 0).
// A drive's usable KiB is ATTR_NAME_BLOCK_SIZE x (ATTR_NAME_TOTAL_BLOCKS - ATTR_NAME_RIS_BLOCKS) >>
// 10. Missing attributes read as 0 or empty, so a missing limit refuses rather than allows.
// Callers hold the tree mutex (as operations do).
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

class PhysicalDriveMap;

namespace Operations {

using TransformDeviceList = Common::list<Common::shared_ptr<Core::Device>>;
using TransformCapability = Common::shared_ptr<Core::Capability>;

enum BootConnectorPlacement {
    AnyPlacement = 0,         // no test
    SameSideAsArray = 1,      // on the boot connector exactly when the array is
    AcrossBootConnector = 2,  // on the boot connector exactly when the array is not
};

struct ExpandPlan {
    bool canExpand = false;
    bool expandLimitReached = false;
    bool arrayFull = false;
    std::uint32_t expandIncrement = 0;
    std::uint32_t expandMaximum = 0;
    bool canExpandNewGroups = false;
    bool newGroupsLimitReached = false;
    std::uint32_t newGroupsMaximum = 0;
    std::uint32_t newGroupsIncrement = 0;
    std::uint32_t hasParityGroups = 0;
};

struct ShrinkPlan {
    bool canShrink = false;
    std::uint32_t shrinkMinimumCount = 0;
    std::uint32_t shrinkIncrement = 0;
    bool canShrinkGroups = false;
    std::uint32_t groupsMinimumCount = 0;
    std::uint32_t groupsIncrement = 0;
    std::uint32_t hasParityGroups = 0;
};

// ---- sizes ----
// Data drives of the array (bits of its data-drive map); 0 for another device.
std::uint16_t ArrayDataDriveCount(const Core::DevicePtr& array);
// Blocks a drive must offer: the used extent per drive when relocating, else the array's data
// blocks per drive (ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE - ATTR_NAME_RIS_BLOCKS_PER_...).
std::uint64_t RequiredDriveBlocks(const Core::DevicePtr& array, bool relocating);
// The same in KiB of the array's ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE.
std::uint64_t RequiredDriveSizeKiB(const Core::DevicePtr& array, bool relocating);

// ---- drive searches and plans ----
// The controller's drives that may join a transformation of the array (any drive type).
void CollectTransformationDrives(const Core::DevicePtr& array, TransformDeviceList& drives,
                                 bool relocating, bool sameDriveType, bool arrayOnBootConnector,
                                 BootConnectorPlacement placement);
// Appends the unassigned ones among them (only usable self-encrypting drives when sedSecured)
// and answers how many it appended.
std::uint32_t CollectUnassignedTransformationDrives(const Core::DevicePtr& array,
                                                    TransformDeviceList& drives, bool relocating,
                                                    bool sameDriveType,
                                                    BootConnectorPlacement placement,
                                                    bool sedSecured);
ExpandPlan ComputeExpandPlan(const Core::DevicePtr& array, const Core::DevicePtr& controller,
                             std::uint16_t maximumDrivesPerArray);
// The smallest number of drives that may be added, or 0 with the unavailable reason.
std::uint32_t GetExpandDriveIncrement(const Core::DevicePtr& array,
                                      const Core::DevicePtr& controller,
                                      std::uint16_t maximumDrivesPerArray, std::string& reason);
ShrinkPlan ComputeShrinkPlan(const Core::DevicePtr& array, std::uint16_t& dataDriveCount);

// ---- capability nodes ----
// A class of one text value (ATTR_VALUE_INSTANCE_TYPE_STRING, single, absolute, closed).
TransformCapability NewTransformTypeClass(const char* attributeName);
// A class of drives by ATTR_NAME_UNIQUE_ID (device, multiple, absolute, closed) with the given
// minimum and maximum, and the increment unless it is 0.
TransformCapability NewDriveIdClass(std::uint64_t minimum, std::uint64_t maximum,
                                    std::uint64_t increment);
TransformCapability NewTransformInstance(const std::string& value, bool isDefault, bool isCurrent);
// The move choice under moveInstance, and moveInstance under the class; nothing without an
// unassigned candidate.
void PublishMoveDriveChoice(const Core::DevicePtr& array, const TransformCapability& moveInstance,
                            const TransformCapability& transformationClass,
                            bool arrayOnBootConnector, bool acrossBootConnector);
// The shrink instances (the drives that stay) under the class.
void PublishShrinkChoices(const Core::DevicePtr& array,
                          const TransformCapability& transformationClass, bool arrayOnBootConnector,
                          bool expandOffered, bool moveOffered);
// The replace choice (drive kinds of as many drives as the array has) under replaceInstance, and
// replaceInstance under the class.
void PublishReplaceDriveChoice(const Core::DevicePtr& array,
                               const TransformCapability& replaceInstance,
                               const TransformCapability& transformationClass);

// The destination choice of a move or replace under root: a class of typeName offering
// existingValue (default) with the target arrays and newValue with the new-array drive choice
// (its first kind made the default; the default type when no target exists); either is left out
// when empty or null. Without either, root gets the unavailable reason instead.
void PublishDestinationChoice(const TransformCapability& root, const char* typeName,
                              const char* existingValue, const TransformCapability& targets,
                              const char* newValue, const TransformCapability& drives,
                              const char* unavailableReason);

// ---- what the bodies share ----
// The texts of the operation's ATTR_NAME_UNIQUE_ID entries of the absolute action kind, in order.
Common::list<std::string> ChosenDriveIds(const Core::DeviceOperation& operation);
// Every drive id offered anywhere below the capability node (the instances of each
// ATTR_NAME_UNIQUE_ID class), added to ids.
void CollectOfferedIds(const TransformCapability& node, std::set<std::string>& ids);
// The physical drive at or below root with that ATTR_NAME_UNIQUE_ID; empty when the id names no
// device or a device of another kind.
Core::DevicePtr FindPhysicalDriveById(const Core::DevicePtr& root, const std::string& id);
// alignment becomes lcm(alignment, nativeBlockSize), 0 counting as 1 on either side; false (and
// alignment unchanged) when the result does not fit 32 bits.
bool AlignForDrive(std::uint32_t& alignment, std::uint64_t nativeBlockSize);
// On a controller with HBA mixed mode, each drive leaves the controller's boot-volume entries.
void ReleaseDrivesFromBootVolumes(const Core::DevicePtr& controller,
                                  const TransformDeviceList& drives);
// Builds the array of the chosen drives (one interface) below the adapter as the create operation
// validates it, marks the drives data drives, publishes the array and reenumerates it; empty with
// result saying why (ARGUMENT_INVALID on ATTR_NAME_UNIQUE_ID when no new array results).
Core::DevicePtr PublishNewArray(Core::OperationReturn& result, const Core::DevicePtr& adapter,
                                const PhysicalDriveMap& chosen, const std::string& interface,
                                const TransformDeviceList& drives);
// Appends every logical drive of the source's plan, in offset order, behind the target's last and
// applies the target's plan; starts are aligned when the target's alignment leaves room for it.
Core::OperationReturn MoveLogicalDrivesOnto(const Core::DevicePtr& source,
                                            const Core::DevicePtr& target, bool secured);
// The array's status (OK when it has none) allows a transformation; false with the reason
// (initializing logical drive, or status not OK) in answer.
bool ArrayStatusAllowsTransform(Core::FilterReturn& answer, const Core::DevicePtr& array);
// The array allows one of its logical drives to be re-laid in place: no unaligned logical drive,
// no data or spare drive (nor the logical drive) erasing, and its status as above; false with the
// reason in answer.
bool ArrayAllowsLogicalDriveChange(Core::FilterReturn& answer, const Core::DevicePtr& array,
                                   const Core::DevicePtr& logicalDrive);
// Steps every array transformation filter starts with: a data array, no caching, a logical drive,
// controller status, no firmware activation (pending included), transformation capable, stripe
// sizes that fit, and a cache that allows it.
Core::FilterReturn ArrayTransformFilterStart(const Core::DevicePtr& array);

// ---- filters (each applied to an array) ----
class ACERequirementFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override;
};

class AllowExpandArrayFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override;
};

class AllowShrinkArrayFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override;
};

class AllowMirrorArrayFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override;
};

class AllowMoveArrayFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override;

protected:
    bool acrossBootConnector_ = false;
};

class AllowMoveArrayAcrossBootConnectorFilter : public AllowMoveArrayFilter {
public:
    AllowMoveArrayAcrossBootConnectorFilter() { acrossBootConnector_ = true; }
};

class AllowReplaceArrayFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override;

protected:
    bool acrossBootConnector_ = false;
};

class AllowReplaceArrayAcrossBootConnectorFilter : public AllowReplaceArrayFilter {
public:
    AllowReplaceArrayAcrossBootConnectorFilter() { acrossBootConnector_ = true; }
};

// The manage-data-drives precondition: the array's state allows a transformation and one of
// expand, move, shrink, replace and mirror is allowed (else ATTR_VALUE_UNAVAILABLE_REASON_NOT_
// APPLICABLE, keeping the failing step's comment).
class WriteManageDataDrivesFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override;
};

}  // namespace Operations
