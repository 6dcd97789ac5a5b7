// A logical drive hidden from or shown to the host (bit 1 of bBIOSDisableFlag, then a bus
// rescan), alone or for a whole array, and its drive-type mix flag (bDriveTypeMixFlag). Both read
// LOGICAL_DRIVE_CONFIG fresh (50h) and write it back whole (51h).

#include <optional>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "SYSMOD/core/src/routing/BusRescanSettings.h"

namespace Operations {

namespace VolumeVisibilityDetail {

namespace {

using VisibilitySense = SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait>;
using VisibilitySet = SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait>;
using ConfigFilterShape::Fail;

constexpr std::uint64_t kHiddenBit = 0x02;

const StructureCatalogue::FieldPlace& BiosDisableFlag() {
    return StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "bBIOSDisableFlag">();
}
const StructureCatalogue::FieldPlace& DriveTypeMixFlag() {
    return StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "bDriveTypeMixFlag">();
}

bool IsHidden(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_IS_VOLUME_HIDDEN, ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE);
}

// The steps both operations' filters share: data volume, no caching, controller and activation
// state, then the drive's own status.
void ApplyVolumeSteps(Core::FilterReturn& answer, const Core::DevicePtr& device) {
    ConfigFilterShape::Chain(answer, FilterIsDataLogicalDevice(), device);
    ConfigFilterShape::Chain(answer, FilterIsNotCaching(), device);
    ConfigFilterShape::Chain(answer, FilterControllerStatus(), device);
    ConfigFilterShape::Chain(answer, FilterOFAStatus(), device);
}

void CheckDriveStatus(Core::FilterReturn& answer, const Core::Device& drive) {
    if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK);
    else if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING);
}

class VolumeVisibilityFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        ApplyVolumeSteps(answer, device);
        if (!answer.IsAvailable() || !device) return answer;
        if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
            CheckDriveStatus(answer, *device);
        } else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
            CheckArray(answer, device);
        }
        return answer;
    }

private:
    static void CheckArray(Core::FilterReturn& answer, const Core::DevicePtr& array) {
        const Schema::DeviceHandleList drives =
            Schema::FindDevicesOfType(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        bool allHidden = true;
        bool anyHidden = false;
        for (auto d = drives.Begin(); d != drives.End() && answer.IsAvailable(); ++d) {
            if (!*d) continue;
            const Core::Device& drive = **d;
            if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK);
            } else if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE);
            } else {
                allHidden = allHidden && IsHidden(drive);
                anyHidden = anyHidden || IsHidden(drive);
            }
        }
        if (!answer.IsAvailable()) return;
        if (drives.Empty())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED);
        else if (anyHidden && !allHidden)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_VOLUME_VISIBILITY_NOT_CONSISTENT);
        else if (WriteSetCapabilityMask::Zem && !(WriteSetCapabilityMask::Offline && allHidden))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    }
};

class VolumeMixFlagFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        if (!WriteSetCapabilityMask::ExperimentalFeaturesEnabled) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
            return answer;
        }
        ApplyVolumeSteps(answer, device);
        if (answer.IsAvailable() && device) CheckDriveStatus(answer, *device);
        return answer;
    }
};

// A single-choice class with the two values, current after its state.
Common::shared_ptr<Core::Capability> TwoChoices(const char* name, const char* first,
                                                const char* second, bool firstIsDefault,
                                                bool firstIsCurrent) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const auto node =
        Settings::NewClass(name, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    Settings::AddInstance(node, Core::AttributeValue(first), firstIsDefault, firstIsCurrent);
    Settings::AddInstance(node, Core::AttributeValue(second), !firstIsDefault, !firstIsCurrent);
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

// Asks the controller's driver to look at its bus again, where bus scans are allowed; its own
// outcome is not looked at.
void RescanBusOf(const Core::DevicePtr& controller) {
    if (!BusRescanSettings::AllowBusScans()) return;
    if (auto* scsi = dynamic_cast<SCSIDevice*>(controller.Get())) scsi->RescanBus();
}

// Senses the drive's configuration fresh; false (result failed) when it cannot be read.
bool SenseConfiguration(Schema::LogicalDrive& drive, VisibilitySet::Buffer& config,
                        Core::OperationReturn& result) {
    VisibilitySense sense(Schema::GetDriveNumber(drive));
    sense.SetBypassCache(true);
    if (!ExecuteAndReport(sense, &drive, result)) return false;
    config = sense.GetBuffer();
    return true;
}

// Senses the configuration, sets or clears the hidden bit with the data-drive map stored back in
// place, and writes it. sensed gets the configuration as read; false when nothing was written
// (sense failed, or the map does not fit the structure).
bool WriteHiddenBit(Schema::LogicalDrive& drive, bool hide, VisibilitySet::Buffer& sensed,
                    Core::OperationReturn& result) {
    if (!SenseConfiguration(drive, sensed, result)) return false;
    VisibilitySet::Buffer config = sensed;
    const Core::DevicePtr controller = Schema::FindOwningController(drive.GetSelf());
    auto* transport = dynamic_cast<BMICDevice*>(controller.Get());
    if (!transport) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return false;
    }
    // The data-drive map goes back where it was read; an extended map whose offset puts it past
    // the end of the structure received is refused before anything is sent.
    LogicalDriveConfigDataDriveMap map(*transport);
    if (!map.ReadFromStructure(config) || !map.WriteToStructure(config)) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return false;
    }
    const std::uint64_t flags =
        Schema::Field::Read(config.Bytes(), config.ByteSize(), BiosDisableFlag());
    Schema::Field::Write(config.Bytes(), config.ByteSize(), BiosDisableFlag(),
                         hide ? (flags | kHiddenBit) : (flags & ~kHiddenBit));
    Schema::LogicalDrive::InitLogicalDriveConfig(controller, *transport, config);
    // The sensed form, stamped too, is what an array visit writes back after a later failure.
    Schema::LogicalDrive::InitLogicalDriveConfig(controller, *transport, sensed);
    VisibilitySet set(config, Schema::GetDriveNumber(drive));
    ExecuteAndReport(set, &drive, result);
    return true;
}

}  // namespace

}  // namespace VolumeVisibilityDetail

// ---- WriteSetVolumeVisibility ----

WriteSetVolumeVisibility::WriteSetVolumeVisibility() : Core::DeviceOperation(7) {}
WriteSetVolumeVisibility::~WriteSetVolumeVisibility() = default;

Common::shared_ptr<Core::Filter> WriteSetVolumeVisibility::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new VolumeVisibilityDetail::VolumeVisibilityFilter());
}

Common::shared_ptr<Core::Capability> WriteSetVolumeVisibility::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Device> reference = device;
    if (device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
        const Schema::DeviceHandleList drives =
            Schema::FindDevicesOfType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        reference = drives.Empty() ? Common::shared_ptr<Core::Device>() : *drives.Begin();
    }
    const bool hidden = reference && VolumeVisibilityDetail::IsHidden(*reference);
    return VolumeVisibilityDetail::TwoChoices(ATTR_NAME_VOLUME_VISIBLE,
                                              ATTR_VALUE_VOLUME_VISIBLE_TRUE,
                                              ATTR_VALUE_VOLUME_VISIBLE_FALSE, true, !hidden);
}

// The parameter as hide (true) or show; empty with the result set when it is missing or unknown.
std::optional<bool> WriteSetVolumeVisibility::HideArgument(Core::OperationReturn& result) const {
    if (!HasAttribute(ATTR_NAME_VOLUME_VISIBLE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_VOLUME_VISIBLE);
        return std::nullopt;
    }
    if (AttributeEquals(ATTR_NAME_VOLUME_VISIBLE, ATTR_VALUE_VOLUME_VISIBLE_FALSE)) return true;
    if (AttributeEquals(ATTR_NAME_VOLUME_VISIBLE, ATTR_VALUE_VOLUME_VISIBLE_TRUE)) return false;
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_VOLUME_VISIBLE);
    return std::nullopt;
}

Core::OperationReturn WriteSetVolumeVisibility::visit(Schema::LogicalDrive& drive) {
    using namespace VolumeVisibilityDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::optional<bool> hide = HideArgument(result);
    if (!hide) return result;
    VisibilitySet::Buffer sensed;
    // The rescan follows the set whatever its outcome; an array visit rescans once at its end.
    if (WriteHiddenBit(drive, *hide, sensed, result) && !arrayVisit_)
        RescanBusOf(Schema::FindOwningController(drive.GetSelf()));
    return result;
}

Core::OperationReturn WriteSetVolumeVisibility::visit(Schema::Array& array) {
    using namespace VolumeVisibilityDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::optional<bool> hide = HideArgument(result);
    if (!hide) return result;
    arrayVisit_ = true;
    const Schema::DeviceHandleList drives =
        Schema::FindDevicesOfType(array.GetSelf(), ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    // Drives written so far with their configuration as sensed: a later failure puts them back,
    // so the array is never left partly hidden behind a failure.
    std::vector<std::pair<Schema::LogicalDrive*, VisibilitySet::Buffer>> done;
    bool sentAny = false;
    for (auto d = drives.Begin(); d != drives.End(); ++d) {
        auto* drive = dynamic_cast<Schema::LogicalDrive*>(d->Get());
        if (!drive) continue;
        Core::OperationReturn one(ATTR_VALUE_STATUS_SUCCESS);
        VisibilitySet::Buffer sensed;
        sentAny = WriteHiddenBit(*drive, *hide, sensed, one) || sentAny;
        if (!one.IsSuccess()) {
            for (auto& [written, original] : done) {
                Core::OperationReturn restored(ATTR_VALUE_STATUS_SUCCESS);
                VisibilitySet restore(original, Schema::GetDriveNumber(*written));
                ExecuteAndReport(restore, written, restored);
            }
            result = one;
            break;
        }
        done.emplace_back(drive, sensed);
    }
    if (sentAny) RescanBusOf(Schema::FindOwningController(array.GetSelf()));
    return result;
}

// ---- WriteSetVolumeMixFlag ----

WriteSetVolumeMixFlag::WriteSetVolumeMixFlag() : Core::DeviceOperation(7) {}
WriteSetVolumeMixFlag::~WriteSetVolumeMixFlag() = default;

Common::shared_ptr<Core::Filter> WriteSetVolumeMixFlag::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new VolumeVisibilityDetail::VolumeMixFlagFilter());
}

Common::shared_ptr<Core::Capability> WriteSetVolumeMixFlag::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    const bool mix =
        device && device->AttributeEquals(ATTR_NAME_DRIVE_MIX, ATTR_VALUE_DRIVE_MIX_TRUE);
    return VolumeVisibilityDetail::TwoChoices(ATTR_NAME_DRIVE_MIX, ATTR_VALUE_DRIVE_MIX_TRUE,
                                              ATTR_VALUE_DRIVE_MIX_FALSE, false, mix);
}

Core::OperationReturn WriteSetVolumeMixFlag::visit(Schema::LogicalDrive& drive) {
    using namespace VolumeVisibilityDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_DRIVE_MIX)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_DRIVE_MIX);
        return result;
    }
    // Only the two values: another text would rewrite the configuration unchanged and report
    // success for a change that was not made.
    std::uint64_t value = 0;
    if (AttributeEquals(ATTR_NAME_DRIVE_MIX, ATTR_VALUE_DRIVE_MIX_TRUE)) {
        value = 1;
    } else if (!AttributeEquals(ATTR_NAME_DRIVE_MIX, ATTR_VALUE_DRIVE_MIX_FALSE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_DRIVE_MIX);
        return result;
    }
    VisibilitySet::Buffer config;
    if (!SenseConfiguration(drive, config, result)) return result;
    Schema::Field::Write(config.Bytes(), config.ByteSize(), DriveTypeMixFlag(), value);
    VisibilitySet set(config, Schema::GetDriveNumber(drive));
    ExecuteAndReport(set, &drive, result);
    return result;
}

}  // namespace Operations
