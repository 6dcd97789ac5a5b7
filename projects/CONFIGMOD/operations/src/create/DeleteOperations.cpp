// Deleting logical drives and arrays: the controller's settings go back to their defaults before
// its last volume goes, the volumes above a deleted one are laid out again by the controller, and
// spares that no remaining volume needs are released in the device model.
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/create/ControllerDefaults.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/filters/DeletionFilters.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveDeletion.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/PartlyDone.h"

namespace Operations {

namespace {

using BypassVolumeState = NoTransferLogicalDriveCommand<BypassVolumeStateTrait>;

std::size_t CountOfType(const Core::DevicePtr& root, const char* type) {
    return root ? Schema::FindDevicesOfType(root, type).Size() : 0;
}

// The array's spares go back to unassigned when no remaining volume but RAID 0 ones needs them
// (any remaining volume needs them while predictive spare rebuild is on).
void ReleaseUnneededSpares(Schema::Array& array, std::uint16_t deleted, bool predictive) {
    for (auto child = array.ChildrenBegin(); child != array.ChildrenEnd(); ++child) {
        const Core::Device& c = **child;
        if (!c.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) continue;
        if (Schema::GetDriveNumber(c) == deleted) continue;
        if (predictive || !c.AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0)) return;
    }
    const auto spares = array.GetAssociation(ASSOCIATION_SPARE_DRIVE);
    if (!spares) return;
    for (auto it = spares->DevicesBegin(); it != spares->DevicesEnd(); ++it)
        if (*it)
            (*it)->SetAttributeFromString(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    PhysicalDriveMap none = array.GetSpareDriveMap();
    none.Reset();
    array.SetSpareDriveMap(none);
    array.RemoveAssociationByName(ASSOCIATION_SPARE_DRIVE);
}

}  // namespace

WriteDeleteLogicalDrive::WriteDeleteLogicalDrive() : Core::DeviceOperation(7) {}
WriteDeleteLogicalDrive::~WriteDeleteLogicalDrive() = default;

Common::shared_ptr<Core::Filter> WriteDeleteLogicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new FilterDeleteableLogicalDrive());
}

Common::shared_ptr<Core::Capability> WriteDeleteLogicalDrive::GetCapability(
    Common::shared_ptr<Core::Device>) {
    return Common::shared_ptr<Core::Capability>(new Core::Capability());
}

Core::OperationReturn WriteDeleteLogicalDrive::visit(Schema::LogicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr self = drive.GetSelf();
    const bool secured = drive.IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED);
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(self);
    const bool predictive =
        adapter && adapter->AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                            ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
    const std::size_t volumes = CountOfType(adapter, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    const Core::DevicePtr arrayHandle = Schema::FindOwningArray(self);
    auto* array = dynamic_cast<Schema::Array*>(arrayHandle.Get());
    if (!adapter || !array) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);

    bool forced = true;
    if (HasAttribute(ATTR_NAME_CACHE_DESTROY_TYPE)) {
        const std::string type = GetAttributeString(ATTR_NAME_CACHE_DESTROY_TYPE);
        if (type == ATTR_VALUE_CACHE_DESTROY_TYPE_SAFE) {
            forced = false;
        } else if (type != ATTR_VALUE_CACHE_DESTROY_TYPE_FORCED) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_CACHE_DESTROY_TYPE);
            return result;
        }
    }
    // The defaults are said only when the controller was sent them: one that offers none of
    // their settings keeps its own.
    bool defaultsSent = false;
    if (volumes == 1) {
        result = ApplyDefaultControllerSettings(adapter, true, &defaultsSent);
        if (!result.IsSuccess())
            Core::MarkPartlyDone(result, "STR_PARTLY_DONE_CONTROLLER_DEFAULTS_SOME",
                                 "STR_PARTLY_DONE_LOGICAL_DRIVES_KEPT");
    }
    const std::uint16_t number = Schema::GetDriveNumber(drive);
    if (result.IsSuccess()) {
        array->ClearLogicalDriveBit(number);
        result = Schema::DeleteLogicalDrives(self, forced, false);
        if (defaultsSent && !result.IsSuccess())
            Core::MarkPartlyDone(result, "STR_PARTLY_DONE_CONTROLLER_DEFAULTS",
                                 "STR_PARTLY_DONE_LOGICAL_DRIVES_NOT_ALL_DELETED");
        if (result.IsSuccess()) {
            // The last deletable volume leaves nothing above it to move down.
            if (drive.GetAttributeString(ATTR_NAME_DRIVE_NUMBER) !=
                    array->GetAttributeString(ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE) ||
                !array->HasAttribute(ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE)) {
                const Common::shared_ptr<VirtualArray> plan =
                    VirtualArray::GetOrCreate(arrayHandle);
                plan->RemoveLogicalDrive(number);
                result = plan->ApplyConfiguration(false, secured);
                VirtualArray::Forget(plan);
            }
            // An array left without volumes goes at the next discovery with its last one;
            // unmarked, discovery would keep it as an array still being built.
            if (!array->GetLogicalDriveMap().IsEmpty())
                ReleaseUnneededSpares(*array, number, predictive);
            else
                array->MarkConfigurationChanged();
        }
    }
    if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED)) {
        BypassVolumeState bypass(number);
        ExecuteAndReport(bypass, &drive, result);
    }
    // The defaults are said on success too: they are more than the delete that was asked.
    if (defaultsSent && result.IsSuccess())
        result.SetAttributeFromString(ATTR_NAME_CONTROLLER_DEFAULTS_APPLIED, "true");
    return result;
}

WriteDeleteArray::WriteDeleteArray() : Core::DeviceOperation(7) {}
WriteDeleteArray::~WriteDeleteArray() = default;

Common::shared_ptr<Core::Filter> WriteDeleteArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DeleteableArrayFilter());
}

Core::OperationReturn WriteDeleteArray::visit(Schema::Array& array) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr self = array.GetSelf();
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(self);
    if (!adapter) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    // An array holding no logical drive was planned in the tree alone: the controller never held
    // it, so it leaves the tree sending nothing, neither the defaults nor a cache configuration,
    // which would undo settings the user made for an array that never reached the controller.
    if (Schema::IsPlannedArray(self)) {
        array.MarkConfigurationChanged();
        return result;
    }
    const bool cacheArray = Schema::IsCacheArray(array);
    // The arrays the controller holds: a planned one is none of them.
    Schema::DeviceHandleList arrays;
    for (const Core::DevicePtr& held : Schema::FindDevicesOfType(adapter, ATTR_VALUE_TYPE_ARRAY))
        if (!Schema::IsPlannedArray(held)) arrays.PushBack(held);
    bool cacheDeletedFirst = false;
    bool defaultsStep = false;
    // Said only when the controller was sent them: an array the controller never held (one made
    // in the tree alone, without a logical drive) leaves a controller that offers none of them.
    bool defaultsSent = false;
    if (arrays.Size() == 1) {
        defaultsStep = true;
        result = ApplyDefaultControllerSettings(adapter, true, &defaultsSent);
    } else if (arrays.Size() == 2 && !cacheArray) {
        for (const Core::DevicePtr& other : arrays) {
            auto* cache = dynamic_cast<Schema::Array*>(other.Get());
            if (!cache || !Schema::IsCacheArray(other)) continue;
            result = visit(*cache);
            if (!result.IsSuccess()) return result;
            defaultsStep = true;
            result = ApplyDefaultControllerSettings(adapter, true, &defaultsSent);
            cacheDeletedFirst = true;
            break;
        }
    }
    // The defaults go first: a failure after them says how far the controller got.
    if (defaultsStep && !result.IsSuccess()) {
        Core::MarkPartlyDone(result, "STR_PARTLY_DONE_CONTROLLER_DEFAULTS_SOME",
                             "STR_PARTLY_DONE_LOGICAL_DRIVES_KEPT");
        return result;
    }
    if (result.IsSuccess()) {
        result = Schema::DeleteLogicalDrives(self, true, cacheDeletedFirst);
        if (defaultsSent && !result.IsSuccess())
            Core::MarkPartlyDone(result, "STR_PARTLY_DONE_CONTROLLER_DEFAULTS",
                                 "STR_PARTLY_DONE_LOGICAL_DRIVES_NOT_ALL_DELETED");
    }
    if (result.IsSuccess()) array.MarkConfigurationChanged();
    if (cacheArray) array.ApplyDefaultCacheRatio(result);
    if (defaultsSent && result.IsSuccess())
        result.SetAttributeFromString(ATTR_NAME_CONTROLLER_DEFAULTS_APPLIED, "true");
    return result;
}

}  // namespace Operations
