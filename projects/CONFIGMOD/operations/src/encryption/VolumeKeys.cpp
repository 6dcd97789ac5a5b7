// The volume side of key management: crypto erase, drive encryption options (volatile data keys
// on or off) and the volatile-key actions (backup, restore, removal).

#include <optional>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/transport/Transports.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionFrame.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "CONFIGMOD/operations/src/encryption/KeyManagement.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/transform/MirrorSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "SYSMOD/core/src/routing/BusRescanSettings.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;
using EncryptionFrame::ChoiceClass;

// Bit 6, handed to PrivilegeStep by the crypto erase filter. The volatile-key filters pass a
// different bit, so a login can hold one right without the other.
constexpr std::uint32_t kCryptoErasePermission = 0x40;
// Bit 23, handed to PrivilegeStep in VolatileKeyControllerSteps. The drive options filter and the
// volatile-key action filter both go through that helper, so they ask for the same right.
constexpr std::uint32_t kVolatileKeyPermission = 0x800000;

// An empty device answers false for every type, so callers can ask about a device they have not
// tested yet.
bool VolumeKeyIsType(const Core::DevicePtr& device, const char* type) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, type);
}

// The dynamic_cast gives null when the device is of another class, and callers use that null as
// the test for "not an array controller". The result is a plain pointer that shares no ownership
// of the device.
Schema::ArrayController* VolumeKeyController(const Core::DevicePtr& device) {
    return dynamic_cast<Schema::ArrayController*>(device.Get());
}

// The owning adapter when it is an array controller; empty under a host bus adapter, whose
// drives have no controller encryption to act on.
Core::DevicePtr KeyOwningController(const Core::DevicePtr& device) {
    // An empty device gives an empty adapter, which fails the cast below and comes back as an
    // empty pointer. A non-empty result therefore also proves that the device passed in was not
    // empty, and the filters rely on that before they dereference it.
    const Core::DevicePtr adapter = device ? Schema::FindOwningAdapter(device) : Core::DevicePtr();
    return VolumeKeyController(adapter) ? adapter : Core::DevicePtr();
}

// Idle means that the status attribute equals the NO_OP value. Anything else it holds counts as a
// backup, restore or removal still under way. Callers for which a missing attribute must not count
// as busy have to test HasAttribute first, as the crypto erase filter does.
bool VolatileStatusIdle(const Core::Device& drive) {
    return drive.AttributeEquals(
        ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS,
        ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_NO_OP);
}

// Answers from the attribute the device object carries, without sending a command.
// HeldVolatileKeys asks the controller instead, and is the one used to decide whether a write can
// be skipped.
bool DataKeysVolatile(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE,
                                 ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_TRUE);
}

// The body's answer for a device without an array controller above it: nothing to send.
Core::OperationReturn NoArrayController() {
    // The status is failure, and the reason goes along as an attribute. It is the same
    // NOT_APPLICABLE that the filters give for a device with no array controller, so a caller sees
    // one reason whether the filter or the body refused.
    Core::OperationReturn result(ATTR_VALUE_STATUS_FAILURE);
    result.SetAttribute(ATTR_NAME_UNAVAILABLE_REASON,
                        Core::AttributeValue(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE));
    return result;
}

// ---- crypto erase: hide, erase, show ----

using EraseSense = SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait>;
using EraseSet = SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait>;

// Senses the drive's configuration fresh and writes it back with only the hidden bit changed.
// True when the set command went out.
bool WriteHiddenFlag(Schema::LogicalDrive& drive, bool hide, Core::OperationReturn& result) {
    const std::uint16_t number = Schema::GetDriveNumber(drive);
    EraseSense sense(number);
    // The whole configuration is written back below, so it has to start from what the controller
    // holds now. A cached copy could be older than the last change, and writing it would undo that
    // change. This matters most for the second call of an erase, which follows a write made by the
    // first.
    sense.SetBypassCache(true);
    // When the sense fails there is no configuration to modify, so nothing is written. The caller
    // gets false, with the failure reported in result.
    if (!ExecuteAndReport(sense, &drive, result)) return false;
    EraseSet::Buffer config = sense.GetBuffer();
    // The field's place comes from the structure catalogue, and the read and the write below share
    // it, so both act on the same bytes of the buffer.
    const auto& flag =
        StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "bBIOSDisableFlag">();
    const std::uint64_t value = Schema::Field::Read(config.Bytes(), config.ByteSize(), flag);
    // Widened to 64 bits before it is complemented. With a 32-bit unsigned mask, ~ would give a
    // 32-bit value that is zero-extended for the AND, clearing the upper half of value along with
    // the hidden bit.
    const std::uint64_t hidden = kHiddenFromHost;
    // OR sets the hidden bit and AND with the complement clears it; the other bits of the field go
    // back as they were read. Hiding a drive that is already hidden, or showing one already shown,
    // writes the same value again.
    Schema::Field::Write(config.Bytes(), config.ByteSize(), flag,
                         hide ? (value | hidden) : (value & ~hidden));
    // The set command carries the same drive number as the sense, so the modified configuration
    // returns to the drive it was read from.
    EraseSet set(config, number);
    return ExecuteAndReport(set, &drive, result);
}

// Lets the operating system look at the controller's bus again where bus scans are allowed.
void RescanBusAroundErase(const Core::DevicePtr& controller) {
    // With bus scans disallowed this does nothing and reports nothing. The erase goes on either
    // way, because the rescan only affects what the operating system sees and has no part in the
    // result.
    if (!BusRescanSettings::AllowBusScans()) return;
    if (auto* scsi = dynamic_cast<SCSIDevice*>(controller.Get())) scsi->RescanBus();
}

// Gathers two kinds of evidence: flags that mark waiting or running key work, and status values
// that mean the same. One match is enough. A volume without its key also counts, so crypto erase
// is refused for it.
bool InKeyTransition(const Core::Device& drive) {
    for (const char* name :
         {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT,
          ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING,
          ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING,
          ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING})
        if (drive.IsAttributeTrue(name)) return true;
    for (const char* status :
         {ATTR_VALUE_STATUS_VOLUME_ENCODE_REQUESTED,
          ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEY_REQUESTED,
          ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING, ATTR_VALUE_STATUS_NOT_YET_AVAILABLE,
          ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY})
        if (drive.AttributeEquals(ATTR_NAME_STATUS, status)) return true;
    return false;
}

// The caller runs this only while the answer is still available, so a reason set here never
// replaces one from the controller or the drive. The array's type is tested first and ends the
// function on a match, which makes an unsupported type win over a passing status.
void TestEraseArray(Core::FilterReturn& answer, const Core::Device& array) {
    for (const char* type :
         {ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY,
          ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
          ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP, ATTR_VALUE_ARRAY_TYPE_CACHE})
        if (array.AttributeEquals(ATTR_NAME_ARRAY_TYPE, type))
            return Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE);
    // One attribute is compared with three values, so at most one branch can match. An array with
    // some other status leaves the answer available.
    if (array.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE);
    else if (array.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_HAS_ERASING_DRIVE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ERASING_LOGICAL_DRIVE);
    else if (array.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE);
}

}  // namespace

// Works in three stages: the controller's state and feature, then the drive's own state, then the
// array, login and privilege. The checks on whether the volume is encrypted and how its keys are
// kept come last, once nothing else stands in the way.
Core::FilterReturn WriteSetEncryptionCryptoEraseFilter::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller =
        device ? Schema::FindOwningController(device) : Core::DevicePtr();
    // This also catches an empty device, for which no controller was looked up. The dereference
    // just below depends on this early return.
    if (!VolumeKeyController(controller)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
    const Core::Device& drive = *device;
    Chain(answer, FilterOFAStatus(1), controller);
    Chain(answer, FilterEncryptionCheckControllerOneButtonMode(), controller);
    // The test of IsAvailable keeps a reason set by the two steps above from being replaced by the
    // more general NOT_APPLICABLE.
    if (answer.IsAvailable() && !controller->AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                                             ATTR_VALUE_ENCRYPTION_ENABLED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    EncryptionFrame::FeatureStep(answer, *controller,
                                 ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_CRYPTO_ERASE,
                                 "FEAT_VOLUME_CRYPTO_ERASE is not enabled");
    // The steps that run whatever came before: a later reason replaces an earlier one, and the
    // comment stays unless the step sets one.
    if (InKeyTransition(drive))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_ENCRYPTION_STATUS_NOT_OK,
             "The logical drive status is not OK WRT Encryption Keys.");
    Chain(answer, FilterControllerStatus(), device);
    Chain(answer, FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn(), controller);
    Chain(answer, FilterIsNotBackupSet(), device);
    if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING);
    if (!drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK);
    // The presence test comes first so that a drive which does not report a volatile-key status is
    // not taken for a busy one at this point.
    if (drive.HasAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS) &&
        !VolatileStatusIdle(drive))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING,
             "Volatile key operations are in progress");
    // The array is looked up only when all earlier steps passed. A drive for which no owning array
    // is found skips the array tests and stays available.
    if (answer.IsAvailable())
        if (const Core::DevicePtr array = Schema::FindOwningArray(device))
            TestEraseArray(answer, *array);
    // Asks for the case of a login that exists but is no longer current, which gets the timeout
    // reason. Having no login at all does not set that reason here, since both conditions must
    // hold.
    if (answer.IsAvailable()) {
        Encryption engine(VolumeKeyController(controller));
        if (engine.IsLoggedIn() && !engine.IsLoginCurrent())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT);
    }
    EncryptionFrame::PrivilegeStep(answer, controller, kCryptoErasePermission);
    // From here on the tests form a single else-if chain, so just one reason is set. Returning
    // first keeps these volume-specific comments from covering a reason already found.
    if (!answer.IsAvailable()) return answer;
    // The order decides the message. An unencrypted volume is reported as such before its key
    // attributes are looked at, and volatile keys are named before a running backup or restore.
    // Unlike the earlier status test there is no presence check here: the attribute has to equal
    // the idle value.
    if (!EncryptionFrame::IsEncryptedVolume(drive))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, "Encryption is not enabled");
    else if (DataKeysVolatile(drive))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "Volume has volatile keys enabled");
    else if (!VolatileStatusIdle(drive))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "DEK backup/restore is in progress");
    return answer;
}

WriteSetEncryptionCryptoErase::WriteSetEncryptionCryptoErase() : Core::DeviceOperation(7) {}
WriteSetEncryptionCryptoErase::~WriteSetEncryptionCryptoErase() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionCryptoErase::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionCryptoEraseFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionCryptoErase::GetCapability(
    Common::shared_ptr<Core::Device>) {
    // An empty capability, because the erase has no choices to offer: its body reads no attributes
    // of the operation.
    return Common::shared_ptr<Core::Capability>(new Core::Capability());
}

// Hides the volume from the host, replaces its key, then shows it again. Each stage depends on the
// outcome of the one before, and result carries the first failure through to the end.
Core::OperationReturn WriteSetEncryptionCryptoErase::visit(Schema::LogicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr controller = Schema::FindOwningController(drive.GetSelf());
    // The engine may be built on a null controller; HasController is what tells. That test has to
    // come before the login check, which needs a controller to ask.
    Encryption engine(VolumeKeyController(controller));
    if (!engine.HasController()) return NoArrayController();
    // The filter tested the login too, but time passes between offering the operation and running
    // it. Checking again before the first command means an expired login leaves the volume neither
    // hidden nor erased.
    if (!engine.IsLoginCurrent()) {
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT);
        return result;
    }
    // When offline, hiding and rescanning are both skipped and the rekey runs directly. Since
    // hidden then stays false, the showing step at the end is skipped as well.
    const bool offline = WriteSetCapabilityMask::Offline.load();
    bool hidden = false;
    if (!offline) {
        // True only when the set command succeeded. If hiding fails, result holds that failure, so
        // the rekey below does not run, and there is nothing to show again.
        hidden = WriteHiddenFlag(drive, true, result);
        RescanBusAroundErase(controller);
    }
    // The rekey is the erase itself: once the volume's data key is replaced, what was written
    // under the old key can no longer be decrypted. It must not run on a volume that should have
    // been hidden but was not, hence the test of result.
    if (result.IsSuccess()) engine.RekeyAndRefresh(Schema::GetDriveNumber(drive), result);
    // Once hidden the drive is shown again whatever the erase did: a failed erase must not leave
    // the volume missing from the host. The first failure stays the result.
    if (hidden) {
        // Showing the drive reports into a result of its own, so that it cannot overwrite the
        // outcome of the erase. If the rekey fails and showing succeeds, the rekey failure is
        // returned; if the rekey succeeds and showing fails, the caller gets the showing failure.
        Core::OperationReturn shown(ATTR_VALUE_STATUS_SUCCESS);
        WriteHiddenFlag(drive, false, shown);
        RescanBusAroundErase(controller);
        if (result.IsSuccess()) result = shown;
    }
    return result;
}

// ---- volatile keys: the shared checks ----

void VolatileKeyLogicalDriveCheck(const Common::shared_ptr<Core::Device>& drive,
                                  Core::FilterReturn& answer) {
    // An answer that is already unavailable keeps its reason. An empty drive also leaves the
    // answer as it was, so it still reads as available; a caller walking a list has to test the
    // pointer itself, as VolatileKeyCandidates does.
    if (!answer.IsAvailable() || !drive) return;
    // The tests exclude one another and the first match gives the reason. The last one accepts a
    // volume whose status is not OK when the cause is its missing key: restoring the key is one of
    // the actions this check guards, and refusing such a volume would shut out the very drive that
    // needs it.
    if (!EncryptionFrame::IsEncryptedVolume(*drive))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NO_ENCRYPTED_VOLUMES,
             "The logical drive is not encrypted");
    else if (drive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                    ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_FOR_LUMBREL,
             "Volatile Key not applicable to Lumbrel");
    else if (!VolatileStatusIdle(*drive))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "One of the volatile key actions (backup/remove/restore) is in progress");
    else if (!drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) &&
             !EncryptionFrame::IsVolumeWithoutKey(*drive))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK,
             "The logical drive status is not OK.");
}

namespace {

// The physical-drive answer both volatile-key filters give; the volatile-key actions also need
// keys that are volatile already.
Core::FilterReturn PhysicalDriveKeyCheck(const Core::DevicePtr& drive,
                                         const Core::DevicePtr& controller, bool requireVolatile) {
    // The first filter's answer is the starting point and the others are chained onto it, on the
    // drive or on the controller as each one requires. The controller is dereferenced further
    // down, so callers pass only one they have already found to be non-empty.
    Core::FilterReturn answer = FilterOFAStatus(1).Apply(drive);
    Chain(answer, FilterEncryptionCheckControllerOneButtonMode(), controller);
    Chain(answer, FilterControllerStatus(), drive);
    Chain(answer, FilterEncryptionStatus(), controller);
    // The drive's own tests set reasons without looking at the answer, so they must be reached
    // only while nothing has failed yet.
    if (!answer.IsAvailable()) return answer;
    // Status comes first, then encryption, then volatility, so the message names the most basic
    // obstacle. The last branch refuses both kinds of request while the controller is in
    // standalone mode.
    if (!drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "The physical drive status is not OK - ATTR_NAME_STATUS != OK");
    else if (!drive->IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "The physical drive is not encrypted");
    else if (requireVolatile && !drive->IsAttributeTrue(ATTR_NAME_ENCRYPTION_DATA_KEYS_VOLATILE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "The physical drive is not volatile");
    else if (controller->AttributeEquals(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                         ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_IN_LOCAL_KEYMANAGER_MODE);
    Chain(answer, FilterEncryptionCheckControllerLockout(), controller);
    return answer;
}

}  // namespace

Core::FilterReturn DriveOptionsPhysicalDriveCheck(
    const Common::shared_ptr<Core::Device>& drive,
    const Common::shared_ptr<Core::Device>& controller) {
    // False because turning volatile keys on is one of the two choices here, and a drive whose
    // keys are not volatile yet has to pass. The key actions pass true, since they work on keys
    // that are volatile already.
    return PhysicalDriveKeyCheck(drive, controller, false);
}

bool HasEncryptedVolumeWithoutKey(const Common::shared_ptr<Core::Device>& device) {
    // No device means no objection. Both filters pass the array they found, which may be empty,
    // and then go on as if no volume lacked its key.
    if (!device) return false;
    const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(device);
    // Stops at the first volume without its key. One such volume is enough to restrict the others
    // in the same array, so the caller's own drive gets no special treatment.
    for (auto it = drives.Begin(); it != drives.End(); ++it)
        if (*it && EncryptionFrame::IsVolumeWithoutKey(**it)) return true;
    return false;
}

namespace {

// The array's logical drives a volatile-key switch may name: those that pass the per-drive check.
Schema::DeviceHandleList VolatileKeyCandidates(const Core::DevicePtr& array) {
    // The filter counts this list, the capability offers its ids and the array body accepts only
    // ids found in it. Building it in one place keeps what is offered and what is accepted under
    // the same rule.
    Schema::DeviceHandleList candidates;
    const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(array);
    for (auto it = drives.Begin(); it != drives.End(); ++it) {
        // Each drive gets a new answer, so one refusal does not carry over to the next drive. The
        // reason is dropped; only whether the drive passed matters here.
        Core::FilterReturn one;
        VolatileKeyLogicalDriveCheck(*it, one);
        // The pointer is tested as well because the check leaves the answer available for an empty
        // entry.
        if (*it && one.IsAvailable()) candidates.PushBack(*it);
    }
    return candidates;
}

// The first steps of both volatile-key filters on the controller.
void VolatileKeyControllerSteps(Core::FilterReturn& answer, const Core::DevicePtr& controller) {
    // All steps look at the controller, not at the drive or array being filtered. Nothing returns
    // early in here, so the callers test IsAvailable themselves before they go on to the device.
    Chain(answer, FilterOFAStatus(1), controller);
    Chain(answer, FilterEncryptionCheckControllerOneButtonMode(), controller);
    Chain(answer, FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn(), controller);
    EncryptionFrame::PrivilegeStep(answer, controller, kVolatileKeyPermission);
    Chain(answer, FilterControllerStatus(), controller);
    Chain(answer, FilterEncryptionCheckControllerLockout(), controller);
}

// feature and option of the drive-features command for the logical-drive and array forms; false
// with the result set when ATTR_NAME_VOLATILE_KEY is missing or not one of its two values.
bool DriveOptionsChoice(const Core::DeviceOperation& operation, std::uint16_t& feature,
                        std::uint16_t& option, Core::OperationReturn& result) {
    // The backup action matters only when volatile keys are being turned on. It is read up front
    // but ignored in the branch that turns them off.
    const bool backup = operation.AttributeEquals(ATTR_NAME_VOLATILE_KEY_ACTION,
                                                  ATTR_VALUE_VOLATILE_KEY_ACTION_BACKUP);
    if (operation.AttributeEquals(ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE)) {
        // TRUE with the backup action gives feature 1, option 3; TRUE alone gives feature 0,
        // option 1; FALSE gives feature 0, option 0, with or without an action. Feature 1 is also
        // what the volatile-key actions send, with options 0 to 2, so 3 does not collide with any
        // of them.
        feature = backup ? 1 : 0;
        option = backup ? 3 : 1;
        return true;
    }
    if (operation.AttributeEquals(ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_FALSE)) {
        feature = option = 0;
        return true;
    }
    // Neither value matched, so the request names no usable choice. Both callers return on false
    // before sending a drive-features command.
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_VOLATILE_KEY);
    return false;
}

using VolatileStatusSense = SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait>;

// Why a volatile-key request sent nothing: the drives keep their data keys so already.
constexpr char kVolatileKeysKept[] = "STR_NOTE_NOTHING_CHANGED_VOLATILE_KEYS";

// Whether the logical drive's data keys are volatile, from its status read afresh; empty when the
// status cannot be read or does not say.
std::optional<bool> HeldVolatileKeys(Schema::LogicalDrive& drive) {
    using StructureCatalogue::CatalogueField;
    VolatileStatusSense status(Schema::GetDriveNumber(drive));
    // The answer decides whether a write is left out, so it has to be what the controller holds at
    // this moment. A stale status could make a needed change look already done.
    status.SetBypassCache(true);
    // Reading the status is only a help to the caller. Its failure goes into a local result, so
    // that the operation can still carry on and send the change.
    Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
    if (!ExecuteAndReport(status, &drive, own)) return std::nullopt;
    const auto read = [&](const StructureCatalogue::FieldPlace& field) {
        return Schema::Field::Read(status.GetBytes(), status.GetBufferSize(), field);
    };
    const auto& flags = CatalogueField<"LOGICAL_DRIVE_STATUS", "bAdditionalEncryptionFlags">();
    // The reply states its own length, and the flags count only if they lie within it. With the
    // flags at offset 100, a length of 100 covers bytes 0 to 99 and is refused, while 101 is the
    // first length that includes them. Without this test, a controller with a shorter structure
    // would seem to report keys that are not volatile.
    if (read(CatalogueField<"LOGICAL_DRIVE_STATUS", "dwFixedStructureLength">()) <= flags.offset)
        return std::nullopt;
    // Bit 0 of the flags tells whether the data keys are volatile; the other bits are masked off.
    return (read(flags) & 0x01) != 0;
}

// A choice without the key backup (feature 0) the logical drive holds already.
bool HoldsVolatileChoice(Schema::LogicalDrive& drive, std::uint16_t feature, std::uint16_t option) {
    // With feature 1 a key backup is asked for as well, and the volatile flag does not tell
    // whether one exists. Such a request is therefore sent even when the keys are volatile
    // already.
    if (feature != 0) return false;
    const std::optional<bool> held = HeldVolatileKeys(drive);
    // Option 1 asks for volatile keys, option 0 for the opposite. Held true with option 1 matches
    // and the write can be skipped; held true with option 0 does not. An unknown state counts as
    // not held, so in doubt the command is sent.
    return held && *held == (option == 1);
}

// The engine on the device's owning array controller, and the login check of every body. False
// (result set) when there is no such controller or no current login.
bool VolatileKeyEngine(const Core::DevicePtr& device, Encryption& engine,
                       Core::OperationReturn& result) {
    // Replaces the engine the caller built on a null pointer with one on the device's own
    // controller. Callers must use the engine only after this function returned true.
    engine = Encryption(VolumeKeyController(KeyOwningController(device)));
    if (!engine.HasController()) {
        result = NoArrayController();
        return false;
    }
    // On success result is left as the caller set it, so a body that starts with success keeps it.
    // The login is tested here, at the time of execution, because it can have run out since the
    // filter was applied.
    if (engine.IsLoginCurrent()) return true;
    result = Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT);
    return false;
}

}  // namespace

// ---- drive encryption options ----

Core::FilterReturn WriteSetEncryptionDriveOptionsFilter::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller = KeyOwningController(device);
    // An empty controller also covers an empty device, so the code below may use both without
    // further tests.
    if (!controller) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
    if (!controller->AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                     ATTR_VALUE_ENCRYPTION_ENABLED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_DISABLED);
    VolatileKeyControllerSteps(answer, controller);
    EncryptionFrame::FeatureStep(answer, *controller,
                                 ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_VOLATILE_KEYS,
                                 "FEAT_VOLATILE_KEYS is not enabled");
    // The device tests below partly set reasons unconditionally, so they run only when the
    // controller raised no objection.
    if (!answer.IsAvailable()) return answer;
    // A physical drive is judged by its own check alone. The array and missing-key tests below
    // apply to logical drives and arrays.
    if (VolumeKeyIsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
        return DriveOptionsPhysicalDriveCheck(device, controller);
    Core::DevicePtr array;
    if (VolumeKeyIsType(device, ATTR_VALUE_TYPE_ARRAY)) {
        array = device;
        // One suitable drive is enough to offer the operation on the array. Which drives are
        // really switched is settled in the body, where each named id has to be among the
        // candidates.
        if (VolatileKeyCandidates(device).Size() == 0)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                 "No logical drives are candidates for this command");
    } else {
        // Whatever is neither a physical drive nor an array is tested as a logical drive, and its
        // array is looked up for the missing-key test that follows.
        array = Schema::FindOwningArray(device);
        VolatileKeyLogicalDriveCheck(device, answer);
    }
    // The per-drive check lets a volume without its key pass, because the volatile-key actions
    // need that. Here it is caught: while one volume of the array lacks its key, the option cannot
    // be changed for any of them.
    if (answer.IsAvailable() && HasEncryptedVolumeWithoutKey(array))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "Can't modify volatile keys when there is a volume in the array with a missing key");
    return answer;
}

WriteSetEncryptionDriveOptions::WriteSetEncryptionDriveOptions() : Core::DeviceOperation(7) {}
WriteSetEncryptionDriveOptions::~WriteSetEncryptionDriveOptions() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionDriveOptions::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionDriveOptionsFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionDriveOptions::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> capability(new Core::Capability());
    const Core::DevicePtr adapter = KeyOwningController(device);
    // Without an array controller there is nothing to choose from. Returning here also keeps the
    // later dereferences of device and adapter from meeting an empty pointer.
    if (!adapter) return capability;
    const bool logical = VolumeKeyIsType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    const bool array = VolumeKeyIsType(device, ATTR_VALUE_TYPE_ARRAY);
    // Stays false for an array, whose logical drives may differ from each other. Their individual
    // states are shown with the unique ids instead.
    bool current = false;
    if (logical)
        current = device->IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE);
    if (VolumeKeyIsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
        current = device->IsAttributeTrue(ATTR_NAME_ENCRYPTION_DATA_KEYS_VOLATILE);
    Common::shared_ptr<Core::Capability> onInstance =
        EncryptionFrame::ValueInstance(ATTR_VALUE_VOLATILE_KEY_TRUE, false, current);
    // The backup action hangs below the TRUE value, matching DriveOptionsChoice, which uses it
    // only when the keys are turned on. It is added only when the controller reports standalone
    // mode as off; the physical-drive check and the volatile-key filter refuse their requests when
    // that mode is on.
    if (adapter->AttributeEquals(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                 ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE))
        onInstance->ReceiveCapability(ChoiceClass(
            ATTR_NAME_VOLATILE_KEY_ACTION, {{ATTR_VALUE_VOLATILE_KEY_ACTION_BACKUP, true, true}}));
    Common::shared_ptr<Core::Capability> choice =
        EncryptionFrame::TextClass(ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    choice->ReceiveCapability(onInstance);
    choice->ReceiveCapability(
        EncryptionFrame::ValueInstance(ATTR_VALUE_VOLATILE_KEY_FALSE, true, logical && !current));
    // Only an array needs ids, to say which of its logical drives are meant. Several may be named
    // in one request, which is why the class has multiple cardinality.
    if (array) {
        Common::shared_ptr<Core::Capability> ids(
            new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_UNIQUE_ID),
                                      Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_DEVICE),
                                      Core::AttributeValue(ATTR_VALUE_CARDINALITY_MULTIPLE),
                                      Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                      Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
        const Schema::DeviceHandleList candidates = VolatileKeyCandidates(device);
        // Each id is marked with whether that drive's keys are volatile already, which makes up
        // for the choice itself showing no state on an array.
        for (auto it = candidates.Begin(); it != candidates.End(); ++it)
            ids->ReceiveCapability(EncryptionFrame::ValueInstance(
                (*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID), false, DataKeysVolatile(**it)));
        capability->ReceiveCapability(ids);
    }
    capability->ReceiveCapability(choice);
    return capability;
}

Core::OperationReturn WriteSetEncryptionDriveOptions::visit(Schema::LogicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(nullptr);
    // Controller and login are checked before the arguments, so a request with both problems
    // reports the missing controller or the expired login.
    if (!VolatileKeyEngine(drive.GetSelf(), engine, result)) return result;
    std::uint16_t feature = 0, option = 0;
    if (!DriveOptionsChoice(*this, feature, option, result)) return result;
    // Compares with the state read from the controller, not with the attribute the capability
    // used. A drive already in the wanted state gets no command, and the note says why nothing was
    // sent.
    if (HoldsVolatileChoice(drive, feature, option)) return Core::NothingChanged(kVolatileKeysKept);
    engine.SetDriveSpecificFeatures(Schema::GetDriveNumber(drive), feature, option,
                                    static_cast<std::uint16_t>(Encryption::kLogicalDrive), result);
    return result;
}

// Runs in three passes: all ids are resolved, then the drives that need a change are picked, then
// the commands are sent. An error in the arguments is thus found while the array is still
// untouched.
Core::OperationReturn WriteSetEncryptionDriveOptions::visit(Schema::Array& array) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(nullptr);
    if (!VolatileKeyEngine(array.GetSelf(), engine, result)) return result;
    std::uint16_t feature = 0, option = 0;
    if (!DriveOptionsChoice(*this, feature, option, result)) return result;
    // Every named drive must be one this array offers (a logical drive of its own that passes the
    // per-drive check), before anything is sent: an id elsewhere below the adapter, or a device
    // without a drive number, would otherwise switch some other drive (drive 0).
    const Schema::DeviceHandleList candidates = VolatileKeyCandidates(array.GetSelf());
    std::vector<Core::DevicePtr> chosen;
    // An attribute lookup by name would not do, because the unique id may be given several times.
    // Each entry holds the action, then the name, then the value; entries with another action or
    // name are passed over.
    for (auto entry = AttributesBegin(); entry != AttributesEnd(); ++entry) {
        if (entry->first != Core::DeviceOperation::ACTION_ABSOLUTE ||
            entry->second.first != ATTR_NAME_UNIQUE_ID)
            continue;
        const std::string id = entry->second.second.ToString();
        Core::DevicePtr found;
        for (auto it = candidates.Begin(); it != candidates.End() && !found; ++it)
            if ((*it)->AttributeEquals(ATTR_NAME_UNIQUE_ID, id)) found = *it;
        // A single id that is not a candidate rejects the whole request, and the offending value
        // is returned with the error. Skipping it instead would switch part of the drives and hide
        // the mistake.
        if (!found) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            result.SetAttribute(ATTR_NAME_ARGUMENT_VALUE, Core::AttributeValue(id));
            return result;
        }
        chosen.push_back(found);
    }
    // No ids at all is an error too. An array request does not mean "all drives"; the caller has
    // to name them.
    if (chosen.empty()) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
        return result;
    }
    // The drives that keep their keys so already are not written again.
    std::vector<std::uint16_t> numbers;
    // The state of each chosen drive is read before the first change is sent. A drive whose state
    // cannot be read is kept in the list and written.
    for (const Core::DevicePtr& drive : chosen) {
        auto* logical = dynamic_cast<Schema::LogicalDrive*>(drive.Get());
        if (!logical || !HoldsVolatileChoice(*logical, feature, option))
            numbers.push_back(Schema::GetDriveNumber(*drive));
    }
    // Reported only when no drive at all needs the change. With three drives named and two already
    // in the wanted state, one command goes out and the result is that of the command.
    if (numbers.empty()) return Core::NothingChanged(kVolatileKeysKept);
    for (std::uint16_t number : numbers)
        engine.SetDriveSpecificFeatures(
            number, feature, option, static_cast<std::uint16_t>(Encryption::kLogicalDrive), result);
    return result;
}

Core::OperationReturn WriteSetEncryptionDriveOptions::visit(Schema::PhysicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(nullptr);
    if (!VolatileKeyEngine(drive.GetSelf(), engine, result)) return result;
    // Without the choice nothing would be sent while success was reported.
    if (!HasAttribute(ATTR_NAME_VOLATILE_KEY)) {
        // A missing choice is reported as missing, whereas the logical-drive and array forms
        // report it as invalid through DriveOptionsChoice.
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_VOLATILE_KEY);
        return result;
    }
    // Only the presence of the attribute was tested, so any value other than TRUE becomes option
    // 0.
    const std::uint16_t option =
        AttributeEquals(ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE) ? 1 : 0;
    // Physical drives are addressed by their drive map index, not by a logical drive number; the
    // last type argument tells the engine which of the two it has been given. No state is read
    // beforehand, so the command is sent even if the drive is set that way already.
    engine.SetDriveSpecificFeatures(drive.GetDriveMapIndex(), 0, option,
                                    static_cast<std::uint16_t>(Encryption::kPhysicalDrive), result);
    return result;
}

// ---- volatile-key actions ----

Core::FilterReturn WriteSetEncryptionVolatileKeyFilter::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller = KeyOwningController(device);
    // A non-empty controller implies a non-empty device, which the dereference further down counts
    // on.
    if (!controller) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
    EncryptionFrame::FeatureStep(answer, *controller,
                                 ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_VOLATILE_KEYS,
                                 "FEAT_VOLATILE_KEYS is not enabled");
    const bool logical = VolumeKeyIsType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    const bool physical = VolumeKeyIsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    // Arrays are refused here, unlike in the drive options: a backup, restore or removal concerns
    // the keys of one drive.
    if (answer.IsAvailable() && !logical && !physical)
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "Not a logical or physical drive");
    if (!answer.IsAvailable()) return answer;
    // True adds the demand that the drive's keys are volatile already.
    if (physical) return PhysicalDriveKeyCheck(device, controller, true);
    const Core::Device& drive = *device;
    VolatileKeyControllerSteps(answer, controller);
    if (!answer.IsAvailable()) return answer;
    // Backed up and not backed up are two separate comparisons because the attribute may match
    // neither value. A drive like that fails both, so it gains no exemption from the
    // transformation test and is not refused for lacking a backup either.
    const bool backedUp =
        drive.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP,
                              ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP_TRUE);
    const bool notBackedUp =
        drive.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP,
                              ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP_FALSE);
    Core::DevicePtr array;
    // Climbs from the device through its parents to the nearest array. If the top is reached
    // first, array stays empty and both array tests below let the drive through.
    for (Core::DevicePtr at = device; at && !array; at = at->GetParent())
        if (VolumeKeyIsType(at, ATTR_VALUE_TYPE_ARRAY)) array = at;
    // One chain, so the first match gives the reason. A transforming array blocks the actions with
    // one exception: a volume without its key that has a backup can still be restored. For an
    // array with a missing key, a volume known to have no backup is refused, since restore is the
    // only action left and there is nothing to restore from.
    if (!DataKeysVolatile(drive))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, "DEKs are not volatile");
    else if (!VolatileStatusIdle(drive))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, "DEK backup is in progress");
    else if (controller->AttributeEquals(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                         ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_IN_LOCAL_KEYMANAGER_MODE);
    else if (array &&
             array->AttributeEquals(ATTR_NAME_IS_ARRAY_TRANSFORMING,
                                    ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE) &&
             !(EncryptionFrame::IsVolumeWithoutKey(drive) && backedUp))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING,
             "The array is transforming - ATTR_NAME_IS_ARRAY_TRANSFORMING is TRUE",
             "Wait for the transformation to complete");
    else if (HasEncryptedVolumeWithoutKey(array) && notBackedUp)
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "When the array has one or more vols with missing keys, the only action available "
             "is restore, but this volume is not backed up on a key server");
    // Leaves an existing reason alone. Volatility and the idle status were settled above, so what
    // this can still add is a volume that is not encrypted, a cache volume, or a status that is
    // neither OK nor a missing key.
    VolatileKeyLogicalDriveCheck(device, answer);
    return answer;
}

WriteSetEncryptionVolatileKey::WriteSetEncryptionVolatileKey() : Core::DeviceOperation(7) {}
WriteSetEncryptionVolatileKey::~WriteSetEncryptionVolatileKey() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionVolatileKey::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionVolatileKeyFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionVolatileKey::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> capability(new Core::Capability());
    if (!device) return capability;
    const bool backedUp =
        device->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP,
                                ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP_TRUE);
    const bool waiting = device->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT,
                                                 ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT_TRUE);
    // The last flag of each entry follows the drive's state. Backed up and waiting for its key:
    // true for restore and remove. Backed up and not waiting: true for remove alone. Not backed
    // up: true for backup alone, whether waiting or not.
    capability->ReceiveCapability(
        ChoiceClass(ATTR_NAME_VOLATILE_KEY_ACTION,
                    {{ATTR_VALUE_VOLATILE_KEY_ACTION_RESTORE, true, false, backedUp && waiting},
                     {ATTR_VALUE_VOLATILE_KEY_ACTION_REMOVE, false, false, backedUp},
                     {ATTR_VALUE_VOLATILE_KEY_ACTION_BACKUP, true, false, !backedUp}}));
    return capability;
}

Core::OperationReturn WriteSetEncryptionVolatileKey::visit(Schema::LogicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(nullptr);
    if (!VolatileKeyEngine(drive.GetSelf(), engine, result)) return result;
    if (!DataKeysVolatile(drive) || !HasAttribute(ATTR_NAME_VOLATILE_KEY_ACTION)) return result;
    // The action becomes the option of feature 1: backup is 0, restore 1, remove 2. These numbers
    // go to the controller, so they must not be reordered.
    std::uint16_t action = 0;
    if (AttributeEquals(ATTR_NAME_VOLATILE_KEY_ACTION, ATTR_VALUE_VOLATILE_KEY_ACTION_BACKUP))
        action = 0;
    else if (AttributeEquals(ATTR_NAME_VOLATILE_KEY_ACTION, ATTR_VALUE_VOLATILE_KEY_ACTION_RESTORE))
        action = 1;
    else if (AttributeEquals(ATTR_NAME_VOLATILE_KEY_ACTION, ATTR_VALUE_VOLATILE_KEY_ACTION_REMOVE))
        action = 2;
    else {
        // An unknown action is refused here. Falling through would leave action at its initial 0,
        // which is the number for backup.
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_VOLATILE_KEY_ACTION);
        return result;
    }
    engine.SetDriveSpecificFeatures(Schema::GetDriveNumber(drive), 1, action,
                                    static_cast<std::uint16_t>(Encryption::kLogicalDrive), result);
    return result;
}

Core::OperationReturn WriteSetEncryptionVolatileKey::visit(Schema::PhysicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(nullptr);
    if (!VolatileKeyEngine(drive.GetSelf(), engine, result)) return result;
    if (!HasAttribute(ATTR_NAME_VOLATILE_KEY)) return result;
    // A value other than TRUE becomes option 0, the same rule as in the physical form of the drive
    // options.
    const std::uint16_t option =
        AttributeEquals(ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE) ? 1 : 0;
    // Sends feature 0, not the feature 1 of the logical-drive form, and addresses the drive by its
    // map index. The kPhysicalDrive argument has to go with that index, since the same number
    // could also be a logical drive's.
    engine.SetDriveSpecificFeatures(drive.GetDriveMapIndex(), 0, option,
                                    static_cast<std::uint16_t>(Encryption::kPhysicalDrive), result);
    return result;
}

}  // namespace Operations
