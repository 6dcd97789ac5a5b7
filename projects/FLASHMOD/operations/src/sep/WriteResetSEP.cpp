#include "FLASHMOD/operations/src/sep/WriteResetSEP.h"

#include <cstdlib>
#include <string>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/FirmwareDownload.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "FLASHMOD/operations/src/sep/SEPControllerFirmware.h"
#include "FLASHMOD/operations/src/sep/SEPFlashProducts.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

class WriteResetSEPFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_APPLICABLE);
            return answer;
        }
        const Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
        const bool hba = adapter && adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
        if (adapter) answer = FilterOFAStatus(1).Apply(adapter);
        if (answer.IsAvailable() && adapter && !hba)
            answer = FilterControllerStatus().Apply(adapter);
        const bool sep = device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_SEP);
        if (answer.IsAvailable() && sep) {
            const std::optional<FlashProductInfo> product =
                FindFlashProduct(GetSEPFlashProductKey(device));
            if (!product || product->mode != 239)
                answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_SEP_CANNOT_BE_RESET);
            else if (!IsSEPFirmwareAtMinimum(device))
                answer.SetUnavailableReason(
                    ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION);
        }
        if (answer.IsAvailable() && sep && !hba &&
            !ControllerFirmwareAllows(SEPArrayController(adapter), SEPResetFirmware()))
            answer.SetUnavailableReason(
                ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE);
        return answer;
    }
};

}  // namespace

WriteResetSEP::WriteResetSEP() : Core::DeviceOperation(7) {}
WriteResetSEP::~WriteResetSEP() = default;

Common::shared_ptr<Core::Filter> WriteResetSEP::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteResetSEPFilter());
}

Core::OperationReturn WriteResetSEP::visit(Schema::SEP& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    FlashSESFirmware activate(0x0F, nullptr, 0, 0, 0);
    ExecuteAndReport(activate, static_cast<SCSIDevice*>(&device), result);
    return result;
}

}  // namespace Operations
