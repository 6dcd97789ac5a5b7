#include "LIBKVTSCL/src/perform/DeleteOp.h"

#include <string>
#include <vector>

#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/PerformKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

constexpr char kClearConfiguration[] = "OPERATION_WRITE_CLEAR_CONFIGURATION";
constexpr char kDeleteArray[] = "OPERATION_WRITE_DELETE_ARRAY";
constexpr char kDeleteLogicalDrive[] = "OPERATION_WRITE_DELETE_LOGICAL_DRIVE";

// The message of key for device: its heading and its controller's name of the SSD caching
// feature filled in.
std::string DeleteMessage(const char* key, const Common::shared_ptr<Core::Device>& device) {
    const char* feature = KVTCOMMON::IsVantorVendorDevice(device)
                              ? KVTSCL_PRIVATE::STR_CLI_SSD_CACHING_VANTOR
                              : KVTSCL_PRIVATE::STR_CLI_SSD_CACHING_OEM;
    return KVTSCL_PRIVATE::FormatString(
        key, {KVTSCL_PRIVATE::GetDeviceTitle(device, 0), KVTSCL_PRIVATE::LookupText(feature)});
}

bool IsWriteBack(const Common::shared_ptr<Core::Device>& device) {
    return device->AttributeEquals("ATTR_NAME_CACHE_WRITE_POLICY",
                                   "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK");
}

}  // namespace

bool CDeleteOp::Perform(Common::shared_ptr<Core::Device> device,
                        Common::shared_ptr<Core::DeviceOperation>& operation) {
    if (!device) return false;
    if (device->HasOperation(kClearConfiguration)) {
        operation = device->GetOperation(kClearConfiguration);
        if (operation && forced_)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                    "ATTR_NAME_CLEAR_CONFIGURATION_FORCED",
                                    Core::AttributeValue("true"));
        // A failed clear is reported like every other failed write, never dropped.
        CMFacade(printer_).PrintOperationReturn(
            KVTSCL_PRIVATE::PerformChosenOperation(device, operation));
        return false;
    }
    for (const char* name : {kDeleteArray, kDeleteLogicalDrive}) {
        if (!device->HasOperation(name)) continue;
        operation = device->GetOperation(name);
        return true;
    }
    const std::string type = device->GetAttributeString("ATTR_NAME_TYPE");
    if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER)
        printer_.PrintError(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_DELETE_CLEAR_FAILED),
                            std::string(), 1);
    else if (type == "ATTR_VALUE_TYPE_LOGICAL_DRIVE")
        PrintLogicalDriveRefusal(device);
    else
        PrintArrayRefusal(device);
    return false;
}

void CDeleteOp::PrintLogicalDriveRefusal(const Common::shared_ptr<Core::Device>& device) const {
    const bool primary = device->AttributeEquals("ATTR_NAME_CACHING_ASSOCIATION",
                                                 "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN");
    const bool writeBack = IsWriteBack(device);
    const char* key = primary && writeBack ? KVTSCL_PRIVATE::STR_CLI_DELETE_CACHED_WRITE_BACK
                      : primary            ? KVTSCL_PRIVATE::STR_CLI_DELETE_CACHING_NOT_LAST
                      : writeBack          ? KVTSCL_PRIVATE::STR_CLI_DELETE_CACHE_LUN_WRITE_BACK
                                           : KVTSCL_PRIVATE::STR_CLI_DELETE_LOGICAL_DRIVE_NOT_LAST;
    printer_.PrintError(DeleteMessage(key, device), std::string(), 1);
    printer_.PrintLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_UNAVAILABLE_REASON) +
                       KVTSCL_PRIVATE::LookupText(
                           KVTSCL_PRIVATE::GetUnavailableReason(device, kDeleteLogicalDrive)));
}

void CDeleteOp::PrintArrayRefusal(const Common::shared_ptr<Core::Device>& device) const {
    std::string message;
    if (IsWriteBack(device)) {
        message = DeleteMessage(KVTSCL_PRIVATE::STR_CLI_DELETE_CACHE_LUN_WRITE_BACK, device);
    } else if (!device->HasUnavailableOperation(kDeleteArray)) {
        message = DeleteMessage(KVTSCL_PRIVATE::STR_CLI_DELETE_ARRAY_CACHING_NOT_LAST, device);
    } else if (KVTSCL_PRIVATE::GetUnavailableReason(device, kDeleteArray) ==
               "ATTR_VALUE_UNAVAILABLE_REASON_CACHE_IS_WRITEBACK") {
        message = DeleteMessage(KVTSCL_PRIVATE::STR_CLI_DELETE_ARRAY_WRITE_BACK, device);
    } else {
        // The array's label leads the text on the maker's own controllers only.
        message = DeleteMessage(KVTSCL_PRIVATE::STR_CLI_DELETE_ARRAY_CACHING_NOT_LAST, device);
        if (KVTCOMMON::IsVantorVendorDevice(device))
            message = KVTSCL_PRIVATE::FormatString(
                          KVTSCL_PRIVATE::STR_CLI_DELETE_ARRAY_LABELLED,
                          {device->GetAttributeString("ATTR_NAME_ARRAY_LABEL")}) +
                      message;
    }
    printer_.PrintError(message, std::string(), 1);
}
