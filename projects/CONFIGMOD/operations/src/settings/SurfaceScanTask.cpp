// The controller's background task: the surface scan, started with a delay or stopped (60h).

#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/Tasks.h"

namespace Operations {

namespace SurfaceScanTaskDetail {

namespace {

// Larger delays are lowered to this value, 30 seconds, and not refused. GetCapability publishes it
// as the upper limit.
constexpr std::uint16_t kMaxTaskDelay = 300;  // tenths of a second
// Three seconds. It is only suggested in the capability; the visit does not fill it in when the
// delay is missing.
constexpr std::uint16_t kDefaultTaskDelay = 30;
// Sent with a start and with a stop alike. Being nonzero, it sets the parallel scan count, since a
// 0 in that field would leave the count unchanged.
constexpr std::uint8_t kTaskParallelScans = 1;

// Guards both GetCapability and visit, because the filter below does not look at the task's type.
bool IsSurfaceScan(const Core::Device& task) {
    return task.AttributeEquals(ATTR_NAME_TASK_TYPE, ATTR_VALUE_TASK_TYPE_SURFACE_SCAN);
}

class WriteManageTasksFilter : public Core::Filter {
public:
    // Judges the owning controller, not the task itself: its status, its OFA status and whether it
    // reports a surface analysis delay at all.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
        if (!controller) {
            ConfigFilterShape::FailMissingDevice(answer, "The task has no owning controller");
            return answer;
        }
        ConfigFilterShape::Chain(answer, FilterControllerStatus(), controller);
        ConfigFilterShape::Chain(answer, FilterOFAStatus(), controller);
        // Tested only while the answer is still available, so that the reason given by an earlier
        // status filter is not replaced.
        if (answer.IsAvailable() && !controller->HasAttribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY))
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
};

}  // namespace

}  // namespace SurfaceScanTaskDetail

WriteManageTasks::WriteManageTasks() : Core::DeviceOperation(7) {}
WriteManageTasks::~WriteManageTasks() = default;

Common::shared_ptr<Core::Filter> WriteManageTasks::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new SurfaceScanTaskDetail::WriteManageTasksFilter());
}

Common::shared_ptr<Core::Capability> WriteManageTasks::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace SurfaceScanTaskDetail;
    // Another kind of task gets a null pointer, not an empty root, so callers have to test the
    // result before using it.
    if (!device || !IsSurfaceScan(*device)) return Common::shared_ptr<Core::Capability>();
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
    // A delay below a second reads as 0 seconds: the scan counts as stopped.
    const bool stopped =
        controller && controller->AttributeEquals(ATTR_NAME_SURFACE_ANALYSIS_DELAY, "0");
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const auto action =
        Settings::NewClass(ATTR_NAME_MANAGE_TASK_ACTION, ATTR_VALUE_INSTANCE_TYPE_STRING,
                           ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // Start is created directly, not through AddInstance, because the delay class has to hang
    // beneath it: a delay belongs to a start and not to a stop.
    Common::shared_ptr<Core::Capability> start(new Core::CapabilityInstance(
        Core::AttributeValue(ATTR_VALUE_MANAGE_TASK_ACTION_START), false, !stopped));
    const auto delay =
        Settings::NewClass(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, ATTR_VALUE_INSTANCE_TYPE_TIME,
                           ATTR_VALUE_INSTANCE_RANGE_OPEN);
    Settings::SetLimits(delay, Common::UInt16ToString(kMaxTaskDelay), Common::UInt16ToString(0));
    Settings::AddInstance(delay, Core::AttributeValue(kDefaultTaskDelay), true, false);
    Core::CapabilitySubscriber::AddCapability(start, delay);
    Core::CapabilitySubscriber::AddCapability(action, start);
    Settings::AddInstance(action, Core::AttributeValue(ATTR_VALUE_MANAGE_TASK_ACTION_STOP), true,
                          stopped);
    Core::CapabilitySubscriber::AddCapability(root, action);
    return root;
}

// Checks the action, then the delay if it is a start, and sends one command at the end. Every
// refusal returns before that, leaving the controller's delay as it was.
Core::OperationReturn WriteManageTasks::visit(Schema::Tasks& task) {
    using namespace SurfaceScanTaskDetail;
    Core::OperationReturn result;
    // A task of another type gets the result as constructed, with no argument status and nothing
    // sent.
    if (!IsSurfaceScan(task)) return result;
    if (!HasAttribute(ATTR_NAME_MANAGE_TASK_ACTION)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_MANAGE_TASK_ACTION);
        return result;
    }
    const std::string action = GetAttributeString(ATTR_NAME_MANAGE_TASK_ACTION);
    // Zero is what a stop sends; only a start replaces it.
    std::uint16_t delay = 0;
    if (action == ATTR_VALUE_MANAGE_TASK_ACTION_START) {
        if (!HasAttribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                     ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED);
            return result;
        }
        // Clamping is on: "500" becomes 300, which is 30 seconds, while a text that is no number
        // leaves given empty and result set to ARGUMENT_INVALID for this argument.
        const auto given = Settings::NumericArgument(
            *this, ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, kMaxTaskDelay, true, result);
        if (!given) return result;
        // The cast loses nothing, as the value is at most 300 after clamping.
        delay = static_cast<std::uint16_t>(*given);
    } else if (action != ATTR_VALUE_MANAGE_TASK_ACTION_STOP) {
        // Neither start nor stop: refused, not reported as done.
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_MANAGE_TASK_ACTION);
        return result;
    }
    // The task itself is passed as the device, and the helper reports the command's outcome in
    // result. A start with 50 writes a delay of 50 tenths, or 5 seconds, and a scan count of 1; a
    // stop writes 0 and 1.
    Settings::SendSurfaceDelay(task, delay, kTaskParallelScans, result);
    return result;
}

}  // namespace Operations
