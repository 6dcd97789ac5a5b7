/*
 * Turns one device's attributes into severity-graded message texts and flattens a device tree into
 * a list of such findings. AnalyzeDeviceErrors picks one rule group by the device's type, lets it
 * fill a local ErrorFindings, and copies that into the caller's map at the end. AddFirstErrorMatch
 * and AddEveryErrorMatch evaluate rule tables into the same collector. CollectErrorReportDevices
 * repeats the analysis for a device and its descendants, turning severity words back into numbers.
 */
#include "LIBKVTSDL/src/errors/ErrorAnalysis.h"

#include "LIBKVTSDL/src/errors/ErrorRules.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSDL_PRIVATE {

void ErrorFindings::Add(ErrorSeverity severity, const std::string& text) {
    lists_[static_cast<int>(severity)].PushBack(text);
}

void ErrorFindings::StoreInto(Common::map<std::string, std::string>& result) const {
    // Indexed by the same numbers as ErrorSeverity and lists_, so the order here must follow the
    // enum: Critical 0, Warning 1, Info 2.
    static const char* const kTexts[] = {KVTSDL::kSeverityCritical, KVTSDL::kSeverityWarning,
                                         KVTSDL::kSeverityInfo};
    for (int severity = 0; severity < 3; ++severity)
        for (const std::string& text : lists_[severity]) result[text] = kTexts[severity];
}

bool AddFirstErrorMatch(Core::Device& device, const char* name,
                        std::span<const ErrorValueRule> rows, ErrorFindings& findings) {
    // Tested first, so whatever the getter yields for a missing attribute is never compared with
    // the rows.
    if (!device.HasAttribute(name)) return false;
    const std::string value = device.GetAttributeString(name);
    for (const ErrorValueRule& row : rows) {
        if (value != row.value) continue;
        findings.Add(row.severity, row.text);
        return true;
    }
    return false;
}

void AddEveryErrorMatch(Core::Device& device, std::span<const ErrorFlagRule> rows,
                        ErrorFindings& findings) {
    for (const ErrorFlagRule& row : rows)
        if (device.AttributeEquals(row.name, row.value)) findings.Add(row.severity, row.text);
}

}  // namespace KVTSDL_PRIVATE

namespace KVTSDL {

void AnalyzeDeviceErrors(Common::shared_ptr<Core::Device> device,
                         Common::map<std::string, std::string>& result) {
    using namespace KVTSDL_PRIVATE;
    if (!device) return;
    ErrorFindings findings;
    const std::string type = device->GetAttributeString(ATTR_NAME_TYPE);
    if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER)
        AddArrayControllerErrors(device, findings);
    else if (type == ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER)
        AddFailedControllerErrors(*device, findings);
    else if (type == ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)
        AddStorageEnclosureErrors(*device, findings);
    else if (type == ATTR_VALUE_TYPE_ARRAY)
        AddArrayErrors(device, findings);
    else if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE)
        AddLogicalDriveErrors(*device, findings);
    else if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE ||
             type == ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE)
        AddPhysicalDriveErrors(device, findings);
    // A type with no branch above leaves findings empty, so result stays as the caller passed it.
    findings.StoreInto(result);
}

void CollectErrorReportDevices(Common::shared_ptr<Core::Device> device,
                               Common::vector<ErrorReportDevice>& entries) {
    if (!device) return;
    Common::map<std::string, std::string> found;
    AnalyzeDeviceErrors(device, found);
    if (found.Size() != 0) {
        const std::string id = device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        for (const auto& [message, severity] : found) {
            ErrorReportDevice entry;
            entry.deviceId = id;
            // Compares by content with the constants StoreInto wrote; "Warning" gives 1, and
            // whatever is neither Critical nor Warning gives 2.
            entry.severity = severity == kSeverityCritical  ? 0
                             : severity == kSeverityWarning ? 1
                                                            : 2;
            entry.message = message;
            entries.PushBack(entry);
        }
    }
    // Runs even when the device itself had no findings, since a healthy parent can have a failing
    // child.
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
        const Common::shared_ptr<Core::Device> child = *it;
        CollectErrorReportDevices(child, entries);
    }
}

}  // namespace KVTSDL
