// The heal command: "<array> heal drives=<list>|? [forced]" rebuilds an array's failed drives
// onto unassigned ones through the array's OPERATION_WRITE_HEAL_ARRAY, which takes exactly as
// many drives as failed. The drive list is checked against the operation's capability by the
// shared perform routine; the questions about drives exposed to the operating system, SEDs and
// drives in predictive failure are asked first unless forced. A refused list, a wrong count or a
// declined question sends nothing.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/config/TransformCommandKeys.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using KVTSCL_PRIVATE::LookupText;

// Turns the heal parameters into unique-id pairs, one per drive, and hands them to
// PerformWithAttributes under the operation name below. HandleHeal works in a fixed order: it
// captures the front parameter and the target, logs in to the controller where needed, answers a
// query, and only then checks syntax, target type, drive list and availability. HealDriveCount
// reads the required number from the array's capability, and HealDriveNotes gathers what the loop
// over the drives finds, so that a question is asked once per kind of drive. The list parser
// reports failure through the global error code, not through its result.
constexpr char kHealOperation[] = "OPERATION_WRITE_HEAL_ARRAY";

// The number of drives the heal operation takes: the cardinality of its drive argument.
long long HealDriveCount(const Core::DevicePtr& array) {
    const Common::shared_ptr<Core::DeviceOperation> operation = array->GetOperation(kHealOperation);
    // A missing operation or argument class answers 0, as does a cardinality without digits. No
    // drive list has that size, so HandleHeal's count check then refuses whatever was named.
    if (!operation) return 0;
    const KVTSCL_PRIVATE::CapabilityPtr driveClass =
        KVTSCL_PRIVATE::FirstArgumentClass(operation->GetCapability(array), ATTR_NAME_UNIQUE_ID);
    if (!driveClass) return 0;
    return std::strtoll(
        driveClass->GetAttributeString("ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM").c_str(), nullptr,
        10);
}

// What the drives named for a heal are, for the questions asked before it.
struct HealDriveNotes {
    // These stay false with forced, because the loop in HandleHeal skips the tests that set them.
    bool exposed = false;
    bool sed = false;
    bool predictive = false;
};

}  // namespace

void StorageCLI::HandleHeal() {
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::ParameterList& parameters = context.parameters;
    // Read before TakeFlag takes forced out of the list. A command holding nothing but forced
    // therefore does not count as empty here; it ends at the usage message below, since its front
    // entry is not drives.
    const bool emptyAtEntry = parameters.Empty();
    const KVTSCL_PRIVATE::ParameterEntry first =
        emptyAtEntry ? KVTSCL_PRIVATE::ParameterEntry() : parameters.Front();
    // Only the first target is healed; further ones are not looked at.
    const Core::DevicePtr target =
        context.targets.Empty() ? Core::DevicePtr() : context.targets[0].first;
    const Core::DevicePtr controller =
        target ? KVTCOMMON::FindOwningController(target) : Core::DevicePtr();
    const bool forced = KVTSCL_PRIVATE::TakeFlag(parameters, "forced");
    const auto usage = [&] {
        KVTSCL_PRIVATE::PrintArrayError(printer_,
                                        LookupText(KVTSCL_PRIVATE::STR_CLI_HEAL_EXPECTING));
    };

    // An encrypting controller needs its log-in before the rebuild; the command goes on whatever
    // the log-in answers (the operation refuses when it still lacks one).
    if (controller && controller->AttributeEquals("ATTR_NAME_ENCRYPTION_ENABLED",
                                                  "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE")) {
        bool answered = false;
        LoginEncryptionUser(true, answered);
    }
    if (emptyAtEntry) {
        usage();
        return;
    }
    // The report comes first in the condition, so it runs with forced as well; forced only skips
    // the question after it.
    if (controller && KVTSCL_PRIVATE::ReportUnsupportedConfigurations(printer_, controller, true) &&
        !forced &&
        !KVTSCL_PRIVATE::AskArrayWarning(
            LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_UNSUPPORTED_DATA_QUESTION)))
        return;

    KVTSCL_PRIVATE::AttributePairs values;
    const bool query = first.second == "?";
    if (query) {
        // The question mark takes the place of a drive id, and the perform routine answers it.
        // This happens ahead of the key, type and count checks below, which concern a real list.
        values.PushBack({ATTR_NAME_UNIQUE_ID, "?"});
        context.PerformWithAttributes(kHealOperation, values, false);
        return;
    }
    if (first.first != "drives") {
        usage();
        return;
    }
    if (!KVTSCL_PRIVATE::IsDeviceType(target, "ATTR_VALUE_TYPE_ARRAY")) {
        KVTSCL_PRIVATE::PrintArrayError(printer_,
                                        LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_ARRAY));
        return;
    }
    std::string drives = KVTSCL_PRIVATE::TakeParameter(parameters, "drives", std::string());
    if (drives.empty()) {
        usage();
        return;
    }
    // Filled by the parser and read again by ResolveDriveList, so both calls must get the same
    // map.
    KVTSCL_PRIVATE::StringMap aliases;
    drives = KVTSCL_PRIVATE::ParseDriveListSyntax(drives, aliases, printer_, true);
    if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return;
    // When the operation is not offered, a controller without ACE support gets that reason as the
    // error; otherwise the operation's own unavailability is printed.
    if (!target->HasOperation(kHealOperation)) {
        if (controller->AttributeEquals("ATTR_NAME_ACE_SUPPORTED",
                                        "ATTR_VALUE_ACE_SUPPORTED_FALSE"))
            KVTSCL_PRIVATE::PrintArrayError(
                printer_, LookupText("ATTR_VALUE_UNAVAILABLE_REASON_ACE_NOT_SUPPORTED"));
        else
            printer_.PrintOperationUnavailable(target, kHealOperation);
        return;
    }
    const long long required = HealDriveCount(target);

    Core::DeviceList selected;
    std::string error;
    // ResolveDriveList needs both flags as outputs; nothing here reads them.
    bool allUnassigned = false;
    bool rangeUnassigned = false;
    KVTSCL_PRIVATE::ResolveDriveList(context.facade, selected, controller, error, drives,
                                     std::string(), allUnassigned, rangeUnassigned, aliases);
    if (!error.empty()) {
        KVTSCL_PRIVATE::PrintArrayError(printer_, error);
        return;
    }
    HealDriveNotes notes;
    bool declined = false;
    for (const Core::DevicePtr& drive : selected) {
        // The id is added before the skip below, so the count check sees the complete list even
        // with forced or after a declined question.
        values.PushBack({ATTR_NAME_UNIQUE_ID, drive->GetAttributeString(ATTR_NAME_UNIQUE_ID)});
        if (forced || declined) continue;
        notes.predictive =
            notes.predictive ||
            drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE");
        notes.sed = notes.sed || drive->IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED");
        if (drive->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                   "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE")) {
            notes.exposed = true;
            // Asked inside the loop because the text names the one drive. The other questions
            // speak for the whole list and wait until the loop has ended.
            if (drive->AttributeEquals("ATTR_NAME_BOOT_TARGET", "ATTR_VALUE_BOOT_TARGET_TRUE") &&
                !KVTSCL_PRIVATE::AskArrayWarning(
                    KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_ADD_BOOT_TARGET_QUESTION,
                                                 {KVTSCL_PRIVATE::GetDeviceTitle(drive, 0)})))
                declined = true;
        }
    }
    // The first no ends the chain, so later questions are not asked.
    if (!forced && !declined)
        declined = (notes.exposed && !KVTSCL_PRIVATE::AskArrayWarning(LookupText(
                                         KVTSCL_PRIVATE::STR_CLI_ADD_EXPOSED_QUESTION))) ||
                   (notes.sed && !KVTSCL_PRIVATE::AskArrayWarning(
                                     LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_SED_QUESTION))) ||
                   (notes.predictive && !KVTSCL_PRIVATE::AskArrayWarning(LookupText(
                                            KVTSCL_PRIVATE::STR_CLI_CREATE_PREDICTIVE_QUESTION)));
    // Holds with forced too, since the number of drives is not a matter of consent. With two
    // failed drives and three named, 3 differs from 2 and nothing is sent.
    if (!values.Empty() && static_cast<long long>(values.Size()) != required) {
        KVTSCL_PRIVATE::PrintArrayError(printer_,
                                        LookupText(KVTSCL_PRIVATE::STR_CLI_HEAL_DRIVE_COUNT));
        return;
    }
    if (values.Empty()) values.PushBack({ATTR_NAME_UNIQUE_ID, "Failure"});
    // A declined question ends the command without a message of its own.
    if (!declined) context.PerformWithAttributes(kHealOperation, values, false);
}
