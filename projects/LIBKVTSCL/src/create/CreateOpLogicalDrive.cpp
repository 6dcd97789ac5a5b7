// The create command's logical drive: the options only this step understands checked and their
// "?" answered, the questions asked, the rest checked against the capability of the array's
// create-logical-drive operation, the operation performed and its outcome told.

#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "LIBKVTCOMMON/src/services/ArrayLetters.h"
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/create/CacheableSize.h"
#include "LIBKVTSCL/src/create/CreateOp.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/ParameterQuery.h"
#include "LIBKVTSCL/src/perform/PerformKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using Pair = Common::pair<std::string, std::string>;

bool MixedVolumesEnabled(const Core::DevicePtr& controller) {
    return controller->AttributeEquals("ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED",
                                       "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE");
}

bool SecuredBySed(const Core::DevicePtr& controller, const Core::DevicePtr& array) {
    return controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED") &&
           array->IsAttributeTrue("ATTR_NAME_MANAGED_SED_ARRAY_SECURED");
}

std::string WarningLine(const std::string& text) {
    return KVTSCL_PRIVATE::WrapText(
        text, KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_WARNING_PREFIX),
        KVTSCL_PRIVATE::kMessageWidth);
}

}  // namespace

bool CCreateOp::CheckPlainTextVolume(const Common::shared_ptr<Core::Device>& controller,
                                     const Common::shared_ptr<Core::Device>& target,
                                     KVTSCL_PRIVATE::AttributePairs& items) {
    using namespace KVTSCL_PRIVATE;
    if (request.plainTextVolume.IsQuery()) {
        std::string text = "\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS);
        if (MixedVolumesEnabled(controller))
            text += "\n   " + LookupText(STR_CLI_CREATE_PLAINTEXT_OPTION_NO) + "\n   " +
                    LookupText(STR_CLI_CREATE_PLAINTEXT_OPTION_YES);
        else if (SecuredBySed(controller, target))
            text += "\n   " + LookupText(STR_CLI_CREATE_PLAINTEXT_NO_ENCRYPTION);
        else
            text += "\n   " + LookupText(STR_CLI_CREATE_PLAINTEXT_OPTION_YES);
        printer.PrintLine(text);
        return true;
    } else if (request.plainTextVolume.Given()) {
        const char* refusal = nullptr;
        std::string refusalText;
        const bool yes = request.plainTextVolume.Is("yes");
        const bool encryptionEnabled = controller->AttributeEquals(
            "ATTR_NAME_ENCRYPTION_ENABLED", "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE");
        bool accepted = false;
        if (!yes && !request.plainTextVolume.Is("no")) {
            refusal = MixedVolumesEnabled(controller) ? STR_CLI_CREATE_PLAINTEXT_INVALID_MIXED
                                                      : STR_CLI_CREATE_PLAINTEXT_INVALID;
        } else if (!controller->AttributeEquals("ATTR_NAME_ENCRYPTION_SUPPORTED",
                                                "ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE")) {
            refusal = STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED;
        } else if (!encryptionEnabled) {
            if (!yes || SecuredBySed(controller, target))
                refusal = STR_CLI_CREATE_ENCRYPTION_NOT_ENABLED;
            else
                accepted = true;
        } else if (!controller->HasAttribute("ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED")) {
            refusal = STR_CLI_CREATE_PLAINTEXT_NOT_ENABLED;
        } else if (controller->AttributeEquals(
                       "ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED",
                       "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE")) {
            if (yes) {
                refusalText = LookupText(STR_CLI_CREATE_PLAINTEXT_NOT_ALLOWED);
                if (controller->AttributeEquals("ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE",
                                                "ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE"))
                    refusalText +=
                        " " +
                        LookupText(
                            "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_ONE_BUTTON_MODE");
            } else {
                accepted = true;
            }
        } else if (yes &&
                   ((!controller->HasAttribute("ATTR_NAME_ENCRYPTION_LOGIN_STATUS") &&
                     (request.user.empty() || request.password.Empty())) ||
                    (MixedVolumesEnabled(controller) &&
                     controller->AttributeEquals("ATTR_NAME_ENCRYPTION_LOGIN_STATUS",
                                                 "ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_TIMEOUT") &&
                     request.password.Empty()))) {
            refusal = STR_CLI_CREATE_LOGIN_REQUIRED;
        } else {
            items.PushBack(
                Pair("ATTR_NAME_ENCRYPTION_CREATE_PLAINTEXT_VOLUME", request.plainTextVolume.text));
        }
        if (refusal) refusalText = LookupText(refusal);
        if (!accepted && !refusalText.empty()) {
            printer.PrintError(refusalText, std::string(), 1);
            return true;
        }
    }

    return false;
}

bool CCreateOp::AnswerBypassAndCaching(const Common::shared_ptr<Core::Device>& target,
                                       const std::string& bypassWord) {
    using namespace KVTSCL_PRIVATE;
    bool stop = false;
    if (request.bypass.IsQuery() ||
        (!request.bypass.Is("enable") && !request.bypass.Is("disable") &&
         !request.bypass.Is("default") && !request.bypass.Is("current"))) {
        Core::DevicePtr firstData;
        const Common::shared_ptr<Core::DeviceAssociation> association =
            target->GetAssociation("ASSOCIATION_DATA_DRIVE");
        if (association && association->DevicesBegin() != association->DevicesEnd())
            firstData = *association->DevicesBegin();
        const bool ssd =
            firstData &&
            (firstData->AttributeEquals("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS_SSD") ||
             firstData->AttributeEquals("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD"));
        const std::string invalid = LookupText(STR_CLI_INVALID_PARAMETERS) + bypassWord + "\n";
        if (ssd)
            printer.PrintLine((request.bypass.IsQuery() ? std::string() : invalid) +
                              LookupText(STR_CLI_CREATE_BYPASS_OPTIONS));
        else
            printer.PrintLine(invalid + LookupText(STR_CLI_NO_OPTIONS_AVAILABLE));
        stop = true;
    }
    if (request.caching.IsQuery() ||
        (!request.caching.Is("enable") && !request.caching.Is("disable") &&
         !request.caching.Is("default"))) {
        printer.PrintLine(LookupText(STR_CLI_CREATE_ACCELERATOR_OPTIONS));
        stop = true;
    }
    if (request.bypass.Is("disable") && request.caching.Is("default"))
        request.caching = KVTSCL_PRIVATE::CreateValue::Read("disable");
    return stop;
}

bool CCreateOp::CheckOverprovisioning(const Common::shared_ptr<Core::Device>& target,
                                      const Common::shared_ptr<Core::Device>& controller,
                                      const Common::shared_ptr<Core::DeviceOperation>& operation,
                                      KVTSCL_PRIVATE::AttributePairs& arguments) {
    using namespace KVTSCL_PRIVATE;
    bool stop = false;
    const bool ssdArray = IsSolidStateTypeKey(GetArrayDriveTypeKey(target));
    const bool provisioningPossible =
        target->HasAttribute("ATTR_NAME_INTERFACE") && ssdArray &&
        controller->AttributeEquals("ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_SUPPORTED",
                                    "ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_SUPPORTED_TRUE");
    if (request.overprovisioning.Given() && operation) {
        const std::string value = CLIValueToAttributeValue(
            ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_ENABLED, request.overprovisioning.text);
        const bool on = request.overprovisioning.Is("on");
        const bool off = request.overprovisioning.Is("off");
        const bool allowed = IsAllowedArgumentValue(
            target, operation, ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_ENABLED, value);
        const char* refusal = nullptr;
        if (!allowed && !ssdArray) {
            refusal = STR_CLI_CREATE_OVERPROVISIONING_SSD_ONLY;
        } else if (!provisioningPossible) {
            refusal = STR_CLI_CREATE_OVERPROVISIONING_UNSUPPORTED;
        } else if (!on && !off) {
            refusal = STR_CLI_CREATE_OVERPROVISIONING_INVALID;
        } else if (allowed || off) {
            if (allowed && on)
                printer.PrintLine("\n" +
                                  WarningLine(LookupText(STR_CLI_CREATE_OVERPROVISIONING_WARNING)));
            arguments.PushBack(Pair(ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_ENABLED, value));
        } else if (!forced) {
            std::string answer;
            if (!AskUser(LookupText(STR_CLI_CREATE_OVERPROVISIONING_QUESTION), true, answer))
                stop = true;
        }
        if (refusal) {
            printer.PrintError(LookupText(refusal), std::string(), 1);
            stop = true;
        }
    } else if (provisioningPossible && operation &&
               target->ChildrenBegin() == target->ChildrenEnd()) {
        printer.PrintLine("\n" + WarningLine(LookupText(STR_CLI_CREATE_OVERPROVISIONING_WARNING)));
    }
    return stop;
}

bool CCreateOp::ChooseSedEncryption(const Common::shared_ptr<Core::Device>& target,
                                    const Common::shared_ptr<Core::Capability>& capability,
                                    KVTSCL_PRIVATE::AttributePairs& arguments) {
    using namespace KVTSCL_PRIVATE;
    bool stop = false;
    const bool existing = static_cast<bool>(CreateDetail::FindDeviceBelow(
        target, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"}}));
    const bool secured = target->IsAttributeTrue("ATTR_NAME_MANAGED_SED_ARRAY_SECURED");
    std::string choice = request.sedEncryption.text;
    if (request.sedEncryption.Is("off") && secured) {
        printer.PrintError(LookupText(STR_CLI_CREATE_SED_OFF_ON_SECURED), std::string(), 1);
        stop = true;
    } else if (request.sedEncryption.Is("on") && !secured && existing) {
        printer.PrintError(LookupText(STR_CLI_CREATE_SED_ON_ON_UNSECURED), std::string(), 1);
        stop = true;
    } else if (!request.sedEncryption.Given() && !existing) {
        choice = "off";
        const Common::shared_ptr<Core::Capability> sedClass =
            FirstArgumentClass(capability, "ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE");
        if (sedClass)
            for (auto it = sedClass->ChildrenBegin(); it != sedClass->ChildrenEnd(); ++it)
                if (*it &&
                    (*it)->AttributeEquals("ATTR_NAME_DEFAULT_VALUE",
                                           "ATTR_VALUE_DEFAULT_VALUE_TRUE") &&
                    (*it)->AttributeEquals("ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE",
                                           "ATTR_VALUE_MANAGED_SED_ENCRYPTION_ENABLE_TRUE"))
                    choice = "on";
    }
    if (!stop && (choice == "on" || choice == "off"))
        arguments.PushBack(Pair("ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE",
                                choice == "on" ? "ATTR_VALUE_MANAGED_SED_ENCRYPTION_ENABLE_TRUE"
                                               : "ATTR_VALUE_MANAGED_SED_ENCRYPTION_ENABLE_FALSE"));
    return stop;
}

void CCreateOp::ReportCreateFailure(const Common::shared_ptr<Core::Device>& controller,
                                    const Core::OperationReturn& outcome) {
    using namespace KVTSCL_PRIVATE;
    const std::string reason = outcome.GetAttributeString("ATTR_NAME_OPERATION_FAILURE_REASON");
    if (reason == "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD" &&
        controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_ENABLED")) {
        if (controller->AttributeEquals("ATTR_NAME_ENCRYPTION_LOGIN_STATUS",
                                        "ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_TIMEOUT")) {
            printer.PrintError(LookupText(STR_CLI_CREATE_LOGIN_REQUIRED), std::string(), 1);
        } else {
            printer.PrintError(LookupText(reason), std::string(), 1);
            printer.PrintLine(FormatString(
                STR_CLI_CREATE_LOGIN_ATTEMPTS,
                {controller->GetAttributeString(
                    request.user == "crypto"
                        ? "ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO"
                        : "ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_USER")}));
        }
    } else if (reason == "ATTR_VALUE_OPERATION_FAILURE_REASON_CACHE_ERROR") {
        printer.PrintError(LookupText(STR_CLI_CREATE_CACHE_ERROR) + CMFacade::WhatWasDone(outcome),
                           std::string(), 1);
    } else {
        facade.PrintOperationReturn(outcome);
    }
}

bool CCreateOp::CreateLogicalDrive(Common::shared_ptr<Core::Device>& target, std::string& number) {
    using namespace KVTSCL_PRIVATE;
    if (!target) return false;
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
    if (!controller) return false;
    const bool vantor = KVTCOMMON::IsVantorVendorDevice(target);
    const std::string bypassWord =
        LookupText(vantor ? STR_CLI_BYPASS_WORD_VANTOR : STR_CLI_BYPASS_WORD_OEM);
    bool stop = false;
    AttributePairs items;

    // The plain-text volume.
    stop = CheckPlainTextVolume(controller, target, items);

    // The SSD I/O bypass word and the array accelerator word, answered whatever came before.
    if (AnswerBypassAndCaching(target, bypassWord)) stop = true;
    items.PushBack(Pair("ATTR_NAME_RAID", request.raid.text));
    items.PushBack(
        Pair("ATTR_NAME_PARITY_INITIALIZATION_METHOD", request.parityInitialization.text));
    items.PushBack(Pair("ATTR_NAME_PARITY_GROUP_COUNT", request.parityGroups.text));
    items.PushBack(Pair("ATTR_NAME_STRIPE_SIZE_KB", request.stripSize.text));
    items.PushBack(Pair("ATTR_NAME_SECTORS", request.sectors.text));
    items.PushBack(Pair("ATTR_NAME_VOLUME_SIZE_KB", request.size.text));

    const bool offered = target->HasOperation(KVTSCL_PRIVATE::kCreateLogicalDriveOperation);
    const Common::shared_ptr<Core::DeviceOperation> operation =
        offered ? target->GetOperation(KVTSCL_PRIVATE::kCreateLogicalDriveOperation)
                : Common::shared_ptr<Core::DeviceOperation>();

    // The SSD caching size limit.
    const bool anyQuery = request.AsksLayoutOptions();
    if (!stop && !forced && !anyQuery && operation &&
        !CreateDetail::ConfirmCacheableSize(
            target, controller,
            static_cast<std::uint64_t>(Common::ParseInt64Value(ResolveVolumeSizeKB(
                operation->GetCapability(target), request.raid.text, request.parityGroups.text,
                request.stripSize.text, request.sectors.text, request.size.text,
                KVTSCL_PRIVATE::kCreateLogicalDriveOperation)))))
        stop = true;

    // Over-provisioning.
    AttributePairs arguments;
    if (!stop && CheckOverprovisioning(target, controller, operation, arguments)) stop = true;

    // Self-encrypting drives.
    std::string answer;
    if (!stop && !forced && HasSEDDataOrSpareDrive(target) &&
        !AskUser(LookupText(STR_CLI_CREATE_SED_QUESTION), true, answer))
        stop = true;

    // The remaining parameters against the capability.
    if (g_cliErrorCode != 0 || stop) return false;
    StringMap typed;
    if (!request.typedSize.empty()) typed["ATTR_NAME_VOLUME_SIZE_KB"] = request.typedSize;
    // An array this command made a moment ago goes again on a refusal: the user named the
    // controller, and no array of that letter is left to look for.
    const Core::DevicePtr titled = arrayMadeHere_ && target == arrayMadeHere_ ? controller : target;
    if (!AnswerParameterQuery(facade, target, KVTSCL_PRIVATE::kCreateLogicalDriveOperation, items,
                              false, &typed, titled))
        return false;
    if (!IsParityInitMethodAllowed(controller, request.parityInitialization.text, items)) {
        printer.PrintError(LookupText(KVTCOMMON::IsVantorVendorDevice(controller)
                                          ? STR_CLI_CREATE_RPI_UNSUPPORTED_VANTOR
                                          : STR_CLI_CREATE_RPI_UNSUPPORTED_OEM),
                           std::string(), 1);
        return false;
    }

    for (const auto& item : items)
        if (item.second != "default") arguments.PushBack(item);
    if (!request.password.Empty()) {
        arguments.PushBack(Pair("ATTR_NAME_ENCRYPTION_PASSWORD", request.password.Text()));
        if (request.user.empty()) request.user = "crypto";
    }
    if (!request.user.empty())
        arguments.PushBack(
            Pair("ATTR_NAME_ENCRYPTION_MYROLE",
                 CLIValueToAttributeValue("ATTR_NAME_ENCRYPTION_MYROLE", request.user)));
    const Common::shared_ptr<Core::Capability> capability =
        operation ? operation->GetCapability(target) : Common::shared_ptr<Core::Capability>();
    if (!request.label.empty()) {
        const Common::shared_ptr<Core::Capability> labelClass =
            FirstArgumentClass(capability, "ATTR_NAME_LOGICAL_DRIVE_NAME");
        if (labelClass) {
            std::uint64_t maximum = 0;
            Common::ParseUInt64(maximum, labelClass->GetAttributeString("ATTR_NAME_MAXIMUM_VALUE"));
            if (request.label.size() > maximum)
                printer.PrintLine(LookupText(STR_CLI_CREATE_LABEL_TRUNCATED));
        }
        // The whole label: the operation bounds it.
        arguments.PushBack(Pair("ATTR_NAME_LOGICAL_DRIVE_NAME", request.label));
    }
    if (controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED") &&
        ChooseSedEncryption(target, capability, arguments))
        stop = true;
    if (stop) return false;

    // Recorded before the perform frame rereads the controller: afterwards the arrays carry their
    // new letters.
    const KVTCOMMON::ArrayLetterCheck letters(target);
    const Core::OperationReturn outcome = CreateDetail::PerformWith(target, operation, arguments);
    if (outcome.HasAttribute("ATTR_NAME_DRIVE_NUMBER"))
        number = outcome.GetAttributeString("ATTR_NAME_DRIVE_NUMBER");
    if (letters.Renamed(outcome))
        printer.Print("\n" + WarningLine(LookupText(STR_CLI_CREATE_ARRAY_LETTERS_RENAMED)) +
                      "\n\n");
    if (!outcome.IsSuccess()) ReportCreateFailure(controller, outcome);
    return g_cliErrorCode == 0;
}
