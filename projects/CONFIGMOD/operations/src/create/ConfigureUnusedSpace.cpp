// OPERATION_WRITE_CONFIGURE_UNUSED_SPACE: an array's free space filled with logical drives of the
// largest size its logical-drive creation offers, one per pass.
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/AutoConfigure.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/CapabilityFinder.h"

namespace Operations {

namespace {

using UnusedCap = Common::shared_ptr<Core::Capability>;

class FilterWriteConfigureUnusedSpace : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (device && Schema::IsCacheArray(device))
            ConfigFilterShape::Fail(answer,
                                    ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE);
        ConfigFilterShape::Chain(answer, FilterIsDataLogicalDevice(false), device);
        ConfigFilterShape::Chain(answer, FilterConfigureUnusedSpace(), device);
        return answer;
    }
};

bool IsDefaultChoice(const UnusedCap& instance) {
    return instance &&
           instance->AttributeEquals(ATTR_NAME_DEFAULT_VALUE, ATTR_VALUE_DEFAULT_VALUE_TRUE);
}

// The first instance of choice marked default; empty when none is.
UnusedCap DefaultInstance(const UnusedCap& choice) {
    if (!choice) return UnusedCap();
    for (auto it = choice->ChildrenBegin(); it != choice->ChildrenEnd(); ++it)
        if (IsDefaultChoice(*it)) return *it;
    return UnusedCap();
}

// The level instance of the create capability's ATTR_NAME_RAID class: the requested one where
// offered, else the default.
UnusedCap ChooseLevel(const UnusedCap& raid, const std::string& requested) {
    if (!raid) return UnusedCap();
    for (auto it = raid->ChildrenBegin(); it != raid->ChildrenEnd(); ++it)
        if (!requested.empty() && (*it)->GetAttributeString(ATTR_NAME_RAID) == requested)
            return *it;
    return DefaultInstance(raid);
}

UnusedCap FindRaidClass(const UnusedCap& capability) {
    if (!capability) return UnusedCap();
    Core::CapabilityFinder finder(capability);
    return finder.FindByAttributeName(ATTR_NAME_RAID);
}

// The request of one pass: the level, its default parity-group count (RAID 50 and 60), stripe and
// sectors, and the largest size offered below them.
void SetPassParameters(Core::DeviceOperation& create, const UnusedCap& level) {
    ReplaceAbsoluteParameter(create, ATTR_NAME_RAID, level->GetAttributeString(ATTR_NAME_RAID));
    UnusedCap below = level;
    if (const UnusedCap groups = level->FindCapability(ATTR_NAME_PARITY_GROUP_COUNT)) {
        below = DefaultInstance(groups);
        if (!below) return;
        ReplaceAbsoluteParameter(create, ATTR_NAME_PARITY_GROUP_COUNT,
                                 below->GetAttributeString(ATTR_NAME_PARITY_GROUP_COUNT));
    }
    const UnusedCap stripe = DefaultInstance(below->FindCapability(ATTR_NAME_STRIPE_SIZE));
    if (!stripe) return;
    if (stripe->HasAttribute(ATTR_NAME_STRIPE_SIZE))
        ReplaceAbsoluteParameter(create, ATTR_NAME_STRIPE_SIZE,
                                 stripe->GetAttributeString(ATTR_NAME_STRIPE_SIZE));
    const UnusedCap sectors = DefaultInstance(stripe->FindCapability(ATTR_NAME_SECTORS));
    if (!sectors) return;
    if (sectors->HasAttribute(ATTR_NAME_SECTORS))
        ReplaceAbsoluteParameter(create, ATTR_NAME_SECTORS,
                                 sectors->GetAttributeString(ATTR_NAME_SECTORS));
    const UnusedCap size = sectors->FindCapability(ATTR_NAME_USEABLE_BLOCKS);
    if (size && size->HasAttribute(ATTR_NAME_MAXIMUM_VALUE))
        ReplaceAbsoluteParameter(create, ATTR_NAME_USEABLE_BLOCKS,
                                 size->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE));
}

// How many logical drives the controller can hold: the bound on the passes.
std::size_t LogicalDriveSlots(const Common::shared_ptr<Core::Device>& controller) {
    if (auto* transport = dynamic_cast<BMICDevice*>(controller.Get()))
        return transport->GetMaxLogicalDrives();
    const auto limit = static_cast<std::size_t>(Common::ParseInt64Value(
        controller ? controller->GetAttributeString(ATTR_NAME_MAX_LOGICAL_VOLUMES) : ""));
    return limit != 0 ? limit : 1;
}

}  // namespace

Common::shared_ptr<Core::Filter> WriteConfigureUnusedSpace::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new FilterWriteConfigureUnusedSpace());
}

Common::shared_ptr<Core::Capability> WriteConfigureUnusedSpace::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    UnusedCap root(new Core::Capability());
    UnusedCap own(new Core::CapabilityClass(
        Core::AttributeValue(ATTR_NAME_RAID), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    root->ReceiveCapability(own);
    const Common::shared_ptr<Core::DeviceOperation> create =
        device ? device->GetOperation(OPERATION_WRITE_CREATE_LOGICAL_DRIVE)
               : Common::shared_ptr<Core::DeviceOperation>();
    if (!create) return root;
    const UnusedCap raid = FindRaidClass(create->GetCapability(device));
    if (!raid) return root;
    for (auto it = raid->ChildrenBegin(); it != raid->ChildrenEnd(); ++it)
        own->ReceiveCapability(UnusedCap(new Core::CapabilityInstance(
            Core::AttributeValue((*it)->GetAttributeString(ATTR_NAME_RAID)), IsDefaultChoice(*it),
            false)));
    return root;
}

Core::OperationReturn WriteConfigureUnusedSpace::visit(Schema::Array& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::string requested = GetAttributeString(ATTR_NAME_RAID);
    Common::shared_ptr<Core::Device> array = device.GetSelf();
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(array);
    if (!array || !controller) return Core::OperationReturn::Failure();
    Common::shared_ptr<Core::Device> adapter = Schema::FindOwningAdapter(array);
    if (!adapter) adapter = controller;

    // Each pass adds one logical drive, so there are never more passes than the controller has
    // logical-drive slots: a pass that adds none (creation still offered) ends the loop, failed,
    // rather than repeating it for ever.
    std::size_t passesLeft = LogicalDriveSlots(controller);
    while (result.IsSuccess() && array->HasOperation(OPERATION_WRITE_CREATE_LOGICAL_DRIVE)) {
        if (passesLeft-- == 0) break;
        const Common::shared_ptr<Core::DeviceOperation> create =
            array->GetOperation(OPERATION_WRITE_CREATE_LOGICAL_DRIVE);
        const UnusedCap level = ChooseLevel(FindRaidClass(create->GetCapability(array)), requested);
        if (!level) break;
        create->ClearAttributes();
        SetPassParameters(*create, level);
        ReplaceAbsoluteParameter(*create, ATTR_NAME_ARRAY_ACCELERATOR,
                                 ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED);
        // Everything else (stripe in KiB, volume count, name ...) follows the chosen values'
        // defaults.
        create->ApplyCapabilityDefaults(array);
        const std::size_t volumesBefore = Schema::FindLogicalDrives(controller).Size();
        result = array->PerformOperation(create);
        if (result.IsSuccess() && !ReenumerateEverything(adapter))
            result = Core::OperationReturn::Failure();
        if (result.IsSuccess() && Schema::FindLogicalDrives(controller).Size() <= volumesBefore) {
            result = Core::OperationReturn::Failure();
            result.SetAttribute(
                ATTR_NAME_OPERATION_FAILURE_REASON,
                Core::AttributeValue(ATTR_VALUE_OPERATION_FAILURE_REASON_INTERNAL_ERROR));
        }
        // The reenumeration may have put a rediscovered array in this one's place.
        if (result.IsSuccess() && !array->GetSelf()) break;
    }
    return result;
}

}  // namespace Operations
