#include "CONFIGMOD/operations/src/maintenance/MaintenanceOperations.h"

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceWriteKeys.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/Sanitize.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "SYSMOD/core/src/routing/BusRescanSettings.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

// A decimal text: leading blanks, one optional sign, digits up to the first non-digit; no digits
// read as 0, a minus sign as the 32-bit two's complement.
std::uint32_t SignedDecimal32(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t\r\n\f\v");
    if (at == std::string::npos) return 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
    std::uint32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10u + static_cast<std::uint32_t>(text[at] - '0');
    return negative ? 0u - value : value;
}

class WriteSetInjectFaultFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        return FilterOFAStatus(1).Apply(device);
    }
};

Core::FilterReturn UnavailableBecause(const char* reason, const char* comment = nullptr) {
    Core::FilterReturn answer;
    answer.SetUnavailableReason(reason);
    if (comment) answer.SetUnavailableComment(comment);
    return answer;
}

bool InSplitMirrorBackup(const Common::shared_ptr<Core::Device>& drive) {
    for (auto it = drive->AssociationsBegin(); it != drive->AssociationsEnd(); ++it) {
        if ((*it)->GetName() != ASSOCIATION_DATA_DRIVE) continue;
        for (auto d = (*it)->DevicesBegin(); d != (*it)->DevicesEnd(); ++d) {
            if ((*d)->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY) &&
                ((*d)->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                                       ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN) ||
                 (*d)->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                                       ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP)))
                return true;
        }
    }
    return false;
}

class WriteStopDriveEraseFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> drive) override {
        if (!drive) return Core::FilterReturn();
        const bool logical = drive->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        if (logical) {
            Core::FilterReturn answer = FilterIsNotBackupLogicalDevice().Apply(drive);
            if (!answer.IsAvailable()) return answer;
        } else if (InSplitMirrorBackup(drive)) {
            return UnavailableBecause(
                ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE);
        }
        Core::FilterReturn answer = FilterControllerStatus().Apply(drive);
        if (!answer.IsAvailable()) return answer;
        answer = FilterOFAStatus(1).Apply(drive);
        if (!answer.IsAvailable()) return answer;
        if (!drive->HasAttribute(ATTR_NAME_ERASE_STATUS))
            return UnavailableBecause(ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_RUNNING);
        if (drive->AttributeEquals(ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_COMPLETED))
            return UnavailableBecause(ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_COMPLETED);
        if (!logical) {
            for (const char* pattern :
                 {ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE, ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE,
                  ATTR_VALUE_ERASE_PATTERN_OVERWRITE, ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN})
                if (drive->AttributeEquals(ATTR_NAME_ERASE_PATTERN, pattern))
                    return UnavailableBecause(
                        ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_CANNOT_BE_STOPPED,
                        "Sanitize erase is running on a sanitize-supported controller.");
        }
        if (drive->AttributeEquals(ATTR_NAME_SANITIZE_ERASE_RUNNING,
                                   ATTR_VALUE_SANITIZE_ERASE_RUNNING_TRUE))
            return UnavailableBecause(
                ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_CANNOT_BE_STOPPED,
                "Sanitize erase is running on a non sanitize-supported controller.");
        return answer;
    }
};

constexpr std::size_t kBiosDisableFlagAt = 73;
constexpr std::uint8_t kEraseMarkBit = 0x02;

// Clears the erase mark that an erase of the logical drive set in its configuration; in an array
// of several logical drives its spare map goes empty too. Then the host looks at the bus again.
// Failures here do not change the outcome, which the controller has already taken.
void ClearLogicalDriveEraseMark(Schema::LogicalDrive& drive, std::uint16_t number) {
    Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(number);
    config.SetBypassCache(true);
    if (!config.Execute(drive)) return;
    auto buffer = config.GetBuffer();
    if ((buffer.Bytes()[kBiosDisableFlagAt] & kEraseMarkBit) == 0) return;
    buffer.Bytes()[kBiosDisableFlagAt] &= static_cast<std::uint8_t>(~kEraseMarkBit);
    const Common::shared_ptr<Core::Device> self = drive.GetSelf();
    Core::DeviceFinder up(self);
    up.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
    const Common::shared_ptr<Core::Device> array = up.FindFirst(Core::DeviceFinder::DIRECTION_UP);
    const Common::shared_ptr<Core::Device> adapter = Schema::FindOwningAdapter(self);
    auto* transport = dynamic_cast<BMICDevice*>(adapter.Get());
    if (array && transport && Schema::FindLogicalDrives(array).Size() > 1) {
        LogicalDriveConfigSpareDriveMap noSpares(*transport);
        noSpares.WriteToStructure(buffer);
    }
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> write(buffer, number);
    ExecuteAndReport(write, &drive, scratch);
    if (BusRescanSettings::AllowBusScans())
        if (auto* scsi = dynamic_cast<SCSIDevice*>(adapter.Get())) scsi->RescanBus();
}

// Sets the target's erase entry to 2 and every other entry of both arrays to 0, then sends the
// table back. A failed read stops here (nothing is sent), and no entry is written outside the
// bytes the controller reported.
template <class Drive>
Core::OperationReturn ClearEraseState(Drive& drive, bool logical, std::uint16_t index) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SenseControllerCommand<SenseDriveEraseProgressTrait> sense;
    sense.SetBypassCache(true);
    sense.SetDoNotCache(true);
    if (!ExecuteAndReport(sense, &drive, result)) return result;
    auto table = sense.GetBuffer();
    std::uint8_t* bytes = table.Bytes();
    const std::uint64_t size = table.ByteSize();
    const std::optional<std::uint64_t> place =
        Sanitize::EraseEntryPlace(bytes, size, index, logical);
    if (!place || !Sanitize::ClearEraseEntries(bytes, size))
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    Common::PutLe16(std::span<std::uint8_t>(bytes, size), *place, 2);
    SetControllerCommand<EraseDriveTrait> stop(table, 0, 0, 0);
    ExecuteAndReport(stop, &drive, result);
    if constexpr (std::is_same_v<Drive, Schema::LogicalDrive>) {
        if (result.IsSuccess()) ClearLogicalDriveEraseMark(drive, index);
    }
    return result;
}

}  // namespace

WriteSetInjectFault::WriteSetInjectFault() : Core::DeviceOperation(7) {}
WriteSetInjectFault::~WriteSetInjectFault() = default;
Common::shared_ptr<Core::Filter> WriteSetInjectFault::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetInjectFaultFilter());
}

namespace {

// A number to type in, its least value and default on the class, its default as the one value.
Common::shared_ptr<Core::Capability> FaultNumberClass(const char* name, std::uint32_t value) {
    Common::shared_ptr<Core::Capability> numbers(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_BLOCK),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_OPEN)));
    const std::string text = Common::UInt32ToDecimal(value);
    numbers->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue(text));
    numbers->SetAttribute(ATTR_NAME_DEFAULT_VALUE, Core::AttributeValue(text));
    Core::CapabilitySubscriber::AddCapability(
        numbers, Common::shared_ptr<Core::Capability>(
                     new Core::CapabilityInstance(Core::AttributeValue(text), false, false)));
    return numbers;
}

}  // namespace

Common::shared_ptr<Core::Capability> WriteSetInjectFault::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Core::CapabilitySubscriber::AddCapability(
        root, FaultNumberClass(ATTR_NAME_INJECT_FAULT_TIME_TO_FIRST_ERROR, 1));
    Core::CapabilitySubscriber::AddCapability(
        root, FaultNumberClass(ATTR_NAME_INJECT_FAULT_TIME_BETWEEN_ERRORS, 0));
    ControllerDiagnostics::AddClosedStringParameter(
        *root, ATTR_NAME_INJECT_FAULT_TYPE,
        {ATTR_VALUE_INJECT_FAULT_TYPE_INFINITE_LOOP, ATTR_VALUE_INJECT_FAULT_TYPE_LOCKUP}, 1);
    return root;
}

Core::OperationReturn WriteSetInjectFault::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Common::copy_ptr<InjectFaultTrait::Structure> buffer;
    std::memset(buffer.Bytes(), 0, buffer.ByteSize());
    const std::span<std::uint8_t> bytes(buffer.Bytes(), buffer.ByteSize());
    std::uint32_t firstFault = 1, betweenFaults = 0, failureType = 2;
    if (HasAttribute(ATTR_NAME_INJECT_FAULT_TIME_TO_FIRST_ERROR))
        firstFault =
            SignedDecimal32(GetAttributeString(ATTR_NAME_INJECT_FAULT_TIME_TO_FIRST_ERROR));
    if (HasAttribute(ATTR_NAME_INJECT_FAULT_TIME_BETWEEN_ERRORS))
        betweenFaults =
            SignedDecimal32(GetAttributeString(ATTR_NAME_INJECT_FAULT_TIME_BETWEEN_ERRORS));
    if (AttributeEquals(ATTR_NAME_INJECT_FAULT_TYPE, ATTR_VALUE_INJECT_FAULT_TYPE_INFINITE_LOOP))
        failureType = 1;
    Common::PutLe32(bytes, 0, firstFault);
    Common::PutLe32(bytes, 4, betweenFaults);
    Common::PutLe32(bytes, 8, failureType);
    SetControllerCommand<InjectFaultTrait> inject(buffer);
    // A controller that refuses the fault is reported as such, not as a success.
    ExecuteAndReport(inject, &controller, result);
    return result;
}

WriteStopDriveErase::WriteStopDriveErase() : Core::DeviceOperation(7) {}
WriteStopDriveErase::~WriteStopDriveErase() = default;
Common::shared_ptr<Core::Filter> WriteStopDriveErase::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteStopDriveEraseFilter());
}
Core::OperationReturn WriteStopDriveErase::visit(Schema::LogicalDrive& drive) {
    return ClearDriveEraseState(drive);
}
Core::OperationReturn WriteStopDriveErase::visit(Schema::PhysicalDrive& drive) {
    return ClearDriveEraseState(drive);
}

Core::OperationReturn ClearDriveEraseState(Schema::LogicalDrive& drive) {
    return ClearEraseState(
        drive, true, Common::StringToUInt16(drive.GetAttributeString(ATTR_NAME_DRIVE_NUMBER)));
}
Core::OperationReturn ClearDriveEraseState(Schema::PhysicalDrive& drive) {
    return ClearEraseState(drive, false, static_cast<std::uint16_t>(drive.GetDriveMapIndex()));
}

}  // namespace Operations
