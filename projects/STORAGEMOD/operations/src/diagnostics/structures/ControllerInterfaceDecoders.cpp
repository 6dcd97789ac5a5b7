// A controller's online firmware activation state (D4h 3 and 1) and its out-of-band message
// interface (80h 60000h) in the diagnostic data tree.
#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/StructureAnnotations.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

namespace {

using namespace StructureAnnotations;

// Runs three read commands against a controller and hangs each decoded reply below the caller's
// node. The three decoders share one path: SendOrRecordFailure sends the command and records a
// failure, DecodeRead then builds the structure node through the catalogue, and where bits or
// codes need a meaning the decoder annotates the members of that node. DecodeRead uses the
// command's buffer, so it is called after a successful send. The initiate status stops at the
// catalogue decode; the other two go on to name failure reasons and message interfaces.
constexpr char kOfaInitiateStructure[] = "OFA_INITIATE_STATUS_DATA";
constexpr char kOfaResponseStructure[] = "OFA_RESPONSE_DATA";
constexpr char kOobStructure[] = "OOB_MESSAGE_INTERFACE";
constexpr char kOobInvalid[] = "Invalid";
constexpr char kI2CConfig[] = "ATTR_NAME_I2C_CONFIG";

// Indexed by bit number of bFailureReason. The length of 14 matches the loop bound in
// DecodeOFAResponse, so a new reason needs both changed.
constexpr const char* kOfaFailureTexts[14] = {
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_NOT_ENABLED",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_UNSUPPORTED_PHYSICAL_CONFIG",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_UNSUPPORTED_LOGICAL_CONFIG",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_UNSUPPORTED_FEATURE",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_PROHIBITED_CONTROLLER_STATE",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_UNINTERRUPTIBLE_PROCESS",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_INCOMPATIBLE_HEADER_VERSION",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_COMPONENT_REQUIRES_REBOOT",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_INCOMPATIBLE",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_UNDEFINED",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_ALREADY_RUNNING",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_FAILED_INIT",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_NOT_CAPABLE",
    "ATTR_VALUE_OFA_VALIDATE_FAILURE_REASON_INVALID_HEADER",
};

// Sends command; on failure leaves its failure node under parent and answers false.
template <class Command>
bool SendOrRecordFailure(Command& command, Core::Device& controller, const char* name,
                         const ReadDeviceDiagnosticInfo::Node& parent) {
    auto* transport = dynamic_cast<BMICDevice*>(&controller);
    // A controller that offers no BMIC transport ends here with false and adds no node, so the
    // caller stops without a trace in the tree.
    if (transport == nullptr) return false;
    // Starts as success and is passed to ExecuteAndReport; its state afterwards decides between
    // decoding and recording the failure.
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    ExecuteAndReport(command, transport, result);
    if (result.IsSuccess()) return true;
    ReadDeviceDiagnosticInfo::AddCommandStatus(command, name, parent);
    return false;
}

// The structure node of a read command, decoded by the catalogue.
template <class Command>
ReadDeviceDiagnosticInfo::Node DecodeRead(ReadDeviceDiagnosticInfo& operation, Command& command,
                                          Core::Device& controller, const char* name,
                                          const ReadDeviceDiagnosticInfo::Node& parent) {
    // Expects a command that has already succeeded, as its buffer is decoded without another
    // check. The node is returned so that the caller can look up members below it and annotate
    // them.
    const ReadDeviceDiagnosticInfo::Node structure = AddStructureNode(parent, name);
    operation.DecodeStructure(name, command.GetBytes(), command.GetBufferSize(), structure,
                              controller.GetSelf());
    return structure;
}

// Translates an interface code into the text for one of two parallel sets: the active flag picks
// between the interface in use and the pending one. Codes other than 1, 2 and 0xFF give "Invalid",
// zero included.
const char* OobInterfaceText(std::uint64_t code, bool active) {
    switch (code) {
        case 1:
            return active ? "ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_PBSI"
                          : "ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_PBSI";
        case 2:
            return active ? "ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_MCTP"
                          : "ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_MCTP";
        case 0xFF:
            return active ? "ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_DISABLE"
                          : "ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_DISABLE";
        default:
            return kOobInvalid;
    }
}

// A field node of an I2C configuration byte: a bit range "lo-hi" or a single bit number.
void AddI2CField(const ReadDeviceDiagnosticInfo::Node& member, const char* range, unsigned char bit,
                 int value, const char* text) {
    // A non-null range takes precedence and bit is then ignored, so callers with a range pass 0
    // for it. The value is the field already shifted down: a range "0-2" comes with a number from
    // 0 to 7.
    Core::AttributeMap map;
    if (range != nullptr)
        map[ATTR_NAME_VALUE].Assign(std::string(range));
    else
        map[ATTR_NAME_VALUE].Assign(bit);
    map[ATTR_NAME_BIT_VALUE].Assign(value);
    map[ATTR_NAME_META_VALUE] = MetaPair(kI2CConfig, text);
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_BIT_POSITION, map);
}

// The same configuration byte has a different layout for each interface, so the interface code
// selects how it is read. For codes other than 1 and 2 the member gets no field entries.
void AnnotateI2CConfig(const ReadDeviceDiagnosticInfo::Node& member, std::uint64_t interface,
                       std::uint64_t config) {
    const auto bit = [&](unsigned n) { return static_cast<int>((config >> n) & 1u); };
    // Layout for interface 1: a three-bit clock speed, then the clock stretching bit. A config of
    // 0x0B has speed 3, which is 400KHZ, and bit 3 set, so stretching is enabled.
    if (interface == 1) {
        constexpr const char* kSpeeds[] = {
            "ATTR_VALUE_I2C_CONFIG_CLOCK_SPEED_DISABLED", "ATTR_VALUE_I2C_CONFIG_CLOCK_SPEED_10KHZ",
            "ATTR_VALUE_I2C_CONFIG_CLOCK_SPEED_100KHZ", "ATTR_VALUE_I2C_CONFIG_CLOCK_SPEED_400KHZ",
            "ATTR_VALUE_I2C_CONFIG_CLOCK_SPEED_800KHZ"};
        // Three bits can hold 0 to 7 but the table ends at 4, so 5, 6 and 7 are shown as
        // "Invalid".
        const auto speed = static_cast<int>(config & 0x7u);
        AddI2CField(member, "0-2", 0, speed, speed < 5 ? kSpeeds[speed] : kOobInvalid);
        AddI2CField(member, nullptr, 3, bit(3),
                    bit(3) ? "ATTR_VALUE_I2C_CONFIG_CLOCK_STRETCHING_ENABLED"
                           : "ATTR_VALUE_I2C_CONFIG_CLOCK_STRETCHING_DISABLED");
    } else if (interface == 2) {
        constexpr const char* kTypes[] = {"ATTR_VALUE_I2C_CONFIG_SMBUS_DEVICE_TYPE_DEFAULT",
                                          "ATTR_VALUE_I2C_CONFIG_SMBUS_DEVICE_TYPE_FIXED",
                                          "ATTR_VALUE_I2C_CONFIG_SMBUS_DEVICE_TYPE_ARP"};
        // A config of 0x12 gives type 2 (ARP), discovery notification on because bit 2 is clear,
        // static EIDs off and the SMBus channel enabled. Type 3 has no text and becomes "Invalid".
        const auto type = static_cast<int>(config & 0x3u);
        AddI2CField(member, "0-1", 0, type, type < 3 ? kTypes[type] : kOobInvalid);
        // A set bit 2 turns the discovery notification off.
        AddI2CField(member, nullptr, 2, bit(2),
                    bit(2) ? "ATTR_VALUE_I2C_CONFIG_VDM_DISCOVERY_NOTIFY_FALSE"
                           : "ATTR_VALUE_I2C_CONFIG_VDM_DISCOVERY_NOTIFY_TRUE");
        AddI2CField(member, nullptr, 3, bit(3),
                    bit(3) ? "ATTR_VALUE_I2C_CONFIG_USE_STATIC_EIDS_TRUE"
                           : "ATTR_VALUE_I2C_CONFIG_USE_STATIC_EIDS_FALSE");
        AddI2CField(member, nullptr, 4, bit(4),
                    bit(4) ? "ATTR_VALUE_I2C_CONFIG_SMBUS_CHANNEL_ENABLED_TRUE"
                           : "ATTR_VALUE_I2C_CONFIG_SMBUS_CHANNEL_ENABLED_FALSE");
    }
}

}  // namespace

void ReadDeviceDiagnosticInfo::DecodeOFAInitiateStatus(Core::Device& controller, Node parent) {
    SenseOFAClass<SenseControllerCommand<SenseOFAInitiateStatusTrait>, SenseOFAInitiateStatusTrait,
                  3>
        command;
    // After a failure there is no reply to decode, and the helper has already written what there
    // is to record.
    if (!SendOrRecordFailure(command, controller, kOfaInitiateStructure, parent)) return;
    // The returned node is dropped, because no member of this structure gets a further annotation.
    DecodeRead(*this, command, controller, kOfaInitiateStructure, parent);
}

void ReadDeviceDiagnosticInfo::DecodeOFAResponse(Core::Device& controller, Node parent) {
    SenseOFAClass<SenseControllerCommand<SenseOFAValidateTrait>, SenseOFAValidateTrait, 1> command;
    if (!SendOrRecordFailure(command, controller, kOfaResponseStructure, parent)) return;
    // The decode has to precede the lookup of bFailureReason below, which searches under this
    // node.
    const Node structure = DecodeRead(*this, command, controller, kOfaResponseStructure, parent);
    // bFailureReason (bytes 1-8) is a bit map, least significant bit first; bits 14 up are unnamed.
    const std::uint64_t reasons = ReadLe(command.GetBytes(), command.GetBufferSize(), 1, 2);
    const Node member = FindChildByName(structure, "bFailureReason");
    // Several reasons can be set together, and each set bit adds its own entry. If byte 1 is 0x01
    // and byte 2 is 0x04, the value is 0x0401: bit 0 says not enabled and bit 10 says already
    // running.
    for (unsigned char bit = 0; bit < 14; ++bit)
        if (((reasons >> bit) & 1u) != 0)
            AddSetBit(member, bit, "ATTR_NAME_OFA_VALIDATE_FAILURE_REASON", kOfaFailureTexts[bit]);
}

void ReadDeviceDiagnosticInfo::DecodeOOBMessageInterface(Core::Device& controller, Node parent) {
    SenseOOBMessageInterface command;
    if (!SendOrRecordFailure(command, controller, kOobStructure, parent)) return;
    const Node structure = DecodeRead(*this, command, controller, kOobStructure, parent);
    const std::uint8_t* bytes = command.GetBytes();
    const std::uint64_t size = command.GetBufferSize();
    // Describes one half of the reply, so that the active and the pending settings go through the
    // same code. The interface code sits at offset and its configuration byte directly after it.
    struct Side {
        std::uint64_t offset;
        const char* interfaceMember;
        const char* configMember;
        const char* label;
        bool active;
    };
    // The active pair is read from bytes 0 and 1, the pending pair from bytes 4 and 5.
    constexpr Side kSides[] = {{0, "bActiveInterface", "bActiveI2CConfig",
                                "ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE", true},
                               {4, "bPendingInterface", "bPendingI2CConfig",
                                "ATTR_NAME_OOB_PENDING_MESSAGING_INTERFACE", false}};
    for (const Side& side : kSides) {
        const std::uint64_t interface = ReadLe(bytes, size, side.offset, 1);
        SetMemberMeta(structure, side.interfaceMember, side.label,
                      OobInterfaceText(interface, side.active));
        // The configuration byte is interpreted by the interface code of its own side. The two
        // sides may differ, for instance active 1 with pending 2, and then their bytes follow
        // different layouts.
        AnnotateI2CConfig(FindChildByName(structure, side.configMember), interface,
                          ReadLe(bytes, size, side.offset + 1, 1));
    }
}

}  // namespace Operations
