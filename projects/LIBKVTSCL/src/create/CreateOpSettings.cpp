// The create command's steps after the logical drive: the array's SSD I/O bypass mode, the
// stripe checks that may take the new drive back, its caching and its volatile encryption keys,
// and the take-back, which names the controller cache sizes that stay as the command set them.

#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/WriteOutcome.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/create/CreateOp.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeleteOp.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/ParameterQuery.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using Pair = Common::pair<std::string, std::string>;

constexpr char kAcceleration[] = "OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION";
constexpr char kDriveOptions[] = "OPERATION_WRITE_SET_ENCRYPTION_DRIVE_OPTIONS";
constexpr char kLogin[] = "OPERATION_WRITE_SET_ENCRYPTION_LOGIN";

// CheckStripeSize exempts these levels from the safe full stripe limit. The match is exact, so a
// parity level such as ATTR_VALUE_RAID_50, an empty text or an unknown level returns false and
// stays subject to the limit.
bool IsMirrorOrStripeLevel(const std::string& raid) {
    for (const char* level :
         {"ATTR_VALUE_RAID_0", "ATTR_VALUE_RAID_1", "ATTR_VALUE_RAID_10", "ATTR_VALUE_RAID_1TVL",
          "ATTR_VALUE_RAID_10TVL", "ATTR_VALUE_RAID_1TRIPLE", "ATTR_VALUE_RAID_10TRIPLE"})
        if (raid == level) return true;
    return false;
}

std::string WrappedWarning(const std::string& text) {
    using namespace KVTSCL_PRIVATE;
    return WrapText(text, LookupText(STR_CLI_WARNING_PREFIX), kMessageWidth);
}

}  // namespace

// Moves the array to the requested bypass mode if it offers the acceleration operation; without
// the operation it changes nothing and prints at most one message. ApplyCaching reads the
// accelerationSet flag left here, so this step has to come before it.
void CCreateOp::ApplyAcceleration(Settings& run) {
    using namespace KVTSCL_PRIVATE;
    CreateDetail::ReenumerateDevice(run.controller);
    const Core::DevicePtr& array = run.array;
    if (!array) return;
    const std::string mode = array->GetAttributeString(ATTR_NAME_ACCELERATION_MODE);
    if (array->HasOperation(kAcceleration)) {
        // The array is already as requested, so nothing is asked or written. accelerationSet stays
        // as it was, and ApplyCaching then decides by the array's own mode.
        if ((mode == ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH &&
             request.bypass.Is("enable")) ||
            (mode == ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT && request.bypass.Is("disable")))
            return;
        std::string answer;
        // Only the change from independent to enabled is put to the user, and a forced run skips
        // the question. A refusal leaves the mode alone and does not count as a failed step.
        if (mode == ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT && request.bypass.Is("enable") &&
            !forced &&
            !AskUser(FormatString(STR_CLI_CREATE_BYPASS_QUESTION,
                                  {CreateDetail::FeatureText(array, STR_CLI_BYPASS_FEATURE_VANTOR,
                                                             STR_CLI_BYPASS_FEATURE_OEM)}),
                     true, answer))
            return;
        AttributePairs pairs;
        pairs.PushBack(Pair(ATTR_NAME_ACCELERATION_MODE, request.bypass.text));
        if (!AnswerParameterQuery(facade, array, kAcceleration, pairs, false)) return;
        // The query runs before this test, so even "default" goes through it, but "default" is not
        // written. The mode is compared with the pair's value as the query left it, not with the
        // typed word.
        if (request.bypass.Is("default") || mode == pairs[0].second) return;
        AttributePairs arguments;
        arguments.PushBack(Pair(ATTR_NAME_ACCELERATION_MODE, pairs[0].second));
        const Core::OperationReturn outcome =
            CreateDetail::PerformWith(array, array->GetOperation(kAcceleration), arguments);
        facade.PrintOperationReturn(outcome);
        run.stepFailed = run.stepFailed || !outcome.IsSuccess();
        // Set whatever the outcome was: it records that a change was attempted, while stepFailed
        // carries the result.
        run.accelerationSet = true;
        return;
    }
    // The array lacks the operation here. Asking for the bypass on an independent array gets a
    // note that the request is ignored; on an array already in another mode the same request
    // prints nothing.
    if (!request.bypass.Is("disable") && !request.bypass.Is("default") &&
        mode == ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT) {
        printer.PrintLine(FormatString(STR_CLI_CREATE_BYPASS_IGNORED,
                                       {CreateDetail::FeatureText(array, STR_CLI_BYPASS_WORD_VANTOR,
                                                                  STR_CLI_BYPASS_WORD_OEM)}));
    } else if (request.bypass.Is("disable") && request.parityInitialization.Is("rapid")) {
        // A missing controller falls to the second text, as does one without the attribute set to
        // true.
        const char* progress =
            run.controller && run.controller->IsAttributeTrue("ATTR_NAME_ALL_RAID_RPI_SUPPORTED")
                ? STR_MSG_LD_RPI_IN_PROGRESS_OEM
                : STR_MSG_LD_RPI_IN_PROGRESS_VANTOR;
        printer.PrintLine(WrappedWarning(
            FormatString(STR_CLI_CREATE_BYPASS_NOT_DISABLED,
                         {CreateDetail::FeatureText(array, STR_CLI_BYPASS_FEATURE_VANTOR,
                                                    STR_CLI_BYPASS_FEATURE_OEM)}) +
            " " + LookupText(progress)));
    }
}

// Compares the new drive's stripe with two controller figures: the transformation cache, which the
// user may overrule, and the safe full stripe limit, which ends the creation even in a forced run.
// Either one can delete the drive and set run.stop.
void CCreateOp::CheckStripeSize(Settings& run) {
    const Core::DevicePtr& drive = run.logicalDrive;
    if (!drive->HasAttribute("ATTR_NAME_STRIPE_SIZE_KB") || !drive->HasAttribute("ATTR_NAME_RAID"))
        return;
    // Copied as text, because the level is still needed after the first check may have taken the
    // drive back.
    const std::string raidLevel = drive->GetAttributeString("ATTR_NAME_RAID");
    // Stays 0 for levels other than RAID 50 and 60, whose parity groups are the ones read here.
    unsigned int groups = 0;
    if (raidLevel == "ATTR_VALUE_RAID_50" || raidLevel == "ATTR_VALUE_RAID_60")
        Common::ParseUInt32(groups, drive->GetAttributeString("ATTR_NAME_PARITY_GROUP_COUNT"));
    std::uint64_t stripKb = 0;
    Common::ParseUInt64(stripKb, drive->GetAttributeString("ATTR_NAME_STRIPE_SIZE_KB"));
    const std::int64_t counted = KVTSCL_PRIVATE::CountArrayDataDrives(drive->GetParent());
    // An array without a data-drive association (or none at all) has no stripe to check: no
    // drive count is read as 65535 drives.
    if (counted < 1) return;
    const auto driveCount = static_cast<std::uint16_t>(counted);
    const auto groupCount = static_cast<std::uint16_t>(groups);
    // This figure takes the width of a parity group and serves the safe limit below; the cache
    // check uses the data drive count instead. With a width of 5 and a strip of 256 KB it is 1280
    // KB.
    const std::uint64_t fullStripeKb = RaidGroupWidth(driveCount, raidLevel, groupCount) * stripKb;
    const Core::DevicePtr& controller = run.controller;

    if (controller && controller->HasAttribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB")) {
        const auto cacheKb = static_cast<std::uint64_t>(Common::ParseInt64Value(
            controller->GetAttributeString("ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB")));
        const std::uint64_t dataStripeKb =
            static_cast<std::uint64_t>(RaidDataDriveCount(driveCount, raidLevel, groupCount)) *
            stripKb;
        std::string answer;
        // A size of 0 asks nothing, and neither does a negative one, which the cast has turned
        // into a huge number. With 8 data drives and a 256 KB strip the data stripe is 2048 KB: a
        // 1024 KB cache raises the question, a 2048 KB cache does not.
        if (cacheKb != 0 && cacheKb < dataStripeKb && !forced &&
            !KVTSCL_PRIVATE::AskUser(
                KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_TRANSFORMATION_QUESTION),
                true, answer)) {
            SayWhatStays(TakeBackLogicalDrive(run));
            run.stop = true;
        }
    }
    // run.stop is tested first so that a drive taken back by the cache question is not deleted a
    // second time.
    if (run.stop || IsMirrorOrStripeLevel(raidLevel) || !controller ||
        !controller->HasAttribute("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB"))
        return;
    const std::int64_t safeKb = Common::ParseInt64Value(
        controller->GetAttributeString("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB"));
    // The sign is tested before the cast, since a negative limit would otherwise become a huge one
    // and let every stripe pass. A stripe equal to the limit is accepted: 1280 KB passes a limit
    // of 1280 and fails one of 1024.
    if (safeKb < 0 || static_cast<std::uint64_t>(safeKb) < fullStripeKb) {
        printer.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_SAFE_FULL_STRIPE_EXCEEDED),
            std::string(), 1);
        run.stop = true;
        SayWhatStays(TakeBackLogicalDrive(run));
    }
}

// Deletes the new drive and returns what remains changed on the controller. Success means nothing
// is left to tell; a failure status carries the attributes from which SayWhatStays and
// TakeBackAfterFailedStep make their text.
Core::OperationReturn CCreateOp::TakeBackLogicalDrive(Settings& run) {
    Core::OperationReturn stays("ATTR_VALUE_STATUS_SUCCESS");
    // The controller's last logical drive going sets its settings to their defaults: said with
    // the take-back, not on its own.
    CDeleteOp(printer, false).Run(run.logicalDrive, [&stays](Core::OperationReturn& outcome) {
        if (!outcome.HasAttribute(ATTR_NAME_CONTROLLER_DEFAULTS_APPLIED)) return;
        // Moved from the delete's outcome to the returned one, so that the caller's sentence
        // reports it. The callback writes to a local by reference and is therefore only valid
        // while Run is executing.
        outcome.RemoveAttribute(ATTR_NAME_CONTROLLER_DEFAULTS_APPLIED);
        stays = Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
        stays.SetAttributeFromString(ATTR_NAME_CONTROLLER_DEFAULTS_APPLIED, "true");
    });
    // Both are read again after the delete, so the cache sizes below and the caller's search for
    // the drive see the state it left.
    KVTSCL_PRIVATE::CreateDetail::ReenumerateDevice(run.array);
    KVTSCL_PRIVATE::CreateDetail::ReenumerateDevice(run.controller);
    // Skipped when the controller went back to its defaults, as that outcome is already a failure
    // with its own attribute. Otherwise the sizes from before the command are set against the
    // present ones, and a noted difference turns the status to failure.
    if (stays.IsSuccess() && run.controller &&
        KVTCOMMON::NoteCacheSizesLeft(
            stays, readCacheBefore_, writeCacheBefore_,
            run.controller->GetAttributeString(ATTR_NAME_CACHE_SIZE_READ_KB),
            run.controller->GetAttributeString(ATTR_NAME_CACHE_SIZE_WRITE_KB)))
        stays.SetAttributeFromString("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILURE");
    return stays;
}

void CCreateOp::SayWhatStays(const Core::OperationReturn& stays) const {
    if (stays.IsSuccess()) return;
    // substr(1) drops the first character of the text, which must therefore hold at least one.
    printer.PrintLine(KVTSCL_PRIVATE::WrapText(CMFacade::WhatWasDone(stays).substr(1),
                                               std::string(), KVTSCL_PRIVATE::kMessageWidth) +
                      "\n");
}

void CCreateOp::ApplyCaching(Settings& run) {
    using namespace KVTSCL_PRIVATE;
    const Core::DevicePtr& array = run.array;
    const bool ioPath =
        array && array->AttributeEquals(ATTR_NAME_ACCELERATION_MODE,
                                        ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH);
    // Caching is set when the bypass neither was changed by this command nor is active, or when
    // the bypass was asked off and caching is "enable" or "default". So after a change to "enable"
    // the caching is left alone, while after "disable" with caching "enable" it is set.
    if ((!run.accelerationSet && !ioPath) ||
        ((request.caching.Is("enable") || request.caching.Is("default")) &&
         request.bypass.Is("disable"))) {
        CreateDetail::ReenumerateDevice(run.controller);
        if (run.controller &&
            run.controller->HasOperation("OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR")) {
            StorageUTILS context(printer);
            // The call stands left of the || on purpose: with stepFailed first, an earlier failure
            // would short-circuit the expression and the caching would not be set at all.
            run.stepFailed = !context.SetLogicalDriveCaching(run.logicalDrive, request.caching.text,
                                                             {.step = true}) ||
                             run.stepFailed;
            if (array) array->Refresh();
        }
        return;
    }
    // Only a request to enable caching conflicts with an active bypass; other requests that reach
    // this point end silently.
    if (ioPath && request.caching.Is("enable"))
        printer.PrintLine(
            LookupText(STR_CLI_WARNING_PREFIX) +
            FormatString(STR_CLI_CACHING_BYPASS_ACTIVE,
                         {CreateDetail::FeatureText(array, STR_CLI_BYPASS_FEATURE_VANTOR,
                                                    STR_CLI_BYPASS_FEATURE_OEM)}));
}

// Logs in to the controller's encryption if needed, finds the drive again and writes its volatile
// key option. A drive that does not offer the option is taken back.
void CCreateOp::ApplyVolatileKeys(Settings& run) {
    using namespace KVTSCL_PRIVATE;
    const Core::DevicePtr& controller = run.controller;
    if (!controller) return;
    bool loginFailed = false;
    // No login is tried when the crypto login is already active, no password was given or the
    // controller lacks the operation. A password without the operation is no error here: the
    // drive's own operation decides below.
    if (!controller->AttributeEquals(ATTR_NAME_ENCRYPTION_LOGIN_STATUS,
                                     ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO) &&
        !request.password.Empty() && controller->HasOperation(kLogin)) {
        const Core::OperationReturn outcome =
            CreateDetail::PerformEncryptionLogin(controller, request.user, request.password.Text());
        if (outcome.IsSuccess())
            CreateDetail::ReenumerateDevice(controller);
        else
            loginFailed = true;
    }
    if (loginFailed || (request.password.Empty() &&
                        !controller->AttributeEquals(ATTR_NAME_ENCRYPTION_LOGIN_STATUS,
                                                     ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO))) {
        printer.PrintError(LookupText(STR_CLI_CREATE_VOLATILE_KEYS_LOGIN), std::string(), 1);
        if (controller->AttributeEquals("ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE",
                                        "ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE"))
            printer.PrintLine(WrappedWarning(LookupText(STR_CLI_CREATE_VOLATILE_KEYS_EXPRESS)));
        return;
    }
    // The login's reenumeration may have replaced the drive's object.
    const Core::DevicePtr drive = CreateDetail::FindDeviceBelow(
        controller,
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
         {"ATTR_NAME_UNIQUE_ID", run.logicalDrive->GetAttributeString("ATTR_NAME_UNIQUE_ID")}});
    // If the search finds nothing, the earlier object stays in use, so run.logicalDrive is not
    // replaced by null.
    if (drive) run.logicalDrive = drive;
    if (!run.logicalDrive->HasOperation(kDriveOptions)) {
        printer.PrintOperationUnavailable(run.logicalDrive, kDriveOptions);
        SayWhatStays(TakeBackLogicalDrive(run));
        return;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation =
        run.logicalDrive->GetOperation(kDriveOptions);
    // Without an operation an empty capability is passed, so the arguments are still built from
    // the typed word.
    const AttributePairs arguments = CreateDetail::VolatileKeyArguments(
        operation ? operation->GetCapability(run.device) : CapabilityPtr(),
        request.volatileKeys.text);
    const Core::OperationReturn outcome =
        CreateDetail::PerformWith(run.logicalDrive, operation, arguments);
    facade.PrintOperationReturn(outcome);
    run.stepFailed = run.stepFailed || !outcome.IsSuccess();
}

// The drive number comes in as text because it is needed after the delete, to search for the drive
// and to name it in the message.
void CCreateOp::TakeBackAfterFailedStep(Settings& run, const std::string& number) {
    using namespace KVTSCL_PRIVATE;
    // The error of the step stands; the delete's own outcome is printed by it.
    Core::OperationReturn done = TakeBackLogicalDrive(run);
    // Whether the drive is gone is judged by searching the controller again, not by the delete's
    // outcome.
    const bool left = static_cast<bool>(CreateDetail::FindDeviceBelow(
        run.controller,
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"}, {"ATTR_NAME_DRIVE_NUMBER", number}}));
    // The array goes only if this command made it and the drive is gone; a drive that remains
    // still needs it.
    if (!left && arrayMadeHere_) DeleteArrayMadeHere(arrayMadeHere_);
    // Said as the operations say what a failed creation did (one text on both roads), with the
    // cache sizes that stay.
    done.SetAttributeFromString("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILURE");
    // For drive 3 the message names 3 as created if it is still there, and as taken back if not.
    done.SetAttributeFromString(
        left ? "ATTR_NAME_LOGICAL_DRIVES_CREATED" : "ATTR_NAME_LOGICAL_DRIVES_TAKEN_BACK", number);
    if (left && run.array && run.array->HasAttribute("ATTR_NAME_ARRAY_LABEL"))
        done.SetAttributeFromString("ATTR_NAME_ARRAY_LABEL",
                                    run.array->GetAttributeString("ATTR_NAME_ARRAY_LABEL"));
    printer.PrintLine(
        WrapText(CMFacade::WhatWasDone(done).substr(1), std::string(), kMessageWidth) + "\n");
}
