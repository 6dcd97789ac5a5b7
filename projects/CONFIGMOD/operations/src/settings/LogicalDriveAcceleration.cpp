// How the logical drives of an SSD array are accelerated: the accelerated I/O path (I/O bypass on
// for every drive, the controller cache off for them) or independently, with the controller cache
// on or off as asked. A request for how they are accelerated already sends nothing and says so.

#include <optional>
#include <vector>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/create/LogicalDriveConfigFields.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "CONFIGMOD/operations/src/settings/CacheConfiguration.h"
#include "CONFIGMOD/operations/src/settings/CacheKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace LogicalDriveAccelerationDetail {

namespace {

using AccelerationSense = SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait>;
using AccelerationSet = SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait>;

constexpr std::uint64_t kIoBypass = 0x08;
// Why a request sent nothing: the drives are accelerated as asked already.
constexpr char kAccelerationKept[] = "STR_NOTE_NOTHING_CHANGED_ACCELERATION";
constexpr std::uint64_t kIoBypassAdvancedWrites = 0x20;

bool IsAccelerated(const Core::Device& array) {
    return array.AttributeEquals(ATTR_NAME_ACCELERATION_MODE,
                                 ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH);
}

class WriteManageLogicalDriveAccelerationFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        using ConfigFilterShape::Fail;
        Core::FilterReturn answer;
        if (!device) return answer;
        const Core::DevicePtr controller = Schema::FindOwningController(device);
        if (!controller) {
            ConfigFilterShape::FailMissingDevice(answer, "No owning controller");
            return answer;
        }
        const Core::Device& array = *device;
        ConfigFilterShape::Chain(answer, FilterSEDIssues(), device);
        if (!answer.IsAvailable()) return answer;
        if (!controller->AttributeEquals(ATTR_NAME_IO_BYPASS_SUPPORTED,
                                         ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                 "IO Bypass is not supported on the controller",
                 "Upgrade to FW and OS Drivers that support Kestor");
            return answer;
        }
        bool ssd = false;
        for (const char* interface :
             {ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_INTERFACE_SAS_SSD_4K,
              ATTR_VALUE_INTERFACE_SATA_SSD, ATTR_VALUE_INTERFACE_SATA_SSD_4K,
              ATTR_VALUE_INTERFACE_NVME_SSD, ATTR_VALUE_INTERFACE_NVME_SSD_4K})
            ssd = ssd || array.AttributeEquals(ATTR_NAME_INTERFACE, interface);
        if (!ssd) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_TO_HDD_ARRAYS,
                 "The operation is only applicable to SSDs/NVMEs");
            return answer;
        }
        for (const char* type :
             {ATTR_VALUE_ARRAY_TYPE_CACHE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY,
              ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP,
              ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN})
            if (array.AttributeEquals(ATTR_NAME_ARRAY_TYPE, type)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE,
                     "The array is the wrong type; ATTR_NAME_ARRAY_TYPE cannot be CACHE, "
                     "SET_PRIMARY, SET_BACKUP or SET_BACKUP_ORPHAN");
                return answer;
            }
        for (const auto& drive : Schema::FindLogicalDrives(device))
            if (drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                       ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE,
                     "Cannot enable KESTOR on a cached primary volume");
                return answer;
            }
        if (array.HasAttribute(ATTR_NAME_STATUS) &&
            !array.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
            Fail(answer, array.AttributeEquals(ATTR_NAME_STATUS,
                                               ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE)
                             ? ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE
                             : ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
            return answer;
        }
        ConfigFilterShape::Chain(answer, FilterArrayLDStatus(), device);
        if (answer.IsAvailable() && array.AttributeEquals(ATTR_NAME_IS_ARRAY_TRANSFORMING,
                                                          ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING);
        ConfigFilterShape::Chain(answer, FilterControllerStatus(), controller);
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), controller);
        return answer;
    }
};

// A drive's configuration as it was before this operation wrote it.
struct WrittenConfig {
    std::uint16_t number;
    Schema::LogicalDrive::ConfigBuffer before;
};

// Sets or clears the I/O bypass bits of each drive's configuration. A sense or write failure
// goes into result and ends the walk; written receives the drives changed, in order.
void WriteBypassBits(const Core::DevicePtr& controller, Schema::ArrayController& transport,
                     const Common::list<std::uint16_t>& drives, bool set,
                     std::vector<WrittenConfig>& written, Core::OperationReturn& result) {
    const std::uint64_t mask =
        controller->IsAttributeTrue(ATTR_NAME_IO_ACCEL_ADVANCED_WRITES_SUPPORTED)
            ? (kIoBypass | kIoBypassAdvancedWrites)
            : kIoBypass;
    for (const std::uint16_t n : drives) {
        AccelerationSense sense(n);
        sense.SetBypassCache(true);
        if (!ExecuteAndReport(sense, &transport, result)) return;
        Schema::LogicalDrive::ConfigBuffer config = sense.GetBuffer();
        Schema::LogicalDrive::ConfigBuffer before = config;
        const std::uint64_t flags = GetConfigField<"bMoreUnitFlags">(config);
        PutConfigField<"bMoreUnitFlags">(config, set ? (flags | mask) : (flags & ~mask));
        Schema::LogicalDrive::InitLogicalDriveConfig(controller, transport, config);
        Schema::LogicalDrive::InitLogicalDriveConfig(controller, transport, before);
        AccelerationSet write(config, n);
        if (!ExecuteAndReport(write, &transport, result)) return;
        written.push_back({n, before});
    }
}

// Which of the drives take the accelerated path, as their configurations say, read in the write:
// all of them, and any of them. Empty when a read failed (its failure in result).
struct HeldAcceleration {
    bool all = true;
    bool any = false;
};
std::optional<HeldAcceleration> ReadHeldAcceleration(Schema::ArrayController& transport,
                                                     const Common::list<std::uint16_t>& drives,
                                                     Core::OperationReturn& result) {
    HeldAcceleration held;
    for (const std::uint16_t n : drives) {
        AccelerationSense sense(n);
        if (!Held::ReadInWrite(sense, transport, result)) return std::nullopt;
        const bool accelerated =
            (GetConfigField<"bMoreUnitFlags">(sense.GetBuffer()) & kIoBypass) != 0;
        held.all = held.all && accelerated;
        held.any = held.any || accelerated;
    }
    return held;
}

// After a failure: the configurations written go back as they were, newest first, and the
// controller cache map back to what the last discovery showed. Their own failures are not
// reported over the first one.
void PutBack(const Core::DevicePtr& controller, Schema::ArrayController& transport,
             const std::vector<WrittenConfig>& written, bool cacheMap) {
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
        Core::OperationReturn ignored(ATTR_VALUE_STATUS_SUCCESS);
        AccelerationSet write(it->before, it->number);
        ExecuteAndReport(write, &transport, ignored);
    }
    if (cacheMap) SetArrayAcceleratorForDrives(controller, true, {});
}

}  // namespace

}  // namespace LogicalDriveAccelerationDetail

WriteManageLogicalDriveAcceleration::WriteManageLogicalDriveAcceleration()
    : Core::DeviceOperation(7) {}
WriteManageLogicalDriveAcceleration::~WriteManageLogicalDriveAcceleration() = default;

Common::shared_ptr<Core::Filter> WriteManageLogicalDriveAcceleration::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new LogicalDriveAccelerationDetail::WriteManageLogicalDriveAccelerationFilter());
}

Common::shared_ptr<Core::Capability> WriteManageLogicalDriveAcceleration::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace LogicalDriveAccelerationDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    const bool accelerated = IsAccelerated(*device);
    if (accelerated &&
        !(controller && controller->IsAttributeFalse(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED))) {
        const auto node =
            Settings::NewClass(ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_INSTANCE_TYPE_STRING,
                               ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        Settings::AddInstance(node, Core::AttributeValue(ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED),
                              true, false);
        Settings::AddInstance(node, Core::AttributeValue(ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED),
                              false, false);
        Core::CapabilitySubscriber::AddCapability(root, node);
    }
    const auto mode =
        Settings::NewClass(ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                           ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    Settings::AddInstance(
        mode,
        Core::AttributeValue(accelerated ? ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT
                                         : ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH),
        true, false);
    Core::CapabilitySubscriber::AddCapability(root, mode);
    return root;
}

Core::OperationReturn WriteManageLogicalDriveAcceleration::visit(Schema::Array& array) {
    using namespace LogicalDriveAccelerationDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr controller = Schema::FindOwningController(array.GetSelf());
    auto* transport = dynamic_cast<Schema::ArrayController*>(controller.Get());
    if (!transport) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);
        return result;
    }
    // A missing mode is an error: guessing the switch from the present mode toggled it.
    if (!HasAttribute(ATTR_NAME_ACCELERATION_MODE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_ACCELERATION_MODE);
        return result;
    }
    bool bypass = false;
    if (AttributeEquals(ATTR_NAME_ACCELERATION_MODE,
                        ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH)) {
        bypass = true;
    } else if (!AttributeEquals(ATTR_NAME_ACCELERATION_MODE,
                                ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_ACCELERATION_MODE);
        return result;
    }
    const bool cache =
        AttributeEquals(ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED);
    Common::list<std::uint16_t> drives;
    bool cachedPrimary = false;
    for (const auto& drive : Schema::FindLogicalDrives(array.GetSelf())) {
        drives.PushBack(Schema::GetDriveNumber(*drive));
        cachedPrimary =
            cachedPrimary || drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                                    ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN);
    }
    // Ending the pairs of cached primaries would drop their dirty write-back data: refused.
    if (bypass && cachedPrimary)
        return Core::OperationReturn::WithReason(
            ATTR_VALUE_STATUS_FAILED, ATTR_VALUE_OPERATION_FAILURE_REASON_CACHED_PRIMARY_VOLUME);
    // The path the drives take, as the controller holds their configurations now.
    const std::optional<HeldAcceleration> held = ReadHeldAcceleration(*transport, drives, result);
    if (!held) return result;
    const bool accelerated = held->any;
    // The accelerated path every drive takes already: nothing to send.
    if (bypass) {
        if (auto kept = Held::Unchanged(true, held->all, kAccelerationKept)) {
            array.SetAccelerationMode(1);
            return *kept;
        }
    }
    std::vector<WrittenConfig> written;
    if (bypass) {
        result = SetArrayAcceleratorForDrives(controller, false, drives);
        if (!result.IsSuccess()) return result;
        WriteBypassBits(controller, *transport, drives, true, written, result);
        if (!result.IsSuccess()) {
            PutBack(controller, *transport, written, true);
            return result;
        }
    } else {
        if (accelerated) WriteBypassBits(controller, *transport, drives, false, written, result);
        bool cacheSent = false;
        if (result.IsSuccess())
            result = SetArrayAcceleratorForDrives(controller, cache, drives, &cacheSent);
        if (!result.IsSuccess()) {
            PutBack(controller, *transport, written, false);
            return result;
        }
        // Independent already, with the controller cache as asked: nothing was sent.
        if (auto kept = Held::Unchanged(false, accelerated || cacheSent, kAccelerationKept)) {
            array.SetAccelerationMode(0);
            return *kept;
        }
        AdjustCacheRatioToLimits(controller, *transport, result);
    }
    if (result.IsSuccess()) array.SetAccelerationMode(bypass ? 1 : 0);
    return result;
}

}  // namespace Operations
