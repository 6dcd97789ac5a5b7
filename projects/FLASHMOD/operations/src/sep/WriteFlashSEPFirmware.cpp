#include "FLASHMOD/operations/src/sep/WriteFlashSEPFirmware.h"

#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "FLASHMOD/operations/src/sep/SEPControllerFirmware.h"
#include "FLASHMOD/operations/src/sep/SEPFlashProducts.h"
#include "STORAGEMOD/operations/src/NotYetBuilt.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

using FlashDevice = Common::shared_ptr<Core::Device>;

bool SEPPassesBoth(const FlashDevice& sep) {
    return IsSEPFlashable(sep) && IsSEPFirmwareAtMinimum(sep);
}

class WriteFlashSEPFirmwareFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            return answer;
        }
        const FlashDevice adapter = Schema::FindOwningAdapter(device);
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
            Core::DeviceFinder finder(device);
            finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SEP));
            Core::DeviceList seps;
            finder.FindAll(seps, Core::DeviceFinder::DIRECTION_DOWN);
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

}  // namespace

WriteFlashSEPFirmware::WriteFlashSEPFirmware() : Core::DeviceOperation(7) {}
WriteFlashSEPFirmware::~WriteFlashSEPFirmware() = default;

Common::shared_ptr<Core::Filter> WriteFlashSEPFirmware::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteFlashSEPFirmwareFilter());
}

Core::OperationReturn WriteFlashSEPFirmware::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}
Core::OperationReturn WriteFlashSEPFirmware::visit(Schema::SEP&) {
    return NotYetBuilt(*this);
}
Core::OperationReturn WriteFlashSEPFirmware::visit(Schema::HostBusAdapter&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
