#include "STORAGEMOD/operations/src/diagnostics/MaintenanceWrites.h"

#include <cstring>
#include <span>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

using namespace MaintenanceReadKeys;

namespace {

// The arrays below the drive's controller that hold the drive as a data drive.
Schema::DeviceHandleList ArraysHoldingDrive(const Common::shared_ptr<Core::Device>& drive) {
    Schema::DeviceHandleList holding;
    const auto controller = Schema::FindOwningController(drive);
    if (!controller) return holding;
    for (const auto& array : Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY)) {
        for (auto it = array->AssociationsBegin(); it != array->AssociationsEnd(); ++it) {
            if ((*it)->GetName() == ASSOCIATION_DATA_DRIVE && (*it)->ContainsDevice(drive)) {
                holding.PushBack(array);
                break;
            }
        }
    }
    return holding;
}

Core::FilterReturn Unavailable(const char* reason) {
    Core::FilterReturn answer;
    answer.SetUnavailableReason(reason);
    return answer;
}

// Failing a drive must not fail a logical drive: every array holding it must still have all its
// drives and a fault-tolerant logical drive.
class WriteFailPhysicalDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        if (!device) return Core::FilterReturn();
        Core::FilterReturn answer = FilterControllerStatusNoEncryptionLockoutCheck().Apply(device);
        if (!answer.IsAvailable()) return answer;
        answer = FilterOFAStatus(1).Apply(device);
        if (!answer.IsAvailable()) return answer;
        for (const auto& array : ArraysHoldingDrive(device)) {
            if (array->AttributeEquals(ATTR_NAME_STATUS,
                                       ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE) ||
                !array->AttributeEquals(ATTR_NAME_HAS_FAULT_TOLERANT_DRIVE,
                                        ATTR_VALUE_HAS_FAULT_TOLERANT_DRIVE_TRUE))
                return Unavailable(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            // One fault-tolerant logical drive is not enough: a RAID 0 beside it would fail.
            for (const auto& logical : Schema::FindLogicalDrives(array))
                if (logical->AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0))
                    return Unavailable(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        }
        return answer;
    }
};

class WriteRescanPhysicalDrivesFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        return FilterOFAStatus(1).Apply(device);
    }
};

class WriteRecoverCacheModuleFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer = FilterOFAStatus(1).Apply(device);
        if (!answer.IsAvailable() || !device) return answer;
        if (!device->AttributeEquals(ATTR_NAME_FIRMWARE_ALLOWS_RECOVER_CACHE_MODULE,
                                     ATTR_VALUE_FIRMWARE_ALLOWS_RECOVER_CACHE_MODULE_TRUE))
            return Unavailable(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
};

class WriteRefreshLogicalDrivesFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        auto* array = dynamic_cast<Schema::Array*>(device.Get());
        if (!array || array->GetLogicalDriveMap().CountSetBits() == 0)
            return Unavailable(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        if (!array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE))
            return Unavailable(ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_OK);
        for (auto it = array->AssociationsBegin(); it != array->AssociationsEnd(); ++it) {
            if ((*it)->GetName() != ASSOCIATION_DATA_DRIVE) continue;
            for (auto d = (*it)->DevicesBegin(); d != (*it)->DevicesEnd(); ++d)
                if ((*d)->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED))
                    return Unavailable(ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_DATA_DRIVE);
        }
        const auto adapter = Schema::FindOwningAdapter(device);
        if (!adapter) return Core::FilterReturn();
        for (const auto& controller :
             Schema::FindDevicesOfType(adapter, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            if (!controller->HasAttribute(ATTR_NAME_TRANSFORMATION_CACHE_SIZE) ||
                controller->AttributeEquals(ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "0")) {
                Core::FilterReturn answer =
                    Unavailable(ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_SIZE_ZERO);
                answer.SetUnavailableComment(
                    "There is no cache memory - ATTR_NAME_TRANSFORMATION_CACHE_SIZE = 0 or "
                    "doesn't exist");
                answer.SetFixAdvice("Repair or add a cache board");
                return answer;
            }
        }
        return Core::FilterReturn();
    }
};

// Refreshes one logical drive; answers false once the result has failed.
bool RefreshLogicalDrive(Schema::LogicalDrive& drive, std::uint16_t number,
                         Core::OperationReturn& result) {
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(number);
    if (!ExecuteAndReport(config, &drive, result)) return false;
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number);
    if (!ExecuteAndReport(status, &drive, result)) return false;
    if (status.GetBytes()[0] == 1) {
        SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> back(config.GetBuffer(), number);
        ExecuteAndReport(back, &drive, result);
    } else {
        SetLogicalDriveCommand<ChangeLogicalDriveConfigurationTrait> change(config.GetBuffer(),
                                                                            number);
        ExecuteAndReport(change, &drive, result);
        NoTransferLogicalDriveCommand<BypassVolumeStateTrait> bypass(number);
        ExecuteAndReport(bypass, &drive, result);
    }
    return result.IsSuccess();
}

// A decimal text with optional leading blanks and sign, digits up to the first non-digit.
std::uint16_t LogicalDriveNumber(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t\r\n\f\v");
    if (at == std::string::npos) return 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
    std::uint32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
    return static_cast<std::uint16_t>(negative ? 0u - value : value);
}

}  // namespace

WriteFailPhysicalDrive::WriteFailPhysicalDrive() : Core::DeviceOperation(7) {}
WriteFailPhysicalDrive::~WriteFailPhysicalDrive() = default;
Common::shared_ptr<Core::Filter> WriteFailPhysicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteFailPhysicalDriveFilter());
}
Core::OperationReturn WriteFailPhysicalDrive::visit(Schema::PhysicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Common::copy_ptr<FailPhysicalDriveTrait::Structure> buffer;
    std::memset(buffer.Bytes(), 0, buffer.ByteSize());
    Common::PutLe16(std::span<std::uint8_t>(buffer.Bytes(), buffer.ByteSize()), 0,
                    static_cast<std::uint16_t>(drive.GetDriveMapIndex()));
    SetControllerCommand<FailPhysicalDriveTrait> fail(buffer);
    ExecuteAndReport(fail, &drive, result);
    return result;
}

WriteRescanPhysicalDrives::WriteRescanPhysicalDrives() : Core::DeviceOperation(7) {}
WriteRescanPhysicalDrives::~WriteRescanPhysicalDrives() = default;
Common::shared_ptr<Core::Filter> WriteRescanPhysicalDrives::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteRescanPhysicalDrivesFilter());
}
Core::OperationReturn WriteRescanPhysicalDrives::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // The resume goes even when the pause failed, so background activity is never left paused;
    // only a failed resume is reported.
    NoTransferControllerCommand<PauseBackgroundActivityTrait> pause(1);
    pause.Execute(controller);
    NoTransferControllerCommand<ResumeBackgroundActivityTrait> resume(0);
    ExecuteAndReport(resume, &controller, result);
    return result;
}

WriteRecoverCacheModule::WriteRecoverCacheModule() : Core::DeviceOperation(7) {}
WriteRecoverCacheModule::~WriteRecoverCacheModule() = default;
Common::shared_ptr<Core::Filter> WriteRecoverCacheModule::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteRecoverCacheModuleFilter());
}
Core::OperationReturn WriteRecoverCacheModule::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    NoTransferControllerCommand<RecoverCacheModuleTrait> recover(0);
    ExecuteAndReport(recover, &controller, result);
    return result;
}

WriteRefreshLogicalDrives::WriteRefreshLogicalDrives() : Core::DeviceOperation(7) {}
WriteRefreshLogicalDrives::~WriteRefreshLogicalDrives() = default;
Common::shared_ptr<Core::Filter> WriteRefreshLogicalDrives::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteRefreshLogicalDrivesFilter());
}
Core::OperationReturn WriteRefreshLogicalDrives::visit(Schema::Array& array) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    for (const auto& device :
         Schema::FindDevicesOfType(array.GetSelf(), ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        auto* drive = dynamic_cast<Schema::LogicalDrive*>(device.Get());
        if (!drive) continue;
        const std::uint16_t number =
            LogicalDriveNumber(drive->GetAttributeString(ATTR_NAME_DRIVE_NUMBER));
        if (!RefreshLogicalDrive(*drive, number, result)) break;
    }
    return result;
}

}  // namespace Operations
