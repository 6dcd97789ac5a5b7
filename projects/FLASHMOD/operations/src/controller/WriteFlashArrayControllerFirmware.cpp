#include "FLASHMOD/operations/src/controller/WriteFlashArrayControllerFirmware.h"

#include <algorithm>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

using SenseOFAValidate =
    SenseOFAClass<SenseControllerCommand<SenseOFAValidateTrait>, SenseOFAValidateTrait, 1>;

class WriteFlashArrayControllerFirmwareFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device || !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_APPLICABLE);
        } else if (device->AttributeEquals(ATTR_NAME_ENCRYPTION_FW_LOCKED,
                                           ATTR_VALUE_ENCRYPTION_FW_LOCKED_TRUE)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_FW_LOCKED);
        }
        return answer;
    }
};

// The reason flags of OFA_RESPONSE_DATA bytes 1 and 2, in list order.
struct OfaReasonFlag {
    std::uint8_t byte;
    std::uint8_t bit;
    const char* text;
};
constexpr OfaReasonFlag kOfaReasonFlags[] = {
    {1, 0, ATTR_VALUE_VALIDATE_FAILURE_REASON_OFA_NOT_ENABLED},
    {1, 1, ATTR_VALUE_VALIDATE_FAILURE_REASON_UNSUPPORTED_PHYSICAL_CONFIG},
    {1, 2, ATTR_VALUE_VALIDATE_FAILURE_REASON_UNSUPPORTED_LOGICAL_CONFIG},
    {1, 3, ATTR_VALUE_VALIDATE_FAILURE_REASON_UNSUPPORTED_FEATURE},
    {1, 4, ATTR_VALUE_VALIDATE_FAILURE_REASON_PROHIBITED_CONTROLLER_STATE},
    {1, 5, ATTR_VALUE_VALIDATE_FAILURE_REASON_UNINTERRUPTIBLE_PROCESS},
    {1, 6, ATTR_VALUE_VALIDATE_FAILURE_REASON_INCOMPATIBLE_HEADER_VERSION},
    {1, 7, ATTR_VALUE_VALIDATE_FAILURE_REASON_COMPONENT_REQUIRES_REBOOT},
    {2, 0, ATTR_VALUE_VALIDATE_FAILURE_REASON_OFA_INCOMPATIBLE},
    {2, 1, ATTR_VALUE_VALIDATE_FAILURE_REASON_OFA_UNDEFINED},
    {2, 2, ATTR_VALUE_VALIDATE_FAILURE_REASON_OFA_RUNNING},
    {2, 3, ATTR_VALUE_VALIDATE_FAILURE_REASON_OFA_FAILED_INIT},
    {2, 4, ATTR_VALUE_VALIDATE_FAILURE_REASON_NOT_CAPABLE},
    {2, 5, ATTR_VALUE_VALIDATE_FAILURE_REASON_INVALID_HEADER},
};

Common::shared_ptr<Core::Capability> FlashClass(const char* name, const char* instanceType,
                                                const char* range) {
    return Common::shared_ptr<Core::Capability>(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(instanceType),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE), Core::AttributeValue(range)));
}

Common::shared_ptr<Core::Capability> FlashInstance(const Core::AttributeValue& value,
                                                   bool isDefault, bool isCurrent) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(value, isDefault, isCurrent));
}

Core::OperationReturn OfaRunningRefusal() {
    return Core::OperationReturn::WithReason(ATTR_VALUE_STATUS_FAILED,
                                             ATTR_VALUE_OPERATION_FAILURE_REASON_OFA_RUNNING);
}

bool IsOfaCommand(const std::string& cmd) {
    return cmd == ATTR_VALUE_CMD_OFA_VALIDATE || cmd == ATTR_VALUE_CMD_OFA_INITIATE ||
           cmd == ATTR_VALUE_CMD_OFA_ABORT || cmd == ATTR_VALUE_CMD_OFA_SOFT_RESET;
}

}  // namespace

WriteFlashArrayControllerFirmware::WriteFlashArrayControllerFirmware() : Core::DeviceOperation(7) {}

WriteFlashArrayControllerFirmware::~WriteFlashArrayControllerFirmware() = default;

Common::shared_ptr<Core::Filter> WriteFlashArrayControllerFirmware::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteFlashArrayControllerFirmwareFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashArrayControllerFirmware::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    const bool running = IsOFAInProgress(device);
    const bool pending = IsOFAPending(device);

    Common::shared_ptr<Core::Capability> action = FlashClass(
        ATTR_NAME_ACTION, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    action->ReceiveCapability(
        FlashInstance(Core::AttributeValue(ATTR_VALUE_ACTION_VALIDATE), false, false));
    action->ReceiveCapability(
        FlashInstance(Core::AttributeValue(ATTR_VALUE_ACTION_FLASH), true, true));
    root->ReceiveCapability(action);

    Common::shared_ptr<Core::Capability> file =
        FlashClass(ATTR_NAME_FIRMWARE_FILE_NAME, ATTR_VALUE_INSTANCE_TYPE_FILE,
                   ATTR_VALUE_INSTANCE_RANGE_OPEN);
    file->ReceiveCapability(FlashInstance(Core::AttributeValue(std::string()), true, false));

    Common::shared_ptr<Core::Capability> address = FlashClass(
        ATTR_NAME_BUFFER_ADDRESS, ATTR_VALUE_INSTANCE_TYPE_NUMERIC, ATTR_VALUE_INSTANCE_RANGE_OPEN);
    Common::shared_ptr<Core::Capability> addressInstance =
        FlashInstance(Core::AttributeValue(std::string("0")), false, false);
    Common::shared_ptr<Core::Capability> size = FlashClass(
        ATTR_NAME_BUFFER_SIZE, ATTR_VALUE_INSTANCE_TYPE_NUMERIC, ATTR_VALUE_INSTANCE_RANGE_OPEN);
    size->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(std::string("4294967295")));
    size->ReceiveCapability(FlashInstance(Core::AttributeValue(std::string("0")), false, false));
    addressInstance->ReceiveCapability(size);
    address->ReceiveCapability(addressInstance);

    if (!running) {
        root->ReceiveCapability(address);
        root->ReceiveCapability(file);
    }

    if (device->AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR) &&
        device->AttributeEquals(ATTR_NAME_IS_TOFU_SUPPORTED, ATTR_VALUE_IS_TOFU_SUPPORTED_TRUE)) {
        Common::shared_ptr<Core::Capability> tofu = FlashClass(
            ATTR_NAME_TOFU, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        tofu->ReceiveCapability(
            FlashInstance(Core::AttributeValue(ATTR_VALUE_TOFU_ENABLE), false, false));
        tofu->ReceiveCapability(
            FlashInstance(Core::AttributeValue(ATTR_VALUE_TOFU_DISABLE), true, true));
        root->ReceiveCapability(tofu);
    }

    Common::shared_ptr<Core::Capability> cmd = FlashClass(
        ATTR_NAME_CMD, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    Common::shared_ptr<Core::Capability> simple =
        FlashInstance(Core::AttributeValue(ATTR_VALUE_CMD_SIMPLE_FLASH), true, false);
    Common::shared_ptr<Core::Capability> validate =
        FlashInstance(Core::AttributeValue(ATTR_VALUE_CMD_OFA_VALIDATE), false, false);
    Common::shared_ptr<Core::Capability> initiate =
        FlashInstance(Core::AttributeValue(ATTR_VALUE_CMD_OFA_INITIATE), false, false);
    Common::shared_ptr<Core::Capability> abort =
        FlashInstance(Core::AttributeValue(ATTR_VALUE_CMD_OFA_ABORT), false, false);
    Common::shared_ptr<Core::Capability> softReset =
        FlashInstance(Core::AttributeValue(ATTR_VALUE_CMD_OFA_SOFT_RESET), false, false);

    Common::shared_ptr<Core::Capability> delay =
        FlashClass(ATTR_NAME_OFA_INITIATE_DELAY, ATTR_VALUE_INSTANCE_TYPE_BLOCK,
                   ATTR_VALUE_INSTANCE_RANGE_OPEN);
    delay->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(std::int32_t{65535}));
    delay->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue(std::int32_t{0}));
    delay->ReceiveCapability(FlashInstance(Core::AttributeValue(std::int32_t{0}), true, false));
    initiate->ReceiveCapability(delay);
    simple->ReceiveCapability(file);
    simple->ReceiveCapability(address);

    if (device->IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_SUPPORTED) &&
        device->IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_ENABLED)) {
        if (pending) cmd->ReceiveCapability(abort);
        if (!running) cmd->ReceiveCapability(validate);
        if (!running && !pending) {
            cmd->ReceiveCapability(simple);
            cmd->ReceiveCapability(initiate);
            if (device->IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_SOFT_RESET_SUPPORTED))
                cmd->ReceiveCapability(softReset);
        }
    } else {
        cmd->ReceiveCapability(simple);
    }
    root->ReceiveCapability(cmd);
    return root;
}

Core::OperationReturn WriteFlashArrayControllerFirmware::visit(Schema::ArrayController& device) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    const bool running = IsOFAInProgress(self);
    const bool pending = IsOFAPending(self);
    const std::string cmd = HasAttribute(ATTR_NAME_CMD) ? GetAttributeString(ATTR_NAME_CMD) : "";
    const bool simple = cmd.empty() || cmd == ATTR_VALUE_CMD_SIMPLE_FLASH;
    // An unknown sub-command runs nothing; say so rather than report it done.
    if (!simple && !IsOfaCommand(cmd)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_CMD);
        return result;
    }
    if ((running || pending) &&
        (simple || cmd == ATTR_VALUE_CMD_OFA_INITIATE || cmd == ATTR_VALUE_CMD_OFA_SOFT_RESET ||
         (running && cmd == ATTR_VALUE_CMD_OFA_VALIDATE)))
        result = OfaRunningRefusal();
    else if (simple)
        SimpleFlash(device, result);
    else if (cmd == ATTR_VALUE_CMD_OFA_VALIDATE)
        ValidateOFA(device, result);
    else if (cmd == ATTR_VALUE_CMD_OFA_INITIATE)
        InitiateOFA(device, result);
    else if (cmd == ATTR_VALUE_CMD_OFA_ABORT)
        AbortOFA(device, result);
    else
        SoftResetOFA(device, result);
    return result;
}

// ---- online firmware activation ------------------------------------------------------------

bool WriteFlashArrayControllerFirmware::CheckOFAAvailable(Schema::ArrayController& controller,
                                                          Core::OperationReturn& result) {
    const bool supported = controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_SUPPORTED);
    if (supported && controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_ENABLED)) return true;
    Core::AttributeList reasons;
    reasons.PushBack(
        Core::AttributeValue(supported ? ATTR_VALUE_VALIDATE_FAILURE_REASON_DRIVER_NOT_LOADED
                                       : ATTR_VALUE_VALIDATE_FAILURE_REASON_OFA_NOT_SUPPORTED));
    result.SetAttribute(ATTR_NAME_VALIDATE_FAILURE_REASON, Core::AttributeValue(reasons));
    return false;
}

void WriteFlashArrayControllerFirmware::PublishOFAResponse(Core::OperationReturn& result,
                                                           std::span<const std::uint8_t> answer) {
    static const auto& code =
        StructureCatalogue::CatalogueField<"OFA_RESPONSE_DATA", "bResponseCode">();
    static const auto& reasons =
        StructureCatalogue::CatalogueField<"OFA_RESPONSE_DATA", "bFailureReason">();
    if (StructureCatalogue::ReadField(answer, code) == 0) return;
    Core::AttributeList list;
    for (const OfaReasonFlag& flag : kOfaReasonFlags) {
        const std::uint64_t byte =
            StructureCatalogue::ReadField(answer, reasons.Element(flag.byte - 1u));
        if ((byte >> flag.bit) & 1u) list.PushBack(Core::AttributeValue(flag.text));
    }
    result.SetAttribute(ATTR_NAME_VALIDATE_FAILURE_REASON, Core::AttributeValue(list));
}

void WriteFlashArrayControllerFirmware::ValidateOFA(Schema::ArrayController& controller,
                                                    Core::OperationReturn& result) {
    if (!CheckOFAAvailable(controller, result)) return;
    SenseOFAValidate command;
    command.SetBypassCache(true);
    ExecuteAndReport(command, &controller, result);
    if (result.IsSuccess())
        PublishOFAResponse(result, {command.GetBytes(), command.GetBufferSize()});
}

void WriteFlashArrayControllerFirmware::InitiateOFA(Schema::ArrayController& controller,
                                                    Core::OperationReturn& result) {
    static const auto& delayField =
        StructureCatalogue::CatalogueField<"OFA_INITIATE_DATA", "wDelayTimeMinutes">();
    if (!CheckOFAAvailable(controller, result)) return;
    std::uint32_t delay = 0;
    if (HasAttribute(ATTR_NAME_OFA_INITIATE_DELAY)) {
        // Taken as unsigned 32 bits and capped: "-1" and "70000" both give 65535.
        delay = static_cast<std::uint32_t>(
            Common::StringToInt(GetAttributeString(ATTR_NAME_OFA_INITIATE_DELAY)));
        delay = std::min<std::uint32_t>(delay, 0xFFFF);
    }
    SetOFAInitiate::Buffer data(std::uint64_t{16});
    StructureCatalogue::WriteField({data.Bytes(), data.ByteSize()}, delayField, delay);
    SetOFAInitiate command(data);
    ExecuteAndReport(command, &controller, result);
    if (result.IsSuccess())
        PublishOFAResponse(result, {command.GetBytes(), command.GetBufferSize()});
}

void WriteFlashArrayControllerFirmware::AbortOFA(Schema::ArrayController& controller,
                                                 Core::OperationReturn& result) {
    SetOFAAbort::Buffer data(std::uint64_t{16});
    SetOFAAbort command(data);
    ExecuteAndReport(command, &controller, result);
}

void WriteFlashArrayControllerFirmware::SoftResetOFA(Schema::ArrayController& controller,
                                                     Core::OperationReturn& result) {
    if (!CheckOFAAvailable(controller, result)) return;
    if (!controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_SOFT_RESET_SUPPORTED)) {
        result = Core::OperationReturn::WithReason(
            ATTR_VALUE_STATUS_FAILED, ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED);
        return;
    }
    SetOFASoftReset::Buffer data(std::uint64_t{16});
    SetOFASoftReset command(data);
    ExecuteAndReport(command, &controller, result);
    if (result.IsSuccess())
        PublishOFAResponse(result, {command.GetBytes(), command.GetBufferSize()});
}

}  // namespace Operations
