// OPERATION_WRITE_REENABLE_LOGICAL_DRIVE and OPERATION_WRITE_REORDER_LOGICAL_DRIVE
// (TransformOperations.h): a logical drive failed by an expansion (Bypass Volume State, 52h) or
// by exchanged drives (Accept Media Exchange, E0h) is brought back, re-keyed when it waits for
// its key; and a logical drive takes another number, swapped with the one that held it, through
// one Reorder Logical Drives (56h) that maps every current number to its new one.
#include <cctype>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/transform/HealArray.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "SYSMOD/core/src/routing/BusRescanSettings.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;
using BypassVolumeStateCommand = NoTransferLogicalDriveCommand<BypassVolumeStateTrait>;
using AcceptMediaExchangeCommand = NoTransferLogicalDriveCommand<AcceptMediaExchangeTrait>;
using ReorderCommand = SetControllerCommand<ReorderLogicalDriveTrait>;
using ReorderEntries =
    LogicalDriveArrayTemplate2<_REORDER_LOGICAL_DRIVES, "REORDER_LOGICAL_DRIVES", 1, 2,
                               "pbUnitNumber", "wOffsetToExtendedUnitNumber",
                               DriveArrayPlace::StructureStated<"REORDER_LOGICAL_DRIVES">>;

// The short form holds 32 entries; the long form's words end the 512-byte buffer at 234.
constexpr std::uint16_t kReorderShortEntries = 32;
// The long form uses this value twice, as the offset to its entries and as its fixed structure
// length, so the two-byte entries begin directly behind the fixed part.
constexpr std::uint16_t kReorderLongOffset = 44;
// At 234 entries the last word starts at 44 + 2 * 233 = 510 and fills the final two bytes.
// WriteRenumberLogicalDrive::visit refuses a larger maximum before it touches the buffer.
constexpr std::uint16_t kReorderMostEntries = (512 - kReorderLongOffset) / 2;

// The re-key step applies: an encrypted drive of an encrypting controller waits for its key
// after a failure.
bool WaitsForKey(const Core::Device& drive, const Core::Device& controller) {
    // All four conditions must hold. The filter asks this to decide whether the encryption login
    // matters, and the run asks it again to decide whether to re-key, so a change here moves both.
    return drive.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                 ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON) &&
           controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENABLED) &&
           drive.IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT) &&
           drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED);
}

// Decides whether a logical drive can be re-enabled. The checks run in stages, general state, then
// the array, then the drive's own flags, then encryption, and a refusal at one stage returns
// before the next is looked at.
class WriteReenableLogicalDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr drive) override {
        Core::FilterReturn answer;
        Chain(answer, FilterOFAStatus(1), drive);
        Chain(answer, FilterIsNotBackupLogicalDevice(), drive);
        Chain(answer, FilterSEDIssues(), drive);
        if (!answer.IsAvailable()) return answer;
        Core::DeviceFinder up(drive);
        up.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
        // The search climbs from the drive to the array that holds it. A null result is handled
        // below as an unacceptable array status.
        const Core::DevicePtr array = up.FindFirst(Core::DeviceFinder::DIRECTION_UP);
        const bool expandFailure = drive->IsAttributeTrue(ATTR_NAME_EXPAND_FAILURE);
        const bool mediaReady = drive->IsAttributeTrue(ATTR_NAME_MEDIA_EXCHANGE_READY);
        const std::string status =
            array ? array->GetAttributeString(ATTR_NAME_STATUS) : std::string();
        // A failed array, or one with a failed physical drive, passes only for a pure media
        // exchange. With ATTR_NAME_MEDIA_EXCHANGE_READY alone, ATTR_VALUE_STATUS_FAILED is
        // accepted; with ATTR_NAME_EXPAND_FAILURE set as well it is refused, because the run then
        // sends the bypass and not the accept.
        const bool acceptable = status == ATTR_VALUE_STATUS_OK ||
                                status == ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL ||
                                (mediaReady && !expandFailure &&
                                 (status == ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE ||
                                  status == ATTR_VALUE_STATUS_FAILED));
        if (!array || !array->HasAttribute(ATTR_NAME_STATUS) || !acceptable)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
        // This status is not among the acceptable ones, so the general reason has already been
        // given above; this call gives the specific one too.
        if (status == ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE);
        if (!answer.IsAvailable()) return answer;
        // Neither flag means there is no command to send, the same two flags that
        // WriteReenableLogicalDrive::visit chooses its command by.
        if (!expandFailure && !mediaReady) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_DISABLED);
            return answer;
        }
        const Core::DevicePtr controller = Schema::FindOwningController(drive);
        // Without a controller, or when the drive or the controller is not encrypted, there is no
        // key to consider and the answer stands as it is.
        if (!controller ||
            !drive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                    ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON) ||
            !controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENABLED))
            return answer;
        // The lock is tested before the key wait, so a locked controller refuses an encrypted
        // drive even when that drive is not waiting for its key.
        if (controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_LOCKED,
                 "Can't re-enable the failed logical drive because the logical drive is "
                 "encrypted and the controller is locked.");
        } else if (WaitsForKey(*drive, *controller)) {
            // These two checks concern the controller's encryption state and login, which the run
            // needs only when it goes on to re-key. A drive that does not wait for its key is
            // therefore not refused for a missing login.
            Chain(answer, FilterEncryptionCheckControllerOneButtonMode(), controller);
            Chain(answer, FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn(), controller);
        }
        return answer;
    }
};

// Decides whether a logical drive can take another number. The chained checks come first; after
// them a single reason is given, with firmware support ahead of the drive's own status.
class WriteRenumberLogicalDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr drive) override {
        Core::FilterReturn answer;
        Chain(answer, FilterIsDataLogicalDevice(), drive);
        Chain(answer, FilterIsNotCaching(), drive);
        Chain(answer, FilterControllerStatus(), drive);
        Chain(answer, FilterOFAStatus(), drive);
        Chain(answer, FilterConfiguredController(), drive);
        if (!answer.IsAvailable()) return answer;
        Core::DevicePtr controller = Schema::FindOwningAdapter(drive);
        // The owning adapter may be a device of another type than an array controller. The search
        // then goes down from it, and if it finds none the pointer becomes null and the support
        // test below refuses.
        if (controller &&
            !controller->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            Core::DeviceFinder down(controller);
            down.AddAttribute(ATTR_NAME_TYPE,
                              Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
            controller = down.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        }
        // Without a controller to ask, the command is not known to be understood.
        if (!controller ||
            !controller->IsAttributeTrue(ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND)) {
            Fail(answer, "ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE");
        } else if (drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_CONFIGURED)) {
            // A drive that is not configured, or that is still initializing (next branch), keeps
            // its number until that state has passed.
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED);
        } else if (drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING);
        }
        return answer;
    }
};

// The controller's logical-drive maximum as the drive's transport reports it.
std::uint16_t LogicalMaximumOf(Schema::LogicalDrive& drive) {
    // The drive is asked first and its controller only when the drive is no BMICDevice itself.
    // With neither, the result is 0, which makes GetCapability list no numbers and makes the
    // renumbering run refuse every number as out of range.
    if (auto* transport = dynamic_cast<BMICDevice*>(&drive))
        return transport->GetMaxLogicalDrives();
    const Core::DevicePtr controller = Schema::FindOwningController(drive.GetSelf());
    const auto* bmic = dynamic_cast<const BMICDevice*>(controller.Get());
    return bmic ? bmic->GetMaxLogicalDrives() : 0;
}

// Decimal digits, blanks around them allowed; false for anything else.
bool ParseDriveNumber(const std::string& text, std::uint64_t& number) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // One plus sign may stand directly before the digits, so "+5" reads as 5. A minus sign is not
    // skipped and makes the text invalid.
    if (i < text.size() && text[i] == '+') ++i;
    const std::size_t digits = i;
    // The digit loop stops as soon as the value passes 0xFFFFFFFF, so the 64-bit accumulator
    // cannot overflow however long the text is. For 99999999999 it stops after ten digits, and the
    // digit left over makes the final test fail.
    number = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
           number <= 0xFFFFFFFFull)
        number = number * 10 + static_cast<std::uint64_t>(text[i++] - '0');
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // The range test is still needed after the loop: 4294967296 is consumed to its last digit and
    // is refused only here.
    return i > digits && i == text.size() && number <= 0xFFFFFFFFull;
}

}  // namespace

// ---- re-enable ----

WriteReenableLogicalDrive::WriteReenableLogicalDrive() : Core::DeviceOperation(7) {}
WriteReenableLogicalDrive::~WriteReenableLogicalDrive() = default;

Common::shared_ptr<Core::Filter> WriteReenableLogicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteReenableLogicalDriveFilter());
}

// Sends at most one of the two commands, then re-keys if the drive was waiting for its key. A
// drive with neither flag set that still waits for its key skips the commands and goes straight to
// the re-key.
Core::OperationReturn WriteReenableLogicalDrive::visit(Schema::LogicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::uint16_t number = Schema::GetDriveNumber(drive);
    const Core::DevicePtr controller = Schema::FindOwningController(drive.GetSelf());
    // Taken before any command goes out, because WaitsForKey depends on the drive's failed status
    // and key wait, which bringing the drive back may change.
    const bool rekey = controller && WaitsForKey(drive, *controller);
    // The expansion failure takes precedence: with both flags set only the bypass is sent,
    // matching the order the filter judges the array status by.
    if (drive.IsAttributeTrue(ATTR_NAME_EXPAND_FAILURE)) {
        BypassVolumeStateCommand bypass(number);
        ExecuteAndReport(bypass, &drive, result);
    } else if (drive.IsAttributeTrue(ATTR_NAME_MEDIA_EXCHANGE_READY)) {
        AcceptMediaExchangeCommand accept(number);
        ExecuteAndReport(accept, &drive, result);
    } else if (!rekey) {
        // Nothing holds the drive back: reporting success would claim a change never made.
        return Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_LOGICAL_DRIVE_NOT_DISABLED);
    }
    // A failed command ends the run here, so the key is never applied to a drive that was not
    // brought back.
    if (!result.IsSuccess() || !rekey) return result;
    Encryption engine = Encryption::EncryptionFromDevice(controller);
    // The login is checked only when a re-key is due. A bypass or accept has been sent by then, so
    // this failure speaks of the re-key alone and does not mean that the drive was left untouched.
    if (!engine.IsLoginCurrent())
        return Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT);
    engine.RekeyAndRefresh(number, result);
    // The rescan follows the re-key whatever its result, provided bus scans are allowed and the
    // controller is a SCSIDevice.
    if (BusRescanSettings::AllowBusScans())
        if (auto* scsi = dynamic_cast<SCSIDevice*>(controller.Get())) scsi->RescanBus();
    return result;
}

// ---- renumber ----

WriteRenumberLogicalDrive::WriteRenumberLogicalDrive() : Core::DeviceOperation(7) {}
WriteRenumberLogicalDrive::~WriteRenumberLogicalDrive() = default;

Common::shared_ptr<Core::Filter> WriteRenumberLogicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteRenumberLogicalDriveFilter());
}

Common::shared_ptr<Core::Capability> WriteRenumberLogicalDrive::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    TransformCapability root(new Core::Capability());
    auto* drive = dynamic_cast<Schema::LogicalDrive*>(device.Get());
    // Anything that is not a logical drive with a number gets an empty root, which offers nothing.
    if (!drive || !drive->HasAttribute(ATTR_NAME_DRIVE_NUMBER)) return root;
    const std::string current = drive->GetAttributeString(ATTR_NAME_DRIVE_NUMBER);
    TransformCapability numbers(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_DRIVE_NUMBER),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_NUMERIC),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    const std::uint16_t maximum = LogicalMaximumOf(*drive);
    // Numbers start at 0, so a maximum of 64 offers 0 to 63. Numbers held by other drives are
    // offered too, since the run swaps the two.
    for (std::uint16_t n = 0; n < maximum; ++n) {
        const std::string text = Common::UInt64ToString(n);
        // The present number is matched as text, and both flags are set on the instance that
        // equals it.
        Core::CapabilitySubscriber::AddCapability(
            numbers, NewTransformInstance(text, text == current, text == current));
    }
    Core::CapabilitySubscriber::AddCapability(root, numbers);
    return root;
}

Core::OperationReturn WriteRenumberLogicalDrive::visit(Schema::LogicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::uint16_t maximum = LogicalMaximumOf(drive);
    const std::uint16_t current = Schema::GetDriveNumber(drive);
    std::uint64_t wanted = 0;
    // Without a number the drive would swap with drive 0; beyond the maximum (or a maximum the
    // buffer cannot map) the entry would land past the map.
    if (!HasAttribute(ATTR_NAME_DRIVE_NUMBER)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_DRIVE_NUMBER);
        return result;
    }
    // The bound is tested on the 64-bit value, before it serves as an entry index. With a maximum
    // of 64, 63 is accepted and 64 refused. Asking for the number the drive already has passes,
    // and sends a map that changes nothing.
    if (!ParseDriveNumber(GetAttributeString(ATTR_NAME_DRIVE_NUMBER), wanted) ||
        wanted >= maximum || current >= maximum || maximum > kReorderMostEntries) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_DRIVE_NUMBER);
        return result;
    }
    Common::copy_ptr<_REORDER_LOGICAL_DRIVES> buffer(std::uint64_t{512});
    // The short form fills in no header fields, so everything but its entries goes out as zero.
    std::fill_n(buffer.Bytes(), 512, std::uint8_t{0});
    // The header is completed before ReorderEntries is built over the buffer, because that
    // template names wOffsetToExtendedUnitNumber as one of its fields.
    if (maximum > kReorderShortEntries) {
        using StructureCatalogue::CatalogueField;
        const auto put = [&](const StructureCatalogue::FieldPlace& field, std::uint64_t value) {
            Schema::Field::Write(buffer.Bytes(), buffer.ByteSize(), field, value);
        };
        put(CatalogueField<"REORDER_LOGICAL_DRIVES", "wOffsetToExtendedUnitNumber">(),
            kReorderLongOffset);
        put(CatalogueField<"REORDER_LOGICAL_DRIVES", "wMaximumLogicalDevicesSupported">(), maximum);
        // Two bytes for each entry plus the fixed part: a maximum of 64 gives 2 * 64 + 44 = 172,
        // and 234 gives exactly 512.
        put(CatalogueField<"REORDER_LOGICAL_DRIVES", "dwTotalStructureLength">(),
            2u * maximum + kReorderLongOffset);
        put(CatalogueField<"REORDER_LOGICAL_DRIVES", "dwFixedStructureLength">(),
            kReorderLongOffset);
    }
    const Core::DevicePtr controller = Schema::FindOwningController(drive.GetSelf());
    // The same preference as in LogicalMaximumOf: the drive's own transport, else the
    // controller's. With neither, the run fails before anything is sent.
    auto* transport = dynamic_cast<BMICDevice*>(&drive);
    if (!transport) transport = dynamic_cast<BMICDevice*>(controller.Get());
    if (!transport) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    ReorderEntries entries(*transport, buffer);
    // Each number first maps to itself, so drives outside the swap stay where they are; an entry
    // left at zero would name drive 0.
    for (std::uint16_t i = 0; i < maximum; ++i) entries.SetEntry(i, i);
    // The two writes exchange a pair and keep every number used exactly once. With a maximum of 4,
    // moving drive 1 to 3 turns 0, 1, 2, 3 into 0, 3, 2, 1.
    entries.SetEntry(current, wanted);
    entries.SetEntry(wanted, current);
    // The command is built from the buffer, so the finished map has to be written into it first.
    entries.WriteToStructure(buffer);
    ReorderCommand reorder(buffer);
    ExecuteAndReport(reorder, &drive, result);
    return result;
}

}  // namespace Operations
