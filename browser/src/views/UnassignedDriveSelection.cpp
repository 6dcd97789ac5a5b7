// A selection of several unassigned drives: its summary page, the operations on all of them and
// the page of one such operation with the drives already chosen.

#include <limits>

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/operations/PerTypeOperations.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DisplayNames.h"
#include "browser/src/views/SelectionChecks.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// Either create operation can take the selection; reason holds the last refusal's.
bool CanCreateEitherArray(std::int32_t& reason) {
    std::string groupPath;
    return CanCreateArrayFromSelection(groupPath, &reason, OPERATION_WRITE_CREATE_ARRAY) ||
           CanCreateArrayFromSelection(groupPath, &reason,
                                       OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY);
}

// The smallest ATTR_NAME_TOTAL_KB of the selected drives the device manager knows, times their
// number, in bytes (saturated); 0 when a drive reports no size.
std::uint64_t SelectionCapacityBytes() {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    std::uint64_t minimum = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t count = 0;
    for (const std::string& id : globals.SelectedDeviceIds) {
        const Common::shared_ptr<Core::Device> drive = globals.deviceManager.FindDevice(id);
        if (!drive) continue;
        const std::uint64_t kib =
            Common::ParseUInt64Value(drive->GetAttributeString(ATTR_NAME_TOTAL_KB));
        if (kib < minimum) minimum = kib;
        ++count;
    }
    if (count == 0 || minimum == 0) return 0;
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    if (minimum > limit / 1024 / count) return limit;
    return minimum * count * 1024;
}

bool AcceptsCombinedOperation(const std::string& operationId) {
    std::int32_t reason = kReasonOperationNotAvailable;
    std::string groupPath;
    if (operationId == OPERATION_WRITE_CREATE_ARRAY ||
        operationId == OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY)
        return CanCreateArrayFromSelection(groupPath, &reason, operationId);
    if (operationId == OPERATION_WRITE_ERASE_DRIVES)
        return CanEraseSelection(&reason, OPERATION_WRITE_ERASE_DRIVE);
    if (operationId == OPERATION_WRITE_STOP_DRIVES_ERASE)
        return CanEraseSelection(&reason, OPERATION_WRITE_STOP_DRIVE_ERASE);
    if (operationId == OPERATION_WRITE_ENABLE_ERASED_DRIVES)
        return CanEraseSelection(&reason, OPERATION_WRITE_ENABLE_ERASED_DRIVE);
    return false;
}

}  // namespace

DetailsPage BuildUnassignedDrivesDetails() {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    const std::string selected =
        Common::ULongToDecimal(static_cast<unsigned int>(globals.SelectedDeviceIds.Size()));
    DetailsPage page;
    std::int32_t reason = kReasonOperationNotAvailable;
    if (!CanCreateEitherArray(reason)) {
        const OperationDetailsHandle current = globals.currentOperationPage;
        if (!current || current->Name == OPERATION_WRITE_CREATE_ARRAY ||
            current->Name == OPERATION_WRITE_MOVE_LOGICAL_DRIVE) {
            DetailsSection section = MakeSection(kSectionLessInfo);
            AddRow(section, "STR_SELECTED", selected);
            AddRow(section, "STR_INFORMATION", ReasonKey(reason));
            page.PushBack(section);
        }
        return page;
    }
    DetailsSection section = MakeSection(kSectionLessInfo);
    AddRow(section, "STR_SELECTED", selected);
    if (const std::uint64_t bytes = SelectionCapacityBytes())
        AddRow(section, "STR_SIZE", FormatCapacityText(bytes));
    page.PushBack(section);
    return page;
}

void EnumerateUnassignedDrivesOperations(Common::vector<Operation>& operations) {
    std::int32_t reason = kReasonOperationNotAvailable;
    std::string groupPath;
    if (CanEraseSelection(&reason, OPERATION_WRITE_ERASE_DRIVE))
        operations.PushBack(Operation(OPERATION_WRITE_ERASE_DRIVES));
    if (CanEraseSelection(&reason, OPERATION_WRITE_STOP_DRIVE_ERASE))
        operations.PushBack(Operation(OPERATION_WRITE_STOP_DRIVES_ERASE));
    if (CanEraseSelection(&reason, OPERATION_WRITE_ENABLE_ERASED_DRIVE))
        operations.PushBack(Operation(OPERATION_WRITE_ENABLE_ERASED_DRIVES));
    if (CanCreateArrayFromSelection(groupPath, &reason, OPERATION_WRITE_CREATE_ARRAY))
        operations.PushBack(Operation(OPERATION_WRITE_CREATE_ARRAY));
    if (CanCreateArrayFromSelection(groupPath, &reason,
                                    OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY))
        operations.PushBack(Operation(OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY));
    if (CanBlinkSelection(&reason)) operations.PushBack(Operation(OPERATION_WRITE_DEVICE_BLINK));
}

OperationDetailsHandle GetUnassignedDrivesOperationDetails(const std::string& operationId) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    OperationDetailsHandle page(new OperationDetails(operationId));
    std::int32_t reason = kReasonOperationNotAvailable;
    if (operationId == OPERATION_WRITE_DEVICE_BLINK && CanBlinkSelection(&reason)) {
        globals.OperationDeviceIds = globals.SelectedDeviceIds;
        return GetOperationDetails(OPERATION_WRITE_DEVICE_BLINK);
    }
    if (!AcceptsCombinedOperation(operationId)) return page;

    std::string drives;
    for (const std::string& id : globals.SelectedDeviceIds) {
        if (!drives.empty()) drives += "|";
        drives += id;
    }
    NameValueList values;
    values.PushBack(
        Common::pair<std::string, std::string>("STR_MSG_SEL_PDRIVES_FOR_ARRAY", drives));
    // The page the submission is checked against offers exactly the selected drives.
    OperationControl selector;
    selector.Name = "STR_MSG_SEL_PDRIVES_FOR_ARRAY";
    selector.Label = selector.Name;
    selector.AppendOperationAttribute("CONTROL_TYPE", "DriveSelector");
    selector.AppendOperationAttribute("DATA_TYPE", "DeviceID");
    selector.AppendOperationAttribute("CARDINALITY", "Multiple");
    selector.Values = globals.SelectedDeviceIds;
    page->Controls.PushBack(selector);
    globals.OperationDeviceIds.Clear();
    globals.currentOperationPage = page;
    if (const Common::shared_ptr<Core::Device> master = globals.deviceManager.GetMasterDevice())
        globals.OperationDeviceIds.PushBack(master->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return ExecuteOperationStep(operationId, values, std::string());
}

}  // namespace KVTSAL
