// Importing foreign self-encrypting drives (StorageCLI.h):
// - sedimport [drives=<list>|all|?] foreignmasterkey=<key>|? [resetforeignmasterkey=<key>|?] on
//   a controller (the drives named, each with its own operation, or every importable one in one
//   run) or an array (all its foreign drives). The keys go in the form the operation asks for
//   (hexadecimal or plain text), checked against its limits, exactly as typed: a reset key is
//   what the drives will be locked with, so its letter case is kept. They are never printed and
//   are wiped after the run.
// - show foreignmasterkeyidentifier / resetforeignmasterkeyidentifier on one physical drive: the
//   identifiers the drive records for the key that locked it and for its reset key.

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/SecretText.h"
#include "CONFIGMOD/operations/src/managedsedencryption/ManagedSEDKeys.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/config/TransformCommandKeys.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/encryption/ManagedSedKeys.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using CapabilityPtr = Common::shared_ptr<Core::Capability>;
using ImportPair = Common::pair<std::string, std::string>;

// One operation name serves a controller, an array and a single physical drive. What differs is
// the device it is looked up on, and that device's own capability decides the key form and the
// length limits.
constexpr char kImportOperation[] = "OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE";

// Even length and hexadecimal digits only (an empty key passes).
bool IsHexKey(const std::string& key) {
    // Two hexadecimal digits make one byte, so "0aF1" passes while "0AF" fails on its three
    // characters before its digits are looked at.
    if (key.size() % 2 != 0) return false;
    return key.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
}

// The direct child of the capability that names the argument; empty when none.
CapabilityPtr ImportArgument(const CapabilityPtr& capability, const char* name) {
    return KVTSCL_PRIVATE::FirstArgumentClass(capability, name);
}

// The operation's capability for the device (which offers it).
CapabilityPtr ImportCapabilityOf(const Core::DevicePtr& device) {
    const Common::shared_ptr<Core::DeviceOperation> op = device->GetOperation(kImportOperation);
    // An empty operation handle gives an empty capability instead of a call through it.
    return op ? op->GetCapability(device) : CapabilityPtr();
}

// The key pairs in the form chosen: the foreign key and, when given, the reset key.
KVTSCL_PRIVATE::AttributePairs ImportKeyPairs(bool hexForm, const std::string& foreignKey,
                                              const std::string& resetKey) {
    // One flag picks both attribute names, so the foreign and the reset key go out in the same
    // form. PerformAndWipe gets these pairs through performOn in HandleSedImport.
    KVTSCL_PRIVATE::AttributePairs pairs;
    pairs.PushBack(ImportPair(hexForm ? ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY_HEX
                                      : ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY,
                              foreignKey));
    // Without a reset key its attribute is left out altogether; it is not sent with an empty
    // value.
    if (!resetKey.empty())
        pairs.PushBack(ImportPair(hexForm ? ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_HEX
                                          : ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY,
                                  resetKey));
    return pairs;
}

}  // namespace

// Returns true when a key was turned down, so callers stop on true. It also sets hexForm, which
// the caller must hand on to ImportKeyPairs: the form checked here and the form sent have to be
// the same. An empty foreign key is not reported here; callers test for that first, with their own
// message.
bool StorageCLI::ValidateForeignMasterKeys(const Common::shared_ptr<Core::Capability>& capability,
                                           bool& hexForm, const std::string& foreignKey,
                                           const std::string& resetKey) {
    using namespace KVTSCL_PRIVATE;
    ErrorRecord errors(printer_);
    CapabilityPtr node = ImportArgument(capability, ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY_HEX);
    // The capability decides the form, not the look of the key: if it names the hexadecimal
    // argument, the keys must be hexadecimal, otherwise the plain text argument supplies the
    // limits.
    hexForm = static_cast<bool>(node);
    if (hexForm) {
        if (!IsHexKey(foreignKey))
            errors.Report(FormatString(STR_CLI_SED_FOREIGN_KEY_NOT_HEX, {"foreignmasterkey"}));
        // An omitted reset key is empty and passes this test, so it needs no condition of its own.
        if (!IsHexKey(resetKey))
            errors.Report(FormatString(STR_CLI_SED_FOREIGN_KEY_NOT_HEX, {"resetforeignmasterkey"}));
    } else {
        node = ImportArgument(capability, ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY);
    }
    // Without a node the limits are 0 and 0: no key fits.
    const std::string minimumText =
        node ? node->GetAttributeString("ATTR_NAME_MINIMUM_VALUE") : std::string("0");
    const std::string maximumText =
        node ? node->GetAttributeString("ATTR_NAME_MAXIMUM_VALUE") : std::string("0");
    std::uint64_t minimum = 0, maximum = 0;
    ParseDecimalDigits(minimumText, minimum);
    ParseDecimalDigits(maximumText, maximum);
    // Both keys are held to the limits of the foreign key's argument, and the loop does not stop
    // at the first error, so one run can report both. The pairs hold references, which avoids
    // further copies of the keys.
    for (const auto& [name, key] :
         {std::pair<const char*, const std::string&>{"foreignmasterkey", foreignKey},
          {"resetforeignmasterkey", resetKey}}) {
        // An omitted reset key must not count as one that is too short.
        if (key.empty()) continue;
        const std::string length = std::to_string(key.size());
        // Equal limits get the message for a fixed length. With limits 64 and 64, a key of 63
        // characters is reported as needing 64; with 8 and 32, a key of 33 is reported against the
        // range, while 8 and 32 themselves pass.
        if (minimumText == maximumText) {
            if (key.size() != minimum)
                errors.Report(
                    FormatString(STR_CLI_SED_KEY_FIXED_LENGTH, {name, minimumText, length}));
        } else if (key.size() < minimum || key.size() > maximum) {
            errors.Report(FormatString(STR_CLI_SED_KEY_LENGTH_RANGE,
                                       {name, minimumText, std::to_string(maximum), length}));
        }
    }
    return errors.Failed();
}

// Takes one of four routes: an array in one run, a single listed drive through its own operation,
// several listed drives one after another, or every drive the controller offers in one run. The
// routes share performOn for the operation and done for what follows it; questions and rejected
// input return before either is reached.
void StorageCLI::HandleSedImport() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    // The defaults are empty, so a parameter left out and one typed without a value are treated
    // alike further down.
    std::string drives = TakeParameter(context.parameters, "drives", std::string());
    Common::SecretText foreignKey(
        TakeParameter(context.parameters, "foreignmasterkey", std::string()));
    Common::SecretText resetKey(
        TakeParameter(context.parameters, "resetforeignmasterkey", std::string()));
    ErrorRecord errors(printer_);
    const Core::DevicePtr target = FirstTargetOf(context);
    const bool controller = IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    const bool array = IsDeviceType(target, "ATTR_VALUE_TYPE_ARRAY");
    // The type test comes first, so the operation is looked up only on a controller or an array.
    // For listed drives the controller must offer the operation too, although each drive is asked
    // again later.
    if ((!controller && !array) || !target->HasOperation(kImportOperation)) {
        printer_.PrintOperationUnavailableReasons(target, kImportOperation);
        return;
    }
    // An array or a drive is only part of what an import changes, so the controller above it is
    // the device read again afterwards.
    const Core::DevicePtr owner = controller ? target : KVTCOMMON::FindOwningController(target);
    // A key the controller turned down for a drive: the failure names it.
    bool keyRefused = false;
    const auto performOn = [&](const Core::DevicePtr& device, AttributePairs pairs) {
        const Core::OperationReturn outcome = PerformAndWipe(device, kImportOperation, pairs);
        // The flag is kept once set: in a run over several drives, a later success or a different
        // failure must not hide that a key was refused.
        keyRefused =
            keyRefused ||
            outcome.AttributeEquals(ATTR_NAME_OPERATION_FAILURE_REASON,
                                    ATTR_VALUE_OPERATION_FAILURE_REASON_FOREIGN_KEY_NOT_ACCEPTED);
        return outcome.IsSuccess();
    };
    const auto done = [&](bool imported) {
        // The controller is read again after a failure as well, because a run over several drives
        // may have imported some of them before or after the one that failed.
        CreateDetail::ReenumerateDevice(owner);
        if (imported) return;
        errors.Report(
            LookupText(STR_CLI_SED_IMPORT_FAILED) +
            (keyRefused
                 ? "\n" + LookupText(STR_CLI_UNAVAILABLE_REASON) +
                       LookupText(ATTR_VALUE_OPERATION_FAILURE_REASON_FOREIGN_KEY_NOT_ACCEPTED)
                 : std::string()));
    };
    const std::string foreignHint = LookupText(STR_CLI_SED_FOREIGN_KEY_HINT);
    const std::string resetHint = LookupText(STR_CLI_SED_RESET_KEY_HINT);
    bool hexForm = false;
    if (array) {
        // Questions are answered before the keys are checked, otherwise "?" would be judged as a
        // key. If both keys are "?", only the foreign key's hint is printed.
        if (foreignKey.Text() == "?" || resetKey.Text() == "?") {
            printer_.PrintLine(foreignKey.Text() == "?" ? foreignHint : resetHint);
            return;
        }
        if (foreignKey.Text().empty()) {
            errors.Report(LookupText(STR_CLI_SED_FOREIGN_KEY_MISSING));
            return;
        }
        if (ValidateForeignMasterKeys(ImportCapabilityOf(target), hexForm, foreignKey.Text(),
                                      resetKey.Text()))
            return;
        printer_.PrintLine(LookupText(STR_CLI_SED_ARRAY_IMPORT_NOTICE));
        done(performOn(target, ImportKeyPairs(hexForm, foreignKey.Text(), resetKey.Text())));
        return;
    }
    const CapabilityPtr capability = ImportCapabilityOf(target);
    // The children of this node are the drives the controller's operation offers. The node serves
    // three purposes below: testing listed drives, answering drives=?, and collecting the ids for
    // a run over all drives.
    const CapabilityPtr node = ImportArgument(capability, ATTR_NAME_UNIQUE_ID);
    const bool allDrives = drives.empty() || drives == "all";
    // A "?" in any of the three parameters skips this block, so a question gets its answer below
    // without the drive list being parsed or resolved.
    if (!allDrives && drives != "?" && foreignKey.Text() != "?" && resetKey.Text() != "?") {
        if (foreignKey.Text().empty()) {
            errors.Report(LookupText(STR_CLI_SED_FOREIGN_KEY_MISSING));
            return;
        }
        StringMap aliases;
        drives = ParseDriveListSyntax(drives, aliases, printer_, true);
        // The parser's outcome is read from the global error code, so this test has to come before
        // the list is resolved.
        if (g_cliErrorCode != 0) return;
        Core::DeviceList selected;
        std::string error;
        bool allUnassigned = false, rangeUnassigned = false;
        ResolveDriveList(context.facade, selected, target, error, drives, std::string(),
                         allUnassigned, rangeUnassigned, aliases);
        // A list that resolves without an error text can still name no drive, and is refused in
        // the same way.
        if (!error.empty() || selected.Empty()) {
            errors.Report(LookupText(STR_CLI_MOVE_INVALID_DRIVES));
            return;
        }
        // A single drive is judged by its own operation and capability, not the controller's, so
        // its reasons and its key limits are the ones reported.
        if (selected.Size() == 1) {
            const Core::DevicePtr drive = *selected.Begin();
            if (!drive->HasOperation(kImportOperation)) {
                printer_.PrintOperationUnavailableReasons(drive, kImportOperation);
                return;
            }
            if (ValidateForeignMasterKeys(ImportCapabilityOf(drive), hexForm, foreignKey.Text(),
                                          resetKey.Text()))
                return;
            done(performOn(drive, ImportKeyPairs(hexForm, foreignKey.Text(), resetKey.Text())));
            return;
        }
        printer_.PrintLine(LookupText(STR_CLI_SED_IMPORT_NOTICE));
        bool imported = true;
        std::string unsupported, importedTitles, leftTitles;
        const auto addTitle = [](std::string& titles, const Core::DevicePtr& drive) {
            titles += (titles.empty() ? "" : ", ") + GetDeviceTitle(drive, 0);
        };
        // A failed drive does not end the loop. If the second of three fails, the third is still
        // tried: importedTitles then names the first and third, leftTitles the second, and
        // imported stays false.
        for (const Core::DevicePtr& drive : selected) {
            // Drives the controller does not offer are set aside without counting as failures;
            // they go into neither title list.
            if (!HasChildWithUniqueId(node, drive->GetAttributeString(ATTR_NAME_UNIQUE_ID))) {
                unsupported += "   " + GetDeviceTitle(drive, 0) + "\n";
                continue;
            }
            // Each drive takes the keys in the form its own history asks for.
            const bool remoteForm =
                drive->IsAttributeTrue("ATTR_NAME_DRIVE_MANAGED_SED_USED_UNDER_REMOTE");
            // A drive that does not offer the operation itself is not sent the keys, but it counts
            // as left over and makes the run a failure.
            const bool took =
                drive->HasOperation(kImportOperation) &&
                performOn(drive, ImportKeyPairs(remoteForm, foreignKey.Text(), resetKey.Text()));
            addTitle(took ? importedTitles : leftTitles, drive);
            imported = imported && took;
        }
        // Called once after the loop, so the controller is read again once and not after every
        // drive.
        done(imported);
        // One import per drive: when some went through before one failed, say which.
        if (!imported && !importedTitles.empty())
            printer_.PrintLine(
                FormatString(STR_CLI_SED_IMPORTED_BEFORE_FAILURE, {importedTitles, leftTitles}));
        // The drives set aside are listed only when no attempted import failed; after a failure,
        // done has already reported the error.
        if (imported && !unsupported.empty()) {
            errors.Report(LookupText(STR_CLI_SED_SOME_DRIVES_ONLY));
            printer_.PrintLine(LookupText(STR_CLI_SED_UNSUPPORTED_DRIVES) + unsupported);
        }
        return;
    }
    // Questions are answered one at a time, in the order drives, foreign key, reset key. Once past
    // all three, drives can only be empty or "all", since any real list was handled above.
    if (drives == "?") {
        printer_.PrintLine(LookupText(STR_CLI_SED_DRIVE_OPTIONS) +
                           FormatSelectedDrives(target, node, false));
        return;
    }
    if (foreignKey.Text() == "?") {
        printer_.PrintLine(foreignHint);
        return;
    }
    if (resetKey.Text() == "?") {
        printer_.PrintLine(resetHint);
        return;
    }
    if (foreignKey.Text().empty()) {
        errors.Report(LookupText(STR_CLI_SED_FOREIGN_KEY_MISSING));
        return;
    }
    if (ValidateForeignMasterKeys(capability, hexForm, foreignKey.Text(), resetKey.Text())) return;
    printer_.PrintLine(LookupText(STR_CLI_SED_IMPORT_NOTICE));
    AttributePairs pairs;
    // The run names each offered drive by its unique id, skipping children without one, and the
    // keys follow once for all of them.
    if (node)
        for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) {
            const std::string id = (*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID);
            if (!id.empty()) pairs.PushBack(ImportPair(ATTR_NAME_UNIQUE_ID, id));
        }
    for (const auto& pair : ImportKeyPairs(hexForm, foreignKey.Text(), resetKey.Text()))
        pairs.PushBack(pair);
    // One operation covers all the drives here, so there is a single outcome and no list of drives
    // imported before a failure.
    done(performOn(target, pairs));
}

// Any word other than "foreignmasterkeyidentifier" is taken as a request for the reset key's
// identifier.
void StorageCLI::ShowForeignMasterKeyIdentifier(const std::string& word) {
    using namespace KVTSCL_PRIVATE;
    ErrorRecord errors(printer_);
    const Core::DevicePtr drive = FirstTargetOf(*context_);
    if (!IsDeviceType(drive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) {
        errors.Report(LookupText(STR_CLI_TARGET_MUST_BE_PHYSICAL_DRIVE));
        return;
    }
    if (context_->targets.Size() != 1) {
        errors.Report(LookupText(STR_CLI_ONLY_ONE_PHYSICAL_DRIVE));
        return;
    }
    const bool foreign = word == "foreignmasterkeyidentifier";
    const char* name = foreign ? ATTR_NAME_DRIVE_MANAGED_SED_FOREIGN_MASTER_KEY_IDENTIFIER
                               : ATTR_NAME_DRIVE_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_IDENTIFIER;
    // Three cases are kept apart: the drive has no such attribute, it has one that is empty, or it
    // holds an identifier. The first two are errors with different texts.
    if (!drive->HasAttribute(name)) {
        errors.Report(LookupText(foreign ? STR_CLI_SED_FOREIGN_ID_NOT_FOUND
                                         : STR_CLI_SED_RESET_ID_NOT_FOUND));
    } else if (drive->GetAttributeString(name).empty()) {
        errors.Report(
            LookupText(foreign ? STR_CLI_SED_FOREIGN_ID_NOT_SET : STR_CLI_SED_RESET_ID_NOT_SET));
    } else {
        printer_.PrintLine(
            FormatString(foreign ? STR_CLI_SED_FOREIGN_ID_LINE : STR_CLI_SED_RESET_ID_LINE,
                         {drive->GetAttributeString(name)}));
        const std::string reset = drive->GetAttributeString(
            ATTR_NAME_DRIVE_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_IDENTIFIER);
        // A request for the foreign identifier also shows the reset identifier if one is recorded.
        // Without the test on foreign, a request for the reset identifier would print the same
        // line twice.
        if (foreign && !reset.empty())
            printer_.PrintLine(FormatString(STR_CLI_SED_RESET_ID_LINE, {reset}));
    }
    // Ends the output after an identifier and after a missing or empty one, but not after the
    // target errors above, which have already returned.
    printer_.PrintLine("\n");
}
