// Value checks of the pages that change an existing array or logical drive: move, replace,
// shrink, mirror, expand and heal an array; move, migrate and extend a logical drive; split a
// mirrored array.

#include <algorithm>
#include <cstdint>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "browser/src/handlers/HandlerSubclasses.h"
#include "browser/src/handlers/SubmittedChecks.h"

namespace KVTSAL {

namespace {

// Checks the values submitted for a transformation and builds the name and value pairs for the
// operation. CheckTransformValues picks the method by operation id, and on the manage page also by
// the submitted transformation type, which is mapped to this enum. All methods share one
// SubmittedCheck: while its Check flag is set they gather confirmations in it, and most of them
// return before adding pairs once one has fired. The typeForm flag separates the manage page,
// where a type value comes first, from an operation's own page.
enum class TransformRule { None, Move, Replace, Shrink, Mirror, Expand };

// Variants that differ only in how the drives are counted share a rule, because their submitted
// values are checked in the same way. A type not listed gives None, for which the caller does
// nothing.
TransformRule RuleOfTransformationType(const std::string& type) {
    if (type == "ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY") return TransformRule::Move;
    if (IsOneOfIds(type, {"ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY",
                          "ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY_ACROSS_BOOT_CONNECTOR"}))
        return TransformRule::Replace;
    if (IsOneOfIds(type, {"ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY",
                          "ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY_NDPG",
                          "ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY_NPG"}))
        return TransformRule::Shrink;
    if (type == "ATTR_VALUE_TRANSFORMATION_TYPE_MIRROR_ARRAY") return TransformRule::Mirror;
    if (IsOneOfIds(type, {"ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY",
                          "ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY_NDPG",
                          "ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY_NPG"}))
        return TransformRule::Expand;
    return TransformRule::None;
}

// Accepts an empty device and answers false, which callers rely on when an array or parent may be
// absent.
bool HasSpares(const Core::DevicePtr& device) {
    return device && device->HasAssociation(ASSOCIATION_SPARE_DRIVE);
}

// The smallest ATTR_NAME_MARKETING_BLOCKS of a set, in its order (a later 0 counts as smaller).
template <class Devices>
std::uint64_t SmallestSize(const Devices& devices) {
    // 0 doubles as the mark for no size yet, so an empty set gives 0. Sizes 500, 300, 400 give
    // 300.
    std::uint64_t smallest = 0;
    for (const Core::DevicePtr& device : devices) {
        if (!device) continue;
        const std::uint64_t size =
            Common::ParseUInt64Value(device->GetAttributeString("ATTR_NAME_MARKETING_BLOCKS"));
        if (smallest == 0 || size < smallest) smallest = size;
    }
    return smallest;
}

// Keeps the order and length of the ids. An id without a device may leave an empty pointer in the
// list, which SmallestSize skips.
Common::vector<Core::DevicePtr> DevicesOfIds(const IdList& ids) {
    Common::vector<Core::DevicePtr> devices;
    for (const std::string& id : ids) devices.PushBack(CheckFindDevice(id));
    return devices;
}

std::uint16_t DataDrivesOf(const Core::DevicePtr& array) {
    return static_cast<std::uint16_t>(AssociationDevices(array, ASSOCIATION_DATA_DRIVE).Size());
}

bool IsControllerDevice(const Core::DevicePtr& device) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
}

// The tests shared by the methods that take a list of new drives. They only record confirmations,
// so several can be shown together; the caller has to ask Fired afterwards.
void AddDriveListTests(SubmittedCheck& c, const IdList& drives) {
    if (AnyExposedToOS(drives)) c.Confirm("STR_NOTE_DRIVE_EXPOSED_TO_OS");
    if (AnyBootTarget(drives)) c.Confirm("STR_WARNING_BOOT_DRIVE_IN_ARRAY");
    if (AnySelfEncryptingDrive(drives)) c.Confirm("STR_WARNING_DATA_DRIVE_CONTAINS_SED");
}

void CheckMoveArray(SubmittedCheck& c, bool typeForm) {
    // On the manage page position 0 holds the type and the drives follow at 1; the page for moving
    // alone submits just the drives.
    const IdList submitted = SplitPipeList(c.ValueAt(typeForm ? 1 : 0));
    IdList drives = submitted;
    if (c.Check) {
        // Drives the array is on already are the operation's to judge, against the controller.
        SortStrings(drives.begin(), drives.end());
        if (HasSpares(c.Device)) c.Confirm("STR_WARNING_MOVE_ARRAY_SPARE");
        if (HasMixedDriveSizes(drives)) c.Confirm("STR_WARNING_REPLACE_ARRAY_WASTING_CAPACITY");
        if (AnyPredictiveFailure(drives)) c.Confirm("STR_WARNING_SMART_DRIVE_EXPAND_MOVE");
        AddDriveListTests(c, drives);
        if (c.Fired()) return;
    }
    // Reached on a run without checks, or when no confirmation fired. An empty selection ends the
    // method before a type or an id is added.
    c.BuildNothing();
    if (drives.Empty()) return;
    if (typeForm) c.AddPair(0);
    c.AddIds(drives);
}

// Both page forms have the drives at position 1. Position 0 is the transformation type on the
// manage page and the replace type on the operation's own page.
void CheckReplaceArray(SubmittedCheck& c, bool typeForm) {
    const IdList drives = SplitPipeList(c.ValueAt(1));
    const bool newArray = c.ValueAt(0) == "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY";
    if (c.Check) {
        if (HasSpares(c.Device)) c.Confirm("STR_WARNING_REPLACE_ARRAY_SPARE");
        // Mixed sizes matter when the drives listed form the new array, which is so on the manage
        // page and for the new array type.
        if ((typeForm || newArray) && HasMixedDriveSizes(drives))
            c.Confirm("STR_WARNING_REPLACE_ARRAY_WASTING_CAPACITY");
        AddDriveListTests(c, drives);
        if (c.Fired()) return;
    }
    // The manage page sends its type and the ids. The own page adds the interface of the chosen
    // drives too, and adds no pairs here when another replace type was submitted.
    if (typeForm) {
        c.AddPair(0);
        c.AddIds(drives);
    } else if (newArray) {
        c.BuildNothing();
        if (drives.Empty()) return;
        c.AddPair(0);
        c.AddIds(drives);
        c.AddInterface(drives);
    }
}

// Shrinking by the listed drives: a spare smaller than every drive the array keeps using cannot
// stand in for them.
void CheckShrinkSpare(SubmittedCheck& c, const IdList& listed) {
    if (!c.Check || !HasSpares(c.Device)) return;
    // The smallest spare is compared with the smallest listed drive: a spare of 300 against drives
    // of 400 and 600 asks for confirmation, one of 400 does not. An empty list has a smallest size
    // of 0, so it cannot trigger the question.
    if (SmallestSize(AssociationDevices(c.Device, ASSOCIATION_SPARE_DRIVE)) <
        SmallestSize(DevicesOfIds(listed)))
        c.Confirm("STR_WARNING_SHRINK_ARRAY_SPARE_TOO_SMALL");
}

void CheckShrinkArray(SubmittedCheck& c, bool typeForm) {
    const IdList listed = SplitPipeList(c.ValueAt(1));
    CheckShrinkSpare(c, listed);
    if (c.Fired()) return;
    c.AddPair(0);
    // The manage page passes the submitted ids on as they are, while the own page needs the
    // complement. For an array on drives 1, 2, 3, 4 with 2 and 4 listed, the ids added below are 1
    // and 3.
    if (typeForm) {
        c.AddIds(listed);
        return;
    }
    // The operation takes the drives the array keeps, in the array's order.
    IdList remaining;
    for (const std::string& id : GetDataDriveIds(c.Device))
        if (std::find(listed.begin(), listed.end(), id) == listed.end()) remaining.PushBack(id);
    c.AddIds(remaining);
}

// The question is asked on each checking run, so that run returns without adding pairs; they are
// added when the method runs with Check off.
void CheckMirrorArray(SubmittedCheck& c) {
    const IdList drives = SplitPipeList(c.ValueAt(1));
    if (c.Check) {
        // One added drive is announced as RAID 1, two or more as RAID 10. An empty list takes the
        // RAID 1 wording as well.
        c.Confirm(drives.Size() <= 1 ? "STR_WARNING_MIRROR_ARRAY_RAID_1"
                                     : "STR_WARNING_MIRROR_ARRAY_RAID_10");
        if (AnyExposedToOS(drives)) c.Confirm("STR_NOTE_DRIVE_EXPOSED_TO_OS");
        if (AnySelfEncryptingDrive(drives)) c.Confirm("STR_WARNING_DATA_DRIVE_CONTAINS_SED");
        return;
    }
    c.AddPair(0);
    c.AddIds(drives);
}

// The controller whose RAID support decides an expansion: the first below the array's parent,
// or the second when the first is a redundant partner that is not active.
Core::DevicePtr DecidingController(const Core::DevicePtr& array) {
    const Core::DeviceList found = DevicesBelow(array ? array->GetParent() : Core::DevicePtr(),
                                                ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    auto it = found.begin();
    if (it == found.end()) return Core::DevicePtr();
    // Kept before the iterator moves on, since the test of the second entry advances it. The
    // second controller is returned without a look at its own state.
    const Core::DevicePtr first = *it;
    if (++it != found.end() &&
        !first->AttributeEquals("ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_ACTIVE"))
        return *it;
    return first;
}

void CheckExpandArray(SubmittedCheck& c) {
    const IdList added = SplitPipeList(c.ValueAt(1));
    if (c.Check) {
        // The size of the array after the expansion, on which the RAID level limits below depend:
        // 2 present drives and 1 added make 3.
        const std::size_t total = added.Size() + GetDataDriveIds(c.Device).Size();
        bool mirrored = false, singleParity = false;
        for (const Core::DevicePtr& drive : DevicesBelow(c.Device, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
            mirrored = mirrored || drive->AttributeEquals("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1") ||
                       drive->AttributeEquals("ATTR_NAME_RAID", "ATTR_VALUE_RAID_10");
            singleParity = singleParity ||
                           drive->AttributeEquals("ATTR_NAME_RAID", "ATTR_VALUE_RAID_5") ||
                           drive->AttributeEquals("ATTR_NAME_RAID", "ATTR_VALUE_RAID_4");
        }
        // Mirroring needs pairs, so an odd number of added drives would leave one without a
        // partner. The array can then grow only by migrating to a parity level that the deciding
        // controller supports.
        if (mirrored && added.Size() % 2 == 1) {
            const Core::DevicePtr controller = DecidingController(c.Device);
            const bool parity =
                controller && controller->AttributeEquals("ATTR_NAME_PARITY_RAID_SUPPORTED",
                                                          "ATTR_VALUE_PARITY_RAID_SUPPORTED_TRUE");
            const bool dualParity =
                controller && controller->AttributeEquals("ATTR_NAME_IS_KPW_SUPPORTED",
                                                          "ATTR_VALUE_IS_KPW_SUPPORTED_TRUE");
            // The order of the branches sets the preference. A total of 3 can only go to single
            // parity; from 4 on dual parity is preferred and single parity is the fallback. With 4
            // drives and 1 added, the total of 5 takes the dual parity question if that is
            // supported. With neither level available the request is an error.
            if (parity && total == 3)
                c.Confirm("STR_EXPAND_ARRAY_MIGRATE_RAID5");
            else if (dualParity && total >= 4)
                c.Confirm("STR_EXPAND_ARRAY_MIGRATE_RAIDKPW");
            else if (parity && total >= 4)
                c.Confirm("STR_EXPAND_ARRAY_MIGRATE_RAID5");
            else
                c.Error("STR_EXPAND_ARRAY_EVEN_REQUIRED", "ExecutedWithError");
        }
        // After that error the questions on drive count, health and size are left out, since the
        // expansion cannot go ahead as submitted.
        if (c.Status != "ExecutedWithError") {
            // The same risk a new RAID 5 logical drive on 15 or more data drives is warned of.
            if (singleParity && total >= 15) c.Confirm("STR_WARNING_MAX_PDRIVES");
            if (AnyPredictiveFailure(added)) c.Confirm("STR_WARNING_SMART_DRIVE_EXPAND_MOVE");
            if (HasDriveSizeMismatchWithArray(added, c.Device))
                c.Confirm("STR_WARNING_MIXED_CAP_EXPAND");
        }
        AddDriveListTests(c, added);
        if (c.Fired()) return;
    }
    c.BuildNothing();
    if (added.Empty()) return;
    c.AddPair(0);
    c.AddIds(added);
}

// The submitted value is the drive list itself, with no type in front, so no pair for position 0
// is added.
void CheckHealArray(SubmittedCheck& c) {
    const IdList drives = SplitPipeList(c.ValueAt(0));
    if (c.Check) {
        AddDriveListTests(c, drives);
        if (c.Fired()) return;
    }
    c.AddIds(drives);
}

void CheckMoveLogicalDrive(SubmittedCheck& c) {
    const Core::DevicePtr master = CheckMasterDevice();
    const bool managedSed =
        master && master->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED");
    const bool secured =
        c.Device && c.Device->IsAttributeTrue("ATTR_NAME_MANAGED_SED_VOLUME_SECURED");
    // The meaning of position 1 depends on this type: the id of an existing array in this branch,
    // a list of drives for a new array after it.
    if (c.ValueAt(0) != "ATTR_VALUE_MOVE_TYPE_NEW_ARRAY") {
        if (c.Check) {
            const Core::DevicePtr target = CheckFindDevice(c.ValueAt(1));
            if (target && ArrayHasSelfEncryptingDrive(target))
                c.Confirm("STR_WARNING_DATA_DRIVE_CONTAINS_SED");
            // Security is compared only when the controller manages the encryption and the target
            // is known. Equal states need no question; a secured drive going to a target that is
            // not secured, or the reverse, asks about the conversion.
            if (managedSed && target) {
                const bool targetSecured =
                    target->IsAttributeTrue("ATTR_NAME_MANAGED_SED_ARRAY_SECURED");
                if (secured && !targetSecured)
                    c.Confirm("STR_NOTE_MOVE_LOGICAL_DRIVE_CONVERT_TO_NONSECURE_ARRAY", "WARNING");
                else if (!secured && targetSecured)
                    c.Confirm("STR_NOTE_MOVE_LOGICAL_DRIVE_CONVERT_TO_SECURE_ARRAY", "WARNING");
            }
            if (c.Fired()) return;
        }
        c.AddPair(0);
        c.Add(ATTR_NAME_UNIQUE_ID, c.ValueAt(1));
        return;
    }
    const IdList drives = SplitPipeList(c.ValueAt(1));
    if (c.Check) {
        // Handled ahead of the confirmations, and it ends the method: the note and the status are
        // set directly, asking for another selection, and no pairs are added.
        if (HasMixedBootConnectors(drives)) {
            c.Notes.PushBack(OperationMessage(
                "WARNING", "STR_ERROR_MOVE_LOGICAL_DRIVE_DRVIE_ACROSS_BOOT_CONNECTOR"));
            c.Status = "ResubmitNeeded";
            return;
        }
        if (HasMixedDriveSizes(drives))
            c.Confirm("STR_WARNING_MOVE_LOGICAL_DRIVE_WASTING_CAPACITY", "NOTE");
        AddDriveListTests(c, drives);
        // A secured drive loses its protection if the new array has no self-encrypting drive among
        // those chosen. One such drive in the list is enough to keep this question away.
        if (managedSed && secured && !AnySelfEncryptingDrive(drives))
            c.Confirm("STR_NOTE_MOVE_LOGICAL_DRIVE_CONVERT_TO_NONSECURE_NEW_ARRAY", "WARNING");
        if (c.Fired()) return;
    }
    c.BuildNothing();
    if (drives.Empty()) return;
    c.AddPair(0);
    c.AddIds(drives);
    c.AddInterface(drives);
}

void CheckMigrateLogicalDrive(SubmittedCheck& c) {
    if (c.Check) {
        const Core::DevicePtr array = c.Device ? c.Device->GetParent() : Core::DevicePtr();
        const Core::DevicePtr master = CheckMasterDevice();
        // Asks when the last logical drive with redundancy is about to become RAID 0, because a
        // spare cannot rebuild RAID 0 data. The order of the tests matters: HasSpares is true only
        // for an existing array, which exists only if c.Device does, so c.Device may be used
        // further on.
        if (HasSpares(array) && master &&
            master->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                    "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_DISABLED") &&
            !c.Device->AttributeEquals("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0") &&
            c.FirstValue("ATTR_NAME_RAID") == "ATTR_VALUE_RAID_0" &&
            CountNonRaid0LogicalDrives(array) == 1)
            c.Confirm("STR_WARNING_MIGRATE_LOGICAL_DRIVE_SPARE");
        std::string raid;
        std::int32_t groups = 0;
        std::uint64_t fullStripe = 0;
        // The pairs are read in their submitted order. A stripe size is multiplied using the level
        // and group count seen before it, and a new level resets the group count, so the level has
        // to come first, then the groups, then the stripe size. If the width is 4, a stripe of 256
        // KB gives a full stripe of 1024 KB.
        for (const auto& [name, value] : c.Pairs) {
            if (name == "ATTR_NAME_RAID") {
                raid = value;
                groups = 0;
            } else if (name == "ATTR_NAME_PARITY_GROUP_COUNT") {
                groups = Common::StringToInt(value);
            } else if (name == "ATTR_NAME_STRIPE_SIZE_KB" && !raid.empty()) {
                fullStripe =
                    static_cast<std::uint64_t>(Common::StringToInt(value)) *
                    RaidGroupWidth(DataDrivesOf(array), raid, static_cast<std::uint16_t>(groups));
            }
        }
        if (IsControllerDevice(master)) {
            // The transformation cache size takes precedence when the controller reports it, with
            // the safe full stripe size as the substitute. If neither is reported there is no
            // limit to compare with and the question is left out.
            const char* limit = master->HasAttribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB")
                                    ? "ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB"
                                : master->HasAttribute("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB")
                                    ? "ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB"
                                    : nullptr;
            if (limit && fullStripe > static_cast<std::uint64_t>(Common::ParseInt64Value(
                                          master->GetAttributeString(limit))))
                c.Confirm("STR_WARNING_TRANSFORMATIONS_NOT_AVAILABLE");
        }
        if (c.Fired()) return;
    }
    c.BuildNothing();
    // Passes the submitted pairs on in their order. The stripe size is rewritten as a plain
    // decimal integer, the other values stay as they came.
    for (const auto& [name, value] : c.Pairs)
        c.Add(name, name == "ATTR_NAME_STRIPE_SIZE_KB"
                        ? Common::Int32ToString(Common::StringToInt(value))
                        : value);
}

// Only asks questions and adds no pairs, so a run with Check off does nothing here.
void CheckExtendLogicalDrive(SubmittedCheck& c) {
    if (!c.Check) return;
    const std::uint64_t size = static_cast<std::uint64_t>(
        Common::ParseInt64Value(c.FirstValue("ATTR_NAME_VOLUME_SIZE_KB")));
    // The drive's own size (within its mebibyte, as sizes are typed) changes nothing: nothing to
    // warn of, the operation says so.
    const Core::DevicePtr& drive = c.Device;
    // Sizes are in KB, and shifting by 10 drops the part below a mebibyte. A typed 1048576 and a
    // present 1048900 both give 1024 and count as unchanged. A size of 0 is kept out of this
    // shortcut.
    if (drive && size != 0 &&
        (size >> 10) == (drive->GetAttributeAsUInt64("ATTR_NAME_VOLUME_SIZE_KB") >> 10))
        return;
    c.Confirm("STR_WARNING_EXTENT");
    const Core::DevicePtr master = CheckMasterDevice();
    if (!IsControllerDevice(master) ||
        !master->IsAttributeTrue("ATTR_NAME_SSD_CACHING_SUPPORTED") ||
        !master->HasAttribute("ATTR_NAME_SSD_CACHING_MAX_CACHEABLE_DATA_VOLUME_SIZE_KB"))
        return;
    const std::uint64_t most = static_cast<std::uint64_t>(Common::ParseInt64Value(
        master->GetAttributeString("ATTR_NAME_SSD_CACHING_MAX_CACHEABLE_DATA_VOLUME_SIZE_KB")));
    // A limit of 0 is treated as none, and a size equal to the limit passes. Shifting KB by 30
    // gives whole tebibytes for the message, so 17179869184 KB is shown as 16.
    if (most != 0 && size > most)
        c.Confirm("STR_WARNING_EXTEND_LOGICAL_DRIVE_LUCACHE|" +
                  Common::UInt64ToDecimal(most >> 30));
}

// Takes the selection from the page's controls instead of the submitted positions, and asks no
// question of its own.
void CheckSplitArray(SubmittedCheck& c) {
    c.BuildNothing();
    for (const OperationControl& control : c.Page.Controls) {
        if (control.Name != ATTR_NAME_UNIQUE_ID) continue;
        const IdList selected = SplitPipeList(control.GetDefaultValue());
        // Walking the offered values keeps their order and drops a selected id that is not
        // offered. With A, B, C offered and "C|A" selected, A is added first and then C.
        for (const std::string& value : control.Values)
            if (std::find(selected.begin(), selected.end(), value) != selected.end())
                c.Add(ATTR_NAME_UNIQUE_ID, value);
    }
}

}  // namespace

// True means that the id is one of this group, whatever the check found; the outcome itself is in
// the SubmittedCheck. False means no method here ran.
bool CheckTransformValues(SubmittedCheck& c) {
    const std::string& id = c.Id();
    if (id == "OPERATION_WRITE_MANAGE_DATA_DRIVES") {
        // The type is the first submitted value. One that maps to None still ends in true, with no
        // question asked and no pair added here.
        switch (RuleOfTransformationType(c.ValueAt(0))) {
            case TransformRule::Move:
                CheckMoveArray(c, true);
                break;
            case TransformRule::Replace:
                CheckReplaceArray(c, true);
                break;
            case TransformRule::Shrink:
                CheckShrinkArray(c, true);
                break;
            case TransformRule::Mirror:
                CheckMirrorArray(c);
                break;
            case TransformRule::Expand:
                CheckExpandArray(c);
                break;
            case TransformRule::None:
                break;
        }
    } else if (id == "OPERATION_WRITE_MOVE_ARRAY") {
        CheckMoveArray(c, false);
    } else if (id == "OPERATION_WRITE_REPLACE_ARRAY") {
        CheckReplaceArray(c, false);
    } else if (id == "OPERATION_WRITE_SHRINK_ARRAY") {
        CheckShrinkArray(c, false);
    } else if (id == "OPERATION_WRITE_EXPAND_ARRAY") {
        CheckExpandArray(c);
    } else if (id == "OPERATION_WRITE_HEAL_ARRAY") {
        CheckHealArray(c);
    } else if (id == "OPERATION_WRITE_MOVE_LOGICAL_DRIVE") {
        CheckMoveLogicalDrive(c);
    } else if (id == "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE") {
        CheckMigrateLogicalDrive(c);
    } else if (id == "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE") {
        CheckExtendLogicalDrive(c);
    } else if (id == "OPERATION_WRITE_SPLIT_ARRAY" ||
               id == "OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP") {
        // Splitting an array and creating a backup from it submit the same kind of selection, so
        // one method serves both.
        CheckSplitArray(c);
    } else {
        return false;
    }
    return true;
}

}  // namespace KVTSAL
