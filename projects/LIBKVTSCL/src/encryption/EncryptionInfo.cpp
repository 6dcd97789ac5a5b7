// Controller encryption information and the capability settings the modify command shares:
// - show pdctrlinfo: per controller target its serial number and, for each physical drive below
//   it that records one, the serial number of the controller that created the drive's
//   configuration. Drives record it only when read with the capability mask
//   ATTR_NAME_CAPABILITY_MASK_READ_PDRIVE_CONTROLLER_INFO on; the listing switches it on around
//   its reenumeration and then puts it back as it found it (a "readpdctrlinfo=on" set before
//   stays on).
// - show masterkeyidentifier: the controller's managed-SED master-key identifier.
// - GetNumberOfTargetsOptions(device): the target counts the direct-attached-cable discovery
//   protocol accepts.

#include "LIBKVTSCL/src/encryption/EncryptionInfo.h"

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/CompilerQuirks.h"
#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

constexpr char kCapabilityMaskOperation[] = "OPERATION_WRITE_SET_CAPABILITY_MASK";
constexpr char kReadControllerInfoMask[] = "ATTR_NAME_CAPABILITY_MASK_READ_PDRIVE_CONTROLLER_INFO";
constexpr char kDiscoveryProtocolOperation[] = "OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_PROTOCOL";

// The device model root when it offers the capability-mask operation; empty otherwise.
Core::DevicePtr CapabilityMaskRoot() {
    // Covers both a root that has not been discovered and one without the operation, so callers
    // test a single pointer.
    const Core::DevicePtr root = KVTCOMMON::DiscoveredRoot();
    return root && root->HasOperation(kCapabilityMaskOperation) ? root : Core::DevicePtr();
}

// " <catalogue text of the attribute>: <value>", the form of both serial-number lines.
std::string SerialNumberLine(const Core::DevicePtr& device, const char* attribute) {
    // One name serves twice, as the catalogue key of the label and as the attribute that is read.
    std::string line;
    KVT_GCC12_BOGUS_RESTRICT(line = " " + KVTSCL_PRIVATE::LookupText(attribute) + ": " +
                                    device->GetAttributeString(attribute);)
    return line;
}

}  // namespace

namespace KVTSCL_PRIVATE {

void PerformSetCapabilityMask(const std::string& maskAttribute, const std::string& word) {
    const Core::DevicePtr root = CapabilityMaskRoot();
    // The operation object is tested as well as its listing, because PerformAndWipe fetches it
    // again by name and passes it on to be performed.
    if (!root || !root->GetOperation(kCapabilityMaskOperation)) return;
    AttributePairs pairs;
    pairs.PushBack(Common::pair<std::string, std::string>(
        maskAttribute, CLIValueToAttributeValue(maskAttribute, word)));
    // The outcome is dropped, so a caller that must know whether the switch took effect has to ask
    // CapabilityMaskWord.
    PerformAndWipe(root, kCapabilityMaskOperation, pairs);
}

std::string CapabilityMaskWord(const std::string& maskAttribute) {
    const Core::DevicePtr root = CapabilityMaskRoot();
    const Common::shared_ptr<Core::DeviceOperation> operation =
        root ? root->GetOperation(kCapabilityMaskOperation)
             : Common::shared_ptr<Core::DeviceOperation>();
    if (!operation) return std::string();
    // The operation's capability for the root holds a class for the mask, whose children are the
    // possible values; the one marked current tells how the switch stands.
    const CapabilityPtr switchClass =
        FirstArgumentClass(operation->GetCapability(root), maskAttribute);
    if (!switchClass) return std::string();
    for (auto it = switchClass->ChildrenBegin(); it != switchClass->ChildrenEnd(); ++it) {
        if (!*it || !IsMarkedCurrent(**it)) continue;
        const std::string value = (*it)->GetAttributeString(maskAttribute);
        // The comparison uses the same word-to-value mapping as PerformSetCapabilityMask, so the
        // word returned here can be passed straight back to it. A current value that matches
        // neither word falls through to the empty answer.
        if (value == CLIValueToAttributeValue(maskAttribute, "on")) return "on";
        if (value == CLIValueToAttributeValue(maskAttribute, "off")) return "off";
    }
    return std::string();
}

}  // namespace KVTSCL_PRIVATE

void StorageCLI::HandleShowPdCtrlInfo() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    if (context.ReportUnknownParameter()) return;
    // Every target is checked before the first is touched: given a controller and then a drive,
    // only the error is printed, and neither the mask nor a controller is changed.
    for (const TargetEntry& entry : context.targets)
        if (!IsDeviceType(entry.first, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            printer_.PrintError(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER), std::string(), 1);
            return;
        }
    for (const TargetEntry& entry : context.targets) {
        const Core::DevicePtr& controller = entry.first;
        // Put back what was found, so that a "readpdctrlinfo=on" set earlier stays on.
        const std::string found = CapabilityMaskWord(kReadControllerInfoMask);
        // The order matters: the old word is read before this line overwrites it, and the switch
        // is on before the reenumeration, which is what makes the drives record the creating
        // controller. From here to the restoring call the loop body must not return early, or the
        // process-wide switch would stay on.
        PerformSetCapabilityMask(kReadControllerInfoMask, "on");
        CreateDetail::ReenumerateDevice(controller);
        printer_.Print(GetDeviceTitle(controller, 0));
        if (controller->HasAttribute(ATTR_NAME_CONTROLLER_SERIAL_NUMBER))
            printer_.PrintLine(SerialNumberLine(controller, ATTR_NAME_CONTROLLER_SERIAL_NUMBER));
        // The drives are looked up after the reenumeration, so the list reflects the fresh read. A
        // drive without the attribute is left out altogether, title included.
        for (const Core::DevicePtr& drive :
             DevicesOfTypeBelow(controller, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) {
            if (!drive || !drive->HasAttribute(ATTR_NAME_CREATING_CONTROLLER_SERIAL_NUMBER))
                continue;
            printer_.Print("   " + GetDeviceTitle(drive, 0));
            printer_.PrintLine(
                SerialNumberLine(drive, ATTR_NAME_CREATING_CONTROLLER_SERIAL_NUMBER));
        }
        // Restored for each target, so the next round again finds the user's own setting. A found
        // "on" is set to "on" again; an empty word, meaning the current value could not be told,
        // becomes "off".
        PerformSetCapabilityMask(kReadControllerInfoMask, found.empty() ? "off" : found);
        printer_.PrintLine(std::string());
    }
}

void StorageCLI::HandleShowMasterKeyIdentifier() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    // Only the first target is answered for; further ones are not looked at.
    const Core::DevicePtr target = FirstTargetOf(context);
    // With no target the pointer is empty, and this test stands between it and the dereferences
    // below.
    if (!IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        printer_.PrintError(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER), std::string(), 1);
        return;
    }
    // The command's own word is taken out first so that the check for unknown parameters sees only
    // what is left over.
    TakeFlag(context.parameters, "masterkeyidentifier");
    if (context.ReportUnknownParameter()) {
        printer_.PrintError(LookupText(STR_CLI_INVALID_PARAMETERS_ONLY), std::string(), 1);
        return;
    }
    // A controller without the attribute prints nothing, and that is not reported as an error.
    if (target->HasAttribute(ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER))
        printer_.PrintLine(
            target->GetAttributeString(ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER) +
            "\n");
}

std::string StorageCLI::GetNumberOfTargetsOptions(const Common::shared_ptr<Core::Device>& device) {
    using namespace KVTSCL_PRIVATE;
    const Common::shared_ptr<Core::DeviceOperation> operation =
        device ? device->GetOperation(kDiscoveryProtocolOperation)
               : Common::shared_ptr<Core::DeviceOperation>();
    std::string text;
    // A missing device or operation leaves the text empty, which the last line turns into the "no
    // options" message.
    if (operation) {
        const CapabilityPtr protocols = FirstArgumentClass(
            operation->GetCapability(device), ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL);
        // The "?" is passed where a target count would stand, so the check is asked for the counts
        // it accepts and not to judge one. The counts are those under the direct-attach protocol;
        // another protocol of the same class may accept different ones.
        text = CheckCapabilityArgument(
            context_->facade, protocols, ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL,
            "ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH", "ATTR_NAME_TARGET_COUNT",
            CLIValueToAttributeValue("ATTR_NAME_TARGET_COUNT", "?"), false);
    }
    // An empty answer from the capability check gets the same message as an absent operation, so
    // the caller always has a text to show.
    return text.empty() ? LookupText(STR_CLI_NO_OPTIONS_AVAILABLE) : text;
}
