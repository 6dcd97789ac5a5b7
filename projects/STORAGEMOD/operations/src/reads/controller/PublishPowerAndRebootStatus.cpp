/*
 * Works out why the controller needs a reboot and whether it must be a cold one. Reasons are
 * gathered in an array of flags, first from the identify bits and then from attributes already on
 * the controller, plus one command for the out-of-band interface. The flags are then turned into a
 * list of texts in enum order. PublishPowerModes writes the power-mode warning read here, so it
 * has to run earlier for this pass's warning to count.
 */
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/PublisherSupport.h"

namespace Operations {

namespace {

// The reasons in the order the list names them; the first ones stand for bits of
// dwRebootReasons, the others only follow from attributes of the controller.
enum Reason : std::size_t {
    // Each value indexes both the flag array and kReasonTexts, so a new reason needs its text at
    // the same position. The order is also the order of the published list.
    kFirmwareUpdate,
    kCpldUpdate,
    kPowerMode,
    kPortModeChange,
    kBackplaneDiscoveryProtocol,
    kOobMessagingChange,
    kUnlockedSedWithRis,
    kPowerModeSavings,
    kPowerModePerformance,
    kPcieRelaxedOrdering,
    kSanitizeLockChanged,
    kMrrsChanged,
    kUefiKmsEncryptionEnablement,
    kUefsKmsMasterKeyRekeyReset,
    kMsedEncryptionEnablement,
    kMsedRekeyReset,
    kFlushCache,
    kReenableCache,
    kRecoverCache,
    kTalvexData,
    kPciePhyRate,
    kDebugTokenInvalidated,
    kReasonCount
};

// The array's size is fixed by kReasonCount, so a forgotten text at the end would compile and
// leave a null pointer that is used once that reason is set.
const char* const kReasonTexts[kReasonCount] = {
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FW_UPDATE,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_CPLD_UPDATE,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_PORT_MODE_CHANGE,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_BACKPLANE_DISCOVERY_PROTOCOL,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_OOB_MESSAGING_CHANGE,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UNLOCKED_SED_WITH_RIS,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_SAVINGS,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_PERFORMANCE,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_PCIE_RELAXED_ORDERING,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_SANITIZE_LOCK_CHANGED,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_MRRS_CHANGED,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UEFI_KMS_ENCRYPTION_ENABLEMENT,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UEFS_KMS_MASTER_KEY_REKEY_RESET,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_MSED_ENCRYPTION_ENABLEMENT,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_MSED_REKEY_RESET,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FLUSH_CACHE,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_REENABLE_CACHE,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_RECOVER_CACHE,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_TALVEX_DATA,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_PCIE_PHY_RATE,
    ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_DEBUG_TOKEN_INVALIDATED,
};

// The reason each bit of dwRebootReasons stands for (bits 18 and 20 to 30: unknown; 31: cold).
struct ReasonBit {
    unsigned bit;
    Reason reason;
};
// The bit numbers do not follow the enum values: bit 3 is the backplane reason, whose enum value
// is 4. Port mode change and the power savings and performance reasons have no bit here and are
// set from attributes instead.
constexpr ReasonBit kReasonBits[] = {
    {0, kFirmwareUpdate},
    {1, kCpldUpdate},
    {2, kPowerMode},
    {3, kBackplaneDiscoveryProtocol},
    {4, kOobMessagingChange},
    {5, kUnlockedSedWithRis},
    {6, kPcieRelaxedOrdering},
    {7, kMrrsChanged},
    {8, kUefiKmsEncryptionEnablement},
    {9, kUefsKmsMasterKeyRekeyReset},
    {10, kSanitizeLockChanged},
    {11, kMsedEncryptionEnablement},
    {12, kMsedRekeyReset},
    {13, kFlushCache},
    {14, kReenableCache},
    {15, kRecoverCache},
    {16, kTalvexData},
    {17, kPciePhyRate},
    {19, kDebugTokenInvalidated},
};
// A bit that gains an entry in kReasonBits must leave this mask, or it would be reported both by
// name and as unknown.
constexpr std::uint32_t kUnknownReasons = 0x7FF40000;  // bits 18 and 20 to 30
constexpr std::uint32_t kColdRebootRequired = 0x80000000;

// The out-of-band interface waits for a reboot when a pending setting differs from the active one.
bool OobInterfaceChangePending(Schema::ArrayController& controller) {
    static constexpr char kOob[] = "OOB_MESSAGE_INTERFACE";
    using Place = const FieldPlace& (*)();
    // Active and pending fields are compared by index, so both arrays need the same order and
    // length; the loop below takes its bound from this one.
    static constexpr Place active[] = {&CatalogueField<kOob, "bActiveInterface">,
                                       &CatalogueField<kOob, "bActiveI2CConfig">,
                                       &CatalogueField<kOob, "bActiveI2CSlaveAddr">};
    static constexpr Place pending[] = {&CatalogueField<kOob, "bPendingInterface">,
                                        &CatalogueField<kOob, "bPendingI2CConfig">,
                                        &CatalogueField<kOob, "bPendingI2CSlaveAddr">};
    SenseOOBMessageInterface command;
    Core::OperationReturn own;
    // A failed command counts as no pending change, and its result stays local because the caller
    // has no use for it.
    if (!ExecuteAndReport(command, &controller, own)) return false;
    for (std::size_t i = 0; i < std::size(active); ++i)
        if (active[i]().Number(command.GetBuffer()) != pending[i]().Number(command.GetBuffer()))
            return true;
    return false;
}

}  // namespace

void PublishPowerAndRebootStatus(Schema::ArrayController& controller,
                                 const IdentifyData& identify) {
    const auto& rebootReasons = CatalogueField<"IDENTIFY_CONTROLLER", "dwRebootReasons">();
    controller.RemoveAttribute(ATTR_NAME_CONTROLLER_REBOOT_STATUS);
    controller.RemoveAttribute(ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED);

    bool reasons[kReasonCount] = {};
    bool cold = false;
    bool unknown = false;
    // Without this support attribute the identify field is ignored, and reasons can come only from
    // the attributes below.
    if (controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS)) {
        const auto bits = static_cast<std::uint32_t>(rebootReasons.Number(identify));
        // This assigns rather than merges, so a reason may appear only once in the table; a second
        // entry would overwrite the first. For example, bits 0x80000005 set the firmware update
        // and power mode reasons here, and the cold flag on the next line.
        for (const ReasonBit& b : kReasonBits) reasons[b.reason] = ((bits >> b.bit) & 1) != 0;
        cold = (bits & kColdRebootRequired) != 0;
        unknown = (bits & kUnknownReasons) != 0;
    }
    // An absent runtime-change attribute is not false: the port-mode reason then stays off.
    reasons[kPortModeChange] =
        controller.IsAttributeTrue(ATTR_NAME_PORT_MODE_CHANGED) &&
        controller.IsAttributeFalse(ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED);
    // From here on, apart from the power-mode refinement, attributes only add reasons: a false or
    // absent one does not clear what an identify bit has set.
    if (controller.IsAttributeTrue(ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL))
        reasons[kBackplaneDiscoveryProtocol] = true;
    // The attribute is tested first so that the command is not sent to a controller without the
    // interface.
    if (controller.IsAttributeTrue(ATTR_NAME_OOB_MESSAGING_INTERFACE_SUPPORTED) &&
        OobInterfaceChangePending(controller))
        reasons[kOobMessagingChange] = true;
    // The power-mode warning (this pass's, or one left by an earlier pass) refines the reason.
    if (controller.HasAttribute(ATTR_NAME_POWER_MODE_WARNING_REBOOT)) {
        const std::string warning =
            controller.GetAttributeString(ATTR_NAME_POWER_MODE_WARNING_REBOOT);
        // These tests look for words inside the warning text, so rewording the values that
        // RebootWarningText returns can change the reasons found here. The cold test is separate
        // because a cold warning can also name a mode.
        if (warning.find("COLD_") != std::string::npos) cold = true;
        if (warning.find("PERFORMANCE") != std::string::npos) {
            reasons[kPowerModePerformance] = true;
            // The general reason is cleared, even if identify bit 2 set it, so that the list names
            // the specific mode instead of both.
            reasons[kPowerMode] = false;
        } else if (warning.find("POWER_SAVINGS") != std::string::npos) {
            reasons[kPowerModeSavings] = true;
            reasons[kPowerMode] = false;
        } else if (warning != ATTR_VALUE_POWER_MODE_WARNING_REBOOT_NOT_REQUIRED) {
            // A warning that names neither mode still gives the general reason. The not-required
            // text leaves the flag as the identify bit set it.
            reasons[kPowerMode] = true;
        }
    }
    if (controller.IsAttributeTrue(ATTR_NAME_SANITIZE_LOCK_CHANGED))
        reasons[kSanitizeLockChanged] = true;

    Core::AttributeList list;
    for (std::size_t r = 0; r < kReasonCount; ++r)
        if (reasons[r]) list.PushBack(Core::AttributeValue(kReasonTexts[r]));
    // Unknown is added after the named reasons: bits 0x00040001 give firmware update and unknown.
    // A cold reboot with no reason at all, bits 0x80000000, is also listed as unknown, since not
    // required would contradict the cold flag.
    if (unknown)
        list.PushBack(Core::AttributeValue(ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UNKNOWN));
    else if (list.Empty())
        list.PushBack(
            Core::AttributeValue(cold ? ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UNKNOWN
                                      : ATTR_VALUE_CONTROLLER_REBOOT_STATUS_NOT_REQUIRED));
    // One of the branches above fills an empty list, so there is at least one entry to publish
    // here.
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        controller, Core::Attribute(ATTR_NAME_CONTROLLER_REBOOT_STATUS, Core::AttributeValue(list)),
        true);
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(CONTROLLER_COLD_REBOOT_REQUIRED), cold);
}

}  // namespace Operations
