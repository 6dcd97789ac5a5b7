// "create type=arrayr0" (StorageUTILS::CreateArrayR0): the controller's own quick configuration,
// one RAID 0 array per drive named, filled with the drives' unique ids and performed once.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using CapabilityPtr = Common::shared_ptr<Core::Capability>;
using KVTSCL_PRIVATE::LookupText;

constexpr char kArrayR0Operation[] = "OPERATION_WRITE_CREATE_ARRAY_AND_RAID0";

// A drive group of the operation's capability is of the typed drive type: its interface word,
// or else its drive-type key.
bool GroupIsOfType(const CapabilityPtr& group, const std::string& driveType) {
    if (group->HasAttribute("ATTR_NAME_INTERFACE"))
        return group->GetAttributeString("ATTR_NAME_INTERFACE") == driveType;
    return group->GetAttributeString("ATTR_NAME_ARRAY_DRIVE") ==
           KVTSCL_PRIVATE::AsDriveTypeKey(driveType);
}

}  // namespace

bool StorageUTILS::CreateArrayR0() {
    using namespace KVTSCL_PRIVATE;
    const bool forced = TakeFlag(parameters, "forced");
    std::string drives = TakeParameter(parameters, "drives", std::string());
    const std::string driveType = TakeParameter(parameters, "drivetype", std::string());
    StringMap aliases;
    if (!drives.empty()) drives = ParseDriveListSyntax(drives, aliases, printer, true);
    if (g_cliErrorCode != 0 || targets.Empty()) return false;
    const Core::DevicePtr target = targets.begin()->first;

    bool failed = RefuseCreateTarget();
    if (!driveType.empty() && driveType != "?" &&
        CLIValueToAttributeValue("ATTR_NAME_INTERFACE", driveType) == driveType) {
        printer.PrintError(FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {driveType}),
                           std::string(), 1);
        failed = true;
    }
    if (!target->HasOperation(kArrayR0Operation)) {
        printer.PrintOperationUnavailable(target, kArrayR0Operation);
        return false;
    }

    const Common::shared_ptr<Core::DeviceOperation> operation =
        target->GetOperation(kArrayR0Operation);
    std::string options = "\n" + LookupText(STR_CLI_CREATE_DRIVES_OPTIONS) + "\n";
    std::string maximumText = "0";
    unsigned int maximum = 0;
    const CapabilityPtr driveClass =
        Core::CapabilityFinder(operation->GetCapability(target)).FindFirst();
    if (driveClass) {
        for (auto group = driveClass->ChildrenBegin(); group != driveClass->ChildrenEnd();
             ++group) {
            const bool listed = driveType.empty() || driveType == "?" || drives == "?" ||
                                GroupIsOfType(*group, driveType);
            if (!listed) continue;
            for (auto child = (*group)->ChildrenBegin(); child != (*group)->ChildrenEnd();
                 ++child) {
                options += !driveType.empty() && driveType != "?"
                               ? FormatSelectedDrivesOfType(target, *child, driveType)
                               : FormatSelectedDrives(target, *child, true);
                if ((*child)->HasAttribute("ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM")) {
                    maximumText =
                        (*child)->GetAttributeString("ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM");
                    Common::ParseUInt32(maximum, maximumText);
                }
            }
        }
    }
    if (drives == "?") {
        printer.PrintLine(options);
        failed = true;
    }
    if (driveType == "?") {
        ResolveDriveTypeOption(facade, target, driveType, true, false);
        return false;
    }
    if (failed) return false;

    // A list the resolver refused is not created on in part.
    Core::DeviceList selected;
    if (!ResolveCreateDrives(target, drives, aliases, selected)) return false;
    std::string bootTargets;
    bool bootTarget = false;
    bool exposed = false;
    bool sed = false;
    // The ids go on the operation only for its run (a stop leaves nothing on it).
    AttributePairs ids;
    // What the operation offers, read once for every drive of the list.
    const std::unordered_set<std::string> selectable = SelectableIds(target, operation);
    for (const Core::DevicePtr& drive : selected) {
        if (!drive) {
            printer.PrintError(LookupText(STR_CLI_CREATE_R0_INVALID_DRIVES), std::string(), 1);
            return false;
        }
        const std::string id = drive->GetAttributeString("ATTR_NAME_UNIQUE_ID");
        const std::string word = GetDriveTypeWord(drive, true);
        if (selectable.count(id) == 0) continue;
        if (!forced && Schema::IsUnassignedDrive(drive)) {
            if (drive->IsAttributeTrue("ATTR_NAME_BOOT_TARGET")) {
                if (!bootTargets.empty()) bootTargets += ", ";
                bootTargets += GetPhysicalDriveTitle(drive, 0, true);
                bootTarget = true;
            }
            if (drive->IsAttributeTrue("ATTR_NAME_DRIVE_EXPOSED_TO_OS")) exposed = true;
            if (drive->IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED")) sed = true;
        }
        if (driveType.empty() || driveType == word) {
            ids.PushBack(Common::pair<std::string, std::string>("ATTR_NAME_UNIQUE_ID", id));
        }
    }

    const auto stop = [this](const char* key) {
        if (key != nullptr) printer.PrintError(LookupText(key), std::string(), 1);
        return false;
    };
    std::string answer;
    if (!forced && bootTarget &&
        !AskUser(FormatString(STR_CLI_CREATE_BOOT_TARGET_QUESTION, {bootTargets}), true, answer))
        return stop(STR_CLI_CREATE_ARRAY_NOT_CREATED);
    if (!forced && exposed && !AskUser(LookupText(STR_CLI_CREATE_EXPOSED_QUESTION), true, answer))
        return stop(STR_CLI_CREATE_ARRAY_NOT_CREATED);
    if (!forced && sed && driveType.find("sed") != std::string::npos &&
        !AskUser(LookupText(STR_CLI_CREATE_SED_QUESTION), true, answer))
        return stop(nullptr);
    const std::size_t count = ids.Size();
    if (count == 0) {
        stop(STR_CLI_CREATE_R0_NO_VALID_DRIVES);
        printer.PrintLine(options);
        return false;
    }
    if (count > maximum && driveType.empty()) {
        printer.PrintError(FormatString(STR_CLI_CREATE_R0_TOO_MANY_DRIVES, {maximumText}),
                           std::string(), 1);
        return stop(nullptr);
    }
    const Core::OperationReturn outcome = CreateDetail::PerformWith(target, operation, ids);
    // A failed create is told, and fails the command.
    facade.PrintOperationReturn(outcome);
    return outcome.IsSuccess();
}
