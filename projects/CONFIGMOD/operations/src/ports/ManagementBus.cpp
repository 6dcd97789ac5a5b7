// The controller's management bus (BMIC 80h): its I2C slave address and clock (I2C_INFO), its
// MCTP endpoint (MCTP_INFO), and the out-of-band message interface for the next start
// (OOB_MESSAGE_INTERFACE bytes 4-7). Each write starts from the structure just sensed, so every
// byte the request does not name goes back as the controller gave it.

#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/ports/InterfaceKeys.h"
#include "CONFIGMOD/operations/src/ports/InterfaceSettingsSupport.h"
#include "CONFIGMOD/operations/src/ports/PortOperations.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace ManagementBusDetail {

namespace {

using InterfaceSettings::Choice;
namespace Field = Schema::Field;

// The controller-state checks every management-bus setting starts with.
void ChainControllerChecks(Core::FilterReturn& answer, const Common::shared_ptr<Core::Device>& d) {
    // Both checks write into the same answer, so each filter tests IsAvailable() afterwards and
    // adds its own reasons only when neither check refused the controller.
    ConfigFilterShape::Chain(answer, FilterControllerStatus(), d);
    ConfigFilterShape::Chain(answer, FilterOFAStatus(1), d);
}

// A one-byte number argument, 0 to 255, as strict decimal text.
std::optional<std::uint8_t> ByteArgument(const Core::DeviceOperation& operation, const char* name,
                                         Core::OperationReturn& result) {
    // The 0xFF ceiling is what makes the narrowing cast below lossless. On a refusal the reason is
    // left in result and the caller gets an empty optional, so a given 0 stays distinct from no
    // value.
    const auto value = Settings::NumericArgument(operation, name, 0xFF, false, result);
    if (!value) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// Builds an open class limited to 0 through 255 that holds one instance, the value passed in. That
// instance is not marked current; isDefault decides only whether it is flagged as the default.
Common::shared_ptr<Core::Capability> NumberClass(const char* name, const std::string& value,
                                                 bool isDefault) {
    const auto node =
        Settings::NewClass(name, ATTR_VALUE_INSTANCE_TYPE_BLOCK, ATTR_VALUE_INSTANCE_RANGE_OPEN);
    Settings::SetLimits(node, "255", "0");
    Settings::AddInstance(node, Core::AttributeValue(value), isDefault, false);
    return node;
}

// ---- I2C

constexpr Choice kI2CClockSpeeds[] = {
    {ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_DISABLED, 0},
    {ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_10KHZ, 1},
    {ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_100KHZ, 2},
    {ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_400KHZ, 3},
    {ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_800KHZ, 4},
};
// The codes here are plain on/off flags, not positioned bits: WriteSetI2C::visit turns a nonzero
// code into kI2CStretchBit. kPbsiStretch differs, since its codes are already the bits to store.
constexpr Choice kI2CStretching[] = {
    {ATTR_VALUE_CONTROLLER_I2C_CLOCK_STRETCHING_ENABLED, 1},
    {ATTR_VALUE_CONTROLLER_I2C_CLOCK_STRETCHING_DISABLED, 0},
};
// Layout of bConfiguration as the write uses it: the speed code sits in bits 0 to 2 and stretching
// in bit 3. 400KHZ (3) with stretching on gives 0x03 | 0x08 = 0x0B. Bits above these belong to
// neither setting and are kept.
constexpr std::uint8_t kI2CSpeedBits = 0x07;
constexpr std::uint8_t kI2CStretchBit = 0x08;

// Offers the I2C write only when the controller both supports setting it and has I2C enabled, and
// no change to MCTP is pending.
class WriteSetI2CFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        ChainControllerChecks(answer, device);
        // Returning here keeps the reason the shared checks gave, and keeps a null device from
        // being dereferenced below.
        if (!answer.IsAvailable() || !device) return answer;
        // The support test comes first and the pending test hangs on its else, so a controller
        // that fails both reports only the missing support.
        if (!device->IsAttributeTrue(ATTR_NAME_CONTROLLER_I2C_SET_SUPPORTED) ||
            !device->IsAttributeTrue(ATTR_NAME_CONTROLLER_I2C_ENABLED))
            ConfigFilterShape::Fail(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_OOB_INTERFACE_NOT_SUPPORTED,
                "The controller reports it does not support setting the I2C configuration",
                "Upgrade the controller or its FW");
        else if (device->AttributeEquals(ATTR_NAME_OOB_PENDING_MESSAGING_INTERFACE,
                                         ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_MCTP))
            ConfigFilterShape::Fail(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_OOB_INTERFACE_NOT_SUPPORTED,
                "The controller currently has a pending out of band interface change to MCTP. "
                "Changing the I2C address is not allowed until this change is complete via a "
                "reboot.",
                "Reboot the server for the pending out of band inteface change to complete.");
        return answer;
    }
};

// ---- MCTP

constexpr const char* kMctpFields[] = {
    ATTR_NAME_CONTROLLER_MCTP_EID,
    ATTR_NAME_CONTROLLER_MCTP_BUS,
    ATTR_NAME_CONTROLLER_MCTP_DEVICE,
    ATTR_NAME_CONTROLLER_MCTP_FUNCTION,
};

// Needs both the set-supported and the enabled attribute to be true. A null device adds no reason
// here; the answer is then whatever the shared checks left in it.
class WriteSetMCTPFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        ChainControllerChecks(answer, device);
        if (answer.IsAvailable() && device &&
            (!device->IsAttributeTrue(ATTR_NAME_CONTROLLER_MCTP_SET_SUPPORTED) ||
             !device->IsAttributeTrue(ATTR_NAME_CONTROLLER_MCTP_ENABLED)))
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                                    "The controller reports it does not support setting MCPT "
                                    "parameters",
                                    "Upgrade the controller or its FW");
        return answer;
    }
};

// ---- out-of-band message interface

// Interface codes of bPendingInterface.
constexpr std::uint8_t kInterfaceReset = 0x00;
// The PBSI and MCTP codes serve twice: they are written to bPendingInterface, and they are
// compared with the byte sensed from it to tell a switch from an update.
constexpr std::uint8_t kInterfacePbsi = 0x01;
constexpr std::uint8_t kInterfaceMctp = 0x02;
constexpr std::uint8_t kInterfaceDisabled = 0xFF;
// The request RESET has no interface code of its own; this stands for it.
constexpr std::uint8_t kRequestReset = 0xFE;

// RESET has no currentText, so GetCapability does not mark it current. Its code kRequestReset only
// selects a branch in visit and is not written to the controller; what goes out is
// kInterfaceReset.
constexpr Choice kOobRequests[] = {
    {ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_RESET, kRequestReset},
    {ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_DISABLE, kInterfaceDisabled,
     ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_DISABLE},
    {ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_PBSI, kInterfacePbsi,
     ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_PBSI},
    {ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_MCTP, kInterfaceMctp,
     ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_MCTP},
};

// One option of an interface: its argument, its values (code = the bits they set), the bits it
// owns in bPendingI2CConfig, and the pending attribute that marks the current value.
struct OobOption {
    // Used both as the argument's key in the request and as the name of the capability class, so
    // the two cannot drift apart.
    const char* name;
    // Each Choice in this table must have a currentText: OptionClass compares a std::string with
    // it without a null test, unlike ChoiceClass, which falls back to text.
    const Choice* choices;
    std::size_t count;
    // Must cover each code in choices and must not overlap the mask of another option of the same
    // interface, because visit clears these bits before it sets the new ones.
    std::uint8_t mask;
    const char* pending;
};

// The field starts at bit 0, so the codes 0 to 4 can be stored without a shift.
constexpr Choice kPbsiSpeeds[] = {
    {ATTR_VALUE_PBSI_CLOCK_SPEED_DISABLED, 0, ATTR_VALUE_OOB_I2C_PENDING_PBSI_CLOCK_SPEED_DISABLED},
    {ATTR_VALUE_PBSI_CLOCK_SPEED_10KHZ, 1, ATTR_VALUE_OOB_I2C_PENDING_PBSI_CLOCK_SPEED_10KHZ},
    {ATTR_VALUE_PBSI_CLOCK_SPEED_100KHZ, 2, ATTR_VALUE_OOB_I2C_PENDING_PBSI_CLOCK_SPEED_100KHZ},
    {ATTR_VALUE_PBSI_CLOCK_SPEED_400KHZ, 3, ATTR_VALUE_OOB_I2C_PENDING_PBSI_CLOCK_SPEED_400KHZ},
    {ATTR_VALUE_PBSI_CLOCK_SPEED_800KHZ, 4, ATTR_VALUE_OOB_I2C_PENDING_PBSI_CLOCK_SPEED_800KHZ},
};
// The codes are the positioned bits themselves, 0x08 or 0x00, so they can be OR-ed straight into
// the configuration.
constexpr Choice kPbsiStretch[] = {
    {ATTR_VALUE_PBSI_CLOCK_STRETCH_ENABLE, 0x08,
     ATTR_VALUE_OOB_I2C_PENDING_PBSI_CLOCK_STRETCHING_TRUE},
    {ATTR_VALUE_PBSI_CLOCK_STRETCH_DISABLE, 0x00,
     ATTR_VALUE_OOB_I2C_PENDING_PBSI_CLOCK_STRETCHING_FALSE},
};
// Two bits wide under mask 0x03; the value 3 has no text here and so cannot be requested.
constexpr Choice kMctpDeviceTypes[] = {
    {ATTR_VALUE_MCTP_SMBUS_DEVICE_TYPE_DEFAULT, 0,
     ATTR_VALUE_OOB_I2C_PENDING_MCTP_SMBUS_DEVICE_TYPE_DEFAULT},
    {ATTR_VALUE_MCTP_SMBUS_DEVICE_TYPE_FIXED, 1,
     ATTR_VALUE_OOB_I2C_PENDING_MCTP_SMBUS_DEVICE_TYPE_FIXED},
    {ATTR_VALUE_MCTP_SMBUS_DEVICE_TYPE_ARP, 2,
     ATTR_VALUE_OOB_I2C_PENDING_MCTP_SMBUS_DEVICE_TYPE_ARP},
};
// Notify and the SMBus channel are on while their bit is clear.
constexpr Choice kMctpNotify[] = {
    {ATTR_VALUE_MCTP_VDM_DISCOVERY_NOTIFY_ENABLE, 0x00,
     ATTR_VALUE_OOB_I2C_PENDING_MCTP_VDM_DISCOVERY_NOTIFY_TRUE},
    {ATTR_VALUE_MCTP_VDM_DISCOVERY_NOTIFY_DISABLE, 0x04,
     ATTR_VALUE_OOB_I2C_PENDING_MCTP_VDM_DISCOVERY_NOTIFY_FALSE},
};
// Polarity is the reverse of the tables on either side: the bit is set when static EIDs are on. A
// configuration byte of 0 therefore means default device type, notify on, static EIDs off and
// SMBus on.
constexpr Choice kMctpStaticEids[] = {
    {ATTR_VALUE_MCTP_USE_STATIC_EIDS_ENABLE, 0x08,
     ATTR_VALUE_OOB_I2C_PENDING_MCTP_USE_STATIC_EIDS_TRUE},
    {ATTR_VALUE_MCTP_USE_STATIC_EIDS_DISABLE, 0x00,
     ATTR_VALUE_OOB_I2C_PENDING_MCTP_USE_STATIC_EIDS_FALSE},
};
// Enabling clears bit 0x10, so (config & ~0x10) | 0x00 turns the channel on, while disabling sets
// the bit.
constexpr Choice kMctpSmbus[] = {
    {ATTR_VALUE_MCTP_SMBUS_ENABLE, 0x00,
     ATTR_VALUE_OOB_I2C_PENDING_MCTP_SMBUS_CHANNEL_ENABLED_TRUE},
    {ATTR_VALUE_MCTP_SMBUS_DISABLE, 0x10,
     ATTR_VALUE_OOB_I2C_PENDING_MCTP_SMBUS_CHANNEL_ENABLED_FALSE},
};

// Table order is also the order of checking, so it decides which bad or missing argument is named
// first: speed, then stretch, then the address.
const OobOption kPbsiOptions[] = {
    {ATTR_NAME_PBSI_CLOCK_SPEED, kPbsiSpeeds, std::size(kPbsiSpeeds), 0x07,
     ATTR_NAME_OOB_I2C_PENDING_PBSI_CLOCK_SPEED},
    {ATTR_NAME_PBSI_CLOCK_STRETCH, kPbsiStretch, std::size(kPbsiStretch), 0x08,
     ATTR_NAME_OOB_I2C_PENDING_PBSI_CLOCK_STRETCHING},
};
// The masks 0x03, 0x04, 0x08 and 0x10 are disjoint. FIXED with notify disabled, static EIDs
// enabled and SMBus enabled gives 0x01 | 0x04 | 0x08 | 0x00 = 0x0D.
const OobOption kMctpOptions[] = {
    {ATTR_NAME_MCTP_SMBUS_DEVICE_TYPE, kMctpDeviceTypes, std::size(kMctpDeviceTypes), 0x03,
     ATTR_NAME_OOB_I2C_PENDING_MCTP_SMBUS_DEVICE_TYPE},
    {ATTR_NAME_MCTP_VDM_DISCOVERY_NOTIFY, kMctpNotify, std::size(kMctpNotify), 0x04,
     ATTR_NAME_OOB_I2C_PENDING_MCTP_VDM_DISCOVERY_NOTIFY},
    {ATTR_NAME_MCTP_USE_STATIC_EIDS, kMctpStaticEids, std::size(kMctpStaticEids), 0x08,
     ATTR_NAME_OOB_I2C_PENDING_MCTP_USE_STATIC_EIDS},
    {ATTR_NAME_MCTP_SMBUS, kMctpSmbus, std::size(kMctpSmbus), 0x10,
     ATTR_NAME_OOB_I2C_PENDING_MCTP_SMBUS_CHANNEL_ENABLED},
};

// Ties an interface to its option table, so that the capability tree and the write walk the same
// list. The pointer refers to a namespace-scope array and owns nothing.
struct OobInterface {
    const OobOption* options;
    std::size_t count;
    std::uint8_t usedBits;  // the rest of bPendingI2CConfig is written as 0
};
// usedBits has to be the union of the option masks: 0x07 | 0x08 = 0x0F for PBSI, and 0x1F for
// MCTP. An option added to a table without widening it would have its bits stripped just before
// the write.
const OobInterface kPbsi{kPbsiOptions, std::size(kPbsiOptions), 0x0F};
const OobInterface kMctp{kMctpOptions, std::size(kMctpOptions), 0x1F};

// The option's bits for text; empty when the text is none of its values.
std::optional<std::uint8_t> OptionBits(const OobOption& option, const std::string& text) {
    // The match is exact, case included. Since 0 is a valid code, callers must test whether the
    // optional is filled, not whether the bits are nonzero.
    for (std::size_t i = 0; i < option.count; ++i)
        if (text == option.choices[i].text) return option.choices[i].code;
    return std::nullopt;
}

// Run-time counterpart of ChoiceClass for tables reached through a pointer and a count. No
// instance is flagged as default, and an empty pending text leaves them all unmarked.
Common::shared_ptr<Core::Capability> OptionClass(const OobOption& option,
                                                 const Core::Device& controller) {
    const auto node = Settings::NewClass(option.name, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                         ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    const std::string current = controller.GetAttributeString(option.pending);
    for (std::size_t i = 0; i < option.count; ++i)
        Settings::AddInstance(node, Core::AttributeValue(option.choices[i].text), false,
                              !current.empty() && current == option.choices[i].currentText);
    return node;
}

// Checks support first, then refuses controllers with one particular OEM id even when they report
// support. Neither refusal passes a remedy text, unlike those of the other two filters.
class WriteSetOOBMessageInterfaceFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        ChainControllerChecks(answer, device);
        if (!answer.IsAvailable() || !device) return answer;
        if (!device->IsAttributeTrue(ATTR_NAME_OOB_MESSAGING_INTERFACE_SUPPORTED))
            ConfigFilterShape::Fail(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                "The controller reports it does not support setting the OOB message interface");
        else if (device->AttributeEquals(ATTR_NAME_CONTROLLER_OEM_ID,
                                         ATTR_VALUE_CONTROLLER_OEM_ID_VANTOR))
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                                    "Not supported on Vantor controllers");
        return answer;
    }
};

}  // namespace

}  // namespace ManagementBusDetail

// ---- I2C

WriteSetI2C::WriteSetI2C() : Core::DeviceOperation(7) {}
WriteSetI2C::~WriteSetI2C() = default;

Common::shared_ptr<Core::Filter> WriteSetI2C::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ManagementBusDetail::WriteSetI2CFilter());
}

// Builds the I2C argument tree: an open address class and two closed classes for clock speed and
// stretching. A null device yields a root with nothing below it.
Common::shared_ptr<Core::Capability> WriteSetI2C::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace ManagementBusDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    // The address attribute stands for the whole group. Without it, speed and stretching get an
    // empty current text, so none of their choices is marked current, and the address falls back
    // to 222.
    const bool known = device->HasAttribute(ATTR_NAME_CONTROLLER_I2C_ADDRESS);
    const std::string address =
        known ? device->GetAttributeString(ATTR_NAME_CONTROLLER_I2C_ADDRESS) : "222";
    const auto addressNode = NumberClass(ATTR_NAME_CONTROLLER_I2C_ADDRESS, address, true);
    // The class default stays 222 whatever the instance shows: a controller at address 100 gets
    // the instance "100" next to a default value of "222".
    addressNode->SetAttributeFromString(ATTR_NAME_DEFAULT_VALUE, "222");
    Core::CapabilitySubscriber::AddCapability(root, addressNode);
    Core::CapabilitySubscriber::AddCapability(
        root, InterfaceSettings::ChoiceClass(
                  ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED, kI2CClockSpeeds,
                  known ? device->GetAttributeString(ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED) : "",
                  ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_400KHZ));
    Core::CapabilitySubscriber::AddCapability(
        root,
        InterfaceSettings::ChoiceClass(
            ATTR_NAME_CONTROLLER_I2C_CLOCK_STRETCHING, kI2CStretching,
            known ? device->GetAttributeString(ATTR_NAME_CONTROLLER_I2C_CLOCK_STRETCHING) : "",
            ATTR_VALUE_CONTROLLER_I2C_CLOCK_STRETCHING_ENABLED));
    return root;
}

// Works in three stages: parse the arguments into optionals, sense I2C_INFO, then merge and send.
// An optional left empty means the argument was not given and its bits stay as sensed.
Core::OperationReturn WriteSetI2C::visit(Schema::ArrayController& controller) {
    using namespace ManagementBusDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // Every argument is looked at before anything is sent; the reason of the last one refused is
    // the answer.
    std::optional<std::uint8_t> address, speed, stretch;
    if (HasAttribute(ATTR_NAME_CONTROLLER_I2C_ADDRESS)) {
        // The helper's own argument status goes into this throwaway check; the caller sees an
        // operation failure with the address-range reason instead.
        Core::OperationReturn check(ATTR_VALUE_STATUS_SUCCESS);
        address = ByteArgument(*this, ATTR_NAME_CONTROLLER_I2C_ADDRESS, check);
        if (!address)
            result = Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_I2C_ADDRESS_OUT_OF_RANGE);
    }
    const std::pair<const char*, std::optional<std::uint8_t>*> closed[] = {
        {ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED, &speed},
        {ATTR_NAME_CONTROLLER_I2C_CLOCK_STRETCHING, &stretch}};
    for (const auto& [name, slot] : closed) {
        // Absent and empty differ here: an absent argument is skipped and keeps the held setting,
        // while one given as empty text matches no choice and fails the request.
        if (!HasAttribute(name)) continue;
        Core::OperationReturn check(ATTR_VALUE_STATUS_SUCCESS);
        *slot = name == ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED
                    ? InterfaceSettings::ChooseCode(kI2CClockSpeeds, *this, name, check)
                    : InterfaceSettings::ChooseCode(kI2CStretching, *this, name, check);
        if (!*slot)
            result = Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT);
    }
    // Leaving before the sense means a refused request sends no command to the controller.
    if (!result.IsSuccess()) return result;

    SenseI2CInfo sense;
    if (!Held::ReadInWrite(sense, controller, result)) return result;
    // The edits go into info, while sense.GetBuffer() is used again further down as the baseline
    // for spotting a request that changes nothing.
    SetI2CInfo::Buffer info = sense.GetBuffer();
    const auto addressField = StructureCatalogue::CatalogueField<"I2C_INFO", "bSlaveAddress">();
    const auto configField = StructureCatalogue::CatalogueField<"I2C_INFO", "bConfiguration">();
    std::uint64_t config = Field::Read(info.Bytes(), info.ByteSize(), configField);
    if (address) Field::Write(info.Bytes(), info.ByteSize(), addressField, *address);
    // Only the three speed bits are replaced. With 0x1A held, 400KHZ gives (0x1A & ~0x07) | 3 =
    // 0x1B; disabling stretching as well then clears 0x08 and leaves 0x13, with bit 0x10
    // untouched.
    if (speed) config = (config & ~std::uint64_t{kI2CSpeedBits}) | *speed;
    if (stretch)
        config = *stretch ? (config | kI2CStretchBit) : (config & ~std::uint64_t{kI2CStretchBit});
    Field::Write(info.Bytes(), info.ByteSize(), configField, config);
    // Ends the operation without a write when the merged structure equals the sensed one. A
    // request that names none of the three arguments also ends here, since nothing was altered.
    if (auto kept = Held::Unchanged(info, sense.GetBuffer(), Settings::kSettingsKept)) return *kept;
    SetI2CInfo set(info);
    ExecuteAndReport(set, &controller, result);
    return result;
}

// ---- MCTP

WriteSetMCTP::WriteSetMCTP() : Core::DeviceOperation(7) {}
WriteSetMCTP::~WriteSetMCTP() = default;

Common::shared_ptr<Core::Filter> WriteSetMCTP::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ManagementBusDetail::WriteSetMCTPFilter());
}

// Offers the four endpoint numbers as open 0 to 255 classes, each with its value flagged as
// default. Presence of the EID attribute decides for all four whether the device's values or "0"
// are shown.
Common::shared_ptr<Core::Capability> WriteSetMCTP::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace ManagementBusDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    const bool known = device->HasAttribute(ATTR_NAME_CONTROLLER_MCTP_EID);
    for (const char* name : kMctpFields)
        Core::CapabilitySubscriber::AddCapability(
            root, NumberClass(name, known ? device->GetAttributeString(name) : "0", true));
    return root;
}

// Takes any subset of EID, bus, device and function, and merges those given into the sensed
// MCTP_INFO. Unlike the I2C write, it fails when none of its arguments is present.
Core::OperationReturn WriteSetMCTP::visit(Schema::ArrayController& controller) {
    using namespace ManagementBusDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // Parallel to kMctpFields by index, and later to places, so all three must keep the order EID,
    // bus, device, function. Reordering one alone would store a value in the wrong field.
    std::optional<std::uint8_t> values[std::size(kMctpFields)];
    bool any = false;
    // Stops at the first argument refused, and ByteArgument records into result directly, so the
    // answer describes that first one. The I2C write reports its last one.
    for (std::size_t i = 0; i < std::size(kMctpFields) && result.IsSuccess(); ++i) {
        if (!HasAttribute(kMctpFields[i])) continue;
        any = true;
        values[i] = ByteArgument(*this, kMctpFields[i], result);
    }
    if (!result.IsSuccess()) return result;

    // The sense goes first; with nothing to set the operation then fails (a failed sense keeps
    // what it recorded).
    SenseMCTPInfo sense;
    const bool sensed = Held::ReadInWrite(sense, controller, result);
    if (!any) {
        result.SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILURE);
        result.SetAttributeFromString(ATTR_NAME_OPERATION_FAILURE_REASON,
                                      ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT);
        return result;
    }
    if (!sensed) return result;
    // The fields not given keep what the controller holds.
    SetMCTPInfo::Buffer info = sense.GetBuffer();
    const StructureCatalogue::FieldPlace places[] = {
        StructureCatalogue::CatalogueField<"MCTP_INFO", "bEID">(),
        StructureCatalogue::CatalogueField<"MCTP_INFO", "bBus">(),
        StructureCatalogue::CatalogueField<"MCTP_INFO", "bDevice">(),
        StructureCatalogue::CatalogueField<"MCTP_INFO", "bFunction">(),
    };
    // Only filled slots are written. Bus 0 given explicitly is a filled slot and is stored, while
    // an absent bus leaves the sensed byte alone.
    for (std::size_t i = 0; i < std::size(places); ++i)
        if (values[i]) Field::Write(info.Bytes(), info.ByteSize(), places[i], *values[i]);
    // Giving EID 9 to a controller that already holds 9 changes nothing and ends here, before
    // SetMCTPInfo is built.
    if (auto kept = Held::Unchanged(info, sense.GetBuffer(), Settings::kSettingsKept)) return *kept;
    SetMCTPInfo set(info);
    ExecuteAndReport(set, &controller, result);
    return result;
}

// ---- out-of-band message interface

WriteSetOOBMessageInterface::WriteSetOOBMessageInterface() : Core::DeviceOperation(7) {}
WriteSetOOBMessageInterface::~WriteSetOOBMessageInterface() = default;

Common::shared_ptr<Core::Filter> WriteSetOOBMessageInterface::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new ManagementBusDetail::WriteSetOOBMessageInterfaceFilter());
}

// Builds a nested tree: one class of four requests, where the PBSI and MCTP instances carry their
// own option classes and the address below them. DISABLE and RESET take no further arguments and
// stay leaves.
Common::shared_ptr<Core::Capability> WriteSetOOBMessageInterface::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace ManagementBusDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    const std::string pending =
        device->GetAttributeString(ATTR_NAME_OOB_PENDING_MESSAGING_INTERFACE);
    const auto node =
        Settings::NewClass(ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE,
                           ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // The address shown is the pending one, or 208 when the device has no such attribute. It is
    // not flagged as default.
    const std::string address =
        device->HasAttribute(ATTR_NAME_OOB_I2C_PENDING_SLAVE_ADDRESS)
            ? device->GetAttributeString(ATTR_NAME_OOB_I2C_PENDING_SLAVE_ADDRESS)
            : "208";
    // One address class, offered below both interfaces that use it.
    const auto addressNode = NumberClass(ATTR_NAME_OOB_I2C_SLAVE_ADDRESS, address, false);
    for (const Choice& request : kOobRequests) {
        // The null test must stay first: RESET has no currentText, and comparing a std::string
        // with a null pointer is undefined.
        const bool current =
            request.currentText && !pending.empty() && pending == request.currentText;
        const Common::shared_ptr<Core::Capability> instance(
            new Core::CapabilityInstance(Core::AttributeValue(request.text), false, current));
        if (request.code == kInterfacePbsi) {
            for (std::size_t i = 0; i < kPbsi.count; ++i)
                Core::CapabilitySubscriber::AddCapability(instance,
                                                          OptionClass(kPbsi.options[i], *device));
            Core::CapabilitySubscriber::AddCapability(instance, addressNode);
        } else if (request.code == kInterfaceMctp) {
            Core::CapabilitySubscriber::AddCapability(instance, addressNode);
            for (std::size_t i = 0; i < kMctp.count; ++i)
                Core::CapabilitySubscriber::AddCapability(instance,
                                                          OptionClass(kMctp.options[i], *device));
        }
        Core::CapabilitySubscriber::AddCapability(node, instance);
    }
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

// Validates the texts, senses the structure, then takes one of four paths: disable, reset, switch
// to another interface, or update the one already pending. Whether an argument may be left out is
// known only after the sense, so missing ones are checked later than misspelt ones.
Core::OperationReturn WriteSetOOBMessageInterface::visit(Schema::ArrayController& controller) {
    using namespace ManagementBusDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE);
        return result;
    }
    const auto requested = InterfaceSettings::ChooseCode(
        kOobRequests, *this, ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE, result);
    // ChooseCode has already put the invalid-argument status into result, so nothing needs adding
    // here.
    if (!requested) return result;
    // Null for DISABLE and RESET. Both loops over options and the address parsing hang on it, so
    // option arguments sent along with those two requests are ignored, even misspelt ones.
    const OobInterface* wanted = *requested == kInterfacePbsi   ? &kPbsi
                                 : *requested == kInterfaceMctp ? &kMctp
                                                                : nullptr;
    // The address and every option text given are checked before anything is sent.
    std::optional<std::uint8_t> address;
    // An empty address is passed over at this point: an update treats it as not given, and a
    // switch refuses it further down, once the sensed interface is known.
    if (wanted && !GetAttributeString(ATTR_NAME_OOB_I2C_SLAVE_ADDRESS).empty()) {
        address = ByteArgument(*this, ATTR_NAME_OOB_I2C_SLAVE_ADDRESS, result);
        if (!address) return result;
    }
    for (std::size_t i = 0; wanted && i < wanted->count; ++i) {
        const OobOption& option = wanted->options[i];
        const std::string text = GetAttributeString(option.name);
        // Empty texts are let through for the same reason as an empty address. Any other text
        // outside the option's table is refused, for an update as well as a switch.
        if (!text.empty() && !OptionBits(option, text)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, option.name);
            return result;
        }
    }

    SenseOOBMessageInterface sense;
    if (!Held::ReadInWrite(sense, controller, result)) return result;
    SetOOBMessageInterface::Buffer data = sense.GetBuffer();
    const auto interfaceField =
        StructureCatalogue::CatalogueField<"OOB_MESSAGE_INTERFACE", "bPendingInterface">();
    const auto configField =
        StructureCatalogue::CatalogueField<"OOB_MESSAGE_INTERFACE", "bPendingI2CConfig">();
    const auto addressField =
        StructureCatalogue::CatalogueField<"OOB_MESSAGE_INTERFACE", "bPendingI2CSlaveAddr">();
    const auto reservedField =
        StructureCatalogue::CatalogueField<"OOB_MESSAGE_INTERFACE", "bPendingReserved">();
    // Both helpers work on data by reference, so the pending interface has to be read before any
    // branch writes interfaceField; read later, it would return the requested code and a switch
    // would look like an update.
    const auto read = [&](const StructureCatalogue::FieldPlace& f) {
        return static_cast<std::uint8_t>(Field::Read(data.Bytes(), data.ByteSize(), f));
    };
    const auto write = [&](const StructureCatalogue::FieldPlace& f, std::uint64_t v) {
        Field::Write(data.Bytes(), data.ByteSize(), f, v);
    };
    // Switch or update follows what the controller holds, not what the tree last read.
    const std::uint8_t pending = read(interfaceField);

    if (*requested == kInterfaceDisabled) {
        // Only the interface byte changes. Configuration, address and reserved byte go back as
        // sensed.
        write(interfaceField, kInterfaceDisabled);
    } else if (*requested == kRequestReset) {
        // Clears all four pending bytes, the reserved one included; no other path writes that
        // byte. If they are all 0 already, the comparison at the end finds no change and nothing
        // is sent.
        for (const auto& f : {interfaceField, configField, addressField, reservedField})
            write(f, kInterfaceReset);
    } else {
        // A switch needs every option and the address; an update changes only what is given.
        const bool switching = pending != *requested;
        // A switch starts from 0 because the same bit means different things: 0x08 is clock
        // stretching under PBSI but static EIDs under MCTP. An update starts from the held byte:
        // MCTP with 0x0D held and only SMBus disabled becomes 0x1D.
        std::uint8_t config = switching ? 0 : read(configField);
        // Holds the option names plus the address: 3 entries for PBSI, 5 for MCTP. The fill below
        // has no bounds test, so an interface with more than seven options needs a larger array.
        const char* names[8] = {};
        std::size_t count = 0;
        for (std::size_t i = 0; i < wanted->count; ++i) names[count++] = wanted->options[i].name;
        names[count++] = ATTR_NAME_OOB_I2C_SLAVE_ADDRESS;
        // For an update the condition is false at once and the loop does not run. For a switch the
        // first gap in table order is reported, with the address last.
        for (std::size_t i = 0; switching && i < count; ++i) {
            if (!HasAttribute(names[i])) {
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, names[i]);
                return result;
            }
            // The earlier check skipped empty texts, so without this one an empty option would
            // leave its bits at 0 and silently select whatever 0 stands for.
            if (GetAttributeString(names[i]).empty()) {
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, names[i]);
                return result;
            }
        }
        for (std::size_t i = 0; i < wanted->count; ++i) {
            const OobOption& option = wanted->options[i];
            // An absent or empty text yields no bits, which leaves this option as it was. That can
            // happen only in an update, since a switch has proved each text present and valid by
            // now.
            if (const auto bits = OptionBits(option, GetAttributeString(option.name)))
                config = static_cast<std::uint8_t>((config & ~option.mask) | *bits);
        }
        write(interfaceField, *requested);
        // The mask applies to updates too: with PBSI pending and 0xAB held, naming no option still
        // gives 0x0B, which differs from the sensed byte and is therefore sent.
        write(configField, config & wanted->usedBits);
        // After a switch passes its checks the address is certainly filled; in an update without
        // one, the pending address stays as sensed.
        if (address) write(addressField, *address);
    }
    // The interface pending already, with these options, is not written again.
    if (auto kept = Held::Unchanged(data, sense.GetBuffer(), Settings::kSettingsKept)) return *kept;
    SetOOBMessageInterface set(data);
    ExecuteAndReport(set, &controller, result);
    return result;
}

}  // namespace Operations
