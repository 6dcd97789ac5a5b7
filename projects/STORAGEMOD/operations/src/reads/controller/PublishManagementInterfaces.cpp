/*
 * Reads the current settings of the controller's management interfaces and publishes them, with
 * one command each for out-of-band messaging, I2C and MCTP. Which commands are sent depends on
 * attributes that PublishManagementInterfaceSupport wrote, and for I2C also on the model. The
 * out-of-band reply describes an active and a pending side with the same layout, so one function
 * publishes both, driven by two tables of field accessors and attribute names. Values go out
 * through helpers that skip empty ones, so a code without a name leaves the earlier attribute in
 * place.
 */
#include <algorithm>
#include <utility>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

namespace Operations {

namespace {

// Interface codes of the out-of-band messaging interface.
constexpr std::uint64_t kInterfacePbsi = 1;
// Also the highest code that indexes interfaceValues directly; PublishOobSide relies on that in
// its range test.
constexpr std::uint64_t kInterfaceMctp = 2;

// Defines one accessor function per catalogue field. Being plain functions of one type, they can
// be stored as pointers in OobSide and in the MCTP list further down.
#define KVT_FIELD(function, structure, name)      \
    const FieldPlace& function() {                \
        return CatalogueField<structure, name>(); \
    }
KVT_FIELD(ActiveInterface, "OOB_MESSAGE_INTERFACE", "bActiveInterface")
KVT_FIELD(ActiveConfig, "OOB_MESSAGE_INTERFACE", "bActiveI2CConfig")
KVT_FIELD(ActiveAddress, "OOB_MESSAGE_INTERFACE", "bActiveI2CSlaveAddr")
KVT_FIELD(PendingInterface, "OOB_MESSAGE_INTERFACE", "bPendingInterface")
KVT_FIELD(PendingConfig, "OOB_MESSAGE_INTERFACE", "bPendingI2CConfig")
KVT_FIELD(PendingAddress, "OOB_MESSAGE_INTERFACE", "bPendingI2CSlaveAddr")
KVT_FIELD(SlaveAddress, "I2C_INFO", "bSlaveAddress")
KVT_FIELD(Configuration, "I2C_INFO", "bConfiguration")
KVT_FIELD(Eid, "MCTP_INFO", "bEID")
KVT_FIELD(Bus, "MCTP_INFO", "bBus")
KVT_FIELD(Device, "MCTP_INFO", "bDevice")
KVT_FIELD(Function, "MCTP_INFO", "bFunction")
#undef KVT_FIELD

// The keys of one side (active or pending) of the out-of-band interface.
struct OobSide {
    // These point to accessors, not to the fields themselves, so the constant tables can be built
    // without a catalogue lookup; that happens when PublishOobSide calls them.
    const FieldPlace& (*interfaceField)();
    const FieldPlace& (*configField)();
    const FieldPlace& (*addressField)();
    const char* interfaceName;
    // The index equals the interface code for 0 to 2 only. FFh is mapped to index 3 by hand, so
    // the order of the entries must not change.
    const char* interfaceValues[4];  // unknown (0), PBSI (1), MCTP (2), disabled (FFh)
    const char* clockSpeed;
    // Six texts serve eight possible codes, so the index has to be limited before use.
    const char* clockSpeeds[6];  // codes 0 to 4, then 5 to 7
    const char* clockStretching;
    const char* deviceType;
    // Indexed by two bits of the configuration, so four entries cover every value and no limit is
    // needed.
    const char* deviceTypes[4];
    const char* vdmDiscoveryNotify;
    const char* useStaticEids;
    const char* smbusChannelEnabled;
    // Filled for PBSI and MCTP alike, unlike the settings above it, which belong to one of the
    // two.
    const char* slaveAddress;
};

// Builds one OobSide. SIDE is pasted into the attribute names and Side into the accessor names, so
// both spellings must mean the same side. The initialisers follow the member order of the struct:
// moving a member without moving its line here would pair names with the wrong settings, often
// without a compile error, as most are plain strings.
#define KVT_OOB_SIDE(SIDE, Side)                                          \
    OobSide {                                                             \
        &Side##Interface, &Side##Config, &Side##Address,                  \
            ATTR_NAME_OOB_##SIDE##_MESSAGING_INTERFACE,                   \
            {ATTR_VALUE_OOB_##SIDE##_MESSAGING_INTERFACE_UNKNOWN,         \
             ATTR_VALUE_OOB_##SIDE##_MESSAGING_INTERFACE_PBSI,            \
             ATTR_VALUE_OOB_##SIDE##_MESSAGING_INTERFACE_MCTP,            \
             ATTR_VALUE_OOB_##SIDE##_MESSAGING_INTERFACE_DISABLE},        \
            ATTR_NAME_OOB_I2C_##SIDE##_PBSI_CLOCK_SPEED,                  \
            {ATTR_VALUE_OOB_I2C_##SIDE##_PBSI_CLOCK_SPEED_DISABLED,       \
             ATTR_VALUE_OOB_I2C_##SIDE##_PBSI_CLOCK_SPEED_10KHZ,          \
             ATTR_VALUE_OOB_I2C_##SIDE##_PBSI_CLOCK_SPEED_100KHZ,         \
             ATTR_VALUE_OOB_I2C_##SIDE##_PBSI_CLOCK_SPEED_400KHZ,         \
             ATTR_VALUE_OOB_I2C_##SIDE##_PBSI_CLOCK_SPEED_800KHZ,         \
             ATTR_VALUE_OOB_I2C_##SIDE##_PBSI_CLOCK_SPEED_UNKNOWN},       \
            ATTR_NAME_OOB_I2C_##SIDE##_PBSI_CLOCK_STRETCHING,             \
            ATTR_NAME_OOB_I2C_##SIDE##_MCTP_SMBUS_DEVICE_TYPE,            \
            {ATTR_VALUE_OOB_I2C_##SIDE##_MCTP_SMBUS_DEVICE_TYPE_DEFAULT,  \
             ATTR_VALUE_OOB_I2C_##SIDE##_MCTP_SMBUS_DEVICE_TYPE_FIXED,    \
             ATTR_VALUE_OOB_I2C_##SIDE##_MCTP_SMBUS_DEVICE_TYPE_ARP,      \
             ATTR_VALUE_OOB_I2C_##SIDE##_MCTP_SMBUS_DEVICE_TYPE_UNKNOWN}, \
            ATTR_NAME_OOB_I2C_##SIDE##_MCTP_VDM_DISCOVERY_NOTIFY,         \
            ATTR_NAME_OOB_I2C_##SIDE##_MCTP_USE_STATIC_EIDS,              \
            ATTR_NAME_OOB_I2C_##SIDE##_MCTP_SMBUS_CHANNEL_ENABLED,        \
            ATTR_NAME_OOB_I2C_##SIDE##_SLAVE_ADDRESS                      \
    }
const OobSide kActive = KVT_OOB_SIDE(ACTIVE, Active);
const OobSide kPending = KVT_OOB_SIDE(PENDING, Pending);
#undef KVT_OOB_SIDE

// A yes/no row, published unless empty as every row of the interfaces is.
void SetYesNoUnlessEmpty(Schema::ArrayController& controller, const char* name, bool on) {
    // The name is passed twice because Rows::YesNo takes it too when it makes the value.
    Rows::SetUnlessEmpty(controller, name, Rows::YesNo(name, on));
}

// One side's interface, and its I2C settings when the interface is PBSI or MCTP.
void PublishOobSide(Schema::ArrayController& controller,
                    const SenseOOBMessageInterface::Buffer& reply, const OobSide& side) {
    const std::uint64_t code = side.interfaceField().Number(reply);
    // The meaning of these bits depends on the interface code: bit 3 is clock stretching for PBSI
    // but static EIDs for MCTP. They must not be read before the code is known.
    const std::uint64_t config = side.configField().Number(reply);
    // Stays null for codes 3 to FEh, which marks them as having no text.
    const char* interfaceValue = nullptr;
    if (code <= kInterfaceMctp)
        interfaceValue = side.interfaceValues[code];
    else if (code == 0xFF)
        interfaceValue = side.interfaceValues[3];
    // Codes without a name leave the interface as it was.
    if (interfaceValue) Rows::SetUnlessEmpty(controller, side.interfaceName, interfaceValue);
    if (code == kInterfacePbsi) {
        // A configuration of 0x0B gives code 3, so 400 kHz, with bit 3 set for clock stretching.
        // Codes 5, 6 and 7 all land on index 5, the unknown text; without the limit, 6 and 7 would
        // run past the array.
        Rows::SetUnlessEmpty(controller, side.clockSpeed,
                             side.clockSpeeds[std::min<std::uint64_t>(config & 0x07, 5)]);
        SetYesNoUnlessEmpty(controller, side.clockStretching, (config & 0x08) != 0);
    } else if (code == kInterfaceMctp) {
        // Two of the bits are inverted: discovery notify and the SMBus channel are on when their
        // bit is clear. A configuration of 0x06 thus gives device type 2 (ARP), notify no, static
        // EIDs no and the channel enabled.
        Rows::SetUnlessEmpty(controller, side.deviceType, side.deviceTypes[config & 0x03]);
        SetYesNoUnlessEmpty(controller, side.vdmDiscoveryNotify, (config & 0x04) == 0);
        SetYesNoUnlessEmpty(controller, side.useStaticEids, (config & 0x08) != 0);
        SetYesNoUnlessEmpty(controller, side.smbusChannelEnabled, (config & 0x10) == 0);
    }
    // For the unknown, disabled and unnamed codes the address field is not looked at.
    if (code == kInterfacePbsi || code == kInterfaceMctp)
        Rows::SetUnlessEmpty(
            controller, side.slaveAddress,
            Core::AttributeValue(static_cast<std::uint8_t>(side.addressField().Number(reply))));
}

const char* ControllerClockSpeed(std::uint64_t code) {
    // Unlike the out-of-band sides, this speed has no text for codes 5 to 7.
    switch (code) {
        case 0:
            return ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_DISABLED;
        case 1:
            return ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_10KHZ;
        case 2:
            return ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_100KHZ;
        case 3:
            return ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_400KHZ;
        case 4:
            return ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_800KHZ;
        default:
            return "";  // not written: the speed keeps its earlier value
    }
}

}  // namespace

void PublishManagementInterfaces(Schema::ArrayController& controller) {
    // All five conditions are read before the first command; a missing or false attribute means
    // its interface is not asked, except where the model alone is enough.
    const bool i2cGet = controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_I2C_GET_SUPPORTED);
    const bool i2cEnabled = controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_I2C_ENABLED);
    const bool mctpGet = controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_MCTP_GET_SUPPORTED);
    const bool mctpEnabled = controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_MCTP_ENABLED);
    const bool oob = controller.IsAttributeTrue(ATTR_NAME_OOB_MESSAGING_INTERFACE_SUPPORTED);
    // One result for the three reads: after a failure none of the later ones is sent.
    Core::OperationReturn own;

    if (oob) {
        SenseOOBMessageInterface command;
        if (ExecuteAndReport(command, &controller, own)) {
            // Removed only after the read succeeded, so a failed read keeps the earlier settings.
            // Each side refills just the rows of its present interface; without the removal, a
            // change from PBSI to MCTP would leave the old clock rows next to the new ones.
            RemoveAttributes(controller, {ATTR_NAME_OOB_I2C_ACTIVE_PBSI_CLOCK_SPEED,
                                          ATTR_NAME_OOB_I2C_ACTIVE_PBSI_CLOCK_STRETCHING,
                                          ATTR_NAME_OOB_I2C_ACTIVE_MCTP_SMBUS_DEVICE_TYPE,
                                          ATTR_NAME_OOB_I2C_ACTIVE_MCTP_VDM_DISCOVERY_NOTIFY,
                                          ATTR_NAME_OOB_I2C_ACTIVE_MCTP_USE_STATIC_EIDS,
                                          ATTR_NAME_OOB_I2C_ACTIVE_MCTP_SMBUS_CHANNEL_ENABLED,
                                          ATTR_NAME_OOB_I2C_PENDING_PBSI_CLOCK_SPEED,
                                          ATTR_NAME_OOB_I2C_PENDING_PBSI_CLOCK_STRETCHING,
                                          ATTR_NAME_OOB_I2C_PENDING_MCTP_SMBUS_DEVICE_TYPE,
                                          ATTR_NAME_OOB_I2C_PENDING_MCTP_VDM_DISCOVERY_NOTIFY,
                                          ATTR_NAME_OOB_I2C_PENDING_MCTP_USE_STATIC_EIDS,
                                          ATTR_NAME_OOB_I2C_PENDING_MCTP_SMBUS_CHANNEL_ENABLED});
            // Both sides come from the same reply, so the pending settings cost no second command.
            PublishOobSide(controller, command.GetBuffer(), kActive);
            PublishOobSide(controller, command.GetBuffer(), kPending);
        }
    }

    // A capable model is asked whatever the attributes say. For other models the read must be both
    // supported and enabled.
    if ((i2cGet && i2cEnabled) || IsI2CCapableModel(controller.GetSelf())) {
        SenseI2CInfo command;
        if (ExecuteAndReport(command, &controller, own)) {
            const std::uint64_t config = Configuration().Number(command.GetBuffer());
            // The low three bits are the speed code and bit 3 is clock stretching: 0x0A means code
            // 2, 100 kHz, with stretching enabled.
            Rows::SetUnlessEmpty(controller, ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED,
                                 ControllerClockSpeed(config & 0x07));
            Rows::SetUnlessEmpty(controller, ATTR_NAME_CONTROLLER_I2C_ADDRESS,
                                 Core::AttributeValue(static_cast<std::uint8_t>(
                                     SlaveAddress().Number(command.GetBuffer()))));
            Rows::SetUnlessEmpty(
                controller, ATTR_NAME_CONTROLLER_I2C_CLOCK_STRETCHING,
                Rows::Enabled(ATTR_NAME_CONTROLLER_I2C_CLOCK_STRETCHING, (config & 0x08) != 0));
        }
    }

    if (mctpGet && mctpEnabled) {
        SenseMCTPInfo command;
        if (ExecuteAndReport(command, &controller, own)) {
            const auto& reply = command.GetBuffer();
            // Each pair joins an attribute name to the accessor for its byte. The pairs need one
            // common type for the braced list to compile, which holds because the accessors share
            // a signature. The field is looked up by the call inside the loop.
            for (const auto& [name, field] :
                 {std::pair{ATTR_NAME_CONTROLLER_MCTP_EID, &Eid},
                  std::pair{ATTR_NAME_CONTROLLER_MCTP_BUS, &Bus},
                  std::pair{ATTR_NAME_CONTROLLER_MCTP_DEVICE, &Device},
                  std::pair{ATTR_NAME_CONTROLLER_MCTP_FUNCTION, &Function}})
                Rows::SetUnlessEmpty(
                    controller, name,
                    Core::AttributeValue(static_cast<std::uint8_t>(field().Number(reply))));
        }
    }
}

}  // namespace Operations
