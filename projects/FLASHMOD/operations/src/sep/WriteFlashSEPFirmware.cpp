#include "FLASHMOD/operations/src/sep/WriteFlashSEPFirmware.h"

#include <map>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "FLASHMOD/operations/src/drive/DriveFlashArguments.h"
#include "FLASHMOD/operations/src/sep/SEPControllerFirmware.h"
#include "FLASHMOD/operations/src/sep/SEPFlashProducts.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/DriveIdentityHelpers.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

bool SEPPassesBoth(const Core::DevicePtr& sep) {
    return IsSEPFlashable(sep) && IsSEPFirmwareAtMinimum(sep);
}

Core::DeviceList SEPsBelow(const Core::DevicePtr& device) {
    Core::DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SEP));
    Core::DeviceList seps;
    finder.FindAll(seps, Core::DeviceFinder::DIRECTION_DOWN);
    return seps;
}

class WriteFlashSEPFirmwareFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            return answer;
        }
        const Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
        const bool isArray =
            adapter && adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
        const bool isHba = adapter && adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
        if (isHba) {
            if (!adapter->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA))
                answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        } else if (isArray) {
            answer = FilterOFAStatus(1).Apply(adapter);
            if (answer.IsAvailable()) answer = FilterControllerStatus().Apply(adapter);
        }
        if (!answer.IsAvailable()) return answer;

        const bool sep = device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_SEP);
        if (!sep && !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
            !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            return answer;
        }
        if (sep) {
            if (!IsSEPFlashable(device))
                answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_SEP_NOT_FLASHABLE);
            else if (!IsSEPFirmwareAtMinimum(device))
                answer.SetUnavailableReason(
                    ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION);
        } else {
            const Core::DeviceList seps = SEPsBelow(device);
            bool any = false;
            for (auto it = seps.Begin(); it != seps.End() && !any; ++it) any = SEPPassesBoth(*it);
            if (!any)
                answer.SetUnavailableReason(
                    ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION);
        }
        if (answer.IsAvailable() && !isHba &&
            !ControllerFirmwareAllows(SEPArrayController(adapter), SEPFlashFirmware()))
            answer.SetUnavailableReason(
                ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE);
        return answer;
    }
};

// A class of one absolute value; `multiple` for the unique ids.
Common::shared_ptr<Core::Capability> SEPFlashClass(const char* name, const char* instanceType,
                                                   const char* range, bool multiple = false) {
    return Common::shared_ptr<Core::Capability>(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(instanceType),
        Core::AttributeValue(multiple ? ATTR_VALUE_CARDINALITY_MULTIPLE
                                      : ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE), Core::AttributeValue(range)));
}

Common::shared_ptr<Core::Capability> SEPFlashInstance(const std::string& value, bool isDefault,
                                                      bool isCurrent = false) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, isCurrent));
}

}  // namespace

WriteFlashSEPFirmware::WriteFlashSEPFirmware() : Core::DeviceOperation(7) {}
WriteFlashSEPFirmware::~WriteFlashSEPFirmware() = default;

Common::shared_ptr<Core::Filter> WriteFlashSEPFirmware::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteFlashSEPFirmwareFilter());
}

void WriteFlashSEPFirmware::AddResetChoices(const Common::shared_ptr<Core::Capability>& parent,
                                            const std::string& productKey,
                                            bool behindArrayController) {
    if (!IsSEPResetOptionKey(productKey)) return;
    Common::shared_ptr<Core::Capability> reset = SEPFlashClass(
        ATTR_NAME_RESET_SEP, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    reset->ReceiveCapability(SEPFlashInstance(ATTR_VALUE_RESET_SEP_TRUE, false));
    reset->ReceiveCapability(SEPFlashInstance(ATTR_VALUE_RESET_SEP_FALSE, true));
    parent->ReceiveCapability(reset);
    if (!behindArrayController) return;
    Common::shared_ptr<Core::Capability> hotplug =
        SEPFlashClass(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, ATTR_VALUE_INSTANCE_TYPE_STRING,
                      ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    hotplug->ReceiveCapability(SEPFlashInstance(ATTR_VALUE_DISABLE_HOTPLUG_EVENTS_TRUE, true));
    hotplug->ReceiveCapability(SEPFlashInstance(ATTR_VALUE_DISABLE_HOTPLUG_EVENTS_FALSE, false));
    parent->ReceiveCapability(hotplug);
}

Common::shared_ptr<Core::Capability> WriteFlashSEPFirmware::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
    const bool behindArray =
        adapter && adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    Common::shared_ptr<Core::Capability> file =
        SEPFlashClass(ATTR_NAME_FIRMWARE_FILE_NAME, ATTR_VALUE_INSTANCE_TYPE_FILE,
                      ATTR_VALUE_INSTANCE_RANGE_OPEN);
    file->ReceiveCapability(SEPFlashInstance(std::string(), true));

    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_SEP)) {
        root->ReceiveCapability(file);
        AddResetChoices(root, GetSEPFlashProductKey(device), behindArray);
        return root;
    }
    if (!device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
        !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA))
        return root;

    Common::shared_ptr<Core::Capability> products = SEPFlashClass(
        ATTR_NAME_PRODUCT_ID, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    Common::shared_ptr<Core::Capability> ids =
        SEPFlashClass(ATTR_NAME_UNIQUE_ID, ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                      ATTR_VALUE_INSTANCE_RANGE_CLOSED, true);
    const Core::DeviceList seps = SEPsBelow(device);
    std::map<std::string, unsigned> perModel;
    for (const Core::DevicePtr& sep : seps) ++perModel[EnclosureModelName(sep)];
    bool anyProduct = false, anyId = false;
    std::uint16_t flashable = 0;
    for (const auto& [model, count] : perModel) {
        unsigned passing = 0;
        for (const Core::DevicePtr& sep : seps) {
            if (EnclosureModelName(sep) != model || !SEPPassesBoth(sep)) continue;
            ids->ReceiveCapability(
                SEPFlashInstance(sep->GetAttributeString(ATTR_NAME_UNIQUE_ID), false));
            anyId = true;
            ++passing;
        }
        if (passing == count) {
            Common::shared_ptr<Core::Capability> product = SEPFlashInstance(model, false);
            AddResetChoices(product, model, behindArray);
            products->ReceiveCapability(product);
            anyProduct = true;
        }
        flashable = static_cast<std::uint16_t>(flashable + passing);
    }
    if (anyProduct) {
        products->ReceiveCapability(SEPFlashInstance("UNKNOWN", false));
        root->ReceiveCapability(products);
    }
    if (anyId) root->ReceiveCapability(ids);
    if (!anyProduct && !anyId) return root;

    root->ReceiveCapability(file);
    Common::shared_ptr<Core::Capability> batch =
        SEPFlashClass(ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE, ATTR_VALUE_INSTANCE_TYPE_NUMERIC,
                      ATTR_VALUE_INSTANCE_RANGE_OPEN);
    batch->ReceiveCapability(SEPFlashInstance(Common::UInt16ToString(0), true));
    batch->SetAttribute(ATTR_NAME_MAXIMUM_VALUE,
                        Core::AttributeValue(Common::UInt16ToString(flashable)));
    batch->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue(Common::UInt16ToString(0)));
    root->ReceiveCapability(batch);
    Common::shared_ptr<Core::Capability> type = SEPFlashClass(
        ATTR_NAME_FLASH_TYPE, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    type->ReceiveCapability(SEPFlashInstance(ATTR_VALUE_FLASH_TYPE_SERIAL, true, true));
    type->ReceiveCapability(SEPFlashInstance(ATTR_VALUE_FLASH_TYPE_PARALLEL, false));
    root->ReceiveCapability(type);
    return root;
}

}  // namespace Operations
