// The boot volumes of a controller: which volumes may boot the host, and the primary and
// secondary identifiers written into CONTROLLER_PARAMETERS.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/maintenance/EraseOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace BootVolumeDetail {

namespace {

using namespace Settings;

// Both write paths hand this note key to Held::Unchanged, for the case where the edited parameters
// match what was just sensed.
constexpr char kBootVolumesKept[] = "STR_NOTE_NOTHING_CHANGED_BOOT_VOLUME";

// Byte positions of the two identifier fields in the parameters buffer. The fields are adjacent:
// the primary takes bytes 156 to 171, and the secondary starts at 156 + 16 = 172 and ends at 187.
// An identifier longer than 16 bytes would therefore spill from the primary into the secondary.
constexpr std::size_t kPrimaryOffset = 156;
constexpr std::size_t kSecondaryOffset = 172;
// Size of an identifier as raw bytes. Its text form has two hexadecimal digits per byte, so 32
// characters.
constexpr std::size_t kIdentifierBytes = 16;

// Stops at the first value that matches; an empty list gives false.
bool IsOneOf(const Core::Device& device, const char* name,
             std::initializer_list<const char*> values) {
    for (const char* value : values)
        if (device.AttributeEquals(name, value)) return true;
    return false;
}

// Shared by the controller check and the logical drive branch of the filter, so a volume refused
// on its own is also not counted as a good volume of its controller.
bool HasBadVolumeSedStatus(const Core::Device& drive) {
    return IsOneOf(drive, ATTR_NAME_STATUS,
                   {ATTR_VALUE_STATUS_SED_LOCKED, ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS,
                    ATTR_VALUE_STATUS_SED_QUAL_FAILED});
}

// Tells what the controller supports, not the mode it is in. A controller can pass this test and
// IsRaidMode together, which is why callers that need drives visible to the host test both.
bool IsMixedMode(const Core::Device& controller) {
    return controller.IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
}

// Tells the mode the controller reports now, whatever else it supports.
bool IsRaidMode(const Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_CONTROLLER_MODE,
                                      ATTR_VALUE_CONTROLLER_MODE_QUORVEX);
}

constexpr char kNotSupportedComment[] =
    "Boot volume is not supported by the controller- ATTR_NAME_BOOT_VOLUME_SUPPORTED";

bool BootSupported(const Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_BOOT_VOLUME_SUPPORTED,
                                      ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE);
}

// Decides whether the controller has something to boot from, and leaves the answer untouched if
// so. Example: no mixed mode, no remote volumes, one good logical drive and two arrays, the first
// failed and the second with another status. The count is 1, the loop passes over the first array
// and returns at the second, so the operation stays available.
void CheckControllerVolumes(Core::FilterReturn& answer, const Core::DevicePtr& controller) {
    using ConfigFilterShape::Fail;
    const Core::Device& c = *controller;
    // A single remote volume settles the question; neither its status nor the local arrays are
    // looked at.
    if (!Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_REMOTE_VOLUME).Empty()) return;
    std::size_t good = 0;
    // The cast comes first in the condition because it also yields null for an empty handle, so
    // the status is read only from a real logical drive.
    for (const Core::DevicePtr& drive : Schema::FindLogicalDrives(controller))
        if (dynamic_cast<Schema::LogicalDrive*>(drive.Get()) && !HasBadVolumeSedStatus(*drive))
            ++good;
    const Schema::DeviceHandleList arrays =
        Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY);
    // Physical drives count as boot candidates only if the controller supports mixed mode and is
    // not in RAID mode at the moment. Their number matters here, not their individual state.
    const bool drives =
        IsMixedMode(c) && !IsRaidMode(c) &&
        !Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE).Empty();
    // Arrays alone are not enough. If all logical drives have a bad SED status, the count is 0 and
    // only the physical drives can still satisfy this condition.
    if ((!arrays.Empty() && good > 0) || drives) {
        // The array test below is for controllers without mixed mode. Since the drives flag
        // implies mixed mode, the loop is reached only by way of an array plus a good volume.
        if (IsMixedMode(c)) return;
        // One usable array is enough. It must not be a split mirror backup, must report a status,
        // and that status must not be failed; an array without a status does not count.
        for (const Core::DevicePtr& array : arrays)
            if (array &&
                !IsOneOf(*array, ATTR_NAME_ARRAY_TYPE,
                         {ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP,
                          ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN}) &&
                array->HasAttribute(ATTR_NAME_STATUS) &&
                !array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED))
                return;
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK,
             "All arrays have bad status or are split mirror set backups");
        return;
    }
    // With nothing to boot from, the refusal comes only when both fields hold the no-volume value.
    // If either still names a volume, the operation stays available, so that entry can be changed.
    if (c.AttributeEquals(ATTR_NAME_BOOT_VOLUME_PRIMARY, kNoBootVolume) &&
        c.AttributeEquals(ATTR_NAME_BOOT_VOLUME_SECONDARY, kNoBootVolume))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED);
}

// Availability check for the operation. A controller is judged by its own state and its volumes; a
// logical or physical drive is judged first by its owning controller and then by its own state.
class WriteSetBootVolumeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        using ConfigFilterShape::Chain;
        using ConfigFilterShape::Fail;
        Core::FilterReturn answer;
        // Each of the three type flags includes the null test, so a null device leaves them all
        // false and ends in the not-applicable refusal below.
        const bool isController =
            device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
        const bool isPhysical =
            device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        const bool isLogical =
            device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        if (isController) {
            Chain(answer, FilterControllerStatus(), device);
            Chain(answer, FilterOFAStatus(1), device);
            // The support and volume checks run only while the answer is still available, so a
            // refusal from the two status filters is not overlaid by a later reason.
            if (answer.IsAvailable() && !BootSupported(*device))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, kNotSupportedComment);
            if (answer.IsAvailable()) CheckControllerVolumes(answer, device);
            return answer;
        }
        if (!isPhysical && !isLogical) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                 "Not an array controller or volume");
            return answer;
        }
        // The boot fields belong to the controller, so a drive without one has nowhere to be
        // recorded.
        const Core::DevicePtr controller = Schema::FindOwningController(device);
        if (!controller) {
            ConfigFilterShape::FailMissingDevice(answer, "No controller");
            return answer;
        }
        // For a drive, support is tested before the controller's status filters, so an unsupported
        // controller always gives the not-applicable reason, whatever its status.
        if (!BootSupported(*controller)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, kNotSupportedComment);
            return answer;
        }
        Chain(answer, FilterControllerStatus(), controller);
        Chain(answer, FilterOFAStatus(1), controller);
        if (!answer.IsAvailable()) return answer;
        // The branches exclude each other, so at most one reason is added. For a physical drive
        // RAID mode is tested first, and the exposure flag is consulted only outside that mode.
        if (isPhysical && IsRaidMode(*controller))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                 "Setting pdrives as a boot target is not available in RAID mode, individual "
                 "drives are not visible to the OS.");
        else if (isPhysical && !device->IsAttributeTrue(ATTR_NAME_DRIVE_EXPOSED_TO_OS))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_EXPOSED_TO_OS,
                 "The physical drive is not visible to the OS so can't be a boot device.");
        else if (isLogical && dynamic_cast<Schema::LogicalDrive*>(device.Get()) &&
                 HasBadVolumeSedStatus(*device))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_BAD_SED_STATUS,
                 "The logical drive is not a valid boot target because it has a bad SED status.");
        return answer;
    }
};

// A physical drive the host could boot from.
bool IsOfferedDrive(const Core::Device& drive, bool driverRule) {
    if (!drive.IsAttributeTrue(ATTR_NAME_DRIVE_EXPOSED_TO_OS)) return false;
    // The long unique ID is the value that is offered and later written, so a drive without one
    // cannot be a choice.
    if (!drive.HasAttribute(ATTR_NAME_DRIVE_UNIQUE_ID_LONG)) return false;
    // The erase states are refused from queued through completed, failed and aborted, so a drive
    // whose erase has finished is still held back while it reports that status.
    if (IsOneOf(drive, ATTR_NAME_STATUS,
                {ATTR_VALUE_STATUS_NOT_SUPPORTED, ATTR_VALUE_STATUS_QUEUED_FOR_ERASE,
                 ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_STATUS_ERASE_COMPLETED,
                 ATTR_VALUE_STATUS_ERASE_FAILED, ATTR_VALUE_STATUS_ERASE_ABORTED,
                 ATTR_VALUE_STATUS_SIZE_NOT_VALID, ATTR_VALUE_STATUS_FAILED}))
        return false;
    // The SED lock is reported in an attribute of its own, so a drive can pass the status list
    // above and still be locked.
    if (drive.AttributeEquals(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                              ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED))
        return false;
    // Those drivers cannot boot from 4096-byte sectors.
    if (driverRule && drive.AttributeEquals(ATTR_NAME_BLOCK_SIZE, "4096")) return false;
    return true;
}

// True for a drive whose port is set to change to the RAID port mode; such a drive is not offered
// even though it is exposed now. A drive with no port found counts as not pending and stays
// eligible.
bool IsPendingRaid(const Core::DevicePtr& drive) {
    const Core::DevicePtr port = FindPortOfDrive(drive);
    return port &&
           port->AttributeEquals(ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PENDING_PORT_MODE_QUORVEX);
}

// The 16 bytes of an identifier text: exactly 32 hexadecimal digits, or nothing.
std::optional<std::string> IdentifierBytes(const std::string& text) {
    // The length is checked before the digits, so empty text and texts of 31 or 33 digits are
    // refused. What passes gives the 16 bytes that PutIdentifier copies without looking at the
    // length.
    if (text.size() != 2 * kIdentifierBytes) return std::nullopt;
    // The cast matters because std::isxdigit is undefined for negative values, which a plain char
    // can hold for non-ASCII input.
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return Common::HexTextToBytes(text);
}

// Overwrites one field in place and leaves the rest of the buffer alone. The bytes must come from
// IdentifierBytes, since exactly 16 are read whatever the string's size; at offset 172 that
// changes bytes 172 to 187.
void PutIdentifier(ParametersBuffer& parameters, std::size_t offset, const std::string& bytes) {
    std::memcpy(parameters.Bytes() + offset, bytes.data(), kIdentifierBytes);
}

// Reads the current parameters as the base for an edit. The cache is bypassed because the whole
// buffer is later sent back, and stale contents would undo newer settings outside the two boot
// fields. On failure the caller's buffer is not assigned and the caller must return the result.
template <class Device>
bool SenseThrough(Device& device, ParametersBuffer& parameters, Core::OperationReturn& result) {
    ParametersSense sense;
    sense.SetBypassCache(true);
    sense.SetDoNotCache(true);
    if (!ExecuteAndReport(sense, &device, result)) return false;
    parameters = sense.GetBuffer();
    return true;
}

// Sends the complete buffer, not just the changed field, so it must start from what SenseThrough
// returned. The outcome is left in the result.
template <class Device>
void SetThrough(Device& device, const ParametersBuffer& parameters, Core::OperationReturn& result) {
    ParametersSet set(parameters);
    ExecuteAndReport(set, &device, result);
}

// The field a drive's own identifier goes to; empty (result refused) without a precedence.
std::optional<std::size_t> PrecedenceOffset(const Core::DeviceOperation& operation,
                                            Core::OperationReturn& result) {
    if (!operation.HasAttribute(ATTR_NAME_BOOT_VOLUME_PRECEDENCE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_BOOT_VOLUME_PRECEDENCE);
        return std::nullopt;
    }
    // Only the primary value selects offset 156; any other value that is present selects the
    // secondary at 172.
    return operation.AttributeEquals(ATTR_NAME_BOOT_VOLUME_PRECEDENCE,
                                     ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_PRIMARY)
               ? kPrimaryOffset
               : kSecondaryOffset;
}

// Writes the drive's own identifier (attribute name) at the chosen field.
template <class Device>
Core::OperationReturn WriteOwnIdentifier(const Core::DeviceOperation& operation, Device& drive,
                                         const char* identifierName, bool mustBeExposed) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // The sense goes first; every refusal below comes after it and writes nothing.
    ParametersBuffer parameters;
    if (!SenseThrough(drive, parameters, result)) return result;
    const std::optional<std::size_t> offset = PrecedenceOffset(operation, result);
    if (!offset) return result;
    // Asked for physical drives only; the logical drive visit passes false.
    if (mustBeExposed && !drive.IsAttributeTrue(ATTR_NAME_DRIVE_EXPOSED_TO_OS)) {
        result = Core::OperationReturn::WithReason(
            ATTR_VALUE_STATUS_FAILED,
            ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_NOT_VISIBLE_TO_THE_OS);
        return result;
    }
    const std::optional<std::string> bytes =
        IdentifierBytes(drive.GetAttributeString(identifierName));
    // The refusal names the identifier attribute, so a missing or malformed ID on the drive is
    // reported as an invalid argument.
    if (!bytes) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, identifierName);
        return result;
    }
    // The copy must be taken before the edit, as it is the reference for the comparison. If the
    // drive's ID already sits in the chosen field, the edit changes nothing, both buffers are
    // equal and nothing needs to be sent.
    const ParametersBuffer sensed = parameters;
    PutIdentifier(parameters, *offset, *bytes);
    if (auto kept = Held::Unchanged(parameters, sensed, kBootVolumesKept)) return *kept;
    SetThrough(drive, parameters, result);
    return result;
}

}  // namespace

}  // namespace BootVolumeDetail

WriteSetBootVolume::WriteSetBootVolume() : Core::DeviceOperation(7) {}
WriteSetBootVolume::~WriteSetBootVolume() = default;

Common::shared_ptr<Core::Filter> WriteSetBootVolume::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new BootVolumeDetail::WriteSetBootVolumeFilter());
}

// Tells whether a volume may be listed as a choice. A volume without a status attribute is
// accepted at once, so the status list and the lock test apply only to volumes that report one.
bool WriteSetBootVolume::IsValidBootVolume(Common::shared_ptr<Core::Device> volume) {
    using BootVolumeDetail::IsOneOf;
    if (!volume) return false;
    if (!volume->HasAttribute(ATTR_NAME_STATUS)) return true;
    if (IsOneOf(*volume, ATTR_NAME_STATUS,
                {ATTR_VALUE_STATUS_FAILED, ATTR_VALUE_STATUS_NOT_CONFIGURED,
                 ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED,
                 ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED, ATTR_VALUE_STATUS_NOT_YET_AVAILABLE,
                 ATTR_VALUE_STATUS_DISABLED_FROM_SCSI_ID_CONFLICT, ATTR_VALUE_STATUS_EJECTED,
                 ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_STATUS_SED_LOCKED,
                 ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS, ATTR_VALUE_STATUS_SED_QUAL_FAILED}))
        return false;
    return !volume->AttributeEquals(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                                    ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED);
}

// Builds a tree of location, then local or remote, then the unique IDs under each. GetCapability
// calls it once per boot field with that field's identifier as the current one, so the same
// volumes appear under both precedences with different entries marked.
Common::shared_ptr<Core::Capability> WriteSetBootVolume::BuildVolumeChoices(
    Common::shared_ptr<Core::Device> target, const std::string& current) {
    using namespace BootVolumeDetail;
    const auto location = Common::shared_ptr<Core::Capability>(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_VOLUME_LOCATION),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_NONE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    const auto local = Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
        Core::AttributeValue(ATTR_VALUE_VOLUME_LOCATION_LOCAL), true, false));
    const auto remote = Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
        Core::AttributeValue(ATTR_VALUE_VOLUME_LOCATION_REMOTE), false, false));
    // Local and remote volumes get separate ID classes, so an ID is listed under the place where
    // its volume lives.
    const auto localIds = NewClass(ATTR_NAME_UNIQUE_ID, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                   ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    const auto remoteIds = NewClass(ATTR_NAME_UNIQUE_ID, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                    ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    Core::CapabilitySubscriber::AddCapability(local, localIds);
    Core::CapabilitySubscriber::AddCapability(remote, remoteIds);
    Core::CapabilitySubscriber::AddCapability(location, local);
    Core::CapabilitySubscriber::AddCapability(location, remote);
    // A null target or one that is not a controller gets the two locations with empty ID lists.
    if (!target || !target->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return location;
    const Core::Device& controller = *target;

    // The last argument marks the entry whose ID equals the one stored in the field being built.
    auto offer = [&current](const Common::shared_ptr<Core::Capability>& ids,
                            const std::string& id) {
        AddInstance(ids, Core::AttributeValue(id), false, id == current);
    };
    const Schema::DeviceHandleList logical = Schema::FindLogicalDrives(target);
    // Cache volumes and split mirror backups are left out whatever their status; the others must
    // pass IsValidBootVolume.
    for (const Core::DevicePtr& drive : logical) {
        if (!drive ||
            IsOneOf(*drive, ATTR_NAME_LOGICAL_DRIVE_TYPE,
                    {ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE,
                     ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP,
                     ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN}) ||
            !IsValidBootVolume(drive))
            continue;
        offer(localIds, drive->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER));
    }
    const Schema::DeviceHandleList remotes =
        Schema::FindDevicesOfType(target, ATTR_VALUE_TYPE_REMOTE_VOLUME);
    for (const Core::DevicePtr& volume : remotes)
        if (IsValidBootVolume(volume))
            offer(remoteIds, volume->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER));
    // Fetched even without mixed mode, because the test for a bare controller further down needs
    // this list too.
    const Schema::DeviceHandleList physical =
        Schema::FindDevicesOfType(target, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    // Physical drives are offered on mixed mode controllers only, and they join the logical drives
    // in the local list.
    if (IsMixedMode(controller)) {
        const bool driverRule = controller.AttributeEquals(ATTR_NAME_DRIVER_NAME, "dravhba.sys") ||
                                controller.AttributeEquals(ATTR_NAME_DRIVER_NAME, "ostraid");
        for (const Core::DevicePtr& drive : physical) {
            if (!drive || !IsOfferedDrive(*drive, driverRule) || IsPendingRaid(drive)) continue;
            const std::string id = drive->GetAttributeString(ATTR_NAME_DRIVE_UNIQUE_ID_LONG);
            // A drive whose ID equals the no-volume value would look like an empty field once
            // written, so it is skipped.
            if (id != kNoBootVolume) offer(localIds, id);
        }
    }
    // This looks at the lists as found, not at what was offered. A controller whose only logical
    // drive has failed still returns the location tree with an empty local list; only one with no
    // volumes or drives at all gets the single no-volume choice.
    if (logical.Empty() && remotes.Empty() && physical.Empty()) {
        const auto none = NewClass(ATTR_NAME_UNIQUE_ID, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                   ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        AddInstance(none, Core::AttributeValue(kNoBootVolume), true, current == kNoBootVolume);
        return none;
    }
    return location;
}

// Builds a tree with the precedence at the top and primary and secondary below it. For a drive the
// precedence is the only choice, as the identifier is its own; for other devices each precedence
// also carries a list of volumes.
Common::shared_ptr<Core::Capability> WriteSetBootVolume::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    // Without a controller (the root) there is nothing to choose from.
    if (!device || !controller) return root;
    const std::string primary = controller->GetAttributeString(ATTR_NAME_BOOT_VOLUME_PRIMARY);
    const std::string secondary = controller->GetAttributeString(ATTR_NAME_BOOT_VOLUME_SECONDARY);
    const bool isPhysical = device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    const bool isLogical = device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    // These are the same attributes that the drive visits write, so comparing them with the
    // controller's fields shows whether this drive already holds a precedence.
    const std::string own = isPhysical ? device->GetAttributeString(ATTR_NAME_DRIVE_UNIQUE_ID_LONG)
                            : isLogical
                                ? device->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER)
                                : std::string();
    const auto precedence =
        Settings::NewClass(ATTR_NAME_BOOT_VOLUME_PRECEDENCE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                           ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // The last argument is true when the primary field already names this device. The secondary
    // below is tested independently, so a drive stored in both fields is marked under both.
    const auto first = Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
        Core::AttributeValue(ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_PRIMARY), true, primary == own));
    const auto second = Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
        Core::AttributeValue(ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY), false,
        secondary == own));
    if (!isPhysical && !isLogical) {
        Core::CapabilitySubscriber::AddCapability(first, BuildVolumeChoices(device, primary));
        Core::CapabilitySubscriber::AddCapability(second, BuildVolumeChoices(device, secondary));
    }
    Core::CapabilitySubscriber::AddCapability(precedence, first);
    Core::CapabilitySubscriber::AddCapability(precedence, second);
    Core::CapabilitySubscriber::AddCapability(root, precedence);
    return root;
}

// Accepts two forms of request: a unique ID with a precedence, or explicit primary and secondary
// identifiers, either of which may be missing. The unique ID wins if both forms are present.
Core::OperationReturn WriteSetBootVolume::visit(Schema::ArrayController& controller) {
    using namespace BootVolumeDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    std::optional<std::string> primary;
    std::optional<std::string> secondary;
    // Every identifier is checked before anything is sent.
    auto take = [&](const char* name, std::optional<std::string>& into) {
        // Converts one argument. On failure the result names the offending attribute and the
        // caller must return at once.
        const std::optional<std::string> bytes = IdentifierBytes(GetAttributeString(name));
        if (!bytes) result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
        into = bytes;
        return bytes.has_value();
    };
    const bool byId = HasAttribute(ATTR_NAME_UNIQUE_ID);
    if (byId) {
        // Without a precedence, or with any value but secondary, the ID goes to the primary field.
        // The drive visits differ: they refuse a request that has no precedence.
        const bool secondaryWanted = AttributeEquals(ATTR_NAME_BOOT_VOLUME_PRECEDENCE,
                                                     ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY);
        if (!take(ATTR_NAME_UNIQUE_ID, secondaryWanted ? secondary : primary)) return result;
    } else {
        // An attribute that is absent is not an error. Its optional stays empty, and the sensed
        // field is kept as it is.
        if (HasAttribute(ATTR_NAME_BOOT_VOLUME_PRIMARY) &&
            !take(ATTR_NAME_BOOT_VOLUME_PRIMARY, primary))
            return result;
        if (HasAttribute(ATTR_NAME_BOOT_VOLUME_SECONDARY) &&
            !take(ATTR_NAME_BOOT_VOLUME_SECONDARY, secondary))
            return result;
    }
    ParametersBuffer parameters;
    if (!SenseThrough(controller, parameters, result)) return result;
    if (byId) {
        // Only the unique ID form looks up the device. An ID that matches no descendant passes,
        // while a match that is not exposed to the host is refused before the buffer is edited.
        const Schema::DeviceHandleList found = Schema::FindDescendants(
            controller.GetSelf(),
            Core::Attribute(ATTR_NAME_UNIQUE_ID,
                            Core::AttributeValue(GetAttributeString(ATTR_NAME_UNIQUE_ID))));
        if (!found.Empty() && found.Front() &&
            !found.Front()->IsAttributeTrue(ATTR_NAME_DRIVE_EXPOSED_TO_OS)) {
            result = Core::OperationReturn::WithReason(
                ATTR_VALUE_STATUS_FAILED,
                ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_NOT_VISIBLE_TO_THE_OS);
            return result;
        }
    }
    const ParametersBuffer sensed = parameters;
    // Only requested fields are replaced. With a primary alone, bytes 156 to 171 change and the
    // secondary in 172 to 187 goes back as sensed.
    if (primary) PutIdentifier(parameters, kPrimaryOffset, *primary);
    if (secondary) PutIdentifier(parameters, kSecondaryOffset, *secondary);
    // The volumes the controller boots from already are not written again.
    if (auto kept = Held::Unchanged(parameters, sensed, kBootVolumesKept)) return *kept;
    SetThrough(controller, parameters, result);
    return result;
}

// The volume's own identifier is written, and exposure to the host is not asked for.
Core::OperationReturn WriteSetBootVolume::visit(Schema::LogicalDrive& drive) {
    return BootVolumeDetail::WriteOwnIdentifier(*this, drive, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER,
                                                false);
}

// Uses the long unique ID, the same one BuildVolumeChoices offers, and requires the drive to be
// exposed to the host at the time of writing.
Core::OperationReturn WriteSetBootVolume::visit(Schema::PhysicalDrive& drive) {
    return BootVolumeDetail::WriteOwnIdentifier(*this, drive, ATTR_NAME_DRIVE_UNIQUE_ID_LONG, true);
}

}  // namespace Operations
