// modify outofband=mctp|pbsi|disable|reset|? with i2caddress=0x<hh>, clockspeed=, clockstretching=
// (PBSI), smbustype=, smbuschannel=, vdmdiscoverynotify=, initeids= (MCTP): the controller's
// out-of-band message interface for its next start (OPERATION_WRITE_SET_OUT_OF_BAND_MESSAGE_
// INTERFACE); i2caddress without an interface sets the controller's plain I2C address
// (OPERATION_WRITE_SET_I2C). First target only; all eight words are taken together.
//
// An address is typed as "0x" and two hexadecimal digits and sent as its decimal value. Keeping
// the active interface, every setting left out is filled in from the active one; switching to
// another needs them all. Each value is checked against the operation's own argument description
// before anything is sent, "?" answering the first query of the chosen protocol. A change that
// differs from what is active is followed by the reboot notice; an address equal to the
// controller's plain I2C address sends nothing.

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ports/InterfaceKeys.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ControllerStateKeys.h"
#include "LIBKVTSCL/src/modify/ControllerStateSupport.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace {

constexpr char kOobOperation[] = "OPERATION_WRITE_SET_OUT_OF_BAND_MESSAGE_INTERFACE";
constexpr char kI2COperation[] = "OPERATION_WRITE_SET_I2C";

// The words of one command line, each empty when not given (or given without a value).
struct OobWords {
    std::string outofband, i2caddress, clockspeed, clockstretching, smbustype, smbuschannel,
        vdmdiscoverynotify, initeids;
};

// One protocol setting: its parameter's value, the operation's argument and the active value
// it is filled in from and compared with.
struct OobSetting {
    std::string* value;
    const char* argument;
    const char* active;
};

std::vector<OobSetting> ProtocolSettings(OobWords& words, bool mctp) {
    if (mctp)
        return {{&words.smbustype, "ATTR_NAME_MCTP_SMBUS_DEVICE_TYPE",
                 "ATTR_NAME_OOB_I2C_ACTIVE_MCTP_SMBUS_DEVICE_TYPE"},
                {&words.smbuschannel, "ATTR_NAME_MCTP_SMBUS",
                 "ATTR_NAME_OOB_I2C_ACTIVE_MCTP_SMBUS_CHANNEL_ENABLED"},
                {&words.vdmdiscoverynotify, "ATTR_NAME_MCTP_VDM_DISCOVERY_NOTIFY",
                 "ATTR_NAME_OOB_I2C_ACTIVE_MCTP_VDM_DISCOVERY_NOTIFY"},
                {&words.initeids, "ATTR_NAME_MCTP_USE_STATIC_EIDS",
                 "ATTR_NAME_OOB_I2C_ACTIVE_MCTP_USE_STATIC_EIDS"}};
    return {{&words.clockspeed, "ATTR_NAME_PBSI_CLOCK_SPEED",
             "ATTR_NAME_OOB_I2C_ACTIVE_PBSI_CLOCK_SPEED"},
            {&words.clockstretching, "ATTR_NAME_PBSI_CLOCK_STRETCH",
             "ATTR_NAME_OOB_I2C_ACTIVE_PBSI_CLOCK_STRETCHING"}};
}

// A decimal address attribute as lowercase hexadecimal, no prefix, no leading zeros.
std::string AddressAsHex(const Core::DevicePtr& controller, const char* attribute) {
    char text[16];
    std::snprintf(
        text, sizeof text, "%x",
        static_cast<unsigned>(Common::StringToInt(controller->GetAttributeString(attribute))));
    return text;
}

// The notice after a change the controller takes at its next start.
void PrintRebootNotice(const CLIPrinter& printer, const char* key) {
    printer.PrintLine(KVTSCL_PRIVATE::WrapText(KVTSCL_PRIVATE::LookupText(key) + "\n",
                                               std::string(), KVTSCL_PRIVATE::kMessageWidth));
}

void RefuseOob(const CLIPrinter& printer, const char* key) {
    printer.PrintError(KVTSCL_PRIVATE::LookupText(key), std::string(), 1);
}

// The interface path: outofband given on a controller that reports its active interface.
// digits/decimal: the address typed ("?" as "?"), empty when none.
void SetOutOfBandInterface(KVTSCL_PRIVATE::ModifyRun& run, const Core::DevicePtr& controller,
                           OobWords& words, std::string digits, std::string decimal) {
    using namespace KVTSCL_PRIVATE;
    const CLIPrinter& printer = run.context.printer;
    const CMFacade& facade = run.context.facade;
    const std::string current = AttributeKeyToCLIWord(
        controller, controller->GetAttributeString(ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE));
    const Common::shared_ptr<Core::DeviceOperation> operation =
        OfferedOperation(printer, controller, kOobOperation);
    if (!operation) return;
    const CapabilityPtr interfaceArgument = FirstArgumentClass(
        operation->GetCapability(controller), ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE);
    const std::string& word = words.outofband;
    const std::string chosen =
        CLIValueToAttributeValue(ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE, word);
    if (!ValidateOperationArgument(facade, controller, operation,
                                   ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE, chosen, word))
        return;
    AttributePairs pairs;
    pairs.PushBack(
        Common::pair<std::string, std::string>(ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE, chosen));

    const bool mctp = word == "mctp";
    const bool protocol = mctp || word == "pbsi";
    if (protocol) {
        std::vector<OobSetting> settings = ProtocolSettings(words, mctp);
        // One query, the first of the chosen protocol's order (the address last).
        std::vector<OobSetting> queries = settings;
        queries.push_back({&digits, ATTR_NAME_OOB_I2C_SLAVE_ADDRESS, nullptr});
        for (const OobSetting& query : queries) {
            if (*query.value != "?") continue;
            IsCapabilityArgumentValid(facade, interfaceArgument,
                                      ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE, chosen,
                                      query.argument, "?");
            return;
        }
        if (word == current) {
            // Keeping the interface: what is left out stays as it is active.
            for (const OobSetting& setting : settings) {
                const std::string active = AttributeKeyToCLIWord(
                    controller, controller->GetAttributeString(setting.active));
                if (setting.value->empty()) *setting.value = active;
            }
            if (words.i2caddress.empty()) {
                digits = AddressAsHex(controller, "ATTR_NAME_OOB_I2C_ACTIVE_SLAVE_ADDRESS");
                decimal = controller->GetAttributeString("ATTR_NAME_OOB_I2C_ACTIVE_SLAVE_ADDRESS");
            }
        } else {
            bool complete = !words.i2caddress.empty();
            for (const OobSetting& setting : settings)
                complete = complete && !setting.value->empty();
            if (!complete) return RefuseOob(printer, STR_CLI_ALL_PARAMETERS_REQUIRED);
        }
        for (const OobSetting& setting : settings) {
            const std::string mapped = CLIValueToAttributeValue(setting.argument, *setting.value);
            if (!IsCapabilityArgumentValid(facade, interfaceArgument,
                                           ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE, chosen,
                                           setting.argument, mapped))
                return;
            pairs.PushBack(Common::pair<std::string, std::string>(setting.argument, mapped));
        }
        if (!IsCapabilityArgumentValid(facade, interfaceArgument,
                                       ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE, chosen,
                                       ATTR_NAME_OOB_I2C_SLAVE_ADDRESS, digits))
            return;
        pairs.PushBack(
            Common::pair<std::string, std::string>(ATTR_NAME_OOB_I2C_SLAVE_ADDRESS, decimal));
    }
    // reset and disable carry the interface alone.
    const Core::OperationReturn result = PerformWithPairs(controller, kOobOperation, pairs);
    facade.PrintOperationReturn(result);
    // A reboot is due only after a write that was sent (the operation compares with what the
    // controller holds, read in the write).
    if (result.IsSuccess() && !Core::SentNothing(result))
        PrintRebootNotice(printer, STR_CLI_OOB_SWITCH_REBOOT_REQUIRED);
}

// The plain I2C address path: i2caddress without an interface to set.
void SetControllerI2CAddress(KVTSCL_PRIVATE::ModifyRun& run, const Core::DevicePtr& controller,
                             const std::string& typed, const std::string& digits,
                             const std::string& decimal) {
    using namespace KVTSCL_PRIVATE;
    const CLIPrinter& printer = run.context.printer;
    const Common::shared_ptr<Core::DeviceOperation> operation =
        OfferedOperation(printer, controller, kI2COperation);
    if (!operation) return;
    const bool query = typed == "?";
    if (query || !FindMatchingInstance(FirstArgumentClass(operation->GetCapability(controller),
                                                          ATTR_NAME_CONTROLLER_I2C_ADDRESS),
                                       ATTR_NAME_CONTROLLER_I2C_ADDRESS, digits)) {
        const std::string options =
            ListArgumentOptions(controller, operation, ATTR_NAME_CONTROLLER_I2C_ADDRESS);
        if (query)
            printer.PrintLine("i2caddress" + options);
        else
            printer.PrintError(LookupText(STR_CLI_INVALID_PARAMETERS) + "i2caddress" + options,
                               std::string(), 1);
        return;
    }
    // The operation compares the address with the one the controller holds, read in the write: a
    // reboot is due only after a write that was sent, else it says why nothing changed.
    AttributePairs pairs;
    pairs.PushBack(
        Common::pair<std::string, std::string>(ATTR_NAME_CONTROLLER_I2C_ADDRESS, decimal));
    const Core::OperationReturn result = PerformWithPairs(controller, kI2COperation, pairs);
    if (result.IsSuccess() && !Core::SentNothing(result))
        PrintRebootNotice(printer, STR_CLI_REBOOT_TO_APPLY_CHANGES);
    else
        run.context.facade.PrintOperationReturn(result);
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyOutOfBandInterface(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    bool failed = false;
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    OobWords words;
    ParameterList& parameters = context.parameters;
    words.outofband = TakeParameter(parameters, "outofband", std::string());
    words.i2caddress = TakeParameter(parameters, "i2caddress", std::string());
    words.clockspeed = TakeParameter(parameters, "clockspeed", std::string());
    words.clockstretching = TakeParameter(parameters, "clockstretching", std::string());
    words.smbustype = TakeParameter(parameters, "smbustype", std::string());
    words.smbuschannel = TakeParameter(parameters, "smbuschannel", std::string());
    words.vdmdiscoverynotify = TakeParameter(parameters, "vdmdiscoverynotify", std::string());
    words.initeids = TakeParameter(parameters, "initeids", std::string());
    context.CheckUnknownParameters(failed);

    // The address form is judged even after an error.
    const std::string& address = words.i2caddress;
    std::string digits = address == "?" ? address : std::string();
    std::string decimal;
    if (!address.empty() && address != "?" &&
        (address.size() != 4 || address.compare(0, 2, "0x") != 0)) {
        RefuseOob(printer, STR_CLI_I2C_ADDRESS_FORM);
        failed = true;
    }
    if (!failed && !address.empty() && address != "?") {
        digits = address.substr(2);
        for (const char c : digits)
            if (!std::isxdigit(static_cast<unsigned char>(c))) {
                RefuseOob(printer, STR_CLI_I2C_ADDRESS_DIGIT);
                failed = true;
                break;
            }
        if (!failed) decimal = Common::UInt8ToString(Common::HexStringToUInt8(digits));
    }
    const Core::DevicePtr controller = RunFirstTarget(run);
    if (failed || !controller) return;
    if (!words.outofband.empty() &&
        controller->HasAttribute(ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE)) {
        SetOutOfBandInterface(run, controller, words, digits, decimal);
        return;
    }
    // An interface the controller does not report is no interface to set.
    if (!address.empty()) {
        SetControllerI2CAddress(run, controller, address, digits, decimal);
        return;
    }
    RefuseOob(printer, STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION);
}

}  // namespace KVTSCL_PRIVATE
