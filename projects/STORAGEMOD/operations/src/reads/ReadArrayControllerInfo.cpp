/*
 * Carries one identify reply, and the feature pages where they exist, through a fixed sequence of
 * publishers. visit fetches both and either takes the short register-write path or runs the full
 * one; ReadKnownFamily holds the steps that need a known firmware family, and ReadControllerStatus
 * the further reads. The steps also share state through the controller's attributes, so their
 * order matters: the mode attribute, for example, is tested only after PublishControllerAndHbaMode
 * has run.
 */
#include "STORAGEMOD/operations/src/reads/ReadArrayControllerInfo.h"

#include <algorithm>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/busrescan/WriteBusRescanType.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerModelIdentity.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerState.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/ReenumerateContext.h"

namespace Operations {

namespace {

// The feature-page read of every pass goes into a result of its own.
template <class Command>
bool ReadAside(Command& command, Schema::ArrayController& controller) {
    // The status of this read ends here and the caller sees only the bool. The operation's result
    // stays untouched, so missing feature pages neither fail the operation nor affect the reads
    // that share its result.
    Core::OperationReturn own;
    return ExecuteAndReport(command, &controller, own);
}

// Copies a reply into a buffer of the pass (as much as both hold).
template <class To, class From>
void CopyReply(To& to, const From& from) {
    // The smaller size bounds the copy: a longer reply is cut, and a shorter one leaves the rest
    // of the target as it was.
    std::copy_n(from.Bytes(), std::min(to.ByteSize(), from.ByteSize()), to.Bytes());
}

// The reads after the feature publishers (steps of a controller whose mode is known and whose
// logical drives this configuration module can read). featurePagesRead: false when the
// controller has feature pages and their read failed.
void ReadControllerStatus(Schema::ArrayController& controller, const IdentifyData& identify,
                          const FeaturePageData& featurePages, bool featurePagesSupported,
                          bool featurePagesRead, bool raidMode, const std::string& family,
                          Core::OperationReturn& result) {
    // Declared outside the block below because the cache and parameter publishers take it too.
    // When the subsystem read fails they get it as constructed.
    SubsystemData subsystem;
    SenseControllerCommand<SenseSubsystemInformationTrait> subsystemCommand;
    // The reads in this function do not nest: a failed one skips the publishers under it, and
    // control still reaches the next step.
    if (ExecuteAndReport(subsystemCommand, &controller, result)) {
        CopyReply(subsystem, subsystemCommand.GetBuffer());
        PublishSubsystemInformation(controller, subsystem);
        PublishCurrentPower(controller, identify, subsystem);
    }

    SenseControllerCommand<SenseControllerCacheConfigStatusTrait> cacheCommand;
    if (ExecuteAndReport(cacheCommand, &controller, result)) {
        const CacheConfigStatusData& cacheStatus = cacheCommand.GetBuffer();
        // Pages that could not be read say nothing of the cache: what the last read found
        // stands (a creation would otherwise leave out its cache setting and answer success).
        if (featurePagesRead)
            PublishCacheOperationsSupport(controller, identify, cacheStatus, featurePages,
                                          featurePagesSupported);
        // Unlike the publisher above, this one also runs when the feature pages could not be read;
        // featurePages is then as constructed while featurePagesSupported is still true.
        PublishCacheStatus(controller, cacheStatus, identify, subsystem, featurePages,
                           featurePagesSupported);
        PublishBackupPowerStatus(controller, cacheStatus);
    }

    SenseControllerCommand<SenseControllerParametersTrait> parametersCommand;
    if (ExecuteAndReport(parametersCommand, &controller, result))
        PublishControllerParameters(controller, identify, parametersCommand.GetBuffer(), subsystem,
                                    featurePages, featurePagesSupported);

    // The two reads below are made in RAID mode only, and the family tested between them stops
    // before the second.
    if (!raidMode) return;
    SenseControllerCommand<SenseSurfaceStatusTrait> surfaceCommand;
    if (ExecuteAndReport(surfaceCommand, &controller, result))
        PublishSurfaceAnalysis(controller, identify, surfaceCommand.GetBuffer());
    if (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR) return;
    SenseControllerCommand<SenseMNPStatusTrait> mnpCommand;
    if (ExecuteAndReport(mnpCommand, &controller, result))
        PublishMNPDelay(controller, identify, mnpCommand.GetBuffer());
}

// The steps of a controller whose family the tables know.
void ReadKnownFamily(Schema::ArrayController& controller, const std::string& controllerName,
                     const std::string& family, const IdentifyData& identify,
                     const FeaturePageData& featurePages, bool featurePagesSupported,
                     bool featurePagesRead, bool raidMode, Core::OperationReturn& result) {
    PublishExpansionAbility(controller, identify, featurePages, featurePagesSupported);
    PublishEncryptionConfigLockout(controller, controllerName, identify);
    CheckZmrMode(controller, identify);
    PublishPmsRunning(controller, identify);
    PublishControllerAndHbaMode(controller, identify, featurePages, featurePagesSupported);
    if (raidMode) PublishDisabledConfigStatus(controller, identify);
    const std::uint16_t logicalDrives = ConfiguredLogicalDriveCount(identify);
    // Stands after PublishControllerAndHbaMode so that it sees the mode of this pass. An unknown
    // mode records a failed state and skips everything up to ReadControllerStatus; the two steps
    // at the end of the function run either way.
    if (controller.AttributeEquals(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_UNKNOWN)) {
        controller.SetFailedControllerState(
            ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_CONTROLLER_MODE);
    } else {
        PublishAbnormalLogicalDriveState(controller, identify, logicalDrives);
        // A false answer leaves out the firmware, feature and status steps, but the abnormal
        // logical drive state has been handled by then.
        if (CheckLogicalDriveConfigModVersions(controller, logicalDrives)) {
            PublishFirmwareAndHardwareInfo(controller, identify, featurePages,
                                           featurePagesSupported);
            PublishControllerFeatures(controller, identify, featurePages, featurePagesSupported);
            PublishMinimumStripSizes(controller, identify);
            PublishFamilyId(controller, identify);
            if (raidMode) PublishSsdCacheableSizes(controller);
            ReadControllerStatus(controller, identify, featurePages, featurePagesSupported,
                                 featurePagesRead, raidMode, family, result);
        }
    }
    PublishManagementInterfaces(controller);
    PublishDebugTokenInvalidation(controller, result);
}

}  // namespace

ReadArrayControllerInfo::ReadArrayControllerInfo() : Core::DeviceOperation(15) {}

ReadArrayControllerInfo::~ReadArrayControllerInfo() = default;

// The empty capability is made first so that every refusal returns an object and not a null
// pointer. The adapter is checked by its type attribute and the device by its class; the cast
// gives null for a device of another class, which the same test catches.
Common::shared_ptr<Core::Capability> ReadArrayControllerInfo::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> none(new Core::Capability());
    const Common::shared_ptr<Core::Device> adapter = Schema::FindOwningAdapter(device);
    if (!adapter || !adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return none;
    auto* controller = dynamic_cast<Schema::ArrayController*>(device.Get());
    if (controller == nullptr || !controller->IsRaidModeActive()) return none;
    return PublishStripeSizeCapability(device);
}

Core::OperationReturn ReadArrayControllerInfo::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result;
    SenseControllerCommand<IdentifyControllerTrait> identifyCommand;
    // Without its identify data the controller is not read at all: the attributes stay what the
    // last read left, and the failure tells the caller so (published zeros would read as no
    // logical drives, and defaults would be set from them).
    if (!ExecuteAndReport(identifyCommand, &controller, result)) return result;
    const IdentifyData& identify = identifyCommand.GetBuffer();
    // Read once: the firmware publisher may change the flag for the next pass.
    const bool raidMode = controller.IsRaidModeActive();
    const std::string controllerName = controller.GetAttributeString(ATTR_NAME_CONTROLLER_NAME);
    // Placed before the phase test, so the firmware version is handled in both phases.
    PublishFirmwareVersion(controller, controllerName, identify);

    const bool featurePagesSupported = IdentifySupportsFeaturePages(identify);
    FeaturePageData featurePages;
    // Starts as true so that a controller without feature pages is not mistaken for one whose read
    // failed; only an attempted read can clear it.
    bool featurePagesRead = true;
    if (featurePagesSupported) {
        GetSenseFeaturePages pagesCommand;
        featurePagesRead = ReadAside(pagesCommand, controller);
        // The command ends with this block, so its reply is copied to a buffer that lasts for the
        // whole pass.
        if (featurePagesRead) CopyReply(featurePages, pagesCommand.GetBuffer());
    }

    const Common::shared_ptr<Core::ReenumerateContext> context = GetReenumerateContext();
    // Without a context the pass counts as an ordinary one. The short path returns before the bus
    // rescan and the state reset, so the controller state found earlier is not reset here.
    if (context && context->IsRegisterWritePhase()) {
        if (raidMode) PublishConfigurationSummary(controller);
        PublishPowerAndRebootStatus(controller, identify);
        return result;
    }

    // Both switches have to allow it; either one alone holds the rescan back.
    if (WriteBusRescanType::AllowBusScans() && WriteBusRescanType::AllowDiscoveryBusScans())
        controller.RescanBus();
    // Has to precede ReadKnownFamily, whose unknown-mode branch sets a failed state: a reset after
    // it could undo what this pass found.
    ResetControllerState(controller);
    const std::string family = PublishFirmwareFamilyAndOemId(controller, controllerName);
    PublishAdapterType(controller, controllerName, family);
    CheckFirmwareAndName(controller, controllerName);
    CheckDirtyCache(controller, identify);
    // An unknown family skips only this call; vendor, marketing and hardware data below are
    // published for it as well.
    if (family != ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN)
        ReadKnownFamily(controller, controllerName, family, identify, featurePages,
                        featurePagesSupported, featurePagesRead, raidMode, result);
    PublishVendorAndProductIds(controller, identify);
    PublishMarketingName(controller);
    PublishHardwareRevisionAndMemoryTypes(controller, identify);
    // Takes the shared result, so it must follow the reads that can put a failure into it.
    MarkCommunicationError(controller, result);
    PublishPowerAndRebootStatus(controller, identify);
    return result;
}

}  // namespace Operations
