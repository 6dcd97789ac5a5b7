#include "LIBKVTCOMMON/src/services/WriteOutcome.h"

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/PartlyDone.h"

namespace KVTCOMMON {

namespace {

std::string ResultText(const Core::OperationReturn& result, const char* name) {
    return result.HasAttribute(name) ? result.GetAttributeString(name) : std::string();
}

std::string DeviceText(const Common::shared_ptr<Core::Device>& device, const char* name) {
    return device && device->HasAttribute(name) ? Common::Trim(device->GetAttributeString(name))
                                                : std::string();
}

}  // namespace

std::string LogicalDriveNumbersShown(const std::string& numbers) {
    std::string shown;
    std::size_t start = 0;
    while (start <= numbers.size()) {
        std::size_t end = numbers.find(',', start);
        if (end == std::string::npos) end = numbers.size();
        const std::string item = Common::Trim(numbers.substr(start, end - start));
        if (!item.empty()) {
            const bool whole =
                item.find_first_not_of("0123456789") == std::string::npos && item.size() < 6;
            if (!shown.empty()) shown += ", ";
            shown += whole ? std::to_string(Common::ParseUInt64Value(item) + 1) : item;
        }
        start = end + 1;
    }
    return shown;
}

std::vector<std::string> WhatAFailedWriteDid(const Core::OperationReturn& result) {
    std::vector<std::string> lines;
    const std::string partly = Core::PartlyDoneLine(result);
    if (!partly.empty()) lines.push_back(partly);
    const std::string takenBack = ResultText(result, ATTR_NAME_LOGICAL_DRIVES_TAKEN_BACK);
    if (!takenBack.empty())
        lines.push_back("STR_NOTE_LOGICAL_DRIVES_TAKEN_BACK|" +
                        LogicalDriveNumbersShown(takenBack));
    const std::string left = ResultText(result, ATTR_NAME_LOGICAL_DRIVES_CREATED);
    if (!left.empty()) {
        std::string array = ResultText(result, ATTR_NAME_ARRAY_LABEL);
        if (array.empty()) array = "?";
        lines.push_back("STR_ERROR_LOGICAL_DRIVE_CREATED_WITH_ERRORS|" +
                        LogicalDriveNumbersShown(left) + "|" + array);
    }
    return lines;
}

FirmwareBanks FirmwareBanksOf(const Common::shared_ptr<Core::Device>& controller) {
    return FirmwareBanks{DeviceText(controller, ATTR_NAME_FIRMWARE_VERSION),
                         DeviceText(controller, ATTR_NAME_FIRMWARE_VERSION_PENDING),
                         DeviceText(controller, ATTR_NAME_INACTIVE_FIRMWARE_REVISION)};
}

std::vector<std::string> FirmwareBankLines(const FirmwareBanks& banks, bool flashed) {
    if (banks.running.empty() || banks.next.empty() || banks.running == banks.next) return {};
    if (flashed) return {"STR_NOTE_FIRMWARE_PENDING_ACTIVATION|" + banks.next};
    return {"STR_NOTE_FIRMWARE_BANKS|" + banks.next + "|" +
            (banks.other.empty() ? std::string("?") : banks.other)};
}

}  // namespace KVTCOMMON
