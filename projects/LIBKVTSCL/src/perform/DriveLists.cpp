/*
 * Turns the text typed for drives into a controller's drive objects, and a set of drives back into
 * the array that holds them. A wildcard word becomes one search below the controller whose result
 * is filtered, while ids are looked up one by one and checked until the first refusal. On the way
 * back each drive's owner is compared with the one before it, then the array's data drives are
 * counted. Results can be partly filled after a refusal, so error has to be read before they are
 * used.
 */
#include "LIBKVTSCL/src/perform/DriveLists.h"

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/TextConversions.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTSCL_PRIVATE {

namespace {

// Drives compare by their unique ids; a drive without one only equals itself.
std::string DriveIdentity(const Common::shared_ptr<Core::Device>& drive) {
    // The two prefixes keep an id from equaling an address text. An address serves as identity
    // because ResolveDriveList holds each accepted drive in its result list while the set is in
    // use.
    if (drive->HasAttribute("ATTR_NAME_UNIQUE_ID"))
        return "id:" + drive->GetAttributeString("ATTR_NAME_UNIQUE_ID");
    return "object:" + std::to_string(reinterpret_cast<std::uintptr_t>(drive.Get()));
}

std::vector<std::string> SplitDriveItem(const std::string& text) {
    const Common::vector<std::string> fields = KVTCOMMON::SplitString(text, ":");
    return std::vector<std::string>(fields.begin(), fields.end());
}

void ResolveDriveWord(Core::DeviceList& drives, const Common::shared_ptr<Core::Device>& controller,
                      const std::string& text, const std::string& driveType,
                      const std::string& wanted, bool managed, bool& allUnassigned) {
    Core::DeviceFinder finder(controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
    if (text == "allunassigned")
        finder.AddAttribute(ATTR_NAME_DRIVE_TYPE,
                            Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED));
    else if (text == "allspares")
        finder.AddAttribute(ATTR_NAME_DRIVE_TYPE,
                            Core::AttributeValue("ATTR_VALUE_DRIVE_TYPE_SPARE"));
    else if (text == "alldata")
        finder.AddAttribute(ATTR_NAME_DRIVE_TYPE,
                            Core::AttributeValue("ATTR_VALUE_DRIVE_TYPE_DATA"));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    const bool dropPredictive =
        controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED",
                                    "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE") &&
        controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                    "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
    allUnassigned = true;
    for (const Common::shared_ptr<Core::Device>& drive : found) {
        // Without a type this whole block is skipped, so failed drives and drives unsupported for
        // RAID stay in the list.
        if (!wanted.empty()) {
            const std::string key = GetDriveTypeKey(drive, true);
            // The family test looks for the typed text, in capitals, anywhere in the key: "sas"
            // accepts a key ending in "SAS" and one ending in "SAS_SED".
            const bool matches =
                managed ? key == wanted : key.find(Common::ToUpper(driveType)) != std::string::npos;
            if (!matches ||
                drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE,
                                       "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID") ||
                drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"))
                continue;
        }
        if (!Schema::IsUnassignedDrive(drive)) allUnassigned = false;
        if (dropPredictive &&
            drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE"))
            continue;
        drives.PushBack(drive);
    }
}

}  // namespace

bool IsDriveWildcard(std::string_view word) {
    return word == "all" || word == "allunassigned" || word == "alldata" || word == "allspares";
}

// error is written on a refusal and never cleared here, so the caller has to pass it empty to tell
// success from failure. The returned list is a copy of drives.
Core::DeviceList ResolveDriveList(const CMFacade&, Core::DeviceList& drives,
                                  Common::shared_ptr<Core::Device> controller, std::string& error,
                                  const std::string& text, std::string driveType,
                                  bool& allUnassigned, bool& rangeUnassigned,
                                  const StringMap& aliases) {
    allUnassigned = false;
    rangeUnassigned = false;
    drives.Clear();
    if (!controller) return drives;
    const bool managed = controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED");
    // Text holding "ATTR_" is taken as a finished key. An empty wanted turns the type checks off
    // for words and ids alike.
    const std::string wanted = driveType.find("ATTR_") != std::string::npos
                                   ? driveType
                                   : CLIValueToAttributeValue("ATTR_NAME_INTERFACE", driveType);
    if (text.empty() || IsDriveWildcard(text)) {
        ResolveDriveWord(drives, controller, text, driveType, wanted, managed, allUnassigned);
        return drives;
    }
    allUnassigned = true;
    bool explicitSeen = false;
    std::set<std::string> taken;
    const Common::vector<std::string> items = KVTCOMMON::SplitString(text, ",");
    const DriveLocator locator(items.Size() > 1 ? controller : Common::shared_ptr<Core::Device>());
    for (const std::string& item : items) {
        std::vector<std::string> fields = SplitDriveItem(item);
        // Longer ids are cut to four fields so that the next test refuses them too: "1:2:3:4:5"
        // ends there just like "1:2:3:4".
        if (fields.size() > 4) fields.resize(4);
        if (fields.size() == 4) {
            error = LookupText(STR_CLI_MULTI_ACTUATOR_LUN);
            break;
        }
        Common::shared_ptr<Core::Device> drive = locator.Find(controller, fields, false);
        if (!drive) {
            const auto alternate = aliases.Find(item);
            if (alternate != aliases.End() && !alternate->second.empty())
                drive = locator.Find(controller, SplitDriveItem(alternate->second), false);
        }
        // A star counts in the last field only: "1I:1:4*" is a range item, "1*:1:4" an explicit
        // one.
        const bool rangeItem = !fields.empty() && fields.back().find('*') != std::string::npos;
        if (!rangeItem) explicitSeen = true;
        if (!drive) {
            // A range may cover places without a drive, and an empty item or "?" names none, so
            // these are passed over; other text ends the loop.
            if (rangeItem || item.empty() || item == "?") continue;
            error = FormatString(STR_CLI_INVALID_DRIVE_ITEM, {item});
            break;
        }
        const std::string shown = StripStarSuffix(item);
        // Ids need the exact key whether or not SEDs are managed, unlike the family match for
        // words.
        if (!wanted.empty() && GetDriveTypeKey(drive, true) != wanted) {
            if (rangeItem) continue;
            // A drive named on purpose is not dropped behind the user's back.
            error = FormatString(STR_CLI_DRIVE_NOT_OF_TYPE, {shown});
            break;
        }
        // Range drives touch one flag, explicit drives the other. Both are set before the type
        // word test, so a range drive skipped there has still counted.
        if (rangeItem && Schema::IsUnassignedDrive(drive)) rangeUnassigned = true;
        if (!rangeItem && !Schema::IsUnassignedDrive(drive)) allUnassigned = false;
        if (HasNoDriveTypeWord(drive)) {
            if (rangeItem) continue;
            error = FormatString(STR_CLI_DRIVE_WITHOUT_TYPE, {shown});
            break;
        }
        // The set spans all items, so a drive is also refused when a range item and an explicit id
        // both lead to it.
        if (!taken.insert(DriveIdentity(drive)).second) {
            error = LookupText(STR_CLI_DUPLICATE_DRIVES);
            break;
        }
        drives.PushBack(drive);
    }
    // With range items alone nothing has cleared the flag, and it must not speak for explicit ids
    // that were not given.
    if (!explicitSeen) allUnassigned = false;
    return drives;
}

// array is emptied first and then follows the owner of the last accepted drive, so after a refusal
// partway it can still point to an array.
Common::shared_ptr<Core::Device> FindArrayOfDrives(const CMFacade& facade,
                                                   Common::shared_ptr<Core::Device>& array,
                                                   Core::DeviceList drives, std::string& error) {
    array = Common::shared_ptr<Core::Device>();
    const std::string suggestsArray = LookupText(STR_CLI_DRIVES_SUGGEST_ARRAY);
    const std::string mustMatch = LookupText(STR_CLI_DRIVES_MATCH_ARRAY);
    if (drives.Empty()) {
        error = suggestsArray;
        return array;
    }
    std::set<std::string> seen;
    for (const Common::shared_ptr<Core::Device>& drive : drives) {
        if (Schema::IsUnassignedDrive(drive) ||
            drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE, "ATTR_VALUE_DRIVE_TYPE_SPARE")) {
            error = suggestsArray;
            return array;
        }
        // FindArrayOfDevice answers the drive itself when nothing is above it, so a non-null owner
        // is not enough and its type is tested too.
        const Common::shared_ptr<Core::Device> owner = FindArrayOfDevice(drive);
        if (!owner || !IsDeviceType(owner, "ATTR_VALUE_TYPE_ARRAY")) {
            error = mustMatch;
            return array;
        }
        // On the first drive array is still null and nothing is compared. Later owners are told
        // apart by number, and a missing number on either side skips the test.
        if (array && array->HasAttribute("ATTR_NAME_ARRAY_NUMBER") &&
            owner->HasAttribute("ATTR_NAME_ARRAY_NUMBER") &&
            array->GetAttributeString("ATTR_NAME_ARRAY_NUMBER") !=
                owner->GetAttributeString("ATTR_NAME_ARRAY_NUMBER")) {
            error = FormatString(STR_CLI_DRIVES_TWO_ARRAYS,
                                 {owner->GetAttributeString("ATTR_NAME_ARRAY_LABEL"),
                                  array->GetAttributeString("ATTR_NAME_ARRAY_LABEL")});
            return array;
        }
        // Repeated numbers are refused because sizes are compared below: one drive given twice
        // would otherwise pass for both drives of a two-drive array.
        if (!drive->HasAttribute("ATTR_NAME_DEVICE_NUMBER") ||
            !seen.insert(drive->GetAttributeString("ATTR_NAME_DEVICE_NUMBER")).second) {
            error = mustMatch;
            return array;
        }
        array = owner;
    }
    std::size_t dataDrives = 0;
    for (const Common::shared_ptr<Core::Device>& related :
         GetRelatedDevices(array, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"))
        if (related->AttributeEquals(ATTR_NAME_DRIVE_TYPE, "ATTR_VALUE_DRIVE_TYPE_DATA"))
            ++dataDrives;
    // Spares do not count: with four data drives and one spare, a list of those four returns here,
    // while a list of three goes on to the HBA mode test.
    if (dataDrives == drives.Size()) return array;
    const Common::shared_ptr<Core::Device> controller = KVTCOMMON::FindOwningController(array);
    const Common::shared_ptr<Core::Device> port = FindPortOfDevice(array);
    const bool hbaMode =
        IsInHBAMode(controller) ||
        (controller && controller->IsAttributeTrue("ATTR_NAME_HBA_MODE_ENABLED")) ||
        (port && port->AttributeEquals("ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_HBA"));
    if (!hbaMode) {
        error = mustMatch;
        return array;
    }
    const bool encryption =
        controller && controller->AttributeEquals("ATTR_NAME_ENCRYPTION_ENABLED",
                                                  "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE");
    // In HBA mode the message is printed at once and error is left as it came, unlike the returns
    // above.
    facade.printer.PrintError(LookupText(encryption ? STR_CLI_HBA_MODE_UNSUPPORTED_ENCRYPTION
                                                    : STR_CLI_HBA_MODE_UNSUPPORTED),
                              std::string(), 1);
    return array;
}

}  // namespace KVTSCL_PRIVATE
