#include "LIBKVTCOMMON/src/services/WriteOutcome.h"

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/PartlyDone.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace KVTCOMMON {

namespace {

std::string ResultText(const Core::OperationReturn& result, const char* name) {
    return result.HasAttribute(name) ? result.GetAttributeString(name) : std::string();
}

std::string DeviceText(const Common::shared_ptr<Core::Device>& device, const char* name) {
    return device && device->HasAttribute(name) ? Common::Trim(device->GetAttributeString(name))
                                                : std::string();
}

// What a failed write did, in WhatAWriteDid's order (the lines only a failure carries).
void FailureLines(const Core::OperationReturn& result, std::vector<std::string>& lines) {
    const std::string partly = Core::PartlyDoneLine(result);
    if (!partly.empty()) lines.push_back(partly);
    const std::string takenBack = ResultText(result, ATTR_NAME_LOGICAL_DRIVES_TAKEN_BACK);
    const std::string cacheLeft = ResultText(result, ATTR_NAME_CACHE_SIZES_LEFT);
    const bool settingsLeft =
        !cacheLeft.empty() || result.HasAttribute(ATTR_NAME_CONTROLLER_DEFAULTS_APPLIED);
    if (!takenBack.empty())
        lines.push_back((settingsLeft ? "STR_NOTE_LOGICAL_DRIVES_TAKEN_BACK_SETTINGS_LEFT|"
                                      : "STR_NOTE_LOGICAL_DRIVES_TAKEN_BACK|") +
                        LogicalDriveNumbersShown(takenBack));
    if (!cacheLeft.empty()) lines.push_back(cacheLeft);
    const std::string left = ResultText(result, ATTR_NAME_LOGICAL_DRIVES_CREATED);
    if (!left.empty()) {
        std::string array = ResultText(result, ATTR_NAME_ARRAY_LABEL);
        if (array.empty()) array = "?";
        lines.push_back("STR_ERROR_LOGICAL_DRIVE_CREATED_WITH_ERRORS|" +
                        LogicalDriveNumbersShown(left) + "|" + array);
    }
    const std::string arrays = ResultText(result, ATTR_NAME_ARRAYS_DELETED_BEFORE);
    if (!arrays.empty())
        lines.push_back(
            "STR_NOTE_ARRAYS_DELETED_BEFORE_FAILURE|" + arrays + "|" +
            LogicalDriveNumbersShown(ResultText(result, ATTR_NAME_LOGICAL_DRIVES_DELETED_BEFORE)));
}

std::string DriveFirmwareLine(const Core::OperationReturn& result) {
    const std::string before = ResultText(result, ATTR_NAME_DRIVE_FIRMWARE_BEFORE);
    const std::string after = ResultText(result, ATTR_NAME_DRIVE_FIRMWARE_AFTER);
    if (!result.HasAttribute(ATTR_NAME_DRIVE_FIRMWARE_AFTER))
        return "STR_NOTE_DRIVE_FIRMWARE_UNKNOWN|" + before;
    if (after != before) return "STR_NOTE_DRIVE_FIRMWARE_TAKEN|" + after;
    if (result.IsSuccess() && result.HasAttribute(ATTR_NAME_DRIVE_FIRMWARE_DEFERRED))
        return "STR_NOTE_DRIVE_FIRMWARE_DEFERRED|" + after;
    return "STR_NOTE_DRIVE_FIRMWARE_NOT_TAKEN|" + after;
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

std::vector<std::string> WhatAWriteDid(const Core::OperationReturn& result) {
    std::vector<std::string> lines;
    const std::string done = Core::WhatWasDoneLine(result);
    if (!done.empty()) lines.push_back(done);
    if (!result.IsSuccess()) FailureLines(result, lines);
    if (result.HasAttribute(ATTR_NAME_CONTROLLER_DEFAULTS_APPLIED))
        lines.push_back("STR_NOTE_CONTROLLER_DEFAULTS_SET");
    if (result.HasAttribute(ATTR_NAME_DRIVE_FIRMWARE_BEFORE))
        lines.push_back(DriveFirmwareLine(result));
    return lines;
}

bool NoteCacheSizesLeft(Core::OperationReturn& result, const std::string& readBefore,
                        const std::string& writeBefore, const std::string& readNow,
                        const std::string& writeNow) {
    for (const std::string* size : {&readBefore, &writeBefore, &readNow, &writeNow})
        if (size->empty()) return false;
    if (readBefore == readNow && writeBefore == writeNow) return false;
    result.SetAttributeFromString(ATTR_NAME_CACHE_SIZES_LEFT, "STR_NOTE_CACHE_SIZES_LEFT|" +
                                                                  readNow + "|" + writeNow + "|" +
                                                                  readBefore + "|" + writeBefore);
    return true;
}

void NoteDeletedBefore(Core::OperationReturn& result, const std::vector<std::string>& arrays,
                       const std::vector<std::string>& logicalDrives) {
    if (arrays.empty()) return;
    const auto joined = [](const std::vector<std::string>& items) {
        std::string text;
        for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
        return text;
    };
    result.SetAttributeFromString(ATTR_NAME_ARRAYS_DELETED_BEFORE, joined(arrays));
    result.SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVES_DELETED_BEFORE, joined(logicalDrives));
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
