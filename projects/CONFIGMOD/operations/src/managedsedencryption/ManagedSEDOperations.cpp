// The managed self-encrypting-drive operations (declared in EncryptionOperations.h): enable and
// disable, the adapter password, drive ownership and revert, the master key and its identifier,
// revert with PSID, foreign drive import, volume security and the SED security status refresh.
// Each body builds a ManagedSEDEncryption for its controller and sends at most one write (the
// refresh one 1Fh per target); argument faults end a body before anything is sent.

#include <optional>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/managedsedencryption/ManagedSEDEncryption.h"
#include "CONFIGMOD/operations/src/managedsedencryption/ManagedSEDKeys.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using SedCapability = Common::shared_ptr<Core::Capability>;
using ConfigFilterShape::Fail;

// These texts are passed to Fail as the comment beside a reason code. Some of them serve several
// filters, so one cause is worded alike wherever it leads to a refusal; wording that a single
// filter needs stays inline in that filter.
constexpr char kSedUnsupported[] = "Controller does not support Managed SEDs";
constexpr char kSedNotEnabled[] = "Controller does not have Managed SEDs enabled";
constexpr char kSedBusy[] = "The Controller is busy with a managed SED operation";
constexpr char kSedWaitingPassword[] =
    "The Controller is waiting for the user to input the adapter password";
constexpr char kSedWaitingMasterKey[] =
    "The Controller is waiting for the Master Key from the Key Manager";
constexpr char kSedCbeEnabled[] =
    "Controller based encryption is already enabled for this controller";
// This is an argument name, not a refusal text. The take-ownership and import bodies put it into
// an invalid-argument status, for a drive whose status is unusable or whose device number has no
// bit in the map.
constexpr char kSedDeviceNumber[] = "Device Number";

// A null device has no type and answers false, so callers may pass the result of a failed search
// straight in.
bool SedIsType(const Core::DevicePtr& device, const char* type) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, type);
}

// A controller stands for itself; for anything else the owner is searched. The answer is null for
// a null device or one without an owner, and SedFilterStart turns that null into a refusal.
Core::DevicePtr SedControllerOf(const Core::DevicePtr& device) {
    if (SedIsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) return device;
    return device ? Schema::FindOwningController(device) : Core::DevicePtr();
}

// The null check lets the filters ask about a controller before knowing that there is one. A
// negated test, !SedTrue(...), therefore also holds for a null controller.
bool SedTrue(const Core::DevicePtr& device, const char* name) {
    return device && device->IsAttributeTrue(name);
}

// The first steps every managed-SED filter shares: the OFA state of the device, then the
// controller's support; a device without a controller is refused.
Core::FilterReturn SedFilterStart(const Core::DevicePtr& device, const Core::DevicePtr& controller,
                                  std::int32_t ofaFlag = 0) {
    // The OFA state is judged first, and a refusal there is returned as it stands: neither the
    // missing controller nor the missing support is then reported.
    Core::FilterReturn answer = FilterOFAStatus(ofaFlag).Apply(device);
    if (!answer.IsAvailable()) return answer;
    if (!controller) {
        ConfigFilterShape::FailMissingDevice(answer, "No owning controller");
        return answer;
    }
    // An answer that is still available after this test means a non-null controller that supports
    // managed SEDs. Later filter steps rely on that when they check IsAvailable before searching
    // the controller's drives.
    if (!SedTrue(controller, ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_OPERATION_REASON_MANAGED_SED_UNSUPPORTED,
             kSedUnsupported);
    return answer;
}

// The first refusal is kept. On a controller that is both without managed SEDs enabled and busy,
// the earlier test refuses and the later one changes nothing. The condition in fails is computed
// by the caller even when the answer is already a refusal, so it must tolerate a null controller,
// as SedTrue does.
void SedTest(Core::FilterReturn& answer, bool fails, const char* reason, const char* comment) {
    if (answer.IsAvailable() && fails) Fail(answer, reason, comment);
}

// Whether the controller manages its self-encrypting drives, as its identify data says, read in
// the write; empty with the failure in result.
std::optional<bool> SedManagingNow(Schema::ArrayController& controller,
                                   Core::OperationReturn& result) {
    // Enable and disable compare their target with this fresh reading rather than with the device
    // attributes, which date from the last discovery and may be out of date by the time the
    // operation runs.
    SenseControllerCommand<IdentifyControllerTrait> identify;
    if (!Held::ReadInWrite(identify, controller, result)) return std::nullopt;
    const auto& data = identify.GetBuffer();
    // Only the lowest bit of the status word decides. A word of 0x05 gives 0x05 & 0x01 = 1 and
    // answers true; 0x04 gives 0 and answers false, whatever the higher bits say.
    return (Schema::Field::Read(data.Bytes(), data.ByteSize(),
                                StructureCatalogue::CatalogueField<"IDENTIFY_CONTROLLER",
                                                                   "dwManagedSEDModeStatus">()) &
            0x01) != 0;
}

// With a null controller the condition holds too, but SedFilterStart has refused by then and
// SedTest leaves that refusal in place, so the reason stays the missing controller rather than
// managed SEDs not being enabled.
void SedRequireEnabled(Core::FilterReturn& answer, const Core::DevicePtr& controller) {
    SedTest(answer, !SedTrue(controller, ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED),
            ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, kSedNotEnabled);
}

void SedRequireNotBusy(Core::FilterReturn& answer, const Core::DevicePtr& controller) {
    SedTest(answer, SedTrue(controller, ATTR_NAME_MANAGED_SED_CONTROLLER_BUSY),
            ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_OPERATION_IN_PROGRESS, kSedBusy);
}

void SedRequireNotWaitingPassword(Core::FilterReturn& answer, const Core::DevicePtr& controller) {
    SedTest(answer,
            SedTrue(controller, ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD),
            ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
            kSedWaitingPassword);
}

// A class names one parameter of the operation's form; the instances it receives are the values
// offered for it. A closed range limits the choice to those instances, while an open one takes
// free text. This helper builds single-choice string parameters; SedDriveChoice builds the
// multiple-choice device one.
SedCapability SedClass(const char* name, const char* range) {
    return SedCapability(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE), Core::AttributeValue(range)));
}

// The two flags are independent: isDefault marks the value proposed to the user, isCurrent the one
// that describes the present state. The refresh targets mark one instance as both.
SedCapability SedInstance(const std::string& value, bool isDefault = false,
                          bool isCurrent = false) {
    return SedCapability(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, isCurrent));
}

// An open text class with its limits and one instance of value.
SedCapability SedTextClass(const char* name, const char* maximum, const char* minimum,
                           const std::string& value = std::string()) {
    // The limits are decimal strings that describe the form to whoever fills it in. They enforce
    // nothing here, so the visit bodies check lengths and passwords again on the values that
    // arrive.
    SedCapability c = SedClass(name, ATTR_VALUE_INSTANCE_RANGE_OPEN);
    c->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(maximum));
    c->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue(minimum));
    // Callers without a proposal leave value empty, and the class then carries one empty instance.
    c->ReceiveCapability(SedInstance(value));
    return c;
}

SedCapability SedDriveChoice() {
    SedCapability c(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_UNIQUE_ID),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_DEVICE),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_MULTIPLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    // A drive list needs at least one entry, which matches SedWalkChosenDrives refusing a form
    // with none. The maximum is missing here because it depends on the drives found, and each
    // caller sets it.
    c->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM, Core::AttributeValue("1"));
    return c;
}

SedCapability SedEmptyCapability() {
    return SedCapability(new Core::Capability());
}

// A drive counts as used when it belongs to an array as data or spare drive, or when it is a
// transient data drive, which may show either as an attribute or as the status value. The drive
// must not be null.
bool SedInUse(const Core::DevicePtr& drive) {
    return drive->HasAssociation(ASSOCIATION_DATA_DRIVE) ||
           drive->HasAssociation(ASSOCIATION_SPARE_DRIVE) ||
           drive->IsAttributeTrue(ATTR_NAME_TRANSIENT_DATA_DRIVE) ||
           drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_TRANSIENT_DATA_DRIVE);
}

// A drive that predicts its failure still works and can take a command, so it passes together with
// OK. Any other status, a missing one included, is unusable. SedNotOk below is stricter and
// rejects predictive failure too.
bool SedStatusUsable(const Core::DevicePtr& drive) {
    return drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) ||
           drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE);
}

// The drive's array (if any) holds a secured managed-SED volume.
bool SedArrayHasSecuredVolume(const Core::DevicePtr& drive) {
    const Core::DevicePtr array = Schema::FindOwningArray(drive);
    // A drive outside an array cannot hold part of a secured volume, so it does not block a
    // revert.
    if (!array) return false;
    // All logical drives of the array are searched, not only those known to touch this drive: one
    // secured volume anywhere in the array is enough to protect its drives.
    const Schema::DeviceHandleList volumes = Schema::FindLogicalDrives(array);
    for (auto it = volumes.Begin(); it != volumes.End(); ++it)
        if ((*it)->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED)) return true;
    return false;
}

// Foreign ownership alone is not enough. An incompatible, locked-out or failed drive is left out,
// so the filter and the capability do not offer an import for it. This is about being locked out,
// which is a different attribute from the security status that SedLocked reads.
bool IsValidForeignSED(const Core::DevicePtr& drive) {
    return drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED) &&
           !drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_INCOMPATIBLE) &&
           !drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_LOCKED_OUT) &&
           !drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED);
}

// The devices of one of the device's associations, in order (none when it has no such one).
Schema::DeviceHandleList SedAssociated(const Core::DevicePtr& device, const char* name) {
    // A missing association, a null association and null entries in it all end as a shorter or
    // empty list. Callers can therefore dereference what they get without a check of their own.
    Schema::DeviceHandleList devices;
    if (!device->HasAssociation(name)) return devices;
    const Common::shared_ptr<Core::DeviceAssociation> association = device->GetAssociation(name);
    if (!association) return devices;
    for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
        if (*it) devices.PushBack(*it);
    return devices;
}

bool SedLocked(const Core::DevicePtr& drive) {
    return drive->AttributeEquals(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                                  ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED);
}

// The search stops at the first match. An empty list answers false, which the filters read as
// nothing eligible, nothing secured or nothing failed.
template <class Test>
bool SedAnyOf(const Schema::DeviceHandleList& devices, Test test) {
    for (auto it = devices.Begin(); it != devices.End(); ++it)
        if (test(*it)) return true;
    return false;
}

// The drive's device number as a map bit; false (result invalid for name) when it has none or
// the number has no bit in the map.
bool SedSetDeviceBit(const Core::DevicePtr& drive, ManagedSEDEncryption::DriveMap& map,
                     const char* name, Core::OperationReturn& result) {
    // The number is parsed twice. The full-width comparison refuses a value such as 65541, whose
    // low 16 bits are 5 (65541 - 65536), so that it cannot stand for drive 5 whatever the 16-bit
    // conversion makes of it. The presence test comes first because the parsing needs the
    // attribute.
    if (!drive->HasAttribute(ATTR_NAME_DEVICE_NUMBER) ||
        !ManagedSEDEncryption::SetDriveBit(
            map, Common::StringToUInt16(drive->GetAttributeString(ATTR_NAME_DEVICE_NUMBER))) ||
        Common::StringToInt(drive->GetAttributeString(ATTR_NAME_DEVICE_NUMBER)) > 0xFFFF) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
        return false;
    }
    return true;
}

// The drives the controller form's ATTR_NAME_UNIQUE_ID entries name, each passed to take (which
// records a fault and answers false to stop). No entry at all is a missing argument: an all-zero
// map would be sent as a success that did nothing.
template <class Take>
void SedWalkChosenDrives(const Core::DeviceOperation& operation, const Core::DevicePtr& controller,
                         Core::OperationReturn& result, Take take) {
    // Records that the form named at least one drive, whatever became of it, so that a missing
    // entry can be told apart from a rejected one after the loop.
    bool any = false;
    for (auto entry = operation.AttributesBegin();
         entry != operation.AttributesEnd() && result.IsSuccess(); ++entry) {
        // The operation's attributes can hold other parameters next to the drive ids, such as the
        // import's keys. Those entries are passed over and do not count as a chosen drive.
        if (entry->first != Core::DeviceOperation::ACTION_ABSOLUTE ||
            entry->second.first != ATTR_NAME_UNIQUE_ID)
            continue;
        any = true;
        const std::string id = entry->second.second.ToString();
        // The search starts at this controller and goes down, so an id that belongs to a drive of
        // another controller is not found and is refused like an unknown one.
        Core::DeviceFinder finder(controller);
        finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
        const Core::DevicePtr drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        // The id itself is reported as the faulty argument, so with several drives chosen the user
        // can see which entry was wrong. The type is tested because a unique id may belong to
        // another kind of device below the controller.
        if (!drive || !SedIsType(drive, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, id);
            return;
        }
        // A fault ends the walk at once and the remaining entries are not looked at. Drives
        // accepted earlier have already set their bits in the caller's map, so the map counts only
        // together with a successful result.
        if (!take(drive, id)) return;
    }
    // The success test keeps an error that was already on result from being replaced by the
    // missing-argument one.
    if (!any && result.IsSuccess())
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_UNIQUE_ID);
}

Core::DevicePtr SedSelf(Core::Device& device) {
    return device.GetSelf();
}

// A text parameter that must fit its 32-byte field.
bool SedFits(const Core::DeviceOperation& operation, const char* name,
             Core::OperationReturn& result) {
    return ManagedSEDEncryption::FitsField(operation.GetAttributeString(name), name, result);
}

bool SedRequire(const Core::DeviceOperation& operation, const char* name,
                Core::OperationReturn& result) {
    // Only presence is tested: a parameter given with an empty value passes. Where the content
    // matters, the callers follow with SedFits, IsValidPassword or a length test.
    if (operation.HasAttribute(name)) return true;
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
    return false;
}

// ---- filters ----

class WriteEnableManagedSEDFilter : public Core::Filter {
public:
    // The shared start runs first, then busy, then the pending unsupported firmware, then
    // controller based encryption. The order decides which reason the user sees when several
    // apply, since SedTest keeps the first.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        const Core::DevicePtr controller = SedControllerOf(device);
        // A controller enabled already is the run's to find, against the controller read then.
        Core::FilterReturn answer = SedFilterStart(device, controller);
        SedRequireNotBusy(answer, controller);
        SedTest(answer,
                SedTrue(controller, ATTR_NAME_CONTROLLER_MANAGED_SED_FLASHED_UNSUPPORTED_FW),
                ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_UNSUPPORTED_FIRMWARE_FLASHED,
                "The user has flashed a version of FW pending reboot that is unsupported for "
                "MSED");
        SedTest(answer, SedTrue(controller, ATTR_NAME_ENCRYPTION_ENABLED),
                ATTR_VALUE_UNAVAILABLE_REASON_CBE_ENABLED, kSedCbeEnabled);
        return answer;
    }
};

// Waiting for the adapter password blocks disabling only in combination with owned drives, and a
// secured volume blocks it in any case. Both tests search the controller's devices, so they are
// guarded by IsAvailable, which also keeps a null controller out of the searches.
class WriteDisableManagedSEDFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        const Core::DevicePtr controller = SedControllerOf(device);
        // A controller disabled already is the run's to find, against the controller read then.
        Core::FilterReturn answer = SedFilterStart(device, controller);
        SedRequireNotBusy(answer, controller);
        // Two conditions must meet: the controller waits for its password and at least one
        // physical drive is KWEX owned. A waiting controller without such a drive can still be
        // disabled.
        if (answer.IsAvailable() &&
            SedTrue(controller, ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD) &&
            SedAnyOf(Schema::FindPhysicalDrives(controller), [](const Core::DevicePtr& d) {
                return d->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_KWEX_OWNED);
            }))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
                 kSedWaitingPassword);
        // One secured volume anywhere on the controller is enough to refuse, and the message tells
        // the user to delete the secure volumes first.
        if (answer.IsAvailable() &&
            SedAnyOf(Schema::FindLogicalDrives(controller), [](const Core::DevicePtr& d) {
                return d->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED);
            }))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_OPERATION_REASON_MANAGED_SED_HAS_SECURE_VOLUMES,
                 "Delete all Secure Volumes before disabling Managed SEDs");
        return answer;
    }
};

class WriteManagedSEDAdapterPasswordFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        const Core::DevicePtr controller = SedControllerOf(device);
        Core::FilterReturn answer = SedFilterStart(device, controller);
        SedRequireEnabled(answer, controller);
        SedRequireNotBusy(answer, controller);
        // Remote mode gives one of two reasons: the controller has no adapter password support in
        // that mode, or it has and the password is managed in UEFI. SedTrue is false for a null
        // controller, so the dereference inside is reached only when there is one.
        if (SedTrue(controller, ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED_REMOTE_MODE)) {
            if (controller->IsAttributeFalse(
                    ATTR_NAME_CONTROLLER_MANAGED_SED_REMOTE_MODE_ADAPTER_PASSWORD_SUPPORT))
                Fail(
                    answer,
                    ATTR_VALUE_UNAVAILABLE_OPERATION_REASON_MANAGED_SED_NO_ADAPTER_PASSWORD_SUPPORT_IN_RKM_MODE,
                    "No support for controller password in remote mode");
            else
                Fail(answer, ATTR_VALUE_UNAVAILABLE_OPERATION_REASON_MANAGED_SED_IN_RKM_MODE,
                     "In remote mode, use UEFI to manage the controller password");
        }
        SedTest(answer,
                SedTrue(device, ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_SUSPENDED),
                ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_ADAPTER_PASSWORD_SUSPENDED,
                "The Controller has suspended Password operations because of too many failed "
                "attempts");
        return answer;
    }
};

// Besides being marked OFS, the drive must be neither a data nor a spare drive and must have a
// usable status. A status of transient data drive is excluded by the last test, since only OK and
// predictive failure pass it.
bool CanTakeOwnershipOfDrive(const Core::DevicePtr& drive) {
    return drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OFS) &&
           !drive->HasAssociation(ASSOCIATION_DATA_DRIVE) &&
           !drive->HasAssociation(ASSOCIATION_SPARE_DRIVE) && SedStatusUsable(drive);
}

// The ownership marks are tested before the array search because they are plain attribute reads. A
// drive that is foreign owned is refused even if it is also marked KWEX owned. The revert destroys
// the data, so a drive in use or in an array with a secured volume is refused as well.
bool CanRevertKWEXOwnedDrive(const Core::DevicePtr& drive) {
    if (drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED) ||
        !drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_KWEX_OWNED) ||
        drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_LOCKED_OUT))
        return false;
    return !SedInUse(drive) && !SedArrayHasSecuredVolume(drive);
}

// Ownership plays no part here, unlike in CanRevertKWEXOwnedDrive: the drive needs to be of one of
// the two supported kinds, compatible and outside an array with a secured volume. Use in an array
// is not tested, so both callers combine this with SedInUse.
bool CanRevertDriveWithPSID(const Core::DevicePtr& drive) {
    return (drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL) ||
            drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE)) &&
           !drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_INCOMPATIBLE) &&
           !SedArrayHasSecuredVolume(drive);
}

// The ownership filters: take ownership judges the visited device's OFA state, revert the
// controller's.
template <bool (*Eligible)(const Core::DevicePtr&)>
class SedOwnershipFilter : public Core::Filter {
public:
    // The text is kept as a plain pointer, so it must outlive the filter. The derived filters pass
    // string literals, which do.
    SedOwnershipFilter(bool ofaOnController, const char* none)
        : ofaOnController_(ofaOnController), none_(none) {}
    // With ofaOnController_ set but no controller found, the OFA test falls back to the visited
    // device, and SedFilterStart then refuses for the missing controller. The eligibility search
    // comes last because it needs a controller that is enabled, idle and not waiting for a
    // password or master key.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        const Core::DevicePtr controller = SedControllerOf(device);
        Core::FilterReturn answer =
            SedFilterStart(ofaOnController_ && controller ? controller : device, controller);
        SedRequireEnabled(answer, controller);
        SedRequireNotBusy(answer, controller);
        SedRequireNotWaitingPassword(answer, controller);
        SedTest(answer, SedTrue(controller, ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY),
                ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_MASTER_KEY,
                kSedWaitingMasterKey);
        if (!answer.IsAvailable()) return answer;
        // A controller is eligible when at least one of its drives is, a physical drive when it is
        // itself. For every other type, an array for instance, the flag stays false and the filter
        // refuses.
        bool eligible = false;
        if (SedIsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            eligible = SedAnyOf(Schema::FindPhysicalDrives(device), Eligible);
        else if (SedIsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
            eligible = Eligible(device);
        if (!eligible) Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, none_);
        return answer;
    }

private:
    bool ofaOnController_;
    const char* none_;
};

// Eligibility is bound at compile time through the template argument, so the capability and the
// controller form's run can use the same function and agree with this filter on which drives
// qualify.
class WriteManagedSEDTakeOwnershipFilter : public SedOwnershipFilter<&CanTakeOwnershipOfDrive> {
public:
    WriteManagedSEDTakeOwnershipFilter()
        : SedOwnershipFilter(false, "There are no SEDs that can be KWEX owned") {}
};

// Passing true makes the OFA test look at the controller even when a single drive is visited.
class WriteManagedSEDRevertKWEXOwnedFilter : public SedOwnershipFilter<&CanRevertKWEXOwnedDrive> {
public:
    WriteManagedSEDRevertKWEXOwnedFilter()
        : SedOwnershipFilter(true, "There are no valid KWEX owned SED drives") {}
};

// Changing the master key and changing its identifier have the same conditions and differ only in
// the text for remote mode, which the derived filters pass in. Local mode is needed because in
// remote mode the key is not managed through these operations.
class SedMasterKeyFilter : public Core::Filter {
public:
    explicit SedMasterKeyFilter(const char* remoteComment) : remoteComment_(remoteComment) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        const Core::DevicePtr controller = SedControllerOf(device);
        Core::FilterReturn answer = SedFilterStart(device, controller);
        SedRequireEnabled(answer, controller);
        // Fail is called directly here rather than through SedTest, so an earlier refusal does not
        // hold this one back. A null controller does not get in, because SedTrue is false for it.
        if (SedTrue(controller, ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED_REMOTE_MODE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_OPERATION_REASON_MANAGED_SED_IN_RKM_MODE,
                 remoteComment_);
        SedRequireNotBusy(answer, controller);
        SedRequireNotWaitingPassword(answer, controller);
        SedTest(answer, SedTrue(controller, ATTR_NAME_ENCRYPTION_ENABLED),
                ATTR_VALUE_UNAVAILABLE_REASON_CBE_ENABLED, kSedCbeEnabled);
        return answer;
    }

private:
    const char* remoteComment_;
};

class WriteChangeManagedSEDMasterKeyFilter final : public SedMasterKeyFilter {
public:
    WriteChangeManagedSEDMasterKeyFilter()
        : SedMasterKeyFilter("In remote mode, use UEFI to manage the master key") {}
};

class WriteChangeManagedSEDMasterKeyIDFilter final : public SedMasterKeyFilter {
public:
    WriteChangeManagedSEDMasterKeyIDFilter()
        : SedMasterKeyFilter("In remote mode, use UEFI to manage the master key id") {}
};

// There is no test for managed SEDs being enabled: a drive can be reverted with its PSID on a
// controller that supports them but does not manage them at present. Controllers and arrays are
// refused, since a PSID belongs to one drive.
class WriteManagedSEDRevertWithPSIDFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        const Core::DevicePtr controller = SedControllerOf(device);
        Core::FilterReturn answer = SedFilterStart(device, controller);
        SedRequireNotBusy(answer, controller);
        if (!answer.IsAvailable()) return answer;
        // The type is tested first, so CanRevertDriveWithPSID sees only physical drives. The chain
        // reports the first fault that applies: a failed drive that is still in an array is
        // reported as being used in an array.
        if (!SedIsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) || !CanRevertDriveWithPSID(device))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                 "This is not a valid SED drive to revert");
        else if (SedInUse(device))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                 "The drive is being used in an array");
        else if (device->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED) ||
                 device->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED_DUE_TO_PSA))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                 "The drive is failed, cannot by reverted.");
        return answer;
    }
};

// A foreign-drive scan of an array: its data drives, else its locked spares.
bool SedArrayHasValidForeign(const Core::DevicePtr& array) {
    // One valid data drive settles the answer. Spares are asked only otherwise, and a spare must
    // also have the locked security status to count.
    if (SedAnyOf(SedAssociated(array, ASSOCIATION_DATA_DRIVE), IsValidForeignSED)) return true;
    return SedAnyOf(SedAssociated(array, ASSOCIATION_SPARE_DRIVE),
                    [](const Core::DevicePtr& d) { return SedLocked(d) && IsValidForeignSED(d); });
}

// What has to be valid depends on the visited type: some drive of a controller, some data drive or
// locked spare of an array, or the drive itself. A device of any other type passes this last part
// unjudged.
class WriteManagedSEDImportForeignDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        const Core::DevicePtr controller = SedControllerOf(device);
        Core::FilterReturn answer = SedFilterStart(device, controller, 1);
        SedRequireEnabled(answer, controller);
        SedRequireNotBusy(answer, controller);
        SedRequireNotWaitingPassword(answer, controller);
        SedTest(answer, SedTrue(controller, ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY),
                ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_MASTER_KEY,
                kSedWaitingMasterKey);
        if (!answer.IsAvailable()) return answer;
        if (SedIsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            if (!SedAnyOf(Schema::FindPhysicalDrives(device), IsValidForeignSED))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                     "The Controller has no attached valid foreign SEDs");
        } else if (SedIsType(device, ATTR_VALUE_TYPE_ARRAY)) {
            if (!SedArrayHasValidForeign(device))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                     "The Array has no attached valid foreign SEDs");
        } else if (SedIsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) &&
                   !IsValidForeignSED(device)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                 "The drive is not a valid foreign SEDs");
        }
        return answer;
    }
};

// Refuses every device without looking at it, so the operation is never offered. It matches the
// run, which always answers that the operation is not supported.
class WriteManagedSEDSecureVolumeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device>) override {
        Core::FilterReturn answer;
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
        return answer;
    }
};

bool SedIsDriveSed(const Core::DevicePtr& drive) {
    return drive->IsAttributeTrue(ATTR_NAME_DRIVE_FEATURE_SED);
}
// Anything but OK counts here, predictive failure included, so the refresh filter reports such a
// drive as failed although SedStatusUsable would accept it.
bool SedNotOk(const Core::DevicePtr& drive) {
    return !drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
}

// This filter does not use SedFilterStart: the refresh depends on its own support attribute and
// needs neither managed SED support nor an idle controller. The visited type then decides how
// drives are judged, and in each case a drive that is not OK blocks the refresh.
class ReadSEDRefreshSecurityStatusFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        const Core::DevicePtr controller = SedControllerOf(device);
        // SedTrue is false for a null controller, so a device without one is refused here as
        // unsupported.
        if (!SedTrue(controller, ATTR_NAME_SED_REFRESH_SECURITY_STATUS_SUPPORTED)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                 "Command not supported on this controller");
            return answer;
        }
        if (SedIsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            if (!SedIsDriveSed(device))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED, "Not an SED drive");
            else if (SedNotOk(device))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_PHYSICAL_DRIVE,
                     "The physical drive is failed");
        } else if (SedIsType(device, ATTR_VALUE_TYPE_ARRAY)) {
            bool sed = false;
            bool failed = false;
            const Schema::DeviceHandleList data = SedAssociated(device, ASSOCIATION_DATA_DRIVE);
            // The loop ends at the first drive that is not OK, and it does not matter whether that
            // drive is an SED. With three data drives that are SED and OK, plain and OK, then SED
            // and failed, sed is true and failed is true, and the failure decides.
            for (auto it = data.Begin(); it != data.End() && !failed; ++it) {
                sed = sed || SedIsDriveSed(*it);
                failed = SedNotOk(*it);
            }
            if (!failed) {
                const Schema::DeviceHandleList spares =
                    SedAssociated(device, ASSOCIATION_SPARE_DRIVE);
                // Spares matter only for finding an SED when the data drives had none. The loop
                // stops at the first SED or the first drive that is not OK, so with an SED among
                // the data drives no spare is examined.
                for (auto it = spares.Begin(); it != spares.End() && !sed && !failed; ++it) {
                    sed = SedIsDriveSed(*it);
                    failed = SedNotOk(*it);
                }
            }
            if (failed)
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_PHYSICAL_DRIVE,
                     "The physical drive is failed");
            else if (!sed)
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                     "No SED drives in this array");
        } else if (SedIsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            // Only drives that carry the SED feature are collected, so a failed plain drive does
            // not block the controller, whereas a failed data drive of any kind blocks an array.
            Core::DeviceFinder finder(device);
            finder.AddAttribute(ATTR_NAME_DRIVE_FEATURE_SED,
                                Core::AttributeValue(ATTR_VALUE_DRIVE_FEATURE_SED_TRUE));
            Core::DeviceList seds;
            finder.FindAll(seds, Core::DeviceFinder::DIRECTION_DOWN);
            if (seds.Empty())
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                     "No SED drives connected to this array controller");
            else if (SedAnyOf(seds, SedNotOk))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_PHYSICAL_DRIVE,
                     "The SED physical drive has failed");
        }
        return answer;
    }
};

}  // namespace

// ---- enable and disable ----

WriteEnableManagedSED::WriteEnableManagedSED() : Core::DeviceOperation(7) {}
WriteEnableManagedSED::~WriteEnableManagedSED() = default;

Common::shared_ptr<Core::Filter> WriteEnableManagedSED::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteEnableManagedSEDFilter());
}

// The form is nested: the key manager mode is the single top choice, and the parameters hang below
// the local instance. Choosing remote thus asks for nothing more, which matches the run, where
// remote mode needs no key. Local is the default, and a generated master key is proposed with it.
Common::shared_ptr<Core::Capability> WriteEnableManagedSED::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    SedCapability capability = SedEmptyCapability();
    ManagedSEDEncryption engine(device);
    SedCapability mode =
        SedClass(ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // Remote mode is offered only where the controller supports it; the local choice is always
    // there.
    if (SedTrue(device, ATTR_NAME_CONTROLLER_MANAGED_SED_REMOTE_MODE_SUPPORT))
        mode->ReceiveCapability(SedInstance(ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_REMOTE));
    SedCapability local = SedInstance(ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL, true);
    local->ReceiveCapability(SedTextClass(ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY, "32", "8",
                                          engine.GenerateRandomPassword()));
    const std::string identifier = engine.DefaultMasterKeyIdentifier();
    SedCapability id =
        SedTextClass(ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER, "32", "0", identifier);
    // The identifier appears twice, as the instance and as the default value. When the engine
    // proposes none, the default attribute is left off instead of being set empty.
    if (!identifier.empty())
        id->SetAttribute(ATTR_NAME_DEFAULT_VALUE, Core::AttributeValue(identifier));
    local->ReceiveCapability(id);
    local->ReceiveCapability(
        SedTextClass(ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD, "32", "8"));
    mode->ReceiveCapability(local);
    capability->ReceiveCapability(mode);
    return capability;
}

// The order is: read the present state, stop if it is already the wanted one, then check the
// arguments, then send. A controller that is already managing its SEDs is therefore answered
// before any parameter is looked at, even if some are missing.
Core::OperationReturn WriteEnableManagedSED::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::optional<bool> managing = SedManagingNow(device, result);
    if (!managing) return result;
    // Held::Unchanged supplies the finished answer when the wanted state is already held, and that
    // answer is returned with its note. Without this step a second enable would go to the
    // controller again.
    if (auto kept = Held::Unchanged(true, *managing, "STR_NOTE_NOTHING_CHANGED_MANAGED_SED"))
        return *kept;
    ManagedSEDEncryption engine(device);
    if (!SedRequire(*this, ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE, result)) return result;
    // Remote mode ends here, before the key checks: the key, identifier and password of local mode
    // are neither required nor read. Any other mode value is handled as local.
    if (AttributeEquals(ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE,
                        ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_REMOTE)) {
        engine.EnableRemoteKeyManagement(result);
        return result;
    }
    if (!SedRequire(*this, ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY, result)) return result;
    const std::string key = GetAttributeString(ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY);
    if (!ManagedSEDEncryption::IsValidPassword(key)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY);
        return result;
    }
    // The identifier is optional, so its length is checked but not its presence.
    if (!SedFits(*this, ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER, result)) return result;
    const std::string identifier = GetAttributeString(ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER);
    const std::string password = GetAttributeString(ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD);
    // The adapter password is optional as well. An empty one skips the check and is passed on
    // empty; one that is given must meet the same rules as the master key, otherwise nothing is
    // enabled.
    if (!password.empty() && !ManagedSEDEncryption::IsValidPassword(password)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD);
        return result;
    }
    engine.Enable(key, identifier, password, result);
    return result;
}

WriteDisableManagedSED::WriteDisableManagedSED() : Core::DeviceOperation(7) {}
WriteDisableManagedSED::~WriteDisableManagedSED() = default;

Common::shared_ptr<Core::Filter> WriteDisableManagedSED::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteDisableManagedSEDFilter());
}

// Disabling takes no parameters, so the form is empty. The capability is still returned as an
// object and not as null.
Common::shared_ptr<Core::Capability> WriteDisableManagedSED::GetCapability(
    Common::shared_ptr<Core::Device>) {
    return SedEmptyCapability();
}

// This mirrors the enable run with the target false: a failed read returns its own error, a
// controller that is not managing SEDs gets the unchanged note, and only a managing one is sent
// the disable.
Core::OperationReturn WriteDisableManagedSED::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::optional<bool> managing = SedManagingNow(device, result);
    if (!managing) return result;
    if (auto kept = Held::Unchanged(false, *managing, "STR_NOTE_NOTHING_CHANGED_MANAGED_SED"))
        return *kept;
    ManagedSEDEncryption(device).Disable(result);
    return result;
}

// ---- adapter password ----

WriteManagedSEDAdapterPassword::WriteManagedSEDAdapterPassword() : Core::DeviceOperation(7) {}
WriteManagedSEDAdapterPassword::~WriteManagedSEDAdapterPassword() = default;

Common::shared_ptr<Core::Filter> WriteManagedSEDAdapterPassword::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteManagedSEDAdapterPasswordFilter());
}

// The choices follow the controller's state. Setting a password is always offered, removing one
// only while a password is enabled, and unlocking only while the controller waits for it. The
// parameters hang below each action, so the user is asked only for what the chosen action needs.
Common::shared_ptr<Core::Capability> WriteManagedSEDAdapterPassword::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    SedCapability capability = SedEmptyCapability();
    SedCapability action =
        SedClass(ATTR_NAME_CONTROLLER_PASSWORD_OPERATION, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // One master key class is handed to both the set and the delete action, so the two ask for it
    // with the same limits.
    const SedCapability masterKey = SedTextClass(ATTR_NAME_MANAGED_SED_MASTER_KEY, "32", "8");
    SedCapability set = SedInstance(ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_SET_PASSWORD, true);
    set->ReceiveCapability(masterKey);
    set->ReceiveCapability(SedTextClass(ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD, "32", "8"));
    action->ReceiveCapability(set);
    if (SedTrue(device, ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED)) {
        SedCapability remove =
            SedInstance(ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_DELETE_PASSWORD);
        remove->ReceiveCapability(masterKey);
        action->ReceiveCapability(remove);
    }
    if (SedTrue(device, ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD)) {
        // While the controller waits for its password, unlock is marked as the current choice;
        // setting a password remains the default one.
        SedCapability unlock =
            SedInstance(ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_UNLOCK, false, true);
        unlock->ReceiveCapability(
            SedTextClass(ATTR_NAME_MANAGED_SED_CONTROLLER_PASSWORD, "32", "8"));
        action->ReceiveCapability(unlock);
    }
    capability->ReceiveCapability(action);
    return capability;
}

// The requested action selects the parameters: unlock needs the controller password, delete the
// master key, and set needs the master key together with a new password. An unknown action is an
// argument fault.
Core::OperationReturn WriteManagedSEDAdapterPassword::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    ManagedSEDEncryption engine(device);
    if (!SedRequire(*this, ATTR_NAME_CONTROLLER_PASSWORD_OPERATION, result)) return result;
    const std::string action = GetAttributeString(ATTR_NAME_CONTROLLER_PASSWORD_OPERATION);
    if (action == ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_UNLOCK) {
        if (!device.IsAttributeTrue(
                ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_CONTROLLER_PASSWORD_OPERATION);
        if (SedRequire(*this, ATTR_NAME_MANAGED_SED_CONTROLLER_PASSWORD, result) &&
            SedFits(*this, ATTR_NAME_MANAGED_SED_CONTROLLER_PASSWORD, result))
            engine.UnlockAdapter(GetAttributeString(ATTR_NAME_MANAGED_SED_CONTROLLER_PASSWORD),
                                 result);
    } else if (action == ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_DELETE_PASSWORD) {
        if (!device.IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED))
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_CONTROLLER_PASSWORD_OPERATION);
        if (SedRequire(*this, ATTR_NAME_MANAGED_SED_MASTER_KEY, result) &&
            SedFits(*this, ATTR_NAME_MANAGED_SED_MASTER_KEY, result))
            engine.DeleteControllerPassword(GetAttributeString(ATTR_NAME_MANAGED_SED_MASTER_KEY),
                                            result);
    } else if (action == ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_SET_PASSWORD) {
        // The master key is an existing one, so only its presence and length are checked here. The
        // new password is what would be stored, so it must pass IsValidPassword as well before
        // anything is sent.
        if (!SedRequire(*this, ATTR_NAME_MANAGED_SED_MASTER_KEY, result) ||
            !SedRequire(*this, ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD, result) ||
            !SedFits(*this, ATTR_NAME_MANAGED_SED_MASTER_KEY, result))
            return result;
        const std::string password =
            GetAttributeString(ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD);
        if (!ManagedSEDEncryption::IsValidPassword(password)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD);
            return result;
        }
        engine.ChangeControllerPassword(GetAttributeString(ATTR_NAME_MANAGED_SED_MASTER_KEY),
                                        password, result);
    } else {
        // An action the operation does not know would otherwise succeed doing nothing.
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_CONTROLLER_PASSWORD_OPERATION);
    }
    return result;
}

// ---- drive ownership ----

namespace {

// The controller's physical drives as a closed choice; the maximum is set by the caller.
SedCapability SedOwnershipChoice(const Core::DevicePtr& controller,
                                 bool (*eligible)(const Core::DevicePtr&), std::size_t& offered,
                                 std::size_t& all) {
    // Only eligible drives become choices, but both numbers are returned: offered counts the
    // choices and all counts every physical drive. With 8 drives of which 3 are eligible, offered
    // is 3 and all is 8.
    SedCapability ids = SedDriveChoice();
    const Schema::DeviceHandleList drives = Schema::FindPhysicalDrives(controller);
    offered = 0;
    all = drives.Size();
    for (auto it = drives.Begin(); it != drives.End(); ++it) {
        if (!eligible(*it)) continue;
        ids->ReceiveCapability(SedInstance((*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID)));
        ++offered;
    }
    return ids;
}

}  // namespace

WriteManagedSEDTakeOwnership::WriteManagedSEDTakeOwnership() : Core::DeviceOperation(7) {}
WriteManagedSEDTakeOwnership::~WriteManagedSEDTakeOwnership() = default;

Common::shared_ptr<Core::Filter> WriteManagedSEDTakeOwnership::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteManagedSEDTakeOwnershipFilter());
}

Common::shared_ptr<Core::Capability> WriteManagedSEDTakeOwnership::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    SedCapability capability = SedEmptyCapability();
    // The drive list is asked for only when the whole controller is visited. For a single drive
    // the visited device is already the choice, so the form stays empty.
    if (!SedIsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) return capability;
    std::size_t offered = 0, all = 0;
    SedCapability ids = SedOwnershipChoice(device, &CanTakeOwnershipOfDrive, offered, all);
    // The maximum is the count of all physical drives, not of those offered: with 8 drives and 3
    // eligible it reads 8. The revert form uses the offered count instead.
    ids->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM,
                      Core::AttributeValue(std::to_string(all)));
    capability->ReceiveCapability(ids);
    return capability;
}

// The chosen drives are gathered into one map, so several drives go to the controller in a single
// command. Each is judged again as the walk reaches it.
Core::OperationReturn WriteManagedSEDTakeOwnership::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    ManagedSEDEncryption engine(device);
    ManagedSEDEncryption::DriveMap map{};
    SedWalkChosenDrives(
        *this, SedSelf(device), result, [&](const Core::DevicePtr& drive, const std::string& id) {
            // An unusable status is tested separately, ahead of the full eligibility test that
            // includes it, because it is reported under the device number text and not under the
            // drive's id.
            if (!SedStatusUsable(drive)) {
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, kSedDeviceNumber);
                return false;
            }
            // The filter judged the drives of the last read only.
            if (!CanTakeOwnershipOfDrive(drive)) {
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, id);
                return false;
            }
            return SedSetDeviceBit(drive, map, id.c_str(), result);
        });
    engine.TakeOwnership(map, result);
    return result;
}

Core::OperationReturn WriteManagedSEDTakeOwnership::visit(Schema::Array&) {
    // Never offered on an array (its filter finds no eligible drive there).
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

// A single drive goes the same way as the controller form, with a map that holds one bit. The
// command is addressed to the owning controller, so the engine is built for that one and not for
// the drive.
Core::OperationReturn WriteManagedSEDTakeOwnership::visit(Schema::PhysicalDrive& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr drive = SedSelf(device);
    ManagedSEDEncryption engine(Schema::FindOwningController(drive));
    if (!SedStatusUsable(drive)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, kSedDeviceNumber);
        return result;
    }
    ManagedSEDEncryption::DriveMap map{};
    // The command is sent only when the bit could be set; otherwise the result already names the
    // device number as invalid.
    if (SedSetDeviceBit(drive, map, kSedDeviceNumber, result)) engine.TakeOwnership(map, result);
    return result;
}

WriteManagedSEDRevertKWEXOwned::WriteManagedSEDRevertKWEXOwned() : Core::DeviceOperation(7) {}
WriteManagedSEDRevertKWEXOwned::~WriteManagedSEDRevertKWEXOwned() = default;

Common::shared_ptr<Core::Filter> WriteManagedSEDRevertKWEXOwned::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteManagedSEDRevertKWEXOwnedFilter());
}

Common::shared_ptr<Core::Capability> WriteManagedSEDRevertKWEXOwned::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    SedCapability capability = SedEmptyCapability();
    if (!SedIsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) return capability;
    std::size_t offered = 0, all = 0;
    SedCapability ids = SedOwnershipChoice(device, &CanRevertKWEXOwnedDrive, offered, all);
    // The maximum equals the number of drives offered, so the user may pick all of them: 3
    // eligible drives out of 8 give a maximum of 3.
    ids->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM,
                      Core::AttributeValue(static_cast<std::uint16_t>(offered)));
    capability->ReceiveCapability(ids);
    return capability;
}

Core::OperationReturn WriteManagedSEDRevertKWEXOwned::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    ManagedSEDEncryption engine(device);
    ManagedSEDEncryption::DriveMap map{};
    SedWalkChosenDrives(*this, SedSelf(device), result,
                        [&](const Core::DevicePtr& drive, const std::string& id) {
                            // The revert destroys data, so each named drive is judged with the
                            // filter's own test. An id that was never offered, or a drive that has
                            // joined an array since, is refused under its id.
                            if (!CanRevertKWEXOwnedDrive(drive)) {
                                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, id);
                                return false;
                            }
                            return SedSetDeviceBit(drive, map, id.c_str(), result);
                        });
    engine.RevertDrives(map, result);
    return result;
}

Core::OperationReturn WriteManagedSEDRevertKWEXOwned::visit(Schema::PhysicalDrive& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr drive = SedSelf(device);
    ManagedSEDEncryption engine(Schema::FindOwningController(drive));
    // Reverting destroys the drive's data: judged again, not only by the filter's last read.
    if (!CanRevertKWEXOwnedDrive(drive)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
        return result;
    }
    ManagedSEDEncryption::DriveMap map{};
    // A device number without a map bit is reported under the unique id here, the same name as the
    // eligibility fault above.
    if (SedSetDeviceBit(drive, map, ATTR_NAME_UNIQUE_ID, result)) engine.RevertDrives(map, result);
    return result;
}

// ---- master key ----

namespace {

// Both master key operations share this form and differ only in the new key, which the identifier
// change leaves out. The present master key is asked for in either case, because both runs send
// it.
SedCapability SedMasterKeyCapability(const Core::DevicePtr& device, bool withNewKey) {
    SedCapability capability = SedEmptyCapability();
    ManagedSEDEncryption engine(device);
    capability->ReceiveCapability(SedTextClass(ATTR_NAME_MANAGED_SED_MASTER_KEY, "32", "8"));
    if (withNewKey)
        capability->ReceiveCapability(SedTextClass(ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY, "32", "8",
                                                   engine.GenerateRandomPassword()));
    // The present identifier and the engine's proposal are kept apart: the first fills the
    // instance and the current value, the second only the default value. Either attribute is left
    // off when its text is empty, so a form can show a proposal without a current identifier.
    const std::string current =
        device ? device->GetAttributeString(ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER)
               : std::string();
    const std::string proposed = engine.DefaultMasterKeyIdentifier();
    SedCapability id =
        SedTextClass(ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER, "32", "0", current);
    if (!current.empty()) id->SetAttribute(ATTR_NAME_CURRENT_VALUE, Core::AttributeValue(current));
    if (!proposed.empty())
        id->SetAttribute(ATTR_NAME_DEFAULT_VALUE, Core::AttributeValue(proposed));
    capability->ReceiveCapability(id);
    return capability;
}

}  // namespace

WriteChangeManagedSEDMasterKey::WriteChangeManagedSEDMasterKey() : Core::DeviceOperation(7) {}
WriteChangeManagedSEDMasterKey::~WriteChangeManagedSEDMasterKey() = default;

Common::shared_ptr<Core::Filter> WriteChangeManagedSEDMasterKey::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteChangeManagedSEDMasterKeyFilter());
}

Common::shared_ptr<Core::Capability> WriteChangeManagedSEDMasterKey::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    return SedMasterKeyCapability(device, true);
}

Core::OperationReturn WriteChangeManagedSEDMasterKey::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    ManagedSEDEncryption engine(device);
    // The identifier is not required here, only checked for length, while the identifier operation
    // below does require it. The key must be present, and the checks stop at the first fault.
    if (!SedRequire(*this, ATTR_NAME_MANAGED_SED_MASTER_KEY, result) ||
        !SedFits(*this, ATTR_NAME_MANAGED_SED_MASTER_KEY, result) ||
        !SedFits(*this, ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER, result))
        return result;
    const std::string key = GetAttributeString(ATTR_NAME_MANAGED_SED_MASTER_KEY);
    // Without a new key the current one goes again: a zero field could be taken as the new key.
    std::string newKey = key;
    if (HasAttribute(ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY)) {
        newKey = GetAttributeString(ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY);
        // Only a newly given key is checked against the password rules. The present key is already
        // in use, so its length check above is all it gets.
        if (!ManagedSEDEncryption::IsValidPassword(newKey)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY);
            return result;
        }
    }
    engine.SetMasterKeyAndIdentifier(
        key, newKey, GetAttributeString(ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER), result);
    return result;
}

WriteChangeManagedSEDMasterKeyID::WriteChangeManagedSEDMasterKeyID() : Core::DeviceOperation(7) {}
WriteChangeManagedSEDMasterKeyID::~WriteChangeManagedSEDMasterKeyID() = default;

Common::shared_ptr<Core::Filter> WriteChangeManagedSEDMasterKeyID::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteChangeManagedSEDMasterKeyIDFilter());
}

Common::shared_ptr<Core::Capability> WriteChangeManagedSEDMasterKeyID::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    return SedMasterKeyCapability(device, false);
}

// The identifier change uses the same engine call as the key change. Both parameters are required,
// since without an identifier there would be nothing to change.
Core::OperationReturn WriteChangeManagedSEDMasterKeyID::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    ManagedSEDEncryption engine(device);
    if (!SedRequire(*this, ATTR_NAME_MANAGED_SED_MASTER_KEY, result) ||
        !SedRequire(*this, ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER, result) ||
        !SedFits(*this, ATTR_NAME_MANAGED_SED_MASTER_KEY, result) ||
        !SedFits(*this, ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER, result))
        return result;
    const std::string key = GetAttributeString(ATTR_NAME_MANAGED_SED_MASTER_KEY);
    // The present key is passed as both the old and the new one, so the key stays the same and
    // only the identifier differs.
    engine.SetMasterKeyAndIdentifier(
        key, key, GetAttributeString(ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER), result);
    return result;
}

// ---- revert with PSID ----

WriteManagedSEDRevertWithPSID::WriteManagedSEDRevertWithPSID() : Core::DeviceOperation(7) {}
WriteManagedSEDRevertWithPSID::~WriteManagedSEDRevertWithPSID() = default;

Common::shared_ptr<Core::Filter> WriteManagedSEDRevertWithPSID::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteManagedSEDRevertWithPSIDFilter());
}

Common::shared_ptr<Core::Capability> WriteManagedSEDRevertWithPSID::GetCapability(
    Common::shared_ptr<Core::Device>) {
    SedCapability capability = SedEmptyCapability();
    capability->ReceiveCapability(SedTextClass(ATTR_NAME_MANAGED_SED_PSID, "32", "8"));
    return capability;
}

// The arguments are checked first, then the drive, and the revert is sent last. The drive is named
// to the engine by its device number and not by a map, so this operation handles exactly one
// drive.
Core::OperationReturn WriteManagedSEDRevertWithPSID::visit(Schema::PhysicalDrive& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr drive = SedSelf(device);
    ManagedSEDEncryption engine(Schema::FindOwningController(drive));
    if (!SedRequire(*this, ATTR_NAME_MANAGED_SED_PSID, result)) return result;
    const std::string psid = GetAttributeString(ATTR_NAME_MANAGED_SED_PSID);
    // The lower limit repeats the minimum of the capability: 7 characters are refused, 8 are
    // accepted. The upper limit is the engine's field size, as a longer text would not fit the
    // command.
    if (psid.size() < 8 || psid.size() > ManagedSEDEncryption::kFieldBytes) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_MANAGED_SED_PSID);
        return result;
    }
    // The revert erases the drive: the filter's eligibility and in-use tests are judged again
    // here, on the drive as it is now.
    if (!CanRevertDriveWithPSID(drive) || SedInUse(drive)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
        return result;
    }
    // Without this test a drive lacking a device number would have an absent text converted to a
    // number, and the erase could then be aimed at another drive.
    if (!drive->HasAttribute(ATTR_NAME_DEVICE_NUMBER)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_DEVICE_NUMBER);
        return result;
    }
    engine.RevertDriveWithPSID(static_cast<std::uint32_t>(Common::StringToInt(
                                   drive->GetAttributeString(ATTR_NAME_DEVICE_NUMBER))),
                               psid, result);
    return result;
}

// ---- foreign drive import ----

namespace {

bool SedNeedsReset(const Core::DevicePtr& drive) {
    return drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_FOREIGN_DRIVE_NEEDS_RESET_KEY);
}
// The remote mark counts only on a foreign-owned drive, so a drive that is not foreign does not
// switch the import to hexadecimal keys.
bool SedUsesRemote(const Core::DevicePtr& drive) {
    return drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED) &&
           drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_USED_UNDER_REMOTE);
}

// For an array, one drive that needs the reset key is enough. Data drives count as they are, while
// spares and transient drives count only when locked. A controller answers false; its capability
// asks drive by drive instead.
bool ForeignSEDNeedsResetKey(const Core::DevicePtr& device) {
    if (SedIsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) return SedNeedsReset(device);
    if (!SedIsType(device, ATTR_VALUE_TYPE_ARRAY)) return false;
    const auto lockedNeeds = [](const Core::DevicePtr& d) {
        return SedLocked(d) && SedNeedsReset(d);
    };
    return SedAnyOf(SedAssociated(device, ASSOCIATION_DATA_DRIVE), SedNeedsReset) ||
           SedAnyOf(SedAssociated(device, ASSOCIATION_SPARE_DRIVE), lockedNeeds) ||
           SedAnyOf(SedAssociated(device, ASSOCIATION_TRANSIENT_DATA_DRIVE), lockedNeeds);
}

// For an array only data and spare drives decide, not the transient ones. The array form of the
// import keeps to the same rule when it collects its drives.
bool ForeignSEDUsesRemoteKey(const Core::DevicePtr& device) {
    if (SedIsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) return SedUsesRemote(device);
    if (!SedIsType(device, ATTR_VALUE_TYPE_ARRAY)) return false;
    return SedAnyOf(SedAssociated(device, ASSOCIATION_DATA_DRIVE), SedUsesRemote) ||
           SedAnyOf(SedAssociated(device, ASSOCIATION_SPARE_DRIVE), SedUsesRemote);
}

// The import's keys: the foreign master key (hexadecimal in remote mode) must be given, the reset
// key may be empty. False with the missing-argument error on result.
bool SedImportKeys(const Core::DeviceOperation& operation, bool remote, std::string& key,
                   std::string& resetKey, Core::OperationReturn& result) {
    // The mode selects the parameter names as well as the format, so a key given under the other
    // mode's name is reported as missing. The reset key is only read, not required: it is needed
    // for some drives only.
    const char* keyName = remote ? ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY_HEX
                                 : ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY;
    const char* resetName = remote ? ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_HEX
                                   : ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY;
    if (!SedRequire(operation, keyName, result)) return false;
    key = operation.GetAttributeString(keyName);
    resetKey = operation.GetAttributeString(resetName);
    return true;
}

// Both engine calls take the same arguments and differ in how the key texts are to be read. The
// mode must be the one SedImportKeys was given, or a hexadecimal text would be taken for a plain
// key.
void SedImport(ManagedSEDEncryption& engine, const ManagedSEDEncryption::DriveMap& map, bool remote,
               const std::string& key, const std::string& resetKey, Core::OperationReturn& result) {
    if (remote)
        engine.ImportForeignDrivesHex(map, key, resetKey, result);
    else
        engine.ImportForeignDrives(map, key, resetKey, result);
}

}  // namespace

WriteManagedSEDImportForeignDrive::WriteManagedSEDImportForeignDrive() : Core::DeviceOperation(7) {}
WriteManagedSEDImportForeignDrive::~WriteManagedSEDImportForeignDrive() = default;

Common::shared_ptr<Core::Filter> WriteManagedSEDImportForeignDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteManagedSEDImportForeignDriveFilter());
}

// Two facts shape the form: whether a drive needs a reset key and whether one was used under
// remote mode. For a controller they are collected over its valid foreign drives, which are also
// offered as choices; for an array or a drive they come from the device itself.
Common::shared_ptr<Core::Capability> WriteManagedSEDImportForeignDrive::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    SedCapability capability = SedEmptyCapability();
    bool reset = false;
    bool remote = false;
    if (SedIsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        SedCapability ids = SedDriveChoice();
        std::uint16_t count = 0;
        const Schema::DeviceHandleList drives = Schema::FindPhysicalDrives(device);
        for (auto it = drives.Begin(); it != drives.End(); ++it) {
            // Skipped drives count for nothing, neither as a choice nor towards the maximum nor
            // for the kind of key asked for.
            if (!IsValidForeignSED(*it)) continue;
            ids->ReceiveCapability(SedInstance((*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID)));
            // Once a flag is true it stays true. With three valid foreign drives of which only the
            // second needs a reset key, reset ends true and the form asks for one.
            reset = reset || ForeignSEDNeedsResetKey(*it);
            remote = remote || ForeignSEDUsesRemoteKey(*it);
            ++count;
        }
        ids->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM, Core::AttributeValue(count));
        capability->ReceiveCapability(ids);
    } else {
        reset = ForeignSEDNeedsResetKey(device);
        remote = ForeignSEDUsesRemoteKey(device);
    }
    // One key serves the whole import, so a single remote drive makes the form ask for the
    // hexadecimal key. It is exactly 64 digits long, and at two digits per byte this is 32 bytes,
    // the same as the longest plain key.
    if (remote)
        capability->ReceiveCapability(
            SedTextClass(ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY_HEX, "64", "64"));
    else
        capability->ReceiveCapability(
            SedTextClass(ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY, "32", "8"));
    // The reset key follows the format of the foreign key and is asked for only when some drive
    // needs it. There are thus four possible forms: plain or hexadecimal, with or without a reset
    // key.
    if (reset && remote)
        capability->ReceiveCapability(
            SedTextClass(ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_HEX, "64", "64"));
    else if (reset)
        capability->ReceiveCapability(
            SedTextClass(ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY, "32", "8"));
    return capability;
}

// The walk fills the map and finds out the mode at the same time. The keys can be read only
// afterwards, because the name they are given under depends on the mode of the chosen drives.
Core::OperationReturn WriteManagedSEDImportForeignDrive::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    ManagedSEDEncryption engine(device);
    ManagedSEDEncryption::DriveMap map{};
    bool remote = false;
    SedWalkChosenDrives(*this, SedSelf(device), result,
                        [&](const Core::DevicePtr& drive, const std::string& id) {
                            remote = remote || ForeignSEDUsesRemoteKey(drive);
                            return SedSetDeviceBit(drive, map, id.c_str(), result);
                        });
    std::string key, resetKey;
    // The test for success comes first, so a drive fault is not replaced by a missing key, and
    // nothing is imported when one of the chosen drives was refused.
    if (result.IsSuccess() && SedImportKeys(*this, remote, key, resetKey, result))
        SedImport(engine, map, remote, key, resetKey, result);
    return result;
}

// Every foreign-owned drive of the array goes into one map and is imported with one key, so the
// array becomes usable as a whole. With four data drives of which those numbered 3 and 7 are
// foreign, only these two get a bit.
Core::OperationReturn WriteManagedSEDImportForeignDrive::visit(Schema::Array& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr array = SedSelf(device);
    ManagedSEDEncryption engine(Schema::FindOwningController(array));
    ManagedSEDEncryption::DriveMap map{};
    bool remote = false;
    // Drives that are not foreign or have no device number are passed over without an error, since
    // an array may mix them. A number that has no bit in the map is an error, and it also stops
    // the calls that follow, because the loop runs only while the result is a success.
    const auto add = [&](const Schema::DeviceHandleList& drives, bool counts) {
        for (auto it = drives.Begin(); it != drives.End() && result.IsSuccess(); ++it) {
            if (!(*it)->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED) ||
                !(*it)->HasAttribute(ATTR_NAME_DEVICE_NUMBER))
                continue;
            if (!SedSetDeviceBit(*it, map, kSedDeviceNumber, result)) return;
            // The counts flag says whether these drives may switch the import to remote mode.
            // Transient drives are imported but do not decide the mode, as in
            // ForeignSEDUsesRemoteKey.
            if (counts) remote = remote || ForeignSEDUsesRemoteKey(*it);
        }
    };
    add(SedAssociated(array, ASSOCIATION_DATA_DRIVE), true);
    // Transient drives are gathered only for an array that has spares.
    if (array->HasAssociation(ASSOCIATION_SPARE_DRIVE)) {
        add(SedAssociated(array, ASSOCIATION_SPARE_DRIVE), true);
        add(SedAssociated(array, ASSOCIATION_TRANSIENT_DATA_DRIVE), false);
    }
    std::string key, resetKey;
    if (result.IsSuccess() && SedImportKeys(*this, remote, key, resetKey, result))
        SedImport(engine, map, remote, key, resetKey, result);
    return result;
}

Core::OperationReturn WriteManagedSEDImportForeignDrive::visit(Schema::PhysicalDrive& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr drive = SedSelf(device);
    ManagedSEDEncryption engine(Schema::FindOwningController(drive));
    const bool remote = drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_USED_UNDER_REMOTE);
    std::string key, resetKey;
    // The keys are checked before the map is built, so for a single drive a missing key is
    // reported ahead of a bad device number.
    if (!SedImportKeys(*this, remote, key, resetKey, result)) return result;
    ManagedSEDEncryption::DriveMap map{};
    if (SedSetDeviceBit(drive, map, kSedDeviceNumber, result))
        SedImport(engine, map, remote, key, resetKey, result);
    return result;
}

// ---- volume security ----

WriteManagedSEDSecureVolume::WriteManagedSEDSecureVolume() : Core::DeviceOperation(7) {}
WriteManagedSEDSecureVolume::~WriteManagedSEDSecureVolume() = default;

Common::shared_ptr<Core::Filter> WriteManagedSEDSecureVolume::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteManagedSEDSecureVolumeFilter());
}

Common::shared_ptr<Core::Capability> WriteManagedSEDSecureVolume::GetCapability(
    Common::shared_ptr<Core::Device>) {
    return SedEmptyCapability();
}

Core::OperationReturn WriteManagedSEDSecureVolume::visit(Schema::Array& device) {
    // No controller command secures volumes: answered as not supported rather than as a success
    // that secured nothing.
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    ManagedSEDEncryption(Schema::FindOwningController(SedSelf(device)))
        .SecureVolume(ManagedSEDEncryption::SecureVolumeMap{}, result);
    // The answer is fixed and does not depend on the result above, so a caller can never read this
    // operation as having secured a volume.
    return Core::OperationReturn(ATTR_VALUE_STATUS_NOT_SUPPORTED);
}

// ---- security status refresh ----

ReadRefreshSEDSecurityStatus::ReadRefreshSEDSecurityStatus() : Core::DeviceOperation(7) {}
ReadRefreshSEDSecurityStatus::~ReadRefreshSEDSecurityStatus() = default;

Common::shared_ptr<Core::Filter> ReadRefreshSEDSecurityStatus::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadSEDRefreshSecurityStatusFilter());
}

Common::shared_ptr<Core::Capability> ReadRefreshSEDSecurityStatus::GetCapability(
    Common::shared_ptr<Core::Device>) {
    SedCapability capability = SedEmptyCapability();
    SedCapability targets =
        SedClass(ATTR_NAME_SED_REFRESH_TARGETS, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // Refreshing all drives is both the default and the current choice. The runs follow this too:
    // they test only for the locked-only value, so a request without the parameter refreshes
    // everything.
    targets->ReceiveCapability(SedInstance(ATTR_VALUE_SED_REFRESH_TARGETS_ALL, true, true));
    targets->ReceiveCapability(SedInstance(ATTR_VALUE_SED_REFRESH_TARGETS_LOCKED_ONLY));
    capability->ReceiveCapability(targets);
    return capability;
}

void ReadRefreshSEDSecurityStatus::RefreshAllDrives(Schema::ArrayController& controller,
                                                    Core::OperationReturn& result) {
    // The value 0xFFFF stands where RefreshDrive puts a drive's index, so one command covers all
    // drives and no walk is needed. Both cache settings are made before the command runs, so that
    // it is neither answered from a cache nor kept in one.
    SEDSecurityStatusRefresh command(0xFFFF);
    command.SetBypassCache(true);
    command.SetDoNotCache(true);
    ExecuteAndReport(command, &controller, result);
}

// Whether the drive is refreshed at all is decided here, so the controller, array and drive forms
// share the same rules. A drive that is passed over leaves the result untouched, and a walk goes
// on as after a success.
void ReadRefreshSEDSecurityStatus::RefreshDrive(Schema::PhysicalDrive& drive,
                                                Core::OperationReturn& result) {
    if (!drive.IsAttributeTrue(ATTR_NAME_DRIVE_FEATURE_SED)) return;
    // With the locked-only choice, a drive whose security status is not locked is left alone. The
    // status is the one last discovered, not one read now.
    if (AttributeEquals(ATTR_NAME_SED_REFRESH_TARGETS,
                        ATTR_VALUE_SED_REFRESH_TARGETS_LOCKED_ONLY) &&
        !drive.AttributeEquals(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                               ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED))
        return;
    // The command field is 16 bits wide, hence the cast of the map index.
    SEDSecurityStatusRefresh command(static_cast<std::uint16_t>(drive.GetDriveMapIndex()));
    command.SetBypassCache(true);
    command.SetDoNotCache(true);
    // The controller carries the command; the drive's index travels in the command itself.
    auto* controller =
        dynamic_cast<Schema::ArrayController*>(Schema::FindOwningController(drive.GetSelf()).Get());
    // This covers both a drive without an owner and an owner that is not an array controller, as
    // dynamic_cast gives null in either case. It is a failure and not a skip, because the drive
    // was due for a refresh.
    if (controller == nullptr) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return;
    }
    ExecuteAndReport(command, controller, result);
}

Core::OperationReturn ReadRefreshSEDSecurityStatus::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // Refreshing everything needs one command. The locked-only choice cannot be expressed in that
    // command, so the drives are walked and each locked SED gets a command of its own: 2 locked
    // drives among 10 mean 2 commands.
    if (!AttributeEquals(ATTR_NAME_SED_REFRESH_TARGETS,
                         ATTR_VALUE_SED_REFRESH_TARGETS_LOCKED_ONLY)) {
        RefreshAllDrives(device, result);
        return result;
    }
    const Schema::DeviceHandleList drives = Schema::FindPhysicalDrives(SedSelf(device));
    // The walk stops at the first failing command and returns its error; drives refreshed before
    // it stay refreshed.
    for (auto it = drives.Begin(); it != drives.End() && result.IsSuccess(); ++it)
        if (auto* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get()))
            RefreshDrive(*drive, result);
    return result;
}

Core::OperationReturn ReadRefreshSEDSecurityStatus::visit(Schema::Array& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr array = SedSelf(device);
    // The drives of an array are refreshed one by one even for the all choice, since the single
    // command would reach the whole controller. After a failure among the data drives the spares
    // are not touched, because the inner loop checks the shared result.
    for (const char* association : {ASSOCIATION_DATA_DRIVE, ASSOCIATION_SPARE_DRIVE}) {
        const Schema::DeviceHandleList drives = SedAssociated(array, association);
        for (auto it = drives.Begin(); it != drives.End() && result.IsSuccess(); ++it)
            if (auto* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get()))
                RefreshDrive(*drive, result);
    }
    return result;
}

Core::OperationReturn ReadRefreshSEDSecurityStatus::visit(Schema::PhysicalDrive& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // A drive that RefreshDrive passes over, for example an unlocked one under the locked-only
    // choice, is answered as a success without any command being sent.
    RefreshDrive(device, result);
    return result;
}

}  // namespace Operations
