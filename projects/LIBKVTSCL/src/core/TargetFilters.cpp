// The per-command context's filters of physical-drive targets (StorageUTILS.h).

#include <string>
#include <vector>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

// A null device answers false. The type is tested before Schema::IsUnassignedDrive, so that
// question is put to physical drives alone.
bool IsUnassignedPhysicalDrive(const Core::DevicePtr& device) {
    return device && device->AttributeEquals("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE") &&
           Schema::IsUnassignedDrive(device);
}

// The targets that keep passes, in order, each with its refreshed flag false.
template <class Keep>
void KeepTargets(KVTSCL_PRIVATE::TargetList& targets, Keep keep) {
    // The survivors gather in a second list because the loop is still reading targets. When
    // nothing passes, targets ends up empty without a message, so a caller that wants one tests
    // for that itself.
    KVTSCL_PRIVATE::TargetList kept;
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targets)
        if (keep(entry.first)) kept.PushBack(KVTSCL_PRIVATE::TargetEntry(entry.first, false));
    targets.Clear();
    targets = kept;
}

// "\nAvailable options are:\n" and the drive-type word of each physical drive below the
// controller that has one, each word once in order of first appearance.
std::string ListControllerDriveTypeWords(const Core::DevicePtr& controller) {
    std::vector<std::string> words;
    // Without a controller the text is the heading alone, with no words under it.
    if (controller) {
        Core::DeviceFinder finder(controller);
        finder.AddAttribute("ATTR_NAME_TYPE",
                            Core::AttributeValue("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
        Core::DeviceList drives;
        finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
        for (const Core::DevicePtr& drive : drives) {
            if (KVTSCL_PRIVATE::HasNoDriveTypeWord(drive)) continue;
            const std::string word = KVTSCL_PRIVATE::GetDriveTypeWord(drive, true);
            // A linear search is enough for a handful of words, and the vector keeps the order in
            // which they were first met, which a set would lose.
            bool seen = false;
            for (const std::string& known : words) seen = seen || known == word;
            if (!seen) words.push_back(word);
        }
    }
    std::string text = "\n" + KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_AVAILABLE_OPTIONS);
    text += "\n";
    for (const std::string& word : words) text += word + "\n";
    return text;
}

}  // namespace

// True means that at least one target is left and the command may go on. False covers both an
// answered question and a printed refusal, so the caller stops either way.
bool StorageUTILS::FilterTargetsByDriveType(std::string& driveType) {
    KVTSCL_PRIVATE::ParseDriveType(facade, driveType, true);
    // Looked up before the filter runs: once the last target is dropped there is no device left to
    // find the controller from, and the list of options at the end needs it.
    const Core::DevicePtr controller =
        targets.Empty() ? Core::DevicePtr() : KVTCOMMON::FindOwningController(targets[0].first);
    if (driveType == "?") {
        KVTSCL_PRIVATE::ResolveDriveTypeOption(facade, controller, driveType, false, true);
        return false;
    }
    // Every target is tested before any is dropped, so one device of another type refuses the
    // whole line and leaves targets as it was.
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targets) {
        if (KVTSCL_PRIVATE::IsDeviceType(entry.first, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) continue;
        printer.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_PHYSICAL_DRIVE),
            std::string(), 1);
        return false;
    }
    // The comparison uses driveType as ParseDriveType left it, not necessarily as it was typed.
    KeepTargets(targets, [&driveType](const Core::DevicePtr& drive) {
        return !KVTSCL_PRIVATE::HasNoDriveTypeWord(drive) &&
               KVTSCL_PRIVATE::GetDriveTypeKey(drive, true) == driveType;
    });
    if (!targets.Empty()) return true;
    printer.PrintError(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_DRIVE_TYPE_NOT_FOUND),
                       std::string(), 1);
    printer.PrintLine(ListControllerDriveTypeWords(controller));
    return false;
}

void StorageUTILS::FilterTargetsByOperationValue(const std::string& attribute,
                                                 const std::string& operationName,
                                                 const std::string& value) {
    // The typed value is mapped once, ahead of the loop, since the mapping depends on the
    // attribute and not on the drive.
    const std::string mapped = KVTSCL_PRIVATE::CLIValueToAttributeValue(attribute, value);
    KeepTargets(targets, [&](const Core::DevicePtr& drive) {
        if (!IsUnassignedPhysicalDrive(drive) || !drive->HasOperation(operationName)) return false;
        const Common::shared_ptr<Core::DeviceOperation> operation =
            drive->GetOperation(operationName);
        if (!operation) return false;
        // Each drive is judged by the capability its own operation reports for it, so two drives
        // of one line can differ. A capability without an argument class for the attribute drops
        // the drive.
        const KVTSCL_PRIVATE::CapabilityPtr argument =
            KVTSCL_PRIVATE::FirstArgumentClass(operation->GetCapability(drive), attribute);
        return argument && KVTSCL_PRIVATE::FindMatchingInstance(argument, attribute, mapped);
    });
}

// The value is compared as it is passed, without the mapping that FilterTargetsByOperationValue
// applies, so the caller hands over the attribute's own value.
void StorageUTILS::FilterTargetsByAttribute(const std::string& attribute,
                                            const std::string& value) {
    KeepTargets(targets, [&](const Core::DevicePtr& drive) {
        return IsUnassignedPhysicalDrive(drive) && drive->AttributeEquals(attribute, value);
    });
}
